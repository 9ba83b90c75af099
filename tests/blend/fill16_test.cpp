// The 16-bit fills and flag changes in both forms.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "pixels16.hpp"

using namespace blendtest;

namespace {

using Fill = std::function<void(uint16_t*, int, int, int)>;

// The two forms of one operation, with effect as the expected result for a single pixel. It is
// worked out apart from both, so an error shared by the two forms still shows.
struct FillPair {
    const char* name;
    Fill plain, simd;
    std::function<uint16_t(uint16_t)> effect;
};

// The plain fill needs a colour between pitch and height, so lambdas fix it to 0x9abc; the flag
// functions fit the common shape as they are. The flag is the top bit, 0x8000.
const FillPair Fills[] = {
    {"fill",
     [](uint16_t* p, int w, int pitch, int h) { FillRect16(p, w, pitch, 0x9abc, h); },
     [](uint16_t* p, int w, int pitch, int h) { FillRect16Mmx(p, w, pitch, 0x9abc, h); },
     [](uint16_t) -> uint16_t { return 0x9abc; }},
    {"set flag", SetFlagRect16, SetFlagRect16Mmx,
     [](uint16_t v) { return static_cast<uint16_t>(v | 0x8000); }},
    {"clear flag", ClearFlagRect16, ClearFlagRect16Mmx,
     [](uint16_t v) { return static_cast<uint16_t>(v & 0x7fff); }},
};

// The generator is passed by reference, so successive planes differ, while the fixed seeds in the
// tests make a failure repeatable. The cast keeps the low 16 bits.
Plane16 RandomPlane(int width, int height, std::mt19937& rng)
{
    Plane16 plane(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            plane.At(x, y) = static_cast<uint16_t>(rng());
    return plane;
}

TEST(Fill16, WritesExactlyItsPixelsAndBothFormsAgree)
{
    std::mt19937 rng(16);
    for (const FillPair& f : Fills) {
        // Widths 0 to 17 take in the empty row, rows shorter than one MMX register of four pixels,
        // and every remainder after whole registers.
        for (int width = 0; width <= 17; ++width) {
            for (bool bottomUp : {false, true}) {
                // Both forms start from copies of one plane, so their memory can be compared word
                // for word afterwards.
                const Plane16 before = RandomPlane(width, 3, rng);
                Plane16 plain = before, simd = before;
                f.plain(plain.Row0(bottomUp), width, plain.Pitch(bottomUp), 3);
                f.simd(simd.Row0(bottomUp), width, simd.Pitch(bottomUp), 3);
                // MMX registers share their storage with the x87 floating-point stack. If a fill
                // ended without emptying them, later floating-point code would go wrong far from
                // here.
                EXPECT_TRUE(FloatingPointWorks());
                EXPECT_EQ(plain.mem, simd.mem) << f.name << " width " << width;
                EXPECT_TRUE(plain.CanariesIntact()) << f.name << " width " << width;
                EXPECT_TRUE(simd.CanariesIntact()) << f.name << " width " << width;
                // Built pixel by pixel from the old plane. Comparing all of mem also covers what
                // lies outside the rectangle, not just the pixels that should change.
                Plane16 expected = before;
                for (int y = 0; y < 3; ++y)
                    for (int x = 0; x < width; ++x)
                        expected.At(x, y) = f.effect(expected.At(x, y));
                EXPECT_EQ(plain.mem, expected.mem) << f.name << " width " << width;
                // Exactly sized rows at an odd address, for the sanitizers.
                std::vector<uint16_t> exact(size_t(width) * 3 + 1, 0x1234);
                // The rows touch each other without padding and the last one ends with the vector,
                // so a write too far at the end leaves the allocation. Starting at element 1 puts
                // the first pixel 2 bytes off the vector's alignment.
                f.simd(exact.data() + 1, width, 2 * width, 3);
                f.plain(exact.data() + 1, width, 2 * width, 3);
            }
        }
        // With height 0 a loop that tests its count only after the first row would still write
        // one.
        Plane16 untouched = RandomPlane(5, 2, rng), copy = untouched;
        f.plain(copy.Row0(false), 5, copy.Pitch(false), 0);
        f.simd(copy.Row0(false), 5, copy.Pitch(false), 0);
        EXPECT_EQ(copy.mem, untouched.mem) << f.name << " height 0";
    }
}

// Setting and clearing the flag brings back only pixels that began without it: 0x1234 becomes
// 0x9234 and then 0x1234 again, but 0x9234 ends as 0x1234. The odd width of 13 includes the pixels
// left over after whole registers.
TEST(Fill16, SetThenClearRestoresOpaquePixels)
{
    std::mt19937 rng(7);
    for (bool simd : {false, true}) {
        Plane16 plane = RandomPlane(13, 4, rng);
        const Plane16 before = plane;
        (simd ? SetFlagRect16Mmx : SetFlagRect16)(plane.Row0(true), 13, plane.Pitch(true), 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 13; ++x)
                EXPECT_EQ(plane.At(x, y), before.At(x, y) | 0x8000);
        (simd ? ClearFlagRect16Mmx : ClearFlagRect16)(plane.Row0(true), 13, plane.Pitch(true), 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 13; ++x) {
                const uint16_t was = before.At(x, y);
                EXPECT_EQ(plane.At(x, y), was & 0x7fff);
                // A pixel that had the flag at first has lost it for good, so equality with the
                // old value is asked only of the others.
                if (!(was & 0x8000)) {
                    EXPECT_EQ(plane.At(x, y), was);
                }
            }
        }
    }
}

// The fill must store all 16 bits as given, neither adding nor removing the flag. A width of 11
// checks this in whole registers and in the remainder alike.
TEST(Fill16, ColoursKeepTheirFlag)
{
    for (auto fill : {FillRect16, FillRect16Mmx}) {
        std::vector<uint16_t> row(11, 0x1234);
        fill(row.data(), 11, 22, 0x8000, 1);
        EXPECT_EQ(row, std::vector<uint16_t>(11, 0x8000));  // transparent black
        fill(row.data(), 11, 22, 0x7fff, 1);
        EXPECT_EQ(row, std::vector<uint16_t>(11, 0x7fff));  // opaque white
    }
}

} // namespace
