// What the plain and the SIMD 16-bit kernels share: the per-call values,
// the per-pixel selection, colour and flag rules, and the row walk. The
// SIMD kernels finish each row's last width mod 8 pixels through the same
// per-pixel step, so both forms agree there by construction.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "blend/blend.hpp"
#include "blend/levels.hpp"
#include "blend/tables16.hpp"

namespace blend16 {

inline uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

inline bool Flagged(uint16_t v) { return (v & 0x8000u) != 0; }

// Values fixed for one call. The level is clamped again here, so a kernel
// called with an unprepared block still reads only rows that exist.
struct Call16 {
    bool skipFlagged = false;  // select 0x01 or 0x05
    bool skipKeyed = false;    // select 0x04 or 0x05
    uint16_t key = 0;          // colorKey & 0x7fff
    uint16_t destKey = 0;      // destKey & 0x7fff
    uint16_t color = 0;        // OpAnd's c, bit 15 set
    uint16_t invert = 0;       // low 16 bits of maskInvert
    int level = 0;

    Call16(uint32_t op, const BltParams& p)
    {
        const uint32_t select = SelectOf(p.mode);
        skipFlagged = select == SelectSourceFlag || select == SelectBoth;
        skipKeyed = select == SelectColorKey || select == SelectBoth;
        key = static_cast<uint16_t>(p.colorKey & 0x7fffu);
        destKey = static_cast<uint16_t>(p.destKey & 0x7fffu);
        color = static_cast<uint16_t>(p.color | 0x8000u);
        invert = static_cast<uint16_t>(p.maskInvert);
        level = ClampLevel(p.level, MaxLevel16(op));
    }
};

// Whether source pixel s is left alone. Ops 7 and 8 honour only the colour
// key; op 9 ignores the select and skips only a whole-pixel key match.
template <uint32_t Op>
inline bool Skips(const Call16& c, uint16_t s)
{
    if constexpr (Op == OpFlagAlpha) {
        return s == c.key;
    } else if constexpr (Op == OpFlagAdd || Op == OpFlagSubtract) {
        return c.skipKeyed && !c.skipFlagged && (s & 0x7fffu) == c.key;
    } else {
        return (c.skipFlagged && Flagged(s)) || (c.skipKeyed && (s & 0x7fffu) == c.key);
    }
}

// The rule transitions' source weight, 0..32, from a rule pixel.
template <uint32_t Op>
inline int RuleWeight(const Call16& c, uint16_t r)
{
    const int m = (r ^ c.invert) & 31;
    if constexpr (Op == OpRuleFade) {
        const int mm = m == 0 ? 0 : m + 1;
        return std::clamp(mm + c.level - 32, 0, 32);
    } else {
        return m < c.level ? 32 : 0;
    }
}

// Colour bits (0..14) of the written pixel. Brighten: OpBrightness above
// 32 the way the SIMD form's own remainder does it, toward a white
// destination.
template <uint32_t Op, bool Brighten = false>
inline uint16_t Colour(const Call16& c, uint16_t s, uint16_t d, uint16_t r)
{
    const int l = c.level;
    const auto copy = static_cast<uint16_t>(s & 0x7fffu);
    if constexpr (Op == OpCopy) {
        return copy;
    } else if constexpr (Op == OpAnd) {
        return static_cast<uint16_t>(s & c.color & 0x7fffu);
    } else if constexpr (Op == OpXor) {
        return static_cast<uint16_t>((s ^ d) & 0x7fffu);
    } else if constexpr (Op == OpBrightness && Brighten) {
        return TableBlendPixel16(AlphaTable[64 - l].data(), s, 0x7fff);
    } else if constexpr (Op == OpBrightness) {
        return TableBlendPixel16(AddTable[l].data(), s, 0);
    } else if constexpr (Op == OpAlpha) {
        return TableBlendPixel16(AlphaTable[l].data(), s, d);
    } else if constexpr (Op == OpAdd) {
        return TableBlendPixel16(AddTable[l].data(), s, d);
    } else if constexpr (Op == OpSubtract) {
        return TableBlendPixel16(SubTable[l].data(), s, d);
    } else if constexpr (Op == OpFlagAdd) {
        return TableBlendPixel16(AddTable[l].data(), s, Flagged(s) ? d : 0);
    } else if constexpr (Op == OpFlagSubtract) {
        return Flagged(s) ? TableBlendPixel16(SubTable[l].data(), s, d)
                          : TableBlendPixel16(AddTable[l].data(), s, 0);
    } else if constexpr (Op == OpFlagAlpha) {
        return Flagged(s) ? TableBlendPixel16(AlphaTable[l].data(), s, d) : copy;
    } else if constexpr (Op == OpDestAlpha) {
        return Flagged(d) ? copy : TableBlendPixel16(AlphaTable[l].data(), s, d);
    } else if constexpr (Op == OpDestKeyAlpha) {
        return (d & 0x7fffu) == c.destKey ? TableBlendPixel16(AlphaTable[l].data(), s, d) : copy;
    } else {
        static_assert(Op == OpRuleFade || Op == OpRuleCut);
        return TableBlendPixel16(AlphaTable[RuleWeight<Op>(c, r)].data(), s, d);
    }
}

// Bit 15 of the written pixel by variant.
template <uint32_t Variant>
inline uint16_t Flag(uint16_t s, uint16_t d)
{
    if constexpr (Variant == FlagFromSource)
        return static_cast<uint16_t>(s & 0x8000u);
    else if constexpr (Variant == FlagClear)
        return 0;
    else if constexpr (Variant == FlagSet)
        return 0x8000u;
    else
        return static_cast<uint16_t>(~d & 0x8000u);
}

constexpr bool ReadsRule(uint32_t op) { return op == OpRuleFade || op == OpRuleCut; }

// One pixel of the plain form.
template <uint32_t Op, uint32_t Variant, bool Brighten = false>
inline void PixelStep(const Call16& c, uint8_t* dst, const uint8_t* src, const uint8_t* rule)
{
    const uint16_t s = Load16(src);
    if (Skips<Op>(c, s))
        return;
    const uint16_t d = Load16(dst);
    uint16_t r = 0;
    if constexpr (ReadsRule(Op))
        r = Load16(rule);
    else
        (void)rule;
    Store16(dst, static_cast<uint16_t>(Colour<Op, Brighten>(c, s, d, r) | Flag<Variant>(s, d)));
}

// The pixels [from, width) of one row through PixelStep.
template <uint32_t Op, uint32_t Variant, bool Brighten = false>
inline void PixelSteps(const Call16& c, uint8_t* dst, const uint8_t* src, const uint8_t* rule,
                       int from, int width)
{
    for (int x = from; x < width; ++x) {
        const ptrdiff_t at = ptrdiff_t{2} * x;
        PixelStep<Op, Variant, Brighten>(c, dst + at, src + at,
                                         ReadsRule(Op) ? rule + at : nullptr);
    }
}

// Calls row(dst, src, rule) for every row; the rule pointer only moves for
// the rule ops.
template <uint32_t Op, typename Row>
inline void ForEachRow(void* dst, const void* src, const void* mask, int dstPitch, int srcPitch,
                       int maskPitch, int height, Row row)
{
    auto* d = static_cast<uint8_t*>(dst);
    auto* s = static_cast<const uint8_t*>(src);
    auto* m = static_cast<const uint8_t*>(mask);
    for (int y = 0; y < height; ++y) {
        row(d, s, m);
        d += ptrdiff_t{dstPitch};
        s += ptrdiff_t{srcPitch};
        if constexpr (ReadsRule(Op))
            m += ptrdiff_t{maskPitch};
    }
}

// The slot of every op that has 16-bit kernels, for building the tables.
inline constexpr uint32_t Ops16[] = {OpCopy,         OpBrightness, OpAlpha,     OpAdd,
                                     OpSubtract,     OpRuleFade,   OpRuleCut,   OpFlagAdd,
                                     OpFlagSubtract, OpFlagAlpha,  OpXor,       OpDestAlpha,
                                     OpDestKeyAlpha, OpAnd};

// A KernelTable with Kernel<op, variant> in every 16-bit slot.
template <template <uint32_t, uint32_t> class Kernel>
constexpr KernelTable MakeTable16()
{
    KernelTable t{};
    [&]<size_t... I>(std::index_sequence<I...>) {
        ((t[Ops16[I % 14] + 16 * (I / 14)] = Kernel<Ops16[I % 14], I / 14>::Run), ...);
    }(std::make_index_sequence<56>{});
    return t;
}

} // namespace blend16
