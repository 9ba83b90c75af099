// Test support of the scene graph: nodes that record their messages, a
// root layer that records dirty rectangles, solid-colour surfaces and the
// golden-image comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dxdraw/node.hpp"
#include "dxdraw/rect_ops.hpp"
#include "dxdraw/screen.hpp"
#include "dxdraw/sprite.hpp"
#include "dxdraw/surface.hpp"
#include "platform/present_target.hpp"

namespace scenetest {

struct LoggedMessage {
    uint32_t type;
    intptr_t p1;
    intptr_t p2;
};

// A drawable that logs every message and counts its destructions. Its
// screen rectangle is its position through the world matrix with the given
// size (none: the drawable's own empty rule).
class RecordingNode : public DrawableNode {
public:
    static int destroyed;

    explicit RecordingNode(int w = 0, int h = 0) : w_(w), h_(h) {}

    int OnMessage(uint32_t type, intptr_t p1, intptr_t p2) override;
    void ComputeScreenRect(Screen* screen, Rect* out) override;
    void Tick() override;

    int Count(uint32_t type) const;
    std::vector<LoggedMessage> log;
    int ticks = 0;
    std::function<void(RecordingNode*)> onTick;
    std::function<void()> onRender;
    void Render(RenderContext* ctx) override;

protected:
    ~RecordingNode() override { ++destroyed; }

private:
    int w_;
    int h_;
};

// A root layer that records every AddDirtyRect that reaches it. It and
// the two groups below count their destructions in RecordingNode's counter.
class RecordingLayer : public LayerGroup {
public:
    int OnMessage(uint32_t type, intptr_t p1, intptr_t p2) override;
    std::vector<Rect> dirty;

protected:
    ~RecordingLayer() override { ++RecordingNode::destroyed; }
};

// A plain group (an instantiable TransformGroup).
class PlainGroup : public TransformGroup {
protected:
    ~PlainGroup() override { ++RecordingNode::destroyed; }
};

// A layer that can be made in tests.
class Layer : public LayerGroup {
protected:
    ~Layer() override { ++RecordingNode::destroyed; }
};

// The headless back end, a fresh scene state with a 128-level stack, and
// the kernel choice restored after the case.
class SceneTest : public testing::Test {
protected:
    SceneTest();
    ~SceneTest() override;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

// A Surface reference owned by the test.
struct SurfaceDeleter {
    void operator()(Surface* s) const
    {
        if (s)
            s->Release();
    }
};
using SurfaceHolder = std::unique_ptr<Surface, SurfaceDeleter>;

// A 32-bit surface filled with 0xRRGGBB at opacity alpha.
SurfaceHolder SolidSurface(int w, int h, uint32_t rgb, int alpha = 255);
// A sprite showing the whole of s at (x, y).
SpriteNode* SolidSprite(Surface* s, int x, int y, uint32_t mode = 0);

uint32_t Pixel32(Surface& s, int x, int y);
void SetPixel32(Surface& s, int x, int y, uint32_t bgrt);

// The compared range of each channel: actual - golden within [low, high].
struct ChannelRange {
    int low = 0;
    int high = 0;
};
// Compares R, G and B of actual with tests/<goldenPath>. A mismatch
// reports the number of differing pixels and the first (x, y) and writes
// actual.png and diff.png under the build's test-output folder.
// NUBERAKI_UPDATE_GOLDENS=1 rewrites the golden instead. allowed(x, y)
// gives the range at a pixel (default: exact).
testing::AssertionResult MatchesGolden(
    const plat::FrontImage& actual, const std::string& goldenPath,
    const std::function<ChannelRange(int x, int y)>& allowed = nullptr);

// Equal R, G, B everywhere; else the count and the first (x, y).
testing::AssertionResult SameImage(const plat::FrontImage& a, const plat::FrontImage& b);

// The asymmetric golden scene at w x h under a screen: a gradient
// background (R grows with x, G with y), two soft-edged characters drawn
// with their own opacity (one crossing the left edge, one with its hot spot
// at its bottom centre inside nested, offset layers), the half-dark
// message frame and a hidden sprite.
constexpr uint32_t ColourA = 0xE0C080;
constexpr uint32_t ColourB = 0x4080E0;

struct GoldenScene {
    int w, h;
    SurfaceHolder background, a, b, white;
    NodePtr<Screen> screen;
    SpriteNode* bg = nullptr;
    SpriteNode* spriteA = nullptr;
    SpriteNode* spriteB = nullptr;
    SpriteNode* hidden = nullptr;
    LayerGroup* outer = nullptr;
    LayerGroup* inner = nullptr;
    CanvasNode* frame = nullptr;
    Rect frameRect{0, 0, 0, 0};

    GoldenScene(int width, int height);
    // Where weighted or alpha blits may differ between the kernel forms.
    bool Blended(int x, int y) const;
};

} // namespace scenetest
