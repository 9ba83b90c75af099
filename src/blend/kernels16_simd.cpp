// The SIMD 16-bit kernels (the "MMX" slots), in SSE2: eight pixels per
// step, one pixel per 16-bit lane, each channel isolated into its own lane
// set. Every product is at most 31 * 64, so 16-bit lanes hold it exactly.
// A lane mask picks the pixels written (and/andnot/or against the old
// destination); the last width mod 8 pixels of a row go through the plain
// per-pixel step. Unaligned loads and stores: rows start at any pixel.
#include <emmintrin.h>

#include "blend/kernels16.hpp"

namespace {

using namespace blend16;

// Blends 16-bit pixels eight at a time, with one kernel per op and flag variant, gathered into a
// table at the end. A call enters through Run, which picks the brightening form or the common one.
// SimdRows then spreads the call's values over lanes once, chooses a kernel with or without pixel
// skipping, and walks the rows. For each group of eight, Group takes the colour bits from
// ColourLanes and bit 15 from FlagLanes, and puts old pixels back where SkipLanes says so. Op,
// variant and skipping are template arguments, so the loops over groups test none of them.
inline __m128i Lanes(int v) { return _mm_set1_epi16(static_cast<short>(v)); }

// Works bit by bit, so a mask lane has to be all ones or all zeros, as the compares and
// FlaggedLanes give; a mask of 1 would mix the two values.
inline __m128i Select(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Channel c (0 blue, 1 green, 2 red) of eight pixels as 0..31.
template <int Ch>
inline __m128i Channel(__m128i v)
{
    // The mask also drops bit 15, which the red shift would otherwise leave at bit 5.
    return _mm_and_si128(_mm_srli_epi16(v, 5 * Ch), Lanes(31));
}

// Needs 0..31 in each lane, since a larger value would spill into the next channel. Bit 15 stays
// clear, which lets Group OR the flag in afterwards.
inline __m128i Join(__m128i b, __m128i g, __m128i r)
{
    return _mm_or_si128(_mm_or_si128(b, _mm_slli_epi16(g, 5)), _mm_slli_epi16(r, 10));
}

// (s * a + d * (32 - a)) >> 5, summed as 32 * d + (s - d) * a, which lies
// in 0..992 whatever the sign of s - d.
inline __m128i Mix(__m128i s, __m128i d, __m128i a)
{
    // Holds for a in 0..32. With s = 0, d = 31, a = 8 the sum is 992 - 248 = 744, and 744 >> 5 =
    // 23.
    return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(d, 5), _mm_mullo_epi16(_mm_sub_epi16(s, d), a)),
                          5);
}

// Per channel f(s_c, d_c), joined back into colour bits.
template <typename F>
inline __m128i PerChannel(__m128i s, __m128i d, F f)
{
    return Join(f(Channel<0>(s), Channel<0>(d)), f(Channel<1>(s), Channel<1>(d)),
                f(Channel<2>(s), Channel<2>(d)));
}

inline __m128i Blend(__m128i s, __m128i d, __m128i a)
{
    return PerChannel(s, d, [a](__m128i x, __m128i y) { return Mix(x, y, a); });
}

// The per-call values in lanes.
struct Lanes16 {
    __m128i skipFlagged, skipKeyed;  // all ones when that select applies
    __m128i key, destKey, color;
    __m128i invert;
    __m128i level;
    __m128i ruleBias;     // L - 32
    __m128i brightSource; // 64 - L
    __m128i brightWhite;  // 31 * (L - 32)

    explicit Lanes16(const Call16& c)
    {
        skipFlagged = Lanes(c.skipFlagged ? -1 : 0);
        skipKeyed = Lanes(c.skipKeyed ? -1 : 0);
        key = Lanes(c.key);
        destKey = Lanes(c.destKey);
        // Bit 15 is cut off here so that the result of OpAnd leaves the flag to FlagLanes.
        color = Lanes(c.color & 0x7fff);
        invert = Lanes(c.invert);
        level = Lanes(c.level);
        ruleBias = Lanes(c.level - 32);
        brightSource = Lanes(64 - c.level);
        // Zero or negative at levels up to 32, but only the Brighten form reads it, and Run picks
        // that form for levels above 32.
        brightWhite = Lanes(31 * (c.level - 32));
    }
};

// The arithmetic shift copies bit 15 over the whole lane: 0x8000 and above become 0xffff, the rest
// 0, ready for Select.
inline __m128i FlaggedLanes(__m128i v) { return _mm_srai_epi16(v, 15); }

template <uint32_t Op>
inline __m128i SkipLanes(const Lanes16& v, __m128i s)
{
    // The source's bit 15 is dropped before the compare, so a key with that bit set matches
    // nothing here.
    const __m128i keyed = _mm_cmpeq_epi16(_mm_and_si128(s, Lanes(0x7fff)), v.key);
    if constexpr (Op == OpFlagAlpha) {
        (void)keyed;
        // Compares the whole lane, flag bit included, and asks neither select.
        return _mm_cmpeq_epi16(s, v.key);
    } else if constexpr (Op == OpFlagAdd || Op == OpFlagSubtract) {
        // andnot inverts its first operand: the key counts only with skipKeyed on and skipFlagged
        // off, the same condition CanSkip tests.
        return _mm_and_si128(keyed, _mm_andnot_si128(v.skipFlagged, v.skipKeyed));
    } else {
        return _mm_or_si128(_mm_and_si128(FlaggedLanes(s), v.skipFlagged),
                            _mm_and_si128(keyed, v.skipKeyed));
    }
}

template <uint32_t Op>
inline __m128i RuleWeightLanes(const Lanes16& v, __m128i r)
{
    const __m128i m = _mm_and_si128(_mm_xor_si128(r, v.invert), Lanes(31));
    if constexpr (Op == OpRuleFade) {
        // A true compare is -1, so subtracting it adds 1. The rule's top value 31 thus reaches the
        // full weight 32 at L = 32; at L = 16, m = 20 gives 21 - 16 = 5.
        const __m128i nonZero = _mm_cmpgt_epi16(m, _mm_setzero_si128());
        const __m128i mm = _mm_sub_epi16(m, nonZero);  // + 1 where m > 0
        const __m128i a = _mm_add_epi16(mm, v.ruleBias);
        // Mix needs 0..32, and the bias can push the sum outside: L = 8, m = 5 gives 6 - 24 = -18,
        // which becomes 0.
        return _mm_min_epi16(_mm_max_epi16(a, _mm_setzero_si128()), Lanes(32));
    } else {
        // A hard edge instead of a fade: 32 takes the source, 0 keeps the destination's colour. At
        // L = 16, m = 15 shows the source and m = 16 does not.
        return _mm_and_si128(_mm_cmpgt_epi16(v.level, m), Lanes(32));
    }
}

template <uint32_t Op, bool Brighten>
inline __m128i ColourLanes(const Lanes16& v, __m128i s, __m128i d, __m128i r)
{
    const __m128i colourBits = Lanes(0x7fff);
    const __m128i l = v.level;
    if constexpr (Op == OpCopy) {
        return _mm_and_si128(s, colourBits);
    } else if constexpr (Op == OpAnd) {
        return _mm_and_si128(s, v.color);
    } else if constexpr (Op == OpXor) {
        return _mm_and_si128(_mm_xor_si128(s, d), colourBits);
    } else if constexpr (Op == OpBrightness && Brighten) {
        // Mixes towards white: L = 48, x = 10 gives (160 + 496) >> 5 = 20, and L = 64 gives 31 for
        // any x.
        return PerChannel(s, d, [&v](__m128i x, __m128i) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, v.brightSource), v.brightWhite),
                                  5);
        });
    } else if constexpr (Op == OpBrightness) {
        return PerChannel(s, d, [l](__m128i x, __m128i) {
            return _mm_srli_epi16(_mm_mullo_epi16(x, l), 5);
        });
    } else if constexpr (Op == OpAlpha) {
        return Blend(s, d, l);
    } else if constexpr (Op == OpAdd || Op == OpFlagAdd) {
        // Ops 7: the destination term only where the source is flagged.
        const __m128i dd = Op == OpAdd ? d : _mm_and_si128(d, FlaggedLanes(s));
        // Without the cap a large sum would carry into the next channel: x = 20, l = 16, y = 25
        // gives 10 + 25 = 35, written as 31.
        return PerChannel(s, dd, [l](__m128i x, __m128i y) {
            return _mm_min_epi16(_mm_add_epi16(y, _mm_srli_epi16(_mm_mullo_epi16(x, l), 5)),
                                 Lanes(31));
        });
    } else if constexpr (Op == OpSubtract) {
        return PerChannel(s, d, [l](__m128i x, __m128i y) {
            // Adding 31 rounds the product up, so a non-zero one takes off at least 1: x = 1, l =
            // 16 gives 47 >> 5 = 1. The saturating subtraction stops at 0.
            return _mm_subs_epu16(y, _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(x, l), Lanes(31)), 5));
        });
    } else if constexpr (Op == OpFlagSubtract) {
        const __m128i flagged = FlaggedLanes(s);
        return PerChannel(s, d, [l, flagged](__m128i x, __m128i y) {
            const __m128i product = _mm_mullo_epi16(x, l);
            const __m128i up = _mm_srli_epi16(_mm_add_epi16(product, Lanes(31)), 5);
            // Unflagged pixels ignore the destination and show the scaled source, this time
            // rounded down.
            return Select(flagged, _mm_subs_epu16(y, up), _mm_srli_epi16(product, 5));
        });
    } else if constexpr (Op == OpFlagAlpha) {
        // A weight of 32 takes the source whole, so only flagged source pixels are blended at the
        // level.
        return Blend(s, d, Select(FlaggedLanes(s), l, Lanes(32)));
    } else if constexpr (Op == OpDestAlpha) {
        // Here the destination's flag decides, and the other way round: flagged pixels are
        // replaced whole, the rest blended.
        return Blend(s, d, Select(FlaggedLanes(d), Lanes(32), l));
    } else if constexpr (Op == OpDestKeyAlpha) {
        const __m128i keyed = _mm_cmpeq_epi16(_mm_and_si128(d, colourBits), v.destKey);
        return Blend(s, d, Select(keyed, l, Lanes(32)));
    } else {
        return Blend(s, d, RuleWeightLanes<Op>(v, r));
    }
}

// The last variant writes the destination's flag inverted: andnot leaves 0x8000 where d has bit 15
// clear.
template <uint32_t Variant>
inline __m128i FlagLanes(__m128i s, __m128i d)
{
    const __m128i flag = Lanes(static_cast<short>(0x8000));
    if constexpr (Variant == FlagFromSource)
        return _mm_and_si128(s, flag);
    else if constexpr (Variant == FlagClear)
        return _mm_setzero_si128();
    else if constexpr (Variant == FlagSet)
        return flag;
    else
        return _mm_andnot_si128(d, flag);
}

// Whether a call can skip pixels: op 9 always compares with the key, ops 7
// and 8 only under select 0x04, the others under 0x01, 0x04 and 0x05.
template <uint32_t Op>
bool CanSkip(const Call16& c)
{
    // Must stay in step with SkipLanes: after a false here the kernel never calls it, so a pixel
    // it would have skipped gets overwritten.
    if constexpr (Op == OpFlagAlpha)
        return true;
    else if constexpr (Op == OpFlagAdd || Op == OpFlagSubtract)
        return c.skipKeyed && !c.skipFlagged;
    else
        return c.skipFlagged || c.skipKeyed;
}

// Eight written pixels; Selecting: merge with the old ones where skipped.
template <uint32_t Op, uint32_t Variant, bool Brighten, bool Selecting>
inline void Group(const Lanes16& v, uint8_t* dst, const uint8_t* src, const uint8_t* rule)
{
    // The load and store cover 16 bytes whatever is skipped, so eight whole pixels must remain in
    // the row.
    auto* dp = reinterpret_cast<__m128i*>(dst);
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    // A plain copy carries the flag along with the colour, so the destination need not be loaded.
    if constexpr (Op == OpCopy && Variant == FlagFromSource && !Selecting) {
        (void)v, (void)rule;
        _mm_storeu_si128(dp, s);
    } else {
        const __m128i d = _mm_loadu_si128(dp);
        __m128i r = _mm_setzero_si128();
        if constexpr (ReadsRule(Op))
            r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rule));
        else
            (void)rule;
        const __m128i out =
            _mm_or_si128(ColourLanes<Op, Brighten>(v, s, d, r), FlagLanes<Variant>(s, d));
        if constexpr (Selecting)
            _mm_storeu_si128(dp, Select(SkipLanes<Op>(v, s), d, out));
        else
            _mm_storeu_si128(dp, out);
    }
}

template <uint32_t Op, uint32_t Variant, bool Brighten, bool Selecting>
void SimdRows(const Call16& c, void* dst, const void* src, const void* mask, int width,
              int dstPitch, int srcPitch, int maskPitch, int height)
{
    const Lanes16 v(c);
    ForEachRow<Op>(dst, src, mask, dstPitch, srcPitch, maskPitch, height,
                   [&](uint8_t* dr, const uint8_t* sr, const uint8_t* mr) {
                       auto group = [&](int x) {
                           const ptrdiff_t at = ptrdiff_t{2} * x;
                           // Ops without a rule pass null rather than offset a mask pointer they
                           // never read.
                           Group<Op, Variant, Brighten, Selecting>(
                               v, dr + at, sr + at, ReadsRule(Op) ? mr + at : nullptr);
                       };
                       // Two groups per step keep more loads in flight.
                       int x = 0;
                       // At width 29 this runs once, the loop of eight once, and PixelSteps gets x
                       // = 24 for the last five pixels.
                       for (; x + 16 <= width; x += 16) {
                           group(x);
                           group(x + 8);
                       }
                       for (; x + 8 <= width; x += 8)
                           group(x);
                       PixelSteps<Op, Variant, Brighten>(c, dr, sr, mr, x, width);
                   });
}

template <uint32_t Op, uint32_t Variant, bool Brighten>
void SimdRows(void* dst, const void* src, const void* mask, int width, const BltParams* params,
              int dstPitch, int srcPitch, int maskPitch, int height)
{
    // Comes before params is dereferenced, so an empty blit doesn't touch it.
    if (width < 1 || height < 1)
        return;
    const Call16 c(Op, *params);
    if (CanSkip<Op>(c))
        SimdRows<Op, Variant, Brighten, true>(c, dst, src, mask, width, dstPitch, srcPitch,
                                              maskPitch, height);
    else
        SimdRows<Op, Variant, Brighten, false>(c, dst, src, mask, width, dstPitch, srcPitch,
                                               maskPitch, height);
}

template <uint32_t Variant>
void BrightenKernel16(void* dst, const void* src, const void* mask, int width,
                      const BltParams* params, int dstPitch, int srcPitch, int maskPitch,
                      int height)
{
    SimdRows<OpBrightness, Variant, true>(dst, src, mask, width, params, dstPitch, srcPitch,
                                          maskPitch, height);
}

template <uint32_t Op, uint32_t Variant>
struct SimdKernel16 {
    static void Run(void* dst, const void* src, const void* mask, int width,
                    const BltParams* params, int dstPitch, int srcPitch, int maskPitch, int height)
    {
        // Brightening takes its own kernel, keeping the level test out of
        // the rows.
        if constexpr (Op == OpBrightness) {
            // Level 32 itself stays with the darkening form, where x * 32 >> 5 gives x back.
            if (ClampLevel(params->level, 64) > 32) {
                BrightenKernel16<Variant>(dst, src, mask, width, params, dstPitch, srcPitch,
                                          maskPitch, height);
                return;
            }
        }
        SimdRows<Op, Variant, false>(dst, src, mask, width, params, dstPitch, srcPitch, maskPitch,
                                     height);
    }
};

} // namespace

// constinit insists on a compile-time table, so code running during start-up in other files can't
// find it unfilled.
constinit const KernelTable Kernels16Mmx = MakeTable16<SimdKernel16>();
