// The 32-bit fills, the transparency change, and the MMX state after every
// SIMD kernel and fill.
#include <gtest/gtest.h>

#include <vector>

#include "kernel_run.hpp"
#include "pixels16.hpp"
#include "oracle.hpp"

using namespace blendtest;

namespace {

// Marks words that must stay untouched. It differs from every value the fills below write.
constexpr uint32_t Canary = 0xdeadbeefu;

TEST(Fill, PlainFillWritesOnlyTheRectangle)
{
    // Width 3, pitch 32 (8 pixels), height 2; then the same bottom-up.
    for (int bottomUp : {0, 1}) {
        std::vector<uint32_t> mem(16, Canary);
        // Bottom-up starts at word 8, the second row in memory, and steps back 32 bytes to word 0,
        // so both directions must cover the same words.
        uint32_t* start = bottomUp ? mem.data() + 8 : mem.data();
        FillRect32(start, 3, bottomUp ? -32 : 32, 0x11223344u, 2);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(mem[i], i % 8 < 3 ? 0x11223344u : Canary) << "word " << i;
    }
    std::vector<uint32_t> mem(4, Canary);
    FillRect32(mem.data(), 0, 16, 1, 1);
    EXPECT_EQ(mem, std::vector<uint32_t>(4, Canary));
}

// This form writes pairs only: width 7 gives 6 pixels and width 1 none. Whoever calls it must draw
// the odd last column some other way, as RunFill32 does.
TEST(Fill, SimdFillWritesTheEvenPartOnly)
{
    const struct {
        int width;
        int written;
    } cases[] = {{0, 0}, {1, 0}, {2, 2}, {4, 4}, {6, 6}, {7, 6}, {9, 8}};
    for (auto c : cases) {
        std::vector<uint32_t> mem(24, Canary);
        // Rows are 12 words apart and begin at word 1, which leaves a canary before the first
        // pixel as well as after the last.
        FillRect32Mmx(mem.data() + 1, c.width, 48, 7u, 2);
        for (int row = 0; row < 2; ++row) {
            for (int i = 0; i < 12; ++i) {
                const bool inside = i >= 1 && i <= c.written;
                EXPECT_EQ(mem[row * 12 + i], inside ? 7u : Canary)
                    << "width " << c.width << " row " << row << " word " << i;
            }
        }
    }
}

TEST(Fill, TransparencyChangesOnlyT)
{
    // Two rows of three pixels, each followed by a canary word, since the pitch of 16 bytes is
    // four words. The value passed below is 0x180, and only its low byte, 128, may end up in T.
    std::vector<uint32_t> mem = {Pixel(1, 2, 3, 64), Pixel(4, 5, 6, 0), Pixel(7, 8, 9, 255),
                                 Canary,
                                 Pixel(10, 11, 12, 64), Pixel(13, 14, 15, 0),
                                 Pixel(16, 17, 18, 255), Canary};
    // Height 2 before value 128: swapped, the call would write T 2 over
    // 128 rows.
    SetTransparencyRect32(mem.data(), 3, 16, 2, 128 | 0x100);
    const std::vector<uint32_t> expected = {
        Pixel(1, 2, 3, 128), Pixel(4, 5, 6, 128), Pixel(7, 8, 9, 128), Canary,
        Pixel(10, 11, 12, 128), Pixel(13, 14, 15, 128), Pixel(16, 17, 18, 128), Canary};
    EXPECT_EQ(mem, expected);
}

// RunFill32 has to cover the full width in both modes: for width 5 the SIMD fill leaves the fifth
// pixel, which must still be written.
TEST(Fill, FillSplitGivesTheSameMemoryWithAndWithoutSimd)
{
    for (int width : {1, 2, 5, 8}) {
        std::vector<uint32_t> plain(40, Canary), simd(40, Canary);
        RunFill32(false, plain.data() + 1, width, 40, 0x80ff00ffu, 3);
        RunFill32(true, simd.data() + 1, width, 40, 0x80ff00ffu, 3);
        EXPECT_EQ(plain, simd) << "width " << width;
        // Equal buffers alone could both lack the last column, so it is checked directly, along
        // with the word behind it.
        EXPECT_EQ(plain[1 + width - 1], 0x80ff00ffu);
        EXPECT_EQ(plain[1 + width], Canary);
    }
    std::vector<uint32_t> mem(4, Canary);
    // Height 0 must write nothing, even with a valid width.
    RunFill32(true, mem.data(), 4, 16, 1, 0);
    EXPECT_EQ(mem, std::vector<uint32_t>(4, Canary));
}

TEST(MmxState, IsEmptyAfterEverySimdKernelAndFill)
{
    for (int slot = 0; slot < KernelSlots; ++slot) {
        if (!Kernels32Mmx[slot])
            continue;
        // Select 0x01 sits at bit 16 of the mode and can lead a kernel through a different path,
        // so the state is checked after both.
        for (bool weighting : {false, true}) {
            Pixels px(6, 2);
            for (size_t k = 0; k < px.src.size(); ++k) {
                px.src[k] = Pixel(200, 100, 50, 30 * k);
                px.dst[k] = Pixel(10, 20, 30, 40);
                px.mask[k] = Pixel(128, 0, 0, 0);
            }
            const BltParams params = Block32(slot | (weighting ? 0x10000u : 0u), 300);
            RunSlot(Kernels32Mmx, params, px);
            // Checked after every single call, because a later kernel that does empty the
            // registers would hide one that does not.
            EXPECT_TRUE(FloatingPointWorks()) << "slot " << slot;
        }
    }
    std::vector<uint32_t> mem(8);
    FillRect32Mmx(mem.data(), 8, 32, 5, 1);
    EXPECT_TRUE(FloatingPointWorks());
}

} // namespace
