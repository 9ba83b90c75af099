// The arithmetic of both 32-bit forms: pinned cases, the bounds between
// them, each against its formulas, and the T byte of every variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "blend/levels.hpp"
#include "kernel_run.hpp"
#include "oracle.hpp"

using namespace blendtest;

namespace {

// Checks the 32-bit kernels, whose plain and SIMD forms round differently and so can't simply be
// compared for equality. Pinned cases give each form its own expected value, a full picture bounds
// the difference between the forms, and random pixels hold each form to its formulas in
// OraclePixel. Two further tests cover the T byte in the top bits and the source colour mask.
// Blocks go through PrepareParams32 and RunSlot draws over the destination in place, so tests that
// need the earlier pixels work on copies.
uint32_t Grey(uint32_t v, uint32_t t) { return Pixel(v, v, v, t); }

struct PinnedCase {
    uint32_t op;
    uint32_t select;
    int level;
    // Colours are greys, so one number stands for all three channels. With select 0x01, sT weights
    // the source: 0 gives it in full and 255 leaves the destination.
    uint32_t s, d, sT, dT, m;
    uint32_t plain, simd;
};

// GoogleTest finds this overload by the argument's type; without it a failing case would be shown
// as raw bytes.
void PrintTo(const PinnedCase& c, std::ostream* os)
{
    *os << "op " << c.op << " select " << c.select << " L " << c.level << " s " << c.s << " d "
        << c.d << " sT " << c.sT << " dT " << c.dT << " m " << c.m;
}

class PinnedArithmetic : public testing::TestWithParam<PinnedCase> {};

TEST_P(PinnedArithmetic, EachFormGivesItsOwnResult)
{
    const PinnedCase& c = GetParam();
    // Variant 0 is enough because only colours are compared here. Block32's default colour has all
    // bits set, so it would mask nothing out of the source.
    const BltParams params = Block32(MakeMode(c.op, 0, c.select), c.level);
    for (const auto& [table, expected] : {std::pair{&Kernels32, c.plain}, {&Kernels32Mmx, c.simd}}) {
        // Two pixels, because the SIMD kernels work in pairs; both must come out the same.
        Pixels px(2, 1);
        for (int i = 0; i < 2; ++i) {
            px.src[i] = Grey(c.s, c.sT);
            px.dst[i] = Grey(c.d, c.dT);
            px.mask[i] = Pixel(c.m, 0, 0, 0);
        }
        RunSlot(*table, params, px);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(px.dst[i] & 0xffffff, Grey(expected, 0))
                << (table == &Kernels32 ? "plain" : "simd") << " pixel " << i;
    }
}

// The rule fade cases fit a weight of L + m - 256 held to 0..256. With m = 200, level 56 gives 0
// and leaves 10; level 57 gives 1, and 10 + 245 / 256 is 10 in the plain form and 11 in the SIMD
// form. Level 512 gives the full source for m = 0 and m = 255 alike.
INSTANTIATE_TEST_SUITE_P(
    Table, PinnedArithmetic,
    testing::Values(
        // Cases that tell the forms apart.
        PinnedCase{OpCopy, 0x01, 0, 255, 0, 128, 0, 0, 127, 126},
        PinnedCase{OpBrightness, 0x00, 384, 255, 0, 0, 0, 0, 254, 255},
        PinnedCase{OpBrightness, 0x01, 128, 128, 255, 128, 0, 0, 159, 160},
        PinnedCase{OpAlpha, 0x00, 128, 255, 255, 0, 0, 0, 254, 255},
        PinnedCase{OpAlpha, 0x01, 128, 128, 0, 0, 0, 0, 63, 64},
        PinnedCase{OpAdd, 0x01, 256, 128, 0, 128, 0, 0, 63, 64},
        PinnedCase{OpSubtract, 0x00, 1, 1, 10, 0, 0, 0, 10, 9},
        PinnedCase{OpSubtract, 0x01, 256, 255, 255, 128, 0, 0, 128, 127},
        PinnedCase{OpXor, 0x01, 256, 128, 10, 128, 0, 0, 53, 74},
        PinnedCase{OpDestAlpha, 0x00, 256, 128, 0, 0, 128, 0, 63, 64},
        PinnedCase{OpDestAlpha, 0x01, 256, 255, 0, 0, 128, 0, 127, 126},
        PinnedCase{OpRuleFade, 0x00, 256, 255, 10, 0, 0, 128, 132, 133},
        PinnedCase{OpRuleFade, 0x01, 256, 255, 0, 128, 0, 128, 63, 64},
        // Cases where both forms agree (and the rule fade's first step).
        PinnedCase{OpCopy, 0x01, 0, 200, 50, 0, 0, 0, 200, 200},
        PinnedCase{OpCopy, 0x01, 0, 200, 50, 255, 0, 0, 50, 50},
        PinnedCase{OpAlpha, 0x00, 0, 200, 50, 0, 0, 0, 50, 50},
        PinnedCase{OpAlpha, 0x00, 256, 200, 50, 0, 0, 0, 200, 200},
        PinnedCase{OpBrightness, 0x00, 0, 200, 50, 0, 0, 0, 0, 0},
        PinnedCase{OpBrightness, 0x00, 256, 200, 50, 0, 0, 0, 200, 200},
        PinnedCase{OpBrightness, 0x00, 512, 200, 50, 0, 0, 0, 255, 255},
        PinnedCase{OpRuleFade, 0x00, 56, 255, 10, 0, 0, 200, 10, 10},
        PinnedCase{OpRuleFade, 0x00, 57, 255, 10, 0, 0, 200, 10, 11},
        PinnedCase{OpRuleFade, 0x00, 512, 200, 10, 0, 0, 0, 200, 200},
        PinnedCase{OpRuleFade, 0x00, 512, 200, 10, 0, 0, 255, 200, 200},
        PinnedCase{OpDestAlpha, 0x00, 256, 200, 50, 0, 255, 0, 50, 50},
        PinnedCase{OpDestAlpha, 0x01, 256, 200, 50, 0, 255, 0, 50, 50}));

// SIMD minus plain per channel, by how far the two forms may differ.
struct Bounds {
    // Both ends are allowed values, and the sign matters: a negative low means that the SIMD
    // result may be the darker one.
    int low;
    int high;
    bool xorOperands;  // compare the XOR operands, not the results
};

Bounds FormBounds(uint32_t op, bool weighting, int level)
{
    // Past 256 the brightness and alpha ranges can be wider, so a bound taken at lower levels
    // doesn't carry over.
    const bool above = level > 256;
    switch (op) {
    case OpCopy: return weighting ? Bounds{-1, 2, false} : Bounds{0, 0, false};
    case OpBrightness:
        if (weighting)
            return above ? Bounds{-1, 3, false} : Bounds{-1, 2, false};
        return above ? Bounds{0, 1, false} : Bounds{0, 0, false};
    case OpAlpha:
        if (weighting)
            return above ? Bounds{-1, 3, false} : Bounds{-1, 2, false};
        return Bounds{0, 1, false};
    case OpAdd: return weighting ? Bounds{-1, 2, false} : Bounds{0, 0, false};
    case OpSubtract: return weighting ? Bounds{-3, 0, false} : Bounds{-1, 0, false};
    case OpXor: return weighting ? Bounds{-1, 2, true} : Bounds{0, 0, false};
    // Takes in OpRuleFade and OpDestAlpha. An op added to Ops32 without a case of its own would be
    // held to these bounds too.
    default: return weighting ? Bounds{-2, 3, false} : Bounds{-1, 2, false};
    }
}

// Every (x, d) pair in each channel, and T and rule values spread over the
// picture.
Pixels CoverageFixture()
{
    Pixels px(256, 256);
    for (uint32_t j = 0; j < 256; ++j) {
        for (uint32_t i = 0; i < 256; ++i) {
            // The multipliers of i are odd, so along a row each T and each rule value occurs
            // exactly once before the extremes are set. In the third channel (i + j) & 255 also
            // runs through all values for each j, which keeps every pair of source and destination
            // present there.
            const uint32_t sT = (i * 131 + j * 71 + 17) & 255;
            const uint32_t dT = (i * 29 + j * 191 + 5) & 255;
            px.src[j * 256 + i] = Pixel(i, j, (i + j) & 255, sT);
            px.dst[j * 256 + i] = Pixel(j, i, j, dT);
            px.mask[j * 256 + i] = Pixel((i * 53 + j * 97) & 255, 0, 0, 0);
        }
    }
    // Both extremes of T in every row.
    for (uint32_t j = 0; j < 256; ++j) {
        // The product is taken before the mask, so the column wraps within the row. Where j is a
        // multiple of 64, the first two lines hit the same pixel and the clearing wins.
        px.src[j * 256 + (j * 7 & 255)] |= 0xff000000u;
        px.src[j * 256 + (j * 11 & 255)] &= 0x00ffffffu;
        px.dst[j * 256 + (j * 13 & 255)] |= 0xff000000u;
        px.dst[j * 256 + (j * 17 & 255)] &= 0x00ffffffu;
    }
    return px;
}

TEST(FormBounds, SimdMinusPlainStaysInTheStatedRange)
{
    const Pixels fixture = CoverageFixture();
    for (uint32_t op : Ops32) {
        std::vector<int> levels = {0, 1, 127, 128, 129, 255, 256};
        // Levels above 256 are added only for ops whose range reaches 512; the others are tried at
        // the ends and around the middle.
        if (MaxLevel32(op) == 512)
            levels.insert(levels.end(), {257, 384, 511, 512});
        for (bool weighting : {false, true}) {
            for (int level : levels) {
                const BltParams params = Block32(MakeMode(op, 0, weighting ? 0x01 : 0x00), level);
                Pixels plain = fixture, simd = fixture;
                RunSlot(Kernels32, params, plain);
                RunSlot(Kernels32Mmx, params, simd);
                const Bounds b = FormBounds(op, weighting, level);
                int failures = 0;
                // Stops soon after five failures for one combination of op, select and level, so a
                // broken kernel doesn't print 65536 messages; the next combination starts counting
                // afresh.
                for (size_t k = 0; k < fixture.dst.size() && failures < 5; ++k) {
                    // Only colours may differ by rounding; the written T must be equal in both
                    // forms.
                    if ((plain.dst[k] >> 24) != (simd.dst[k] >> 24)) {
                        ADD_FAILURE() << "T differs, op " << op << " L " << level << " pixel " << k;
                        ++failures;
                    }
                    for (int shift = 0; shift < 24; shift += 8) {
                        int p = (plain.dst[k] >> shift) & 0xff;
                        int s = (simd.dst[k] >> shift) & 0xff;
                        if (b.xorOperands) {
                            const int d = (fixture.dst[k] >> shift) & 0xff;
                            // XOR can turn a difference of one into many bits. The pinned results
                            // 53 and 74 over d = 10 look far apart, but undoing the XOR gives 63
                            // and 64, which is the real rounding difference.
                            p ^= d;
                            s ^= d;
                        }
                        if (s - p < b.low || s - p > b.high) {
                            ADD_FAILURE() << "op " << op << " weighting " << weighting << " L "
                                          << level << " pixel " << k << " shift " << shift
                                          << ": plain " << p << " simd " << s;
                            ++failures;
                        }
                    }
                }
            }
        }
    }
}

// Random blocks through the preparation, each form against its formulas,
// at widths that exercise the four-pixel body and the pair tail.
TEST(FormFormulas, EachFormMatchesItsOracleOnRandomPixels)
{
    // A fixed seed, so a failure comes back on the next run of the same build.
    std::mt19937 rng(1234);
    auto byte = [&] { return static_cast<uint32_t>(rng() & 0xff); };
    const uint32_t selects[] = {0x00, 0x01, 0x04, 0x05};
    for (int width : {1, 2, 3, 4, 6, 8, 10, 800}) {
        for (uint32_t op : Ops32) {
            for (uint32_t variant = 0; variant < 4; ++variant) {
                for (int round = 0; round < 3; ++round) {
                    BltParams raw;
                    raw.mode = MakeMode(op, variant, selects[rng() % 4]);
                    // Covers at least 0 to 256 even for ops with a smaller maximum, leaving the
                    // preparation to deal with the excess.
                    raw.level = static_cast<int16_t>(rng() % (std::max(MaxLevel32(op), 256) + 1));
                    raw.color = static_cast<uint32_t>(rng());
                    const BltParams params = PrepareParams32(&raw);
                    Pixels px(width, 2);
                    for (size_t k = 0; k < px.dst.size(); ++k) {
                        const uint32_t tChoice = rng() % 4;
                        // Half the source pixels get T = 0 or 255, the ends where a weighting
                        // formula is most likely to be off by one.
                        const uint32_t sT = tChoice == 0 ? 0 : tChoice == 1 ? 255 : byte();
                        px.src[k] = Pixel(byte(), byte(), byte(), sT);
                        px.dst[k] = Pixel(byte(), byte(), byte(), byte());
                        px.mask[k] = Pixel(byte(), byte(), byte(), byte());
                    }
                    for (Form form : {Form::Plain, Form::Simd}) {
                        // Odd widths are run in the plain form only, since the SIMD tail takes two
                        // pixels at a time.
                        if (form == Form::Simd && width % 2)
                            continue;
                        // The kernel draws on a copy because the oracle needs the destination as
                        // it was before.
                        Pixels run = px;
                        RunSlot(form == Form::Simd ? Kernels32Mmx : Kernels32, params, run);
                        for (size_t k = 0; k < px.dst.size(); ++k) {
                            ASSERT_EQ(run.dst[k], OraclePixel(form, params, px.src[k], px.dst[k],
                                                              px.mask[k]))
                                << (form == Form::Simd ? "simd" : "plain") << " op " << op
                                << " variant " << variant << " mode " << std::hex << params.mode
                                << std::dec << " L " << params.level << " width " << width
                                << " pixel " << k;
                        }
                    }
                }
            }
        }
    }
}

struct TCase {
    uint32_t variant;
    uint32_t sT, dT;
    uint32_t expected;
};

TEST(WrittenT, EachVariantInBothForms)
{
    // The union case is 200 + 200 - 255 = 145. Erase adds 255 - sT to dT: 100 + 55 = 155, while
    // 200 + 155 = 355 is held at 255. The last two simply pick one side, with unequal inputs so
    // that a swap shows.
    const TCase cases[] = {
        {AlphaUnion, 200, 200, 145},
        {AlphaErase, 100, 200, 255},
        {AlphaErase, 200, 100, 155},
        {AlphaKeepDest, 30, 99, 99},
        {AlphaFromSource, 30, 99, 30},
    };
    for (const TCase& c : cases) {
        for (uint32_t op : Ops32) {
            for (const KernelTable* table : {&Kernels32, &Kernels32Mmx}) {
                Pixels px(2, 1);
                px.src = {Grey(100, c.sT), Grey(100, c.sT)};
                px.dst = {Grey(50, c.dT), Grey(50, c.dT)};
                px.mask = {Grey(128, 0), Grey(128, 0)};
                // Level 128 blends the colours halfway, yet the expected T is the same for each op
                // but one: it depends on the variant and not on the level.
                RunSlot(*table, Block32(MakeMode(op, c.variant, 0x00), 128), px);
                // OpDestAlpha keeps dT in all four slots.
                const uint32_t want = op == OpDestAlpha ? c.dT : c.expected;
                EXPECT_EQ(px.dst[0] >> 24, want) << "op " << op << " variant " << c.variant;
                EXPECT_EQ(px.dst[1] >> 24, want) << "op " << op << " variant " << c.variant;
            }
        }
    }
}

TEST(ColourMask, SelectColorKeyMasksTheSourceInBothForms)
{
    for (const KernelTable* table : {&Kernels32, &Kernels32Mmx}) {
        Pixels px(2, 1);
        px.src = {Pixel(200, 100, 50, 0), Pixel(200, 100, 50, 0)};
        // Here 0x04 doesn't skip pixels as in the 16-bit kernels but ands the source with the
        // block's colour: 200 is 0xc8 and leaves 8, 100 is 0x64 and leaves 4, 50 is 0x32 and
        // leaves 2.
        RunSlot(*table, Block32(MakeMode(OpCopy, 0, 0x04), 0, 0xff0f0f0f), px);
        EXPECT_EQ(px.dst[0] & 0xffffff, Pixel(8, 4, 2, 0));
        EXPECT_EQ(px.dst[1] & 0xffffff, Pixel(8, 4, 2, 0));
    }
}

} // namespace
