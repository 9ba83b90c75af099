// The golden scene, and incremental frames against from-scratch renders.
#include <gtest/gtest.h>

#include <functional>

#include "dxdraw/support/scene_support.hpp"
#include "platform/memory_present_target.hpp"

using namespace scenetest;

namespace {

class GoldenTest : public SceneTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        // The parameter is applied after the general selection, so it has the last word. On a
        // processor without SIMD, GTEST_SKIP returns from here and the case body does not run.
        InitKernelSelection();
        if (GetParam() && !MmxAvailable())
            GTEST_SKIP() << "no SIMD forms on this processor";
        SetUseMmx(GetParam());
    }
    bool Simd() const { return GetParam() != 0; }
};

// SIMD kernels may differ from the golden picture by -1 to +3 in blended pixels and must match
// elsewhere; the plain ones get no range function. The returned function refers to s, so the scene
// must outlive it.
std::function<ChannelRange(int, int)> RangeFor(const GoldenScene& s, bool simd)
{
    if (!simd)
        return nullptr;
    return [&s](int x, int y) { return s.Blended(x, y) ? ChannelRange{-1, 3} : ChannelRange{0, 0}; };
}

void CheckGolden(int w, int h, bool simd, const char* name)
{
    GoldenScene s(w, h);
    plat::MemoryPresentTarget target(w, h);
    RenderContext ctx;
    ctx.window = &target;
    s.screen->Render(&ctx);
    ASSERT_EQ(target.PresentLog().size(), 1u);
    const plat::FrontImage front = target.Snapshot();
    EXPECT_TRUE(MatchesGolden(front, std::string("dxdraw/golden/") + name + ".png", RangeFor(s, simd)));

    // By hand: the gradient's top-right corner, untouched.
    EXPECT_EQ(front.At(w - 1, 0), 0xFF0040u);
    // Under the frame only: every channel halved (mix of black at 128).
    EXPECT_EQ(front.At(w - 1, h - 1), 0x7F7F20u);
    // The middle of A, opaque: its own colour (A starts at -w/20, h/5).
    const int ax = -w / 20 + w * 3 / 20;
    // At 80 x 60 the point is (8, 27) and at 800 x 600 it is (80, 270). A's left edge lies outside
    // the window, at -4 or -40, so the point is taken well inside.
    const int ay = h / 5 + h / 4;
    EXPECT_EQ(front.At(ax, ay), ColourA);
    // The hidden sprite does not show.
    EXPECT_NE(front.At(w / 2 + 1, h / 2 + 1), 0xFFFFFFu);
}

TEST_P(GoldenTest, SceneGolden_80x60) { CheckGolden(80, 60, Simd(), "SceneGolden_80x60"); }

TEST_P(GoldenTest, SceneGolden_800x600) { CheckGolden(800, 600, Simd(), "SceneGolden_800x600"); }

struct Script {
    const char* name;
    std::vector<std::function<void(GoldenScene&)>> steps;
};

// Channels of a and b within tolerance of each other.
testing::AssertionResult Close(const plat::FrontImage& a, const plat::FrontImage& b, int tolerance)
{
    if (tolerance == 0)
        return SameImage(a, b);
    int bad = 0;
    size_t first = 0;
    // Both images must have the same size, as one index serves both. The shifts cover the low 24
    // bits and leave the top byte out.
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            const int d = static_cast<int>((a.pixels[i] >> shift) & 0xff) -
                          static_cast<int>((b.pixels[i] >> shift) & 0xff);
            if (d < -tolerance || d > tolerance) {
                // The first bad index is kept, and the break counts a pixel once even if several
                // channels differ. Index 1605 at width 800 is reported as (5, 2).
                if (bad++ == 0)
                    first = i;
                break;
            }
        }
    }
    if (!bad)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << bad << " pixels apart, first at (" << first % a.width << ", "
                                       << first / a.width << ")";
}

// After each step the window, which keeps its earlier frames, must look like a full render of the
// same scene into a second target. An update that misses part of the changed area leaves old
// pixels in the window and fails here.
TEST_P(GoldenTest, IncrementalFramesEqualFullRenders)
{
    const Script scripts[] = {
        {"moves",
         {[](GoldenScene& s) { s.spriteA->SetPosition(100, 150); },
          [](GoldenScene& s) { s.spriteA->SetPosition(101, 151); },
          [](GoldenScene& s) { s.inner->SetPosition(33.5f, -7.25f); },
          [](GoldenScene& s) { s.outer->SetPosition(-50, 20); }}},
        {"hides",
         {[](GoldenScene& s) { s.spriteB->Hide(); }, [](GoldenScene& s) { s.hidden->Show(); },
          [](GoldenScene& s) { s.inner->Hide(); }, [](GoldenScene& s) { s.spriteB->Show(); },
          [](GoldenScene& s) { s.inner->Show(); }, [](GoldenScene& s) { s.frame->Hide(); }}},
        {"part switches",
         {[](GoldenScene& s) {
              // The size matches the rectangle: 118 - 17 = 101 and 100 - 23 = 77.
              ImagePart p{101, 77, 3, 5, {17, 23, 118, 100}, 0};
              s.spriteA->SetImagePart(&p);
          },
          [](GoldenScene& s) { s.spriteA->SetImagePart(nullptr); },
          [](GoldenScene& s) { s.spriteB->SetSurface(s.a.get()); }}},
        {"canvas drawing",
         {[](GoldenScene& s) {
              const Rect r{13, 7, 51, 29};
              s.frame->Canvas().Fill(&r, 0xFFFFFF, 255);
          },
          [](GoldenScene& s) {
              const Rect r{600, 100, 799, 199};
              s.frame->Canvas().Fill(&r, 0x00FF00, 90);
          },
          [](GoldenScene& s) {
              // Setting the level does not go through a drawing call, so the change bit is added
              // by hand.
              s.frame->Params().level = 200;
              s.frame->AddChangeBits(ChangeContent);
          }}},
        {"destroyed subtree",
         {[](GoldenScene& s) { s.outer->Destroy(); },
          [](GoldenScene& s) { s.spriteA->SetPosition(400, 10); }}},
    };
    for (int reload : {0, 2}) {
        for (const Script& script : scripts) {
            SCOPED_TRACE(testing::Message() << script.name << ", reload " << reload);
            GoldenScene s(800, 600);
            s.screen->SetFrameSkip(0, reload);
            plat::MemoryPresentTarget window(800, 600);
            plat::MemoryPresentTarget scratch(800, 600);
            RenderContext ctx;
            ctx.window = &window;
            auto check = [&] {
                s.screen->Render(&ctx);
                // A counter equal to reload marks a frame that was drawn. With reload 2 each step
                // calls check three times, so that a drawn frame falls among them.
                if (s.screen->FrameSkipCounter() != reload)
                    return;  // skipped
                s.screen->RenderToDC(&scratch, 1, nullptr);
                // Drops whatever the full render left in the dirty list; otherwise the next Render
                // could repaint more than the step changed and hide a missed update.
                s.screen->DirtyList().Reset(0);
                // Each side may be off by -1 to +3, so two SIMD frames can lie up to 3 - (-1) = 4
                // apart.
                EXPECT_TRUE(Close(window.Snapshot(), scratch.Snapshot(), Simd() ? 4 : 0));
            };
            check();
            for (const auto& step : script.steps) {
                step(s);
                for (int i = 0; i <= reload; ++i)
                    check();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, GoldenTest, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param ? std::string("Simd") : std::string("Plain");
                         });

} // namespace
