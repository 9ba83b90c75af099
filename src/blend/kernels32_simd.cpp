// The SIMD 32-bit kernels (the "MMX" slots), in SSE2: weights out of 256,
// wt() and mix8. Every intermediate fits an unsigned 16-bit lane, so
// pmullw, paddw, psubusw, psrlw and packuswb give the exact results.
// Four pixels per step, a last pair with the same arithmetic, an odd last
// pixel left alone. Unaligned loads and stores: a blit starts at any x.
#include <cstddef>
#include <emmintrin.h>

#include "blend/blend.hpp"
#include "blend/kernels32.hpp"
#include "blend/levels.hpp"

namespace {

inline __m128i Lanes16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }

// Bytes of two pixels spread into 16-bit lanes B, G, R, T, B, G, R, T.
inline __m128i Low16(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i High16(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

// Each pixel's T (lane 3) or B (lane 0) in all four of its lanes.
inline __m128i SpreadT(__m128i v)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xff), 0xff);
}
inline __m128i SpreadB(__m128i v)
{
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x00), 0x00);
}

// wt(v) = 0 for 0, else v + 1: a byte as a weight out of 256.
inline __m128i Wt(__m128i v)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_add_epi16(_mm_sub_epi16(v, _mm_cmpeq_epi16(zero, zero)), _mm_cmpeq_epi16(v, zero));
}

// floor(v * k / 256).
inline __m128i Ms(__m128i v, __m128i k) { return _mm_srli_epi16(_mm_mullo_epi16(v, k), 8); }

// mix8(x, d, w) = floor((x * w + d * (256 - w)) / 256).
inline __m128i Mix8(__m128i x, __m128i d, __m128i w)
{
    const __m128i inv = _mm_sub_epi16(Lanes16(256), w);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, w), _mm_mullo_epi16(d, inv)), 8);
}

// What depends only on the call's level and colour, formed before the rows.
struct SimdCall {
    __m128i colourMask;  // color's B, G, R masks; T kept
    __m128i level;       // L, for the ops and levels that take it up to 256
    __m128i invLevel;    // 256 - L
    __m128i white;       // 512 - L, brightening
    __m128i whiteBase;   // 255 * (L - 256), brightening
    __m128i ruleBias;    // L - 256

    SimdCall(uint32_t color, int l)
    {
        colourMask = _mm_set1_epi32(static_cast<int>(color | 0xff000000u));
        const int k = l > 256 ? 256 : l;
        level = Lanes16(k);
        invLevel = Lanes16(256 - k);
        white = Lanes16(l > 256 ? 512 - l : 256);
        whiteBase = Lanes16(l > 256 ? 255 * (l - 256) : 0);
        ruleBias = Lanes16(l - 256);
    }
};

// The colour lanes of two pixels: x the masked source, d the destination,
// m the rule image, all spread to 16-bit lanes. The T lane is discarded.
template <uint32_t Op, bool Weighting, bool Brighten>
inline __m128i SimdColour(const SimdCall& c, __m128i x, __m128i d, __m128i m)
{
    const __m128i c255 = Lanes16(255);
    const __m128i c256 = Lanes16(256);
    if constexpr (Op == OpCopy) {
        (void)c, (void)m;
        return Mix8(x, d, _mm_sub_epi16(c256, Wt(SpreadT(x))));
    } else if constexpr (Op == OpBrightness || (Op == OpAlpha && Brighten)) {
        (void)m;
        __m128i y;
        if constexpr (Brighten)
            y = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, c.white), c.whiteBase), 8);
        else
            y = Ms(x, c.level);
        if constexpr (Weighting)
            y = Mix8(y, d, _mm_sub_epi16(c256, Wt(SpreadT(x))));
        return y;
    } else if constexpr (Op == OpAlpha) {
        (void)m;
        if constexpr (Weighting)
            return Mix8(x, d, Wt(Ms(_mm_sub_epi16(c255, SpreadT(x)), c.level)));
        else
            return _mm_srli_epi16(
                _mm_add_epi16(_mm_mullo_epi16(x, c.level), _mm_mullo_epi16(d, c.invLevel)), 8);
    } else if constexpr (Op == OpAdd || Op == OpSubtract || Op == OpXor) {
        (void)m;
        __m128i k = c.level;
        if constexpr (Weighting)
            k = Wt(Ms(_mm_sub_epi16(c255, SpreadT(x)), c.level));
        const __m128i xk = _mm_mullo_epi16(x, k);
        if constexpr (Op == OpAdd)
            return _mm_add_epi16(d, _mm_srli_epi16(xk, 8));  // the pack saturates
        else if constexpr (Op == OpSubtract)
            return _mm_srli_epi16(_mm_subs_epu16(_mm_slli_epi16(d, 8), xk), 8);
        else
            return _mm_xor_si128(_mm_srli_epi16(xk, 8), d);
    } else if constexpr (Op == OpDestAlpha) {
        (void)m;
        const __m128i dT = SpreadT(d);
        if constexpr (Weighting) {
            const __m128i a = Ms(_mm_sub_epi16(c255, SpreadT(x)), c.level);
            const __m128i a2 = Ms(a, _mm_sub_epi16(c256, Wt(dT)));
            return Mix8(x, d, Wt(a2));
        } else {
            return Mix8(x, d, Wt(Ms(_mm_sub_epi16(c255, dT), c.level)));
        }
    } else {
        static_assert(Op == OpRuleFade);
        __m128i r = _mm_add_epi16(SpreadB(m), c.ruleBias);
        r = _mm_min_epi16(_mm_max_epi16(r, _mm_setzero_si128()), c255);
        if constexpr (Weighting)
            r = Ms(r, Wt(_mm_sub_epi16(c255, SpreadT(x))));
        return Mix8(x, d, Wt(r));
    }
}

// The written T bytes (in place, other bytes 0), the same as the plain form.
template <uint32_t Op, uint32_t Variant>
inline __m128i SimdT(__m128i s, __m128i d)
{
    const __m128i tMask = _mm_set1_epi32(static_cast<int>(0xff000000u));
    if constexpr (Op == OpDestAlpha || Variant == AlphaKeepDest) {
        (void)s;
        return _mm_and_si128(d, tMask);
    } else if constexpr (Variant == AlphaFromSource) {
        (void)d;
        return _mm_and_si128(s, tMask);
    } else if constexpr (Variant == AlphaUnion) {
        // max(0, sT + dT - 255) = sT - (255 - dT), saturated.
        return _mm_and_si128(_mm_subs_epu8(s, _mm_xor_si128(d, tMask)), tMask);
    } else {
        // 255 - max(0, sT - dT).
        return _mm_andnot_si128(_mm_subs_epu8(s, d), tMask);
    }
}

// Four pixels (or a pair in the low half).
template <uint32_t Op, uint32_t Variant, bool Weighting, bool Brighten>
inline __m128i SimdBlock(const SimdCall& c, __m128i s, __m128i d, __m128i m)
{
    const __m128i x = _mm_and_si128(s, c.colourMask);
    __m128i colour;
    if constexpr (Op == OpCopy && !Weighting) {
        (void)m;
        colour = x;
    } else {
        colour = _mm_packus_epi16(SimdColour<Op, Weighting, Brighten>(c, Low16(x), Low16(d), Low16(m)),
                                  SimdColour<Op, Weighting, Brighten>(c, High16(x), High16(d), High16(m)));
    }
    const __m128i rgb = _mm_set1_epi32(0x00ffffff);
    return _mm_or_si128(_mm_and_si128(colour, rgb), SimdT<Op, Variant>(s, d));
}

template <uint32_t Op, uint32_t Variant, bool Weighting, bool Brighten>
void SimdRows(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int width,
              const SimdCall& c, ptrdiff_t dstPitch, ptrdiff_t srcPitch, ptrdiff_t maskPitch,
              int height)
{
    constexpr bool readsDest = !(Op == OpCopy && !Weighting && Variant == AlphaFromSource)
        && !(Op == OpBrightness && !Weighting && Variant == AlphaFromSource)
        && !(Op == OpAlpha && Brighten && !Weighting && Variant == AlphaFromSource);
    constexpr bool readsMask = Op == OpRuleFade;
    const __m128i zero = _mm_setzero_si128();
    for (int y = 0; y < height; ++y) {
        int i = 0;
        for (; i + 4 <= width; i += 4) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
            const __m128i d = readsDest
                ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i)) : zero;
            const __m128i m = readsMask
                ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + 4 * i)) : zero;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i),
                             SimdBlock<Op, Variant, Weighting, Brighten>(c, s, d, m));
        }
        if (width - i >= 2) {
            const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 4 * i));
            const __m128i d = readsDest
                ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst + 4 * i)) : zero;
            const __m128i m = readsMask
                ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + 4 * i)) : zero;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * i),
                             SimdBlock<Op, Variant, Weighting, Brighten>(c, s, d, m));
        }
        dst += dstPitch;
        src += srcPitch;
        if constexpr (readsMask)
            mask += maskPitch;
    }
}

template <uint32_t Op, uint32_t Variant>
struct Simd32 {
    static void Run(void* dst, const void* src, const void* mask, int width,
                    const BltParams* params, int dstPitch, int srcPitch, int maskPitch,
                    int height)
    {
        if (width < 2 || height < 1)
            return;
        const int level = ClampLevel(params->level, MaxLevel32(Op));
        const SimdCall call(params->color, level);
        auto* d = static_cast<uint8_t*>(dst);
        auto* s = static_cast<const uint8_t*>(src);
        auto* m = static_cast<const uint8_t*>(mask);
        const bool weighting = (params->mode & SourceWeightBit) != 0;
        auto run = [&]<bool W>() {
            if constexpr (Op == OpBrightness || Op == OpAlpha) {
                if (level > 256) {
                    SimdRows<Op, Variant, W, true>(d, s, m, width, call, dstPitch, srcPitch,
                                                   maskPitch, height);
                    return;
                }
            }
            SimdRows<Op, Variant, W, false>(d, s, m, width, call, dstPitch, srcPitch, maskPitch,
                                            height);
        };
        if (weighting)
            run.template operator()<true>();
        else
            run.template operator()<false>();
    }
};

} // namespace

constexpr KernelTable Kernels32Mmx = MakeKernels32Table<Simd32>();
