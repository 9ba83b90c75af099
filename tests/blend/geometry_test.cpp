// Row walking: bottom-up and top-down rectangles in one call, any width
// and height, nothing written or read outside the rectangle.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "kernel_run.hpp"
#include "oracle.hpp"

using namespace blendtest;

namespace {

constexpr uint32_t Canary = 0x5a5a5a5au;

// An exact-size picture of w x h pixels, top-down or bottom-up in memory;
// the destination kind has one canary word on each side.
class Picture {
public:
    // The memory has no spare words: 2 x 3 pixels with canaries take 8 words, the pixels in 1 to
    // 6. Without canaries the block ends exactly at the last pixel, so a memory checker can notice
    // a read beyond it.
    Picture(int w, int h, bool bottomUp, bool canaries)
        : w_(w), h_(h), bottomUp_(bottomUp), pad_(canaries ? 1 : 0),
          mem_(std::make_unique<uint32_t[]>(static_cast<size_t>(w * h + 2 * pad_)))
    {
        if (pad_) {
            mem_[0] = Canary;
            mem_[w * h + 1] = Canary;
        }
    }

    // Row 0 is the top row in either order. Bottom-up with three rows puts it in the third memory
    // row, so tests can use the same coordinates for both.
    uint32_t& At(int row, int col) { return mem_[pad_ + (bottomUp_ ? h_ - 1 - row : row) * w_ + col]; }
    // Goes together with Pitch: bottom-up this is the start of the last row in memory, and the
    // negative pitch leads back from there.
    uint32_t* First() { return &At(0, 0); }
    int Pitch() const { return bottomUp_ ? -4 * w_ : 4 * w_; }
    // True for a picture without canaries, as there is nothing to compare.
    bool CanariesIntact() const { return !pad_ || (mem_[0] == Canary && mem_[w_ * h_ + 1] == Canary); }

private:
    int w_, h_;
    bool bottomUp_;
    int pad_;
    std::unique_ptr<uint32_t[]> mem_;
};

// Row orders of destination and source; the mask follows the destination.
struct Layout {
    bool dstBottomUp;
    bool srcBottomUp;
};

// Runs the slot with the given layout and returns the destination top-down.
std::vector<uint32_t> RunLayout(BlendKernel kernel, const BltParams& params, int w, int h, Layout layout,
                          const std::vector<uint32_t>& dst, const std::vector<uint32_t>& src,
                          const std::vector<uint32_t>& mask)
{
    Picture d(w, h, layout.dstBottomUp, true);
    Picture s(w, h, layout.srcBottomUp, false);
    Picture m(w, h, layout.dstBottomUp, false);  // its own pitch, not the source's
    // The inputs are given top-down and placed through At, so all layouts show the kernel the same
    // picture and the results can be compared directly.
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            d.At(r, c) = dst[r * w + c];
            s.At(r, c) = src[r * w + c];
            m.At(r, c) = mask[r * w + c];
        }
    }
    // In a mixed layout the pitches have opposite signs, so a kernel that used one of them for
    // another picture would read the wrong rows.
    kernel(d.First(), s.First(), m.First(), w, &params, d.Pitch(), s.Pitch(), m.Pitch(), h);
    EXPECT_TRUE(d.CanariesIntact());
    std::vector<uint32_t> out(w * h);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            out[r * w + c] = d.At(r, c);
    return out;
}

TEST(Geometry, MixedRowOrdersEqualTopDown)
{
    std::mt19937 rng(77);
    for (const KernelTable* table : {&Kernels32, &Kernels32Mmx}) {
        const bool simd = table == &Kernels32Mmx;
        for (int slot = 0; slot < KernelSlots; ++slot) {
            if (!(*table)[slot])
                continue;
            // Spreads three selects over the slots instead of trying each one on every slot. Slot
            // 0x13 is 19, remainder 1, and so gets 0x05.
            const uint32_t select = slot % 3 == 0 ? 0x01 : slot % 3 == 1 ? 0x05 : 0x00;
            // Ops 0 to 2 get level 300, which OpAlpha accepts as its range goes to 512; the others
            // get 200, under the limit of 256 that OpAdd has.
            const BltParams params = Block32(slot | select << 16, (slot & 0xf) < 3 ? 300 : 200,
                                             0x00f0ff0f);
            // The SIMD kernels leave an odd last column undrawn, so they are given even widths
            // only, 2 to 8; the plain ones get every width from 1 to 9.
            for (int w = simd ? 2 : 1; w <= 9; w += simd ? 2 : 1) {
                for (int h = 1; h <= 3; ++h) {
                    std::vector<uint32_t> dst(w * h), src(w * h), mask(w * h);
                    for (int k = 0; k < w * h; ++k) {
                        dst[k] = static_cast<uint32_t>(rng());
                        src[k] = static_cast<uint32_t>(rng());
                        mask[k] = static_cast<uint32_t>(rng());
                    }
                    const auto reference = RunLayout((*table)[slot], params, w, h, {false, false}, dst,
                                               src, mask);
                    // The two orders where destination and source run in opposite directions.
                    for (Layout layout : {Layout{true, false}, Layout{false, true}}) {
                        EXPECT_EQ(RunLayout((*table)[slot], params, w, h, layout, dst, src, mask),
                                  reference)
                            << (simd ? "simd" : "plain") << " slot " << slot << " " << w << "x"
                            << h << " dst bottom-up " << layout.dstBottomUp;
                    }
                    // The rows really are distinct: each equals its own
                    // one-row call.
                    for (int r = 0; r < h; ++r) {
                        // Cuts out row r of all three inputs and draws it alone. Agreement with
                        // row r of the reference rules out a kernel that stays on one row or mixes
                        // rows, a mistake that could be the same in every layout.
                        std::vector<uint32_t> rowDst(dst.begin() + r * w, dst.begin() + (r + 1) * w);
                        const std::vector<uint32_t> rowSrc(src.begin() + r * w, src.begin() + (r + 1) * w);
                        const std::vector<uint32_t> rowMask(mask.begin() + r * w, mask.begin() + (r + 1) * w);
                        const auto one = RunLayout((*table)[slot], params, w, 1, {false, false}, rowDst,
                                             rowSrc, rowMask);
                        EXPECT_TRUE(std::equal(one.begin(), one.end(), reference.begin() + r * w));
                    }
                }
            }
        }
    }
}

// With one row no step to a next row matters, so pitches of 0 must do for a single pixel.
TEST(Geometry, SinglePixelWithZeroPitches)
{
    for (int slot = 0; slot < KernelSlots; ++slot) {
        if (!Kernels32[slot])
            continue;
        const BltParams params = Block32(slot | 0x10000u, 300);
        uint32_t dst = Pixel(10, 20, 30, 40);
        const uint32_t src = Pixel(200, 150, 100, 50), mask = Pixel(180, 0, 0, 0);
        // Must come before the kernel call, which overwrites the dst value that the oracle needs.
        const uint32_t expected = OraclePixel(Form::Plain, params, src, dst, mask);
        PixelKernel32(params.mode)(&dst, &src, &mask, 1, &params, 0, 0, 0, 1);
        EXPECT_EQ(dst, expected) << "slot " << slot;
    }
}

// Callers rely on this when they split a width: the plain kernel draws the last column afterwards,
// and for ops that blend with the destination it needs the old value there.
TEST(Geometry, SimdKernelLeavesAnOddLastPixel)
{
    for (int slot = 0; slot < KernelSlots; ++slot) {
        if (!Kernels32Mmx[slot])
            continue;
        Pixels px(3, 2);
        px.dst.assign(6, Canary);
        px.src.assign(6, Pixel(1, 2, 3, 4));
        px.mask.assign(6, Pixel(200, 0, 0, 0));
        RunSlot(Kernels32Mmx, Block32(slot, 300), px);
        // Words 2 and 5 are the third pixel of each row. The check on word 0 below makes sure that
        // the kernel drew at all.
        EXPECT_EQ(px.dst[2], Canary) << "slot " << slot;
        EXPECT_EQ(px.dst[5], Canary) << "slot " << slot;
        EXPECT_NE(px.dst[0], Canary) << "slot " << slot;
    }
}

} // namespace
