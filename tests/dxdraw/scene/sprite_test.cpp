// Sprites and canvases: geometry, partial invalidation, lifetime.
#include <gtest/gtest.h>

#include "dxdraw/support/scene_support.hpp"
#include "platform/memory_present_target.hpp"

using namespace scenetest;

namespace {

// Puts sprites and canvases on an 800 by 600 screen and checks which area a change presents and
// which pixels it leaves. Most tests follow one pattern: build the sprites, render once to get
// pending changes out of the way, change one thing, render again and compare the log. A change to
// a sprite repaints its old and new rectangles whole, while drawing into a surface repaints just
// the changed pixels under the sprites that show it. The lifetime tests count destructor runs.
class TestScreen : public Screen {
protected:
    ~TestScreen() override = default;
};

// Adds to the counter the recording nodes and test layers use, so the totals below mix canvases
// and layers.
class CountingCanvas : public CanvasNode {
public:
    using CanvasNode::CanvasNode;

protected:
    ~CountingCanvas() override { ++RecordingNode::destroyed; }
};

class SpriteTest : public SceneTest {
protected:
    SpriteTest() : screen_(new TestScreen), target_(800, 600)
    {
        screen_->SetSize(800, 600);
        ctx_.window = &target_;
    }
    void Frame() { screen_->Render(&ctx_); }
    // Presents what is pending and forgets the log.
    void Settle()
    {
        // After this frame the log is emptied, so the next frame's entries come from the change
        // under test alone.
        Frame();
        target_.ClearLog();
    }
    std::vector<plat::Rect> Presented() const { return target_.PresentLog(); }

    NodePtr<Screen> screen_;
    plat::MemoryPresentTarget target_;
    RenderContext ctx_;
};

TEST_F(SpriteTest, GeometryAndHits)
{
    SurfaceHolder sheet = SolidSurface(640, 480, 0x00FF00);
    // A null part takes the whole surface as size and source.
    NodePtr<SpriteNode> whole(new SpriteNode(sheet.get(), nullptr, SourceWeightBit));
    EXPECT_EQ(whole->Part().width, 640);
    EXPECT_EQ(whole->Part().height, 480);
    EXPECT_EQ(whole->Part().source, (Rect{0, 0, 640, 480}));
    EXPECT_EQ(whole->Params().level, 32);
    EXPECT_EQ(whole->GetChangeBits(), ChangePosition);

    // The 8, 8 is the offset of the anchor inside the picture: at position 100 the 16 pixel sprite
    // covers 100 - 8 = 92 up to, but not including, 108.
    ImagePart part{16, 16, 8, 8, {0, 0, 16, 16}, 0};
    auto* s = new SpriteNode(sheet.get(), &part, 0);
    screen_->AddChild(s);
    s->SetPosition(100, 100);
    Settle();
    EXPECT_EQ(s->NewRect(), (Rect{92, 92, 108, 108}));
    struct Hit {
        int x, y;
        bool hit;
    };
    for (const Hit& h : {Hit{92, 92, true}, Hit{107, 107, true}, Hit{108, 100, false},
                         Hit{91, 100, false}, Hit{100, 108, false}}) {
        SCOPED_TRACE(testing::Message() << h.x << "," << h.y);
        int p[2] = {h.x, h.y};
        Node* out = nullptr;
        EXPECT_EQ(s->OnMessage(HitTest, reinterpret_cast<intptr_t>(p), reinterpret_cast<intptr_t>(&out)),
                  h.hit ? 1 : 0);
        EXPECT_EQ(out, h.hit ? s : nullptr);
        // A miss must give the point back unchanged, since the caller goes on to ask other nodes
        // with it.
        if (!h.hit) {
            EXPECT_EQ(p[0], h.x);
        }
    }
    s->Hide();
    int p[2] = {100, 100};
    EXPECT_EQ(s->OnMessage(HitTest, reinterpret_cast<intptr_t>(p), 0), 0);

    // Without a surface: SetImagePart (null) does nothing; a part is still
    // collected.
    auto* empty = new SpriteNode(nullptr, &part, 0);
    screen_->AddChild(empty);
    Settle();
    // There is no surface to take a size from, so the old part stays and no change is marked.
    empty->SetImagePart(nullptr);
    EXPECT_EQ(empty->GetChangeBits(), 0u);
    EXPECT_EQ(empty->Part().width, 16);
    empty->SetPosition(300, 300);
    Frame();
    ASSERT_EQ(Presented().size(), 1u);
    // (-8, -8, 8, 8) and (292, 292, 308, 308), cut to the screen.
    EXPECT_EQ(Presented()[0], (plat::Rect{0, 0, 308, 308}));
    // SetSurface keeps the part.
    SurfaceHolder other = SolidSurface(4, 4, 0xFF0000);
    whole->SetSurface(other.get());
    EXPECT_EQ(whole->Part().width, 640);
    // This sprite was never presented, so the position bit from its creation is still set beside
    // the new one.
    EXPECT_EQ(whole->GetChangeBits(), ChangePosition | ChangeContent);
}

TEST_F(SpriteTest, DrawingIntoACanvasPresentsOnlyTheChangedPixels)
{
    auto* canvas = new CanvasNode(100, 100);
    screen_->AddChild(canvas);
    canvas->SetPosition(200, 300);
    Frame();
    ASSERT_EQ(Presented().size(), 1u);
    EXPECT_EQ(Presented()[0], (plat::Rect{200, 300, 300, 400}));
    EXPECT_TRUE(RectIsEmpty(canvas->Canvas().Dirty()));
    target_.ClearLog();

    const Rect cell{10, 10, 14, 14};
    // Fill records the cell in the canvas surface. The next frame moves it by the node's position:
    // 10 + 200 and 10 + 300 give (210, 310).
    canvas->Canvas().Fill(&cell, 0xFFFFFF, 255);
    Frame();
    ASSERT_EQ(Presented().size(), 1u);
    EXPECT_EQ(Presented()[0], (plat::Rect{210, 310, 214, 314}));
    EXPECT_EQ(target_.Snapshot().At(211, 311), 0xFFFFFFu);
    target_.ClearLog();

    // Through a part whose source starts at (5, 5).
    ImagePart part{90, 90, 0, 0, {5, 5, 95, 95}, 0};
    canvas->SetImagePart(&part);
    // The new part repaints the canvas whole; that frame must be out of the way before the cell is
    // measured.
    Settle();
    canvas->Canvas().Fill(&cell, 0x00FF00, 255);
    Frame();
    ASSERT_EQ(Presented().size(), 1u);
    // The source start is taken off before the position is added: 10 - 5 + 200 = 205 and 14 - 5 +
    // 200 = 209.
    EXPECT_EQ(Presented()[0], (plat::Rect{205, 305, 209, 309}));
    EXPECT_EQ(target_.Snapshot().At(205, 305), 0x00FF00u);
}

TEST_F(SpriteTest, OneSurfaceUnderTwoSpritesRepaintsBoth)
{
    SurfaceHolder sheet = SolidSurface(20, 20, 0x0000FF);
    auto* a = SolidSprite(sheet.get(), 0, 0);
    auto* b = SolidSprite(sheet.get(), 400, 300);
    screen_->AddChild(a);
    screen_->AddChild(b);
    Settle();
    const Rect dot{2, 2, 3, 3};
    sheet->Fill(&dot, 0xFFFFFF, 255);
    Frame();
    ASSERT_EQ(Presented().size(), 1u);
    // The surface's changed area has to last until both sprites have been asked; cleared after the
    // first, the copy at (402, 302) would keep its old colour. It is empty once the frame is done.
    EXPECT_EQ(Presented()[0], (plat::Rect{2, 2, 403, 303}));  // the union of both cells
    const plat::FrontImage front = target_.Snapshot();
    EXPECT_EQ(front.At(2, 2), 0xFFFFFFu);
    EXPECT_EQ(front.At(402, 302), 0xFFFFFFu);
    EXPECT_TRUE(RectIsEmpty(sheet->Dirty()));
}

// presented is the union of the sprite's old and new rectangles. The last field says whether the
// blue background shows at (105, 105) after the change.
struct ChangeRow {
    const char* name;
    void (*op)(SpriteNode*, Surface* alt);
    plat::Rect presented;
    bool showsBeneathAtOldPlace;
};

TEST_F(SpriteTest, ChangedSpritesRepaintBothRectanglesWhole)
{
    // Moved: (100, 100, 120, 120) joined with (150, 120, 170, 140) gives (100, 100, 170, 140).
    // Re-imaged: 20 by 20 joined with 10 by 30 gives 20 by 30, and (105, 105) is still covered.
    const ChangeRow rows[] = {
        {"moved", [](SpriteNode* s, Surface*) { s->SetPosition(150, 120); }, {100, 100, 170, 140}, true},
        {"hidden", [](SpriteNode* s, Surface*) { s->Hide(); }, {100, 100, 120, 120}, true},
        {"re-imaged",
         [](SpriteNode* s, Surface*) {
             ImagePart p{10, 30, 0, 0, {0, 0, 10, 30}, 0};
             s->SetImagePart(&p);
         },
         {100, 100, 120, 130}, false},
        {"re-moded",
         [](SpriteNode* s, Surface*) {
             s->Params().mode = OpAlpha;
             s->Params().level = 0;
             // Writing through Params() marks nothing, so the change has to be announced by hand.
             s->AddChangeBits(ChangeContent);
         },
         {100, 100, 120, 120}, true},
        {"new surface", [](SpriteNode* s, Surface* alt) { s->SetSurface(alt); }, {100, 100, 120, 120}, false},
    };
    SurfaceHolder back = SolidSurface(800, 600, 0x0000FF);
    SurfaceHolder red = SolidSurface(20, 40, 0xFF0000);
    SurfaceHolder green = SolidSurface(20, 20, 0x00FF00);
    for (const ChangeRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto* bg = SolidSprite(back.get(), 0, 0);
        ImagePart p{20, 20, 0, 0, {0, 0, 20, 20}, 0};
        auto* s = new SpriteNode(red.get(), &p, 0);
        s->SetPosition(100, 100);
        // Children are drawn first to last, so the background must be added before the sprite.
        screen_->AddChild(bg);
        screen_->AddChild(s);
        Settle();
        row.op(s, green.get());
        Frame();
        ASSERT_EQ(Presented().size(), 1u);
        EXPECT_EQ(Presented()[0], row.presented);
        const uint32_t at = target_.Snapshot().At(105, 105);
        if (row.showsBeneathAtOldPlace)
            EXPECT_EQ(at, 0x0000FFu);
        else
            EXPECT_NE(at, 0x0000FFu);
        bg->Destroy();
        s->Destroy();
        Settle();
    }
}

TEST_F(SpriteTest, ASmallerSurfaceDrawsOnlyInsideIt)
{
    SurfaceHolder big = SolidSurface(100, 100, 0xFF0000);
    SurfaceHolder small = SolidSurface(20, 20, 0x00FF00);
    auto* s = SolidSprite(big.get(), 50, 50);
    screen_->AddChild(s);
    Settle();
    s->SetSurface(small.get());
    Frame();
    ASSERT_EQ(Presented().size(), 1u);
    // SetSurface keeps the 100 by 100 part, so the whole old area is repainted. The new surface
    // fills just its first 20 pixels, up to 69, and the rest is cleared.
    EXPECT_EQ(Presented()[0], (plat::Rect{50, 50, 150, 150}));
    const plat::FrontImage front = target_.Snapshot();
    EXPECT_EQ(front.At(50, 50), 0x00FF00u);
    EXPECT_EQ(front.At(69, 69), 0x00FF00u);
    EXPECT_EQ(front.At(70, 60), 0u);
    EXPECT_EQ(front.At(149, 149), 0u);

    // A part larger than its sheet, with a source reaching past it.
    ImagePart wide{60, 60, 0, 0, {10, 10, 70, 70}, 0};
    s->SetImagePart(&wide);
    Frame();
    const plat::FrontImage again = target_.Snapshot();
    EXPECT_EQ(again.At(50, 50), 0x00FF00u);
    EXPECT_EQ(again.At(59, 59), 0x00FF00u);
    EXPECT_EQ(again.At(60, 60), 0u);
}

TEST_F(SpriteTest, CanvasLivesAsLongAsItsSurface)
{
    auto* canvas = new CountingCanvas(10, 10);
    screen_->AddChild(canvas);
    canvas->Canvas().AddRef();
    // Destroy detaches and hides the canvas at once, but the extra reference keeps the object
    // alive. The 0 it returns tells that the release was not the last.
    EXPECT_EQ(canvas->Destroy(), 0);
    EXPECT_EQ(RecordingNode::destroyed, 0);
    EXPECT_EQ(canvas->Parent(), nullptr);
    EXPECT_FALSE(canvas->IsShown());
    EXPECT_EQ(canvas->Canvas().RefCount(), 1u);
    EXPECT_EQ(screen_->FirstChild(), nullptr);
    // The last Release frees the canvas together with its surface, so neither may be used after
    // it.
    Surface& surface = canvas->Canvas();
    EXPECT_EQ(surface.Release(), 0);
    EXPECT_EQ(RecordingNode::destroyed, 1);

    // A group detach goes through the same release.
    auto* held = new CountingCanvas(10, 10);
    auto* layer = new Layer;
    layer->AddChild(held);
    screen_->AddChild(layer);
    held->Canvas().AddRef();
    layer->Destroy();
    EXPECT_EQ(RecordingNode::destroyed, 2);  // the layer only
    EXPECT_EQ(held->Parent(), nullptr);
    held->Canvas().Release();
    EXPECT_EQ(RecordingNode::destroyed, 3);
}

TEST_F(SpriteTest, ACanvasWithoutPixelsDrawsNothing)
{
    SurfaceHolder back = SolidSurface(800, 600, 0x0000FF);
    screen_->AddChild(SolidSprite(back.get(), 0, 0));
    auto* canvas = new CanvasNode(20000, 10);  // too wide: Create fails
    EXPECT_FALSE(canvas->Canvas().HasPixels());
    // Even with a blending mode set, the missing pixels must leave the background at (5, 5) as it
    // was.
    canvas->Params().mode = OpAlpha;
    canvas->Params().level = 256;
    screen_->AddChild(canvas);
    Frame();
    EXPECT_EQ(target_.Snapshot().At(5, 5), 0x0000FFu);
}

} // namespace
