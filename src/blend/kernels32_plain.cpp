// The plain 32-bit kernels: exact products divided by 255 or 256, each one
// byte lookup in MulDiv255 or MulShr8.
#include <cstddef>
#include <cstring>

#include "blend/blend.hpp"
#include "blend/kernels32.hpp"
#include "blend/levels.hpp"
#include "blend/lookup_tables.hpp"

namespace {

// Blends 32-bit pixels one channel at a time, with table lookups in place of division. Run turns
// the mode into two decisions, whether the source's T weights the result and whether the colour
// mask applies, and builds a PlainCall holding the level's lookup rows. PlainRows then visits each
// pixel, hands its three colour channels to PlainChannel and gets the top byte from WrittenT. T
// counts as the reverse of opacity, so 255 - T is what the channels receive as a weight.
inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    // memcpy makes no demand on alignment, which a read through a cast pointer would.
    std::memcpy(&v, p, 4);
    return v;
}

inline void Store32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

// md(v, k) = floor(v * k / 255); ms(v, k) = floor(v * k / 256).
inline unsigned Md(unsigned v, unsigned k) { return MulDiv255[k][v]; }

// mix255(x, d, a): each product rounded on its own.
inline unsigned Mix255(unsigned x, unsigned d, unsigned a)
{
    // Needs a <= 255. Two floors can lose one: x = d = 100, a = 128 gives 50 + 49 = 99. The sum
    // never passes 255.
    return MulDiv255[a][x] + MulDiv255[255 - a][d];
}

// What a call fixes before its row loop: the level and its table rows.
struct PlainCall {
    int level;
    const uint8_t* msL;      // ms(., L), for L <= 256
    const uint8_t* msInvL;   // ms(., 256 - L), for L <= 256
    const uint8_t* msWhite;  // ms(., 512 - L), for L > 256
    unsigned whiteBase;      // ms(255, L - 256), for L > 256
    bool brighten;           // L > 256

    explicit PlainCall(int l) : level(l), brighten(l > 256)
    {
        // Holding k at 256 keeps the row index 256 - k from going negative when brightening.
        const int k = l > 256 ? 256 : l;
        msL = MulShr8[k].data();
        msInvL = MulShr8[256 - k].data();
        // Needs L <= 512, or the index goes negative; up to 256 it just points at a valid row that
        // Bright doesn't read.
        msWhite = MulShr8[l > 256 ? 512 - l : 256].data();
        whiteBase = l > 256 ? MulShr8[l - 256][255] : 0;
    }

    // At L = 384, x = 100 gives 127 + 50 = 177.
    unsigned Bright(unsigned x) const { return brighten ? whiteBase + msWhite[x] : msL[x]; }
};

// One colour channel of op Op; x is the (masked) source channel, d the
// destination's, oS / oD the opacities, m the rule value.
template <uint32_t Op, bool Weighting>
inline unsigned PlainChannel(const PlainCall& c, unsigned x, unsigned d, unsigned oS,
                             unsigned oD, unsigned m)
{
    if constexpr (Op == OpCopy) {
        (void)c, (void)oD, (void)m;
        return Weighting ? Mix255(x, d, oS) : x;
    } else if constexpr (Op == OpBrightness) {
        (void)oD, (void)m;
        const unsigned y = c.Bright(x);
        return Weighting ? Mix255(y, d, oS) : y;
    } else if constexpr (Op == OpAlpha) {
        (void)oD, (void)m;
        // Past 256 there is no destination share left in the level, so the op brightens the source
        // instead.
        if (c.brighten) {
            const unsigned y = c.Bright(x);
            return Weighting ? Mix255(y, d, oS) : y;
        }
        // The level is folded into the opacity first: L = 128, oS = 200 gives a weight of 100.
        if constexpr (Weighting)
            return Mix255(x, d, c.msL[oS]);
        else
            return c.msL[x] + c.msInvL[d];
    } else if constexpr (Op == OpAdd || Op == OpSubtract || Op == OpXor) {
        (void)oD, (void)m;
        // Level first, then opacity, each rounded down: L = 128, x = 200, oS = 128 gives 100, then
        // 50.
        const unsigned k = Weighting ? Md(c.msL[x], oS) : c.msL[x];
        if constexpr (Op == OpAdd)
            return d + k > 255 ? 255 : d + k;
        else if constexpr (Op == OpSubtract)
            return d > k ? d - k : 0;
        else
            return k ^ d;
    } else if constexpr (Op == OpDestAlpha) {
        (void)m;
        // The more opaque the destination pixel, the more source it takes; at oD = 0 its colour
        // stays.
        const unsigned a = Weighting ? c.msL[Md(oS, oD)] : c.msL[oD];
        return Mix255(x, d, a);
    } else {
        static_assert(Op == OpRuleFade);
        (void)oD;
        // Signed, because the sum can fall below 0. L = 128, m = 200 gives 72; L = 384 gives 328,
        // held at 255. At L = 0 no rule value gets above 0, so the destination stays.
        const int rr = static_cast<int>(m) + c.level - 256;
        unsigned r = rr < 0 ? 0 : rr > 255 ? 255 : static_cast<unsigned>(rr);
        if constexpr (Weighting)
            r = Md(r, oS);
        return Mix255(x, d, r);
    }
}

template <uint32_t Variant>
inline uint32_t WrittenT(uint32_t sT, uint32_t dT)
{
    // The comparisons guard unsigned wrap-around. With sT = 200, dT = 100, AlphaUnion gives 45 and
    // AlphaErase 155.
    if constexpr (Variant == AlphaFromSource)
        return sT;
    else if constexpr (Variant == AlphaUnion)
        return sT + dT > 255 ? sT + dT - 255 : 0;
    else if constexpr (Variant == AlphaErase)
        return 255 - (sT > dT ? sT - dT : 0);
    else
        return dT;
}

template <uint32_t Op, uint32_t Variant, bool Weighting>
void PlainRows(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int width,
               uint32_t colourMask, const PlainCall& call, ptrdiff_t dstPitch,
               ptrdiff_t srcPitch, ptrdiff_t maskPitch, int height)
{
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < width; ++i) {
            const uint32_t s = Load32(src + 4 * i);
            const uint32_t d = Load32(dst + 4 * i);
            const uint32_t x = s & colourMask;
            const unsigned sT = s >> 24, dT = d >> 24;
            unsigned m = 0;
            // Only the fade reads the mask, taking the first byte of each four-byte mask pixel.
            if constexpr (Op == OpRuleFade)
                m = mask[4 * i];
            uint32_t out = 0;
            // Each channel comes back as 0..255, so the shifted parts can't run into each other.
            for (int shift = 0; shift < 24; shift += 8) {
                const unsigned ch = PlainChannel<Op, Weighting>(
                    call, (x >> shift) & 0xff, (d >> shift) & 0xff, 255 - sT, 255 - dT, m);
                out |= ch << shift;
            }
            const uint32_t t = Op == OpDestAlpha ? dT : WrittenT<Variant>(sT, dT);
            Store32(dst + 4 * i, out | t << 24);
        }
        // Pitches count bytes and are signed, so a negative one walks the rows upwards.
        dst += dstPitch;
        src += srcPitch;
        if constexpr (Op == OpRuleFade)
            mask += maskPitch;
    }
}

template <uint32_t Op, uint32_t Variant>
struct Plain32 {
    static void Run(void* dst, const void* src, const void* mask, int width,
                    const BltParams* params, int dstPitch, int srcPitch, int maskPitch,
                    int height);
};

template <uint32_t Op, uint32_t Variant>
void Plain32<Op, Variant>::Run(void* dst, const void* src, const void* mask, int width,
                               const BltParams* params, int dstPitch, int srcPitch,
                               int maskPitch, int height)
{
    if (width < 1 || height < 1)
        return;
    const uint32_t select = SelectOf(params->mode);
    // The rule fade always masks and weights on bit 16 alone.
    const bool weighting = Op == OpRuleFade ? (params->mode & SourceWeightBit) != 0
                                            : select == SelectSourceFlag || select == SelectBoth;
    const bool masked = Op == OpRuleFade || select == SelectColorKey || select == SelectBoth;
    // The top byte is forced on, so the mask only ever thins out colour bits.
    const uint32_t colourMask = masked ? params->color | 0xff000000u : 0xffffffffu;
    // The clamp has to come first, as PlainCall indexes its tables straight from the level.
    const PlainCall call(ClampLevel(params->level, MaxLevel32(Op)));
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<const uint8_t*>(src);
    auto* m = static_cast<const uint8_t*>(mask);
    // Turning the flag into a template argument keeps the test out of the pixel loop.
    if (weighting)
        PlainRows<Op, Variant, true>(d, s, m, width, colourMask, call, dstPitch, srcPitch,
                                     maskPitch, height);
    else
        PlainRows<Op, Variant, false>(d, s, m, width, colourMask, call, dstPitch, srcPitch,
                                      maskPitch, height);
}

} // namespace

constexpr KernelTable Kernels32 = MakeKernels32Table<Plain32>();
