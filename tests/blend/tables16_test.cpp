// The 16-bit lookup tables: every entry against the double-precision
// recipe, the pinned edge values, and their use before start-up.
#include <gtest/gtest.h>

#include <cmath>

#include "blend/tables16.hpp"
#include "pixels16.hpp"

using namespace blendtest;

namespace {

// Cuts the fraction off and then caps at 31, so 15.5 is stored as 15 and a sum of 40 as 31.
int Stored(double v) { return std::min(31, static_cast<int>(std::trunc(v))); }

TEST(BlendTables16, EveryEntryEqualsTheDoublePrecisionRecipe)
{
    for (int k = 0; k <= 64; ++k) {
        for (int s = 0; s < 32; ++s) {
            for (int d = 0; d < 32; ++d) {
                const int i = s * 32 + d;
                double add;
                if (k <= 32) {
                    // 1/32 and its multiples are exact in binary, so these doubles carry no
                    // rounding error and the truncated values can be compared exactly.
                    const double w = k * 0.03125;
                    ASSERT_EQ(AlphaTable[k][i], Stored(d * (1.0 - w) + s * w)) << k << " " << i;
                    // Truncation is towards zero: 10 - 1 * 0.5 = 9.5 gives 9, and a value between
                    // -1 and 0 is already 0 before the clamp.
                    const int sub = static_cast<int>(std::trunc(d - s * w));
                    ASSERT_EQ(SubTable[k][i], std::max(0, sub)) << k << " " << i;
                    add = d + s * w;
                } else {
                    // Past 32 only AddTable is checked. d no longer counts and s moves towards 31:
                    // k 48 with s 16 gives 8 + 15.5, stored as 23.
                    const double x = (k - 32) * 0.03125;
                    add = s * (1.0 - x) + 31.0 * x;
                }
                ASSERT_EQ(AddTable[k][i], Stored(add)) << k << " " << i;
            }
        }
    }
    // The three 5-bit fields end up 10 bits apart, leaving five clear bits above each of the lower
    // two.
    for (uint32_t i = 0; i < 32768; ++i)
        ASSERT_EQ(SpreadTable[i], (i >> 10) << 20 | (i >> 5 & 31) << 10 | (i & 31));
}

TEST(BlendTables16, EdgeValues)
{
    // Indexes are written as s * 32 + d. The channel row adds 0x0401 to 0x7c1e: the high field
    // stops at 31, the low one reaches 31 and nothing carries into the middle, giving 0x7c1f.
    struct Case {
        const char* what;
        int got, expected;
    } const cases[] = {
        {"alpha 0 gives d", AlphaTable[0][7 * 32 + 19], 19},
        {"alpha 32 gives s", AlphaTable[32][7 * 32 + 19], 7},
        {"alpha 16, 31 over 0", AlphaTable[16][31 * 32 + 0], 15},
        {"alpha 31, 0 over 31", AlphaTable[31][0 * 32 + 31], 0},
        {"add 0 gives d", AddTable[0][25 * 32 + 3], 3},
        {"add 32 saturates", AddTable[32][20 * 32 + 20], 31},
        {"add 33, s 0", AddTable[33][0 * 32 + 17], 0},
        {"add 33, s 31", AddTable[33][31 * 32 + 4], 31},
        {"add 48, s 16", AddTable[48][16 * 32 + 9], 23},
        {"add 64 is white", AddTable[64][0 * 32 + 0], 31},
        {"sub 0 gives d", SubTable[0][31 * 32 + 12], 12},
        {"sub rounds up", SubTable[16][1 * 32 + 10], 9},
        {"sub 1, 1 from 5", SubTable[1][1 * 32 + 5], 4},
        {"sub floor 0", SubTable[32][31 * 32 + 31], 0},
        {"sub below 0", SubTable[32][31 * 32 + 2], 0},
        {"spread white", static_cast<int>(SpreadTable[0x7fff] == 0x01f07c1fu), 1},
        {"spread 0x4210", static_cast<int>(SpreadTable[0x4210] == 0x01004010u), 1},
        {"one pixel through alpha 32 ignores bit 15",
         TableBlendPixel16(AlphaTable[32].data(), 0x8000 | 0x1234, 0x8000 | 0x4321), 0x1234},
        {"one pixel through alpha 0 ignores bit 15",
         TableBlendPixel16(AlphaTable[0].data(), 0x8000 | 0x1234, 0x4321), 0x4321},
        {"channels stay apart", TableBlendPixel16(AddTable[32].data(), 0x0401, 0x7c1e), 0x7c1f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(BlendTables16, BrighteningRowsEqualAlphaTowardWhite)
{
    // Level l brightens by (l - 32) / 32, the same share that alpha 64 - l leaves to a destination
    // of 31. d runs through all its values to show that it has no effect.
    for (int l = 33; l <= 64; ++l)
        for (int s = 0; s < 32; ++s)
            for (int d = 0; d < 32; ++d)
                ASSERT_EQ(AlphaTable[64 - l][s * 32 + 31], AddTable[l][s * 32 + d]) << l;
}

// Each case runs in its own process: nothing here called InitBlitter.
TEST(BlendTables16, KernelsDrawBeforeStartUp)
{
    BuildBlendTables();  // idempotent, and nothing left to build
    for (const KernelTable* table : {&Kernels16, &Kernels16Mmx}) {
        std::vector<uint16_t> src(9, Grey16(31)), dst(9, 0);
        Run16(*table, Block16(MakeMode(OpAlpha, FlagClear, 0), 16), dst.data(), src.data(), nullptr,
              9, 18, 18, 0, 1);
        EXPECT_EQ(dst, std::vector<uint16_t>(9, Grey16(15)));
    }
}

} // namespace
