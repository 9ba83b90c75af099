// The 16-bit kernels: the SIMD form against the plain one over every
// input class, and each family's rules and edge values in both forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <tuple>

#include "blend/levels.hpp"
#include "pixels16.hpp"

using namespace blendtest;

namespace {

// Checks the 16-bit kernels in two ways: the plain and SIMD tables must leave identical pixels,
// and both must give the results written out in the tests. The comparisons draw a fixed picture
// and then random planes through Run16 with each table, starting from equal destinations, and
// compare the whole stored destination afterwards. The other tests run each form over short rows
// and pin skipping, rounding, bit 15, rule transitions and level clamping, which a comparison of
// the two forms can't settle. The last two look at the processor state after a SIMD kernel and at
// which table slots are filled.
constexpr uint32_t Ops16[] = {OpCopy,     OpBrightness, OpAlpha,    OpAdd,         OpSubtract,
                              OpRuleFade, OpRuleCut,    OpFlagAdd,  OpFlagSubtract, OpFlagAlpha,
                              OpXor,      OpDestAlpha,  OpDestKeyAlpha, OpAnd};
// For an op such as copy, 0x01 leaves flagged source pixels alone, 0x04 those that match the
// colour key, and 0x05 both kinds. 0x02 skips nothing; it is here to show that the forms agree on
// a bit outside those two.
constexpr uint32_t Selects[] = {0x00, 0x01, 0x04, 0x05, 0x02};
constexpr bool IsRule(uint32_t op) { return op == OpRuleFade || op == OpRuleCut; }

// The fixture of the exhaustive comparison: source (i, j) grey i, destination
// grey j, bit 15 in a checkerboard on both; the rule cycles 0..31 with junk
// above bit 4.
struct Fixture32 {
    Plane16 src{32, 32}, dst{32, 32}, rule{32, 32};
    Fixture32()
    {
        // Thirty-two steps each way bring up each pair of source and destination grey exactly
        // once, so one picture covers the whole table of grey inputs.
        for (int j = 0; j < 32; ++j) {
            for (int i = 0; i < 32; ++i) {
                // Source and destination carry the same flag at a given pixel here; pixels whose
                // two flags differ come from the random test.
                const uint16_t flag = ((i + j) & 1) ? 0x8000 : 0;
                src.At(i, j) = static_cast<uint16_t>(Grey16(i) | flag);
                dst.At(i, j) = static_cast<uint16_t>(Grey16(j) | flag);
                // The shift binds tighter than the or, so the product lands in bits 5 to 15. At i
                // = 1, j = 2 the rule value is 15 and the junk 74, stored as 15 + 74 * 32 = 2383.
                rule.At(i, j) = static_cast<uint16_t>(((i + 7 * j) & 31) | ((i * j * 37) & 0x7ff) << 5);
            }
        }
    }
};

// The fixture's destination after the kernel of one table has tiled it with
// rectangles of the given width.
std::vector<uint16_t> Tiled(const KernelTable& table, const BltParams& params, int width,
                            bool bottomUp)
{
    // Built once and copied on each call: drawing changes the destination, and both tables must
    // start from the same one.
    static const Fixture32 pristine;
    Fixture32 f = pristine;
    for (int x = 0; x < 32; x += width) {
        // The last rectangle takes what is left: width 5 gives six of 5 pixels and one of 2, width
        // 17 gives 17 and then 15. Odd widths also move the start address, so the SIMD form meets
        // different alignments.
        const int w = std::min(width, 32 - x);
        Run16(table, params, f.dst.Row0(bottomUp) + x, f.src.Row0(bottomUp) + x,
              f.rule.Row0(bottomUp) + x, w, f.dst.Pitch(bottomUp), f.src.Pitch(bottomUp),
              f.rule.Pitch(bottomUp), 32);
    }
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and so doesn't
    // compile in a function that returns one.
    EXPECT_TRUE(f.dst.CanariesIntact());
    return f.dst.mem;
}

// The first suite takes an op and draws everything else at random; the second takes an op and a
// variant, so each such pair is reported as a test of its own.
class SimdEqualsPlain : public testing::TestWithParam<uint32_t> {};
class SimdEqualsPlainExhaustive
    : public testing::TestWithParam<std::tuple<uint32_t, uint32_t>> {};

TEST_P(SimdEqualsPlainExhaustive, OnEverySelectLevelAndWidth)
{
    const auto [op, variant] = GetParam();
    // If MaxLevel16 gives a negative number, the op still gets one pass, at level 0.
    const int maxLevel = std::max(MaxLevel16(op), 0);
    for (uint32_t select : Selects) {
        for (int level = 0; level <= maxLevel; ++level) {
            for (uint64_t invert : {uint64_t{0}, ~uint64_t{0}}) {
                // Only the two rule ops are run with an inverted mask as well; for the rest the
                // second pass is left out to save time in an already deep loop.
                if (invert && !IsRule(op))
                    continue;
                // Both keys are chosen to hit: the low 15 bits of the colour key are those of
                // source column 5, and the destination key has the grey of row 7.
                BltParams p = Block16(MakeMode(op, variant, select), level, 0x8000 | Grey16(5),
                                      Grey16(7), 0x5a5a);
                p.maskInvert = invert;
                // An MMX register holds four 16-bit pixels, so these widths lie on and around
                // multiples of four: some have no full group, some end exactly on one, and some
                // leave one or three pixels over.
                for (int width : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17}) {
                    for (bool bottomUp : {false, true}) {
                        ASSERT_EQ(Tiled(Kernels16, p, width, bottomUp),
                                  Tiled(Kernels16Mmx, p, width, bottomUp))
                            << "mode " << std::hex << p.mode << std::dec << " L " << level
                            << " invert " << (invert != 0) << " width " << width << " bottom-up "
                            << bottomUp;
                    }
                }
            }
        }
    }
}

TEST_P(SimdEqualsPlain, OnRandomPixelsOffsetsAndPitches)
{
    const uint32_t op = GetParam();
    // Each run draws a new seed. It is printed here and repeated in the failure message, so that a
    // failing run can be replayed by putting the number in place of random_device.
    const uint32_t seed = std::random_device{}();
    std::printf("seed %u\n", seed);
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    long pixels = 0;
    // Counts pixels and not rounds, so the amount of work stays the same however the sizes fall. A
    // round draws at most 40 * 6 = 240 pixels, which makes at least 4167 rounds.
    while (pixels < 1000000) {
        const int width = pick(1, 40), height = pick(1, 6);
        const int maxLevel = std::max(MaxLevel16(op), 0);
        BltParams p = Block16(MakeMode(op, pick(0, 3), Selects[pick(0, 4)]), pick(0, maxLevel),
                              rng(), rng(), rng());
        p.maskInvert = pick(0, 1) ? ~uint64_t{0} : 0;
        // Keys that hit: taken from the source plane below.
        Plane16 src(width + 1, height), dst(width + 1, height), rule(width + 1, height);
        // The planes are one column wider than the blit and x runs up to width inclusive, so there
        // are still real pixels under the last column when x0 is 1. About one pixel in four keeps
        // only bits 15, 10, 5 and 0, which makes black, flagged black and near-black turn up
        // often.
        for (Plane16* plane : {&src, &dst, &rule})
            for (int y = 0; y < height; ++y)
                for (int x = 0; x <= width; ++x)
                    plane->At(x, y) = static_cast<uint16_t>(pick(0, 3) ? rng() : rng() & 0x8421);
        // In half the rounds the key is a real source pixel, with bit 15 flipped in half of those:
        // 0x001f may become 0x801f, which must still match wherever only the low 15 bits count.
        if (pick(0, 1))
            p.colorKey = src.At(pick(0, width), pick(0, height - 1)) ^ (pick(0, 1) << 15);
        if (pick(0, 1))
            p.destKey = dst.At(pick(0, width), pick(0, height - 1));
        // Rows start at an odd pixel, that is an address 2 mod 4.
        const int x0 = pick(0, 1);
        // Each plane gets its own row direction, so a kernel that steps one plane by another's
        // pitch shows up.
        const bool dUp = pick(0, 1), sUp = pick(0, 1), rUp = pick(0, 1);
        std::vector<uint16_t> results[2];
        // Form 0 is plain and form 1 SIMD. Each draws on its own copy of the destination, while
        // source and rule are shared because the kernels should only read them.
        for (int form = 0; form < 2; ++form) {
            Plane16 d = dst;
            Run16(form ? Kernels16Mmx : Kernels16, p, d.Row0(dUp) + x0, src.Row0(sUp) + x0,
                  rule.Row0(rUp) + x0, width, d.Pitch(dUp),
                  src.Pitch(sUp), rule.Pitch(rUp), height);
            ASSERT_TRUE(d.CanariesIntact());
            results[form] = d.mem;
        }
        // Compares the plane's whole storage, so a stray write beside the rectangle counts as a
        // difference too.
        ASSERT_EQ(results[0], results[1]) << "seed " << seed << " mode " << std::hex << p.mode
                                          << std::dec << " L " << p.level << " width " << width;
        pixels += long{width} * height;
    }
}

// Test names may hold only letters, digits and underscores and must be unique, so the op's number
// is used.
std::string OpName(const testing::TestParamInfo<uint32_t>& info)
{
    return "op" + std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(Ops, SimdEqualsPlain, testing::ValuesIn(Ops16), OpName);
// Range leaves out its end, giving variants 0 to 3. With 14 ops that makes 56 tests, named like
// op9v2.
INSTANTIATE_TEST_SUITE_P(Slots, SimdEqualsPlainExhaustive,
                         testing::Combine(testing::ValuesIn(Ops16), testing::Range(0u, 4u)),
                         [](const auto& info) {
                             return "op" + std::to_string(std::get<0>(info.param)) + "v" +
                                    std::to_string(std::get<1>(info.param));
                         });

const KernelTable* const Forms[] = {&Kernels16, &Kernels16Mmx};

// A row of 20 source pixels repeating 0x001F, 0x801F, 0x4210, 0xC210 over a
// destination of 0x2b6d, in every variant and both forms.
struct SelectCase {
    uint32_t op;
    uint32_t select;
    uint32_t colorKey;
    // The pattern repeats every four pixels, so 0b1010 means that pixels 1, 3, 5, 7 and so on keep
    // the destination.
    int skipped;  // bit n: pixel n mod 4 is left alone
};

TEST(Selection16, SkippedPixelsKeepTheirValueInEveryVariant)
{
    // With key 0x001f, pixels 0 and 1 have the key's colour (0b0011) and pixels 1 and 3 are
    // flagged (0b1010); select 0x05 skips the union, 0b1011. For op 9 a key of 0x801f still skips
    // only pixel 0: bit 15 is dropped from the key but not from the pixel, so the flagged 0x801f
    // doesn't match.
    const SelectCase cases[] = {
        // Only the low 15 bits of the key count.
        {OpCopy, 0x04, 0x801f, 0b0011},
        {OpCopy, 0x01, 0x801f, 0b1010},
        {OpCopy, 0x05, 0x801f, 0b1011},
        {OpCopy, 0x00, 0x801f, 0},
        {OpCopy, 0x02, 0x801f, 0},
        {OpAdd, 0x01, 0, 0b1010},
        {OpSubtract, 0x05, 0x001f, 0b1011},
        {OpXor, 0x04, 0x001f, 0b0011},
        {OpAnd, 0x05, 0x001f, 0b1011},
        {OpBrightness, 0x01, 0, 0b1010},
        {OpAlpha, 0x05, 0x001f, 0b1011},
        {OpDestAlpha, 0x04, 0x001f, 0b0011},
        {OpDestKeyAlpha, 0x01, 0, 0b1010},
        {OpRuleFade, 0x05, 0x001f, 0b1011},
        {OpRuleCut, 0x04, 0x001f, 0b0011},
        // The flag ops honour only the colour key.
        {OpFlagAdd, 0x01, 0x001f, 0},
        {OpFlagAdd, 0x05, 0x001f, 0},
        {OpFlagAdd, 0x04, 0x001f, 0b0011},
        {OpFlagSubtract, 0x01, 0x001f, 0},
        {OpFlagSubtract, 0x04, 0x801f, 0b0011},
        // Op 9 ignores the select and compares the whole pixel.
        {OpFlagAlpha, 0x00, 0x001f, 0b0001},
        {OpFlagAlpha, 0x01, 0x001f, 0b0001},
        {OpFlagAlpha, 0x04, 0x001f, 0b0001},
        {OpFlagAlpha, 0x05, 0x001f, 0b0001},
        {OpFlagAlpha, 0x05, 0x801f, 0b0001},
        {OpFlagAlpha, 0x01, 0x7abc, 0},
    };
    const uint16_t pattern[] = {0x001f, 0x801f, 0x4210, 0xc210};
    constexpr int Width = 20;
    std::vector<uint16_t> src(Width), rule(Width);
    for (int i = 0; i < Width; ++i) {
        src[i] = pattern[i % 4];
        rule[i] = static_cast<uint16_t>(i * 3 % 32);
    }
    for (const SelectCase& c : cases) {
        for (uint32_t variant = 0; variant < 4; ++variant) {
            const BltParams p = Block16(MakeMode(c.op, variant, c.select), 20, c.colorKey);
            // The same pixels drawn with nothing skipped: no select and,
            // for op 9, a key no pixel has.
            const BltParams open = Block16(MakeMode(c.op, variant, 0), 20, 0x7abc);
            for (const KernelTable* table : Forms) {
                std::vector<uint16_t> dst(Width, 0x2b6d), all(Width, 0x2b6d);
                Run16(*table, p, dst.data(), src.data(), rule.data(), Width, 0, 0, 0, 1);
                Run16(*table, open, all.data(), src.data(), rule.data(), Width, 0, 0, 0, 1);
                for (int i = 0; i < Width; ++i) {
                    const bool skip = (c.skipped >> (i % 4)) & 1;
                    // A skipped pixel must keep all 16 bits, flag included. A variant that inverts
                    // the destination flag would otherwise turn 0x2b6d into 0xab6d.
                    EXPECT_EQ(dst[i], skip ? 0x2b6d : all[i])
                        << "op " << c.op << " select " << c.select << " key " << c.colorKey
                        << " variant " << variant << " pixel " << i
                        << (table == &Kernels16 ? " plain" : " simd");
                }
            }
        }
    }
}

struct ValueCase {
    const char* what;
    uint32_t op;
    int level;
    uint16_t s, d;
    uint32_t color, destKey;
    uint16_t expected;  // variant 1: colour bits only
};

TEST(Values16, EdgeCasesInBothForms)
{
    // Weights here are in 32nds, and the rounding depends on the op. Subtract rounds the weighted
    // source up: 1 * 16 / 32 becomes 1, so 10 gives 9. Alpha and the scaling ops round down: 31 *
    // 16 / 32 gives 15. Brightness above 32 moves towards white: 16 + (31 - 16) * 16 / 32 gives
    // 23.
    const ValueCase cases[] = {
        {"add saturates", OpAdd, 32, Grey16(20), Grey16(20), 0, 0, 0x7fff},
        {"add 0 keeps d", OpAdd, 0, Grey16(20), Grey16(9), 0, 0, Grey16(9)},
        {"subtract rounds up", OpSubtract, 16, Grey16(1), Grey16(10), 0, 0, Grey16(9)},
        {"subtract floors at 0", OpSubtract, 32, Grey16(31), Grey16(12), 0, 0, 0},
        {"brightness 48", OpBrightness, 48, Grey16(16), 0x1234, 0, 0, Grey16(23)},
        {"brightness 64 is white", OpBrightness, 64, 0x8000, 0, 0, 0, 0x7fff},
        {"brightness 0 is black", OpBrightness, 0, 0x7fff, 0x7fff, 0, 0, 0},
        {"brightness 32 keeps s", OpBrightness, 32, 0x1234, 0, 0, 0, 0x1234},
        {"alpha 16", OpAlpha, 16, Grey16(31), 0, 0, 0, Grey16(15)},
        {"and keeps blue", OpAnd, 0, 0x7fff, 0x1234, 0x801f, 0, 0x001f},
        {"xor", OpXor, 0, 0x7fff, 0x8421, 0, 0, 0x7bde},
        {"flag add, flagged adds", OpFlagAdd, 16, 0x8000 | Grey16(10), Grey16(3), 0, 0, Grey16(8)},
        {"flag add, unflagged scales", OpFlagAdd, 16, Grey16(10), Grey16(3), 0, 0, Grey16(5)},
        {"flag subtract, flagged", OpFlagSubtract, 16, 0x8000 | Grey16(1), Grey16(10), 0, 0,
         Grey16(9)},
        {"flag subtract, unflagged scales", OpFlagSubtract, 16, Grey16(11), Grey16(3), 0, 0,
         Grey16(5)},
        {"flag alpha, flagged blends", OpFlagAlpha, 16, 0x8000 | Grey16(31), 0, 0, 0, Grey16(15)},
        {"flag alpha, unflagged copies", OpFlagAlpha, 16, Grey16(31), 0, 0, 0, 0x7fff},
        {"dest alpha, flagged dest copies", OpDestAlpha, 16, Grey16(31), 0x8000, 0, 0, 0x7fff},
        {"dest alpha, opaque dest blends", OpDestAlpha, 16, Grey16(31), 0, 0, 0, Grey16(15)},
        {"dest key, black flagged blends", OpDestKeyAlpha, 16, Grey16(31), 0x8000, 0, 0,
         Grey16(15)},
        {"dest key, black blends", OpDestKeyAlpha, 16, Grey16(31), 0, 0, 0, Grey16(15)},
        {"dest key, others copy", OpDestKeyAlpha, 16, Grey16(31), 0x0001, 0, 0, 0x7fff},
    };
    for (const ValueCase& c : cases) {
        // FlagClear lets expected be a plain 15-bit colour. The key 0x7abc matches no source in
        // the table, which matters for the flag alpha cases, since that op tests the key even with
        // select 0.
        const BltParams p = Block16(MakeMode(c.op, FlagClear, 0), c.level, 0x7abc, c.destKey, c.color);
        for (const KernelTable* table : Forms) {
            // Width 1 has no full group of four; width 9 has two groups and one pixel over. No
            // case uses a rule op, so the rule pointer can be null.
            for (int width : {1, 9}) {
                std::vector<uint16_t> src(width, c.s), dst(width, c.d);
                Run16(*table, p, dst.data(), src.data(), nullptr, width, 0, 0, 0, 1);
                EXPECT_EQ(dst, std::vector<uint16_t>(width, c.expected))
                    << c.what << (table == &Kernels16 ? " plain" : " simd") << " width " << width;
            }
        }
    }
}

TEST(Values16, DestAlphaOverAlternatingDestinations)
{
    // Each group of four mixes both kinds of destination, so the choice must be made per pixel:
    // even ones blend to 15, odd ones take the source's 31. The source is unflagged, so
    // FlagFromSource leaves bit 15 clear throughout.
    const BltParams p = Block16(MakeMode(OpDestAlpha, FlagFromSource, 0), 16);
    for (const KernelTable* table : Forms) {
        std::vector<uint16_t> src(12, Grey16(31)), dst(12);
        for (int i = 0; i < 12; ++i)
            dst[i] = i % 2 ? 0x8000 : 0;
        Run16(*table, p, dst.data(), src.data(), nullptr, 12, 0, 0, 0, 1);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(dst[i], i % 2 ? Grey16(31) : Grey16(15)) << i;
    }
}

TEST(Variant16, InvertsEachPixelsOwnDestinationFlag)
{
    const BltParams blocks[] = {Block16(MakeMode(OpBrightness, FlagInvertDest, 0), 48),
                                Block16(MakeMode(OpCopy, FlagInvertDest, 0), 0)};
    for (const BltParams& p : blocks) {
        for (const KernelTable* table : Forms) {
            for (int width = 1; width <= 17; ++width) {
                std::vector<uint16_t> src(width), dst(width);
                for (int i = 0; i < width; ++i) {
                    src[i] = static_cast<uint16_t>(Grey16(16) | (i % 3 == 0 ? 0x8000 : 0));
                    // The flags run 0, 1, 1, 1, 0, 0, an uneven pattern against the source's every
                    // third pixel. The first five pixels already hold all four combinations of
                    // source and destination flag, so using the wrong one of the two shows.
                    dst[i] = static_cast<uint16_t>(0x1234 | ((i * 5 / 3) % 2 ? 0x8000 : 0));
                }
                // Saved first because the kernel overwrites the flags the expectation is built
                // from.
                const std::vector<uint16_t> before = dst;
                Run16(*table, p, dst.data(), src.data(), nullptr, width, 0, 0, 0, 1);
                const uint16_t colour = OpOf(p.mode) == OpCopy ? Grey16(16) : Grey16(23);
                for (int i = 0; i < width; ++i)
                    EXPECT_EQ(dst[i], colour | (~before[i] & 0x8000))
                        << "mode " << p.mode << " width " << width << " pixel " << i;
            }
        }
    }
}

// A rule row of 0..31 over a white source and a black destination.
std::vector<uint16_t> RuleRow(const KernelTable& table, uint32_t mode, int level,
                              uint64_t invert = 0, uint16_t dstPixel = 0)
{
    // The source is white, so over a black destination a result's grey is directly the weight that
    // its rule value was given.
    std::vector<uint16_t> src(32, 0x7fff), dst(32, dstPixel), rule(32);
    for (int i = 0; i < 32; ++i)
        rule[i] = static_cast<uint16_t>(i | 0xffe0);
    BltParams p = Block16(mode, level);
    p.maskInvert = invert;
    Run16(table, p, dst.data(), src.data(), rule.data(), 32, 0, 0, 0, 1);
    return dst;
}

TEST(RuleTransitions16, FadeWeightsAndEnds)
{
    const uint32_t fade = MakeMode(OpRuleFade, FlagClear, 0);
    for (const KernelTable* table : Forms) {
        const std::vector<uint16_t> mid = RuleRow(*table, fade, 32);
        for (int m = 0; m < 32; ++m) {
            // At level 32 the weight is the rule value plus one, except that 0 stays 0. So m = 1
            // gives 31 * 2 >> 5 = 1, m = 16 gives 16, and m = 31 reaches the full 31.
            const int weight = m == 0 ? 0 : m + 1;
            EXPECT_EQ(mid[m], Grey16(31 * weight >> 5)) << m;
        }
        EXPECT_EQ(RuleRow(*table, fade, 0), std::vector<uint16_t>(32, 0));
        EXPECT_EQ(RuleRow(*table, fade, 64), std::vector<uint16_t>(32, 0x7fff));
        // Variant 0 where a = 0: d's colour, s's flag.
        EXPECT_EQ(RuleRow(*table, MakeMode(OpRuleFade, FlagFromSource, 0), 0, 0, 0x8123),
                  std::vector<uint16_t>(32, 0x0123));
    }
}

TEST(RuleTransitions16, CutSwitchesAtTheLevelAndInverts)
{
    const uint32_t cut = MakeMode(OpRuleCut, FlagClear, 0);
    for (const KernelTable* table : Forms) {
        const std::vector<uint16_t> plainRule = RuleRow(*table, cut, 16);
        const std::vector<uint16_t> inverted = RuleRow(*table, cut, 16, ~uint64_t{0});
        // The source shows where the rule value is below the level; inverted, the two halves trade
        // places, with 16 itself going to the inverted side.
        for (int m = 0; m < 32; ++m) {
            EXPECT_EQ(plainRule[m], m < 16 ? 0x7fff : 0) << m;
            EXPECT_EQ(inverted[m], m >= 16 ? 0x7fff : 0) << m;
        }
        EXPECT_EQ(RuleRow(*table, cut, 0), std::vector<uint16_t>(32, 0));
        EXPECT_EQ(RuleRow(*table, cut, 32), std::vector<uint16_t>(32, 0x7fff));
    }
}

TEST(RuleTransitions16, FlaggedSourceUntouchedThroughTheSweep)
{
    for (uint32_t op : {OpRuleFade, OpRuleCut}) {
        for (const KernelTable* table : Forms) {
            std::vector<uint16_t> src(21), dst(21, 0x1111), rule(21);
            for (int i = 0; i < 21; ++i) {
                src[i] = static_cast<uint16_t>(0x7fff | (i % 3 ? 0 : 0x8000));
                rule[i] = static_cast<uint16_t>(i);
            }
            // The destination isn't reset between levels, as in a running transition, so a single
            // wrong write to a flagged pixel at any level stays visible. The cut is already
            // complete at 32 and must hold from there on.
            for (int level = 0; level <= 64; ++level) {
                const BltParams p = Block16(MakeMode(op, FlagFromSource, 0x01), level);
                Run16(*table, p, dst.data(), src.data(), rule.data(), 21, 0, 0, 0, 1);
                for (int i = 0; i < 21; i += 3)
                    ASSERT_EQ(dst[i], 0x1111) << op << " L " << level;
            }
            EXPECT_EQ(dst[1], 0x7fff);  // the others finished
        }
    }
}

TEST(RuleTransitions16, RuleImageReadByItsOwnPitch)
{
    // A 64-pixel-wide rule image under a 10 x 3 blit; only bits 0-4 count.
    std::vector<uint16_t> rule(64 * 3, 0xffff);
    // The rest of the image stays 0xffff, rule value 31. Stepping it by the picture's 20 bytes
    // instead of its own 128 would read those in the second row, and pixels 10 to 14 would stay
    // black.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 10; ++x)
            rule[size_t(y * 64 + x)] = static_cast<uint16_t>((y * 10 + x) | 0x7fe0);
    const BltParams p = Block16(MakeMode(OpRuleCut, FlagClear, 0), 15);
    for (const KernelTable* table : Forms) {
        std::vector<uint16_t> src(30, 0x7fff), dst(30, 0);
        Run16(*table, p, dst.data(), src.data(), rule.data(), 10, 20, 20, 128, 3);
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(dst[i], i < 15 ? 0x7fff : 0) << i;
    }
}

TEST(RuleTransitions16, LevelsOutsideTheRangeClamp)
{
    for (uint32_t op : {OpRuleFade, OpRuleCut, OpBrightness, OpAlpha, OpAdd, OpSubtract}) {
        const int top = MaxLevel16(op);
        for (const KernelTable* table : Forms) {
            for (auto [outside, inside] : {std::pair{-3, 0}, {70, top}, {-32768, 0}, {32767, top}}) {
                // This block skips the preparation, so the kernel itself has to bring the level
                // into range. The pairs include both ends of int16_t, where arithmetic on an
                // unclamped level would go furthest astray.
                BltParams raw;
                raw.mode = MakeMode(op, FlagClear, 0);
                raw.level = static_cast<int16_t>(outside);
                // Straight into the kernel, and through the preparation.
                EXPECT_EQ(RuleRow(*table, raw.mode, outside, 0, 0x2345),
                          RuleRow(*table, raw.mode, inside, 0, 0x2345))
                    << op << " L " << outside;
                std::vector<uint16_t> src(11, 0x5555), rule(11, 7), a(11, 0x2345), b(11, 0x2345);
                Run16(*table, raw, a.data(), src.data(), rule.data(), 11, 0, 0, 0, 1);
                raw.level = static_cast<int16_t>(inside);
                Run16(*table, raw, b.data(), src.data(), rule.data(), 11, 0, 0, 0, 1);
                EXPECT_EQ(a, b) << op << " L " << outside;
            }
        }
    }
}

TEST(MmxState16, IsEmptyAfterEverySimdKernel)
{
    // MMX registers share storage with the x87 stack, so a kernel that returns without clearing
    // that state can spoil later floating-point work in its caller.
    for (int slot = 0; slot < KernelSlots; ++slot) {
        if (!Kernels16Mmx[slot])
            continue;
        // The two levels lie on either side of 32, where brightness turns from darkening to
        // lightening. Nineteen pixels give full groups and a remainder of three.
        for (int level : {20, 50}) {
            std::vector<uint16_t> src(19, 0x8421), dst(19, 0x1234), rule(19, 9);
            // The slot number itself serves as the mode, which relies on a slot's index being the
            // mode bits that select it, with no skip bits set.
            Run16(Kernels16Mmx, Block16(static_cast<uint32_t>(slot), level), dst.data(), src.data(),
                  rule.data(), 19, 0, 0, 0, 1);
            EXPECT_TRUE(FloatingPointWorks()) << "slot " << slot;
        }
    }
}

TEST(Tables16, EverySlotOfOpsZeroToThirteenFilled)
{
    for (int slot = 0; slot < KernelSlots; ++slot) {
        // The low four bits of a slot are the op, so ops 14 and 15 must be null in each group of
        // sixteen.
        const bool filled = (slot & 0xf) <= OpAnd;
        EXPECT_EQ(Kernels16[slot] != nullptr, filled) << slot;
        EXPECT_EQ(Kernels16Mmx[slot] != nullptr, filled) << slot;
        if (filled) {
            // If the SIMD table held a plain kernel, the comparisons above would pass without
            // testing anything.
            EXPECT_NE(Kernels16[slot], Kernels16Mmx[slot]) << slot;
        }
    }
}

} // namespace
