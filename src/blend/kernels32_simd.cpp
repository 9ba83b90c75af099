// The SIMD 32-bit kernels (the "MMX" slots), in SSE2: weights out of 256,
// wt() and mix8. Every result fits an unsigned 16-bit lane, so pmullw,
// paddw, psubusw, psrlw and packuswb give the exact values.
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

// wt(v) = 0 for 0, else v + 1: a byte as a weight out of 256.
inline __m128i Wt(__m128i v)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_add_epi16(_mm_sub_epi16(v, _mm_cmpeq_epi16(zero, zero)), _mm_cmpeq_epi16(v, zero));
}

// floor(v * k / 256).
inline __m128i Ms(__m128i v, __m128i k) { return _mm_srli_epi16(_mm_mullo_epi16(v, k), 8); }

// mix8(x, d, w) = floor((x * w + d * (256 - w)) / 256), summed as
// 256 * d + (x - d) * w: the sum lies in 0..65280, so the wrapping 16-bit
// arithmetic gives it exactly with one multiplication.
inline __m128i Mix8(__m128i x, __m128i d, __m128i w)
{
    const __m128i sum = _mm_add_epi16(_mm_slli_epi16(d, 8), _mm_mullo_epi16(_mm_sub_epi16(x, d), w));
    return _mm_srli_epi16(sum, 8);
}

// What depends only on the call's level and colour, formed before the rows.
struct SimdCall {
    __m128i colourMask;  // color's B, G, R masks; T kept
    __m128i level;       // L, for the ops and levels that take it up to 256
    // The constant-alpha weights with the T lane taking the source's T
    // whole, so that variant 0 needs no separate T store.
    __m128i levelKeepT;
    __m128i invLevelKeepT;
    __m128i white;       // 512 - L, brightening
    __m128i whiteBase;   // 255 * (L - 256), brightening
    __m128i ruleBias;    // L - 256

    SimdCall(uint32_t color, int l)
    {
        colourMask = _mm_set1_epi32(static_cast<int>(color | 0xff000000u));
        const int k = l > 256 ? 256 : l;
        level = Lanes16(k);
        const auto lk = static_cast<short>(k), ik = static_cast<short>(256 - k);
        levelKeepT = _mm_setr_epi16(lk, lk, lk, 256, lk, lk, lk, 256);
        invLevelKeepT = _mm_setr_epi16(ik, ik, ik, 0, ik, ik, ik, 0);
        white = Lanes16(l > 256 ? 512 - l : 256);
        whiteBase = Lanes16(l > 256 ? 255 * (l - 256) : 0);
        ruleBias = Lanes16(l - 256);
    }
};

// Whether the op weighs each pixel by its own T or rule value.
template <uint32_t Op, bool Weighting>
constexpr bool HasPixelWeight = Weighting || Op == OpDestAlpha || Op == OpRuleFade;

// The per-pixel weight of four pixels, one per 32-bit lane (low 16 bits),
// from the source's T, the destination's T or the rule's B.
template <uint32_t Op, bool Weighting, bool Brighten>
inline __m128i PixelWeight(const SimdCall& c, __m128i s, __m128i d, __m128i m)
{
    const __m128i c255 = Lanes16(255);
    const __m128i c256 = Lanes16(256);
    const __m128i sT = _mm_srli_epi32(s, 24);
    if constexpr (Op == OpCopy || Op == OpBrightness || (Op == OpAlpha && Brighten)) {
        (void)c, (void)d, (void)m;
        return _mm_sub_epi16(c256, Wt(sT));
    } else if constexpr (Op == OpAlpha || Op == OpAdd || Op == OpSubtract || Op == OpXor) {
        (void)d, (void)m;
        return Wt(Ms(_mm_sub_epi16(c255, sT), c.level));
    } else if constexpr (Op == OpDestAlpha) {
        (void)m;
        const __m128i dT = _mm_srli_epi32(d, 24);
        if constexpr (Weighting) {
            const __m128i a = Ms(_mm_sub_epi16(c255, sT), c.level);
            return Wt(Ms(a, _mm_sub_epi16(c256, Wt(dT))));
        } else {
            (void)sT;
            return Wt(Ms(_mm_sub_epi16(c255, dT), c.level));
        }
    } else {
        static_assert(Op == OpRuleFade);
        (void)d;
        __m128i r = _mm_add_epi16(_mm_and_si128(m, _mm_set1_epi32(0xff)), c.ruleBias);
        r = _mm_min_epi16(_mm_max_epi16(r, _mm_setzero_si128()), c255);
        if constexpr (Weighting)
            r = Ms(r, Wt(_mm_sub_epi16(c255, sT)));
        return Wt(r);
    }
}

// Each pixel's weight into the four 16-bit lanes of that pixel: pixels 0
// and 1 in low, 2 and 3 in high.
inline void SpreadWeights(__m128i w, __m128i& low, __m128i& high)
{
    const __m128i pairs = _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, 0xa0), 0xa0);
    low = _mm_unpacklo_epi32(pairs, pairs);
    high = _mm_unpackhi_epi32(pairs, pairs);
}

// The colour lanes of two pixels: x the masked source and d the
// destination spread to 16-bit lanes, w their per-pixel weights (for the
// ops that have them). The T lane is discarded.
template <uint32_t Op, bool Weighting, bool Brighten>
inline __m128i SimdColour(const SimdCall& c, __m128i x, __m128i d, __m128i w)
{
    if constexpr (Op == OpCopy || Op == OpDestAlpha || Op == OpRuleFade) {
        (void)c;
        return Mix8(x, d, w);
    } else if constexpr (Op == OpBrightness || (Op == OpAlpha && Brighten)) {
        __m128i y;
        if constexpr (Brighten)
            y = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, c.white), c.whiteBase), 8);
        else
            y = Ms(x, c.level);
        if constexpr (Weighting)
            y = Mix8(y, d, w);
        return y;
    } else if constexpr (Op == OpAlpha) {
        if constexpr (Weighting)
            return Mix8(x, d, w);
        else
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, c.levelKeepT),
                                                _mm_mullo_epi16(d, c.invLevelKeepT)),
                                  8);
    } else {
        static_assert(Op == OpAdd || Op == OpSubtract || Op == OpXor);
        const __m128i xk = _mm_mullo_epi16(x, Weighting ? w : c.level);
        if constexpr (Op == OpAdd)
            return _mm_add_epi16(d, _mm_srli_epi16(xk, 8));  // the pack saturates
        else if constexpr (Op == OpSubtract)
            return _mm_srli_epi16(_mm_subs_epu16(_mm_slli_epi16(d, 8), xk), 8);
        else
            return _mm_xor_si128(_mm_srli_epi16(xk, 8), d);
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
    // These already carry the source's T in its byte.
    constexpr bool tFromColour = Variant == AlphaFromSource && !Weighting && !Brighten
        && (Op == OpCopy || Op == OpAlpha);
    __m128i colour;
    if constexpr (Op == OpCopy && !Weighting) {
        (void)m;
        colour = x;
    } else {
        __m128i wLow = _mm_setzero_si128(), wHigh = _mm_setzero_si128();
        if constexpr (HasPixelWeight<Op, Weighting>)
            SpreadWeights(PixelWeight<Op, Weighting, Brighten>(c, s, d, m), wLow, wHigh);
        else
            (void)m;
        colour = _mm_packus_epi16(SimdColour<Op, Weighting, Brighten>(c, Low16(x), Low16(d), wLow),
                                  SimdColour<Op, Weighting, Brighten>(c, High16(x), High16(d), wHigh));
    }
    if constexpr (tFromColour)
        return colour;
    const __m128i rgb = _mm_set1_epi32(0x00ffffff);
    return _mm_or_si128(_mm_and_si128(colour, rgb), SimdT<Op, Variant>(s, d));
}

template <bool Pair>
inline __m128i LoadPixels(const uint8_t* p)
{
    if constexpr (Pair)
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    else
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

template <bool Pair>
inline void StorePixels(uint8_t* p, __m128i v)
{
    if constexpr (Pair)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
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
    // Four pixels at x, or (Pair) the two at x in the low half.
    auto step = [&]<bool Pair>(uint8_t* d, const uint8_t* s, const uint8_t* m) {
        const __m128i sv = LoadPixels<Pair>(s);
        const __m128i dv = readsDest ? LoadPixels<Pair>(d) : _mm_setzero_si128();
        const __m128i mv = readsMask ? LoadPixels<Pair>(m) : _mm_setzero_si128();
        StorePixels<Pair>(d, SimdBlock<Op, Variant, Weighting, Brighten>(c, sv, dv, mv));
    };
    for (int y = 0; y < height; ++y) {
        int i = 0;
        // Only a rule op has a mask pointer to walk.
        for (; i + 4 <= width; i += 4)
            step.template operator()<false>(dst + 4 * i, src + 4 * i, readsMask ? mask + 4 * i : mask);
        if (width - i >= 2)
            step.template operator()<true>(dst + 4 * i, src + 4 * i, readsMask ? mask + 4 * i : mask);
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
        EmptyMmxState();
    }
};

} // namespace

constexpr KernelTable Kernels32Mmx = MakeKernels32Table<Simd32>();
