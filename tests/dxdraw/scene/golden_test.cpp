// The golden scene, and incremental frames against from-scratch renders.
#include <gtest/gtest.h>

#include <functional>

#include "dxdraw/support/scene_support.hpp"
#include "platform/memory_present_target.hpp"

using namespace scenetest;

namespace {

class TestScreen : public Screen {
protected:
    ~TestScreen() override = default;
};

constexpr uint32_t ColourA = 0xE0C080;
constexpr uint32_t ColourB = 0x4080E0;

// R grows with x, G with y, B 64; opaque.
SurfaceHolder Gradient(int w, int h)
{
    SurfaceHolder s(CreateSurface(32));
    s->Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t r = static_cast<uint32_t>(x * 255 / (w - 1));
            const uint32_t g = static_cast<uint32_t>(y * 255 / (h - 1));
            SetPixel32(*s, x, y, r << 16 | g << 8 | 64);
        }
    return s;
}

// An ellipse: opaque inside, half opaque at the rim, transparent outside.
SurfaceHolder Silhouette(int w, int h, uint32_t rgb)
{
    SurfaceHolder s(CreateSurface(32));
    s->Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5 - w / 2.0) / (w / 2.0);
            const double dy = (y + 0.5 - h / 2.0) / (h / 2.0);
            const double d = dx * dx + dy * dy;
            const uint32_t t = d < 0.7 ? 0 : d < 1.0 ? 127 : 255;
            SetPixel32(*s, x, y, t << 24 | rgb);
        }
    return s;
}

// The asymmetric scene at w x h, under a screen.
struct GoldenScene {
    int w, h;
    SurfaceHolder background, a, b, white;
    NodePtr<Screen> screen{new TestScreen};
    SpriteNode* bg = nullptr;
    SpriteNode* spriteA = nullptr;
    SpriteNode* spriteB = nullptr;
    SpriteNode* hidden = nullptr;
    LayerGroup* outer = nullptr;
    LayerGroup* inner = nullptr;
    CanvasNode* frame = nullptr;
    Rect frameRect{0, 0, 0, 0};

    GoldenScene(int width, int height) : w(width), h(height)
    {
        screen->SetSize(w, h);
        background = Gradient(w, h);
        a = Silhouette(w * 3 / 10, h / 2, ColourA);
        b = Silhouette(w / 4, h * 2 / 5, ColourB);
        white = SolidSurface(w / 8, h / 8, 0xFFFFFF);

        bg = SolidSprite(background.get(), 0, 0);
        screen->AddChild(bg);
        // Crosses the left edge.
        spriteA = SolidSprite(a.get(), -w / 20, h / 5, SourceWeightBit);
        screen->AddChild(spriteA);
        // Nested, offset layers; B has its hot spot at its bottom centre.
        outer = new TestLayer;
        inner = new TestLayer;
        screen->AddChild(outer);
        outer->AddChild(inner);
        outer->SetPosition(static_cast<float>(w / 10), 0);
        inner->SetPosition(static_cast<float>(-w / 20), static_cast<float>(h / 30));
        ImagePart part = WholeSurfacePart(*b);
        part.originX = static_cast<int16_t>(b->GetWidth() / 2);
        part.originY = static_cast<int16_t>(b->GetAbsHeight());
        spriteB = new SpriteNode(b.get(), &part, SourceWeightBit);
        spriteB->SetPosition(static_cast<float>(w * 6 / 10), static_cast<float>(h * 8 / 10));
        inner->AddChild(spriteB);
        // The message frame: black at half strength.
        frame = new CanvasNode(w, h / 3);
        frame->Canvas().Fill(nullptr, 0, 255);
        frame->Params().mode = OpAlpha;
        frame->Params().level = 128;
        frame->SetPosition(0, static_cast<float>(h - h / 3));
        frameRect = Rect{0, h - h / 3, w, h};
        screen->AddChild(frame);
        hidden = SolidSprite(white.get(), w / 2, h / 2);
        hidden->Hide();
        screen->AddChild(hidden);
    }

    // Where weighted or alpha blits may differ between the kernel forms.
    bool Blended(int x, int y) const
    {
        auto in = [x, y](const Rect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
        return in(spriteA->NewRect()) || in(spriteB->NewRect()) || in(frameRect);
    }

private:
    class TestLayer : public LayerGroup {
    protected:
        ~TestLayer() override = default;
    };
};

class GoldenTest : public SceneTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        InitKernelSelection();
        if (GetParam() && !MmxAvailable())
            GTEST_SKIP() << "no SIMD forms on this processor";
        SetUseMmx(GetParam());
    }
    bool Simd() const { return GetParam() != 0; }
};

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
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            const int d = static_cast<int>((a.pixels[i] >> shift) & 0xff) -
                          static_cast<int>((b.pixels[i] >> shift) & 0xff);
            if (d < -tolerance || d > tolerance) {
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
                if (s.screen->FrameSkipCounter() != reload)
                    return;  // skipped
                s.screen->RenderToDC(&scratch, 1, nullptr);
                s.screen->DirtyList().Reset(0);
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
