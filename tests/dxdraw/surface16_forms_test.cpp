// A 16-bit surface gives the same pixels with the SIMD forms on and off.
#include <gtest/gtest.h>

#include <random>

#include "dxdraw_support.hpp"

using namespace dxtest;

namespace {

class Surface16Forms : public DxDrawTest {};

// Odd sizes and offsets, so every operation has a SIMD body and a tail.
std::vector<uint16_t> Scene(bool simd)
{
    // The only input that differs between the two runs; the drawing below must not depend on
    // anything else.
    Blend().useMmx = simd ? 1 : 0;
    // A fixed seed gives both runs identical pixels, so any difference comes from the kernels.
    std::mt19937 rng(99);
    SurfacePtr dst = MakeSurface(16, 37, 21), src = MakeSurface(16, 37, 21),
               rule = MakeSurface(16, 37, 21);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) {
            SetPixel16(*dst, x, y, static_cast<uint16_t>(rng()));
            SetPixel16(*src, x, y, static_cast<uint16_t>(rng()));
            SetPixel16(*rule, x, y, static_cast<uint16_t>(rng()));
        }
    BltParams alpha;
    alpha.mode = MakeMode(OpAlpha, FlagFromSource, SelectSourceFlag);
    alpha.level = 11;
    EXPECT_EQ(dst->Blt(1, 2, src.get(), nullptr, nullptr, &alpha), 1);
    BltParams fade;
    fade.mode = MakeMode(OpRuleFade, FlagInvertDest, 0) | InvertRule;
    fade.level = 40;
    fade.maskSurface = rule.get();
    const Rect part{3, 1, 30, 19};
    EXPECT_EQ(dst->Blt(5, 0, src.get(), &part, nullptr, &fade), 1);
    const Rect fill{2, 3, 33, 9}, clear{1, 5, 36, 20}, set{7, 0, 19, 21};
    dst->Fill(&fill, 0x1234, 1);
    dst->SetTransparency(&set, 0);
    // Overlaps the previous rectangle, so the order matters: pixels in both end with their top bit
    // cleared.
    dst->SetTransparency(&clear, 255);
    // Read by coordinates, which leaves out row padding: 37 pixels take 74 bytes in a 76-byte row.
    std::vector<uint16_t> pixels;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x)
            pixels.push_back(Pixel16(*dst, x, y));
    return pixels;
}

TEST_F(Surface16Forms, BlitsFillsAndTransparencyAgree)
{
    if (!MmxAvailable())
        InitKernelSelection();
    // Without SIMD support both runs would take the plain path and agree without proving anything.
    ASSERT_TRUE(MmxAvailable());
    EXPECT_EQ(Scene(false), Scene(true));
}

} // namespace
