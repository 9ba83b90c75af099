// The screen: dirty rectangles, frame skip, presentation and PaintNow.
#include <gtest/gtest.h>

#include "dxdraw/support/scene_support.hpp"
#include "dxdraw/main_scene.hpp"
#include "dxdraw/scene_services.hpp"
#include "shell/input.hpp"
#include "shell/services.hpp"
#include "platform/memory_present_target.hpp"

using namespace scenetest;

namespace {

// Renders screens into a target in memory and reads back two things: the log of presented
// rectangles and the pixels. A change in the tree becomes a dirty rectangle, the screen redraws
// that area of its back buffer, and the target records what was presented. Frame skipping and
// PaintNow alter when this happens, so their tests count calls and watch the counter. The back
// buffer starts out filled with this sentinel, which shows the pixels no frame has touched. The
// last tests take the same path through the main scene and the shell's service table.
constexpr uint32_t Sentinel = 0x00A5A5A5;  // B, G, R, T bytes 0xA5 and T 0

// The protected destructor rules out stack objects and a plain delete from a test. The inherited
// constructors let a test pass a cursor picture.
class TestScreen : public Screen {
public:
    using Screen::Screen;

protected:
    ~TestScreen() override = default;
};

class ScreenTest : public SceneTest {
protected:
    ScreenTest() : screen_(new TestScreen), target_(800, 600)
    {
        screen_->SetSize(800, 600);
        Surface* bb = screen_->BackBuffer();
        bb->Fill(nullptr, Sentinel, 255);
        // The fill itself marks the surface as changed; clearing that keeps it out of the first
        // frame.
        bb->ClearDirty();
    }
    void Frame() { screen_->Render(&ctx_); }
    // One Render with the window set.
    RenderContext ctx_{nullptr, nullptr, nullptr, &target_, {0, 0, 0, 0}};
    NodePtr<Screen> screen_;
    plat::MemoryPresentTarget target_;
};

TEST_F(ScreenTest, OneUnionRectanglePerFrame)
{
    SurfaceHolder red = SolidSurface(10, 10, 0xFF0000);
    screen_->AddChild(SolidSprite(red.get(), 0, 0));
    screen_->AddChild(SolidSprite(red.get(), 700, 500));
    Frame();
    ASSERT_EQ(target_.PresentLog().size(), 1u);
    // The union runs from the first sprite's corner (0, 0) to the second's far corner, 700 + 10
    // and 500 + 10. Right and bottom are exclusive, so column 709 is drawn and column 710 keeps
    // the sentinel.
    EXPECT_EQ(target_.PresentLog()[0], (plat::Rect{0, 0, 710, 510}));
    const plat::FrontImage front = target_.Snapshot();
    EXPECT_EQ(front.At(5, 5), 0xFF0000u);
    EXPECT_EQ(front.At(705, 505), 0xFF0000u);
    EXPECT_EQ(front.At(300, 300), 0u);  // between them: cleared
    EXPECT_EQ(front.At(750, 550), 0u);  // never presented
    // The mask drops the fourth byte, so only the colour is compared.
    EXPECT_EQ(Pixel32(*screen_->BackBuffer(), 750, 550) & 0xFFFFFF, Sentinel);
    EXPECT_EQ(Pixel32(*screen_->BackBuffer(), 709, 509) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Pixel32(*screen_->BackBuffer(), 710, 300) & 0xFFFFFF, Sentinel);

    target_.ClearLog();
    Frame();
    EXPECT_TRUE(target_.PresentLog().empty());
    EXPECT_EQ(screen_->DirtyList().Count(), 0);
}

// counter is the number of calls skipped before the first drawn one, reload the number skipped
// after each drawn one. With {3, 3}, calls 1 to 3 count down to 0, call 4 draws and reloads 3,
// calls 5 to 7 are skipped and call 8 draws.
struct SkipRow {
    int counter, reload;
    std::vector<int> drawn;  // 1-based calls that present
};

TEST_F(ScreenTest, FrameSkipTable)
{
    const SkipRow rows[] = {
        {0, 3, {1, 5, 9}},
        {3, 3, {4, 8}},
        {0, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {1, 1, {2, 4, 6, 8, 10}},
    };
    SurfaceHolder red = SolidSurface(10, 10, 0xFF0000);
    for (const SkipRow& row : rows) {
        SCOPED_TRACE(testing::Message() << row.counter << "," << row.reload);
        auto* sprite = SolidSprite(red.get(), 0, 0);
        screen_->AddChild(sprite);
        screen_->SetFrameSkip(row.counter, row.reload);
        std::vector<int> drawn;
        for (int call = 1; call <= 10; ++call) {
            target_.ClearLog();
            // Without a fresh change an empty log could also mean that there was nothing to draw.
            sprite->SetPosition(static_cast<float>(call), 0);  // a change every call
            Frame();
            if (!target_.PresentLog().empty())
                drawn.push_back(call);
        }
        EXPECT_EQ(drawn, row.drawn);
        sprite->Destroy();
        // The screen is shared by the rows. Drawing once with no skip presents the area the sprite
        // left, so it cannot show up in the next row.
        screen_->SetFrameSkip(0, 0);
        Frame();
    }
}

TEST_F(ScreenTest, ChangesAccumulateOverSkippedFrames)
{
    SurfaceHolder red = SolidSurface(10, 10, 0xFF0000);
    auto* sprite = SolidSprite(red.get(), 100, 100);
    screen_->AddChild(sprite);
    Frame();
    screen_->SetFrameSkip(2, 2);
    sprite->SetPosition(300, 100);  // intermediate: never drawn
    Frame();
    sprite->SetPosition(200, 120);
    Frame();
    target_.ClearLog();
    Frame();
    ASSERT_EQ(target_.PresentLog().size(), 1u);
    // Joins the last presented place, (100, 100, 110, 110), with the final one, (200, 120, 210,
    // 130). Had the passing position counted, the right edge would be 310.
    EXPECT_EQ(target_.PresentLog()[0], (plat::Rect{100, 100, 210, 130}));
}

TEST_F(ScreenTest, PaintNowPresentsAtOnceAndAgainOnTheNextDrawnFrame)
{
    SurfaceHolder red = SolidSurface(10, 10, 0xFF0000);
    screen_->AddChild(SolidSprite(red.get(), 0, 0));
    Frame();
    screen_->SetFrameSkip(2, 2);
    target_.ClearLog();
    const Rect area{40, 40, 60, 60};
    screen_->OnMessage(PaintNow, reinterpret_cast<intptr_t>(&area), reinterpret_cast<intptr_t>(&target_));
    ASSERT_EQ(target_.PresentLog().size(), 1u);
    EXPECT_EQ(target_.PresentLog()[0], (plat::Rect{40, 40, 60, 60}));
    // PaintNow ignores the skip and leaves the counter alone, so two more frames are still
    // skipped. The area stays pending and is presented again by the third.
    EXPECT_EQ(screen_->FrameSkipCounter(), 2);
    target_.ClearLog();
    Frame();
    Frame();
    EXPECT_TRUE(target_.PresentLog().empty());
    Frame();
    ASSERT_EQ(target_.PresentLog().size(), 1u);
    EXPECT_EQ(target_.PresentLog()[0], (plat::Rect{40, 40, 60, 60}));
}

TEST_F(ScreenTest, PaintNowIsRefusedInsideARender)
{
    auto* node = new RecordingNode(10, 10);
    screen_->AddChild(node);
    const Rect area{0, 0, 5, 5};
    // Runs from inside the screen's own Render, where a nested paint must be turned away and the
    // rendering count must still return to 0.
    node->onRender = [&] {
        screen_->OnMessage(PaintNow, reinterpret_cast<intptr_t>(&area), reinterpret_cast<intptr_t>(&target_));
    };
    Frame();
    EXPECT_EQ(target_.PresentLog().size(), 1u);  // the frame's own only
    EXPECT_EQ(Scene().rendering, 0);
}

TEST_F(ScreenTest, ClippingAndAHiddenScreen)
{
    const Rect partly{790, 590, 900, 700};
    // Starts at x = 900, beyond the 800 pixels of width, so clipping leaves nothing to present.
    // The other rectangle keeps its part up to (800, 600).
    const Rect outside{900, 100, 1000, 200};
    screen_->OnMessage(AddDirtyRect, reinterpret_cast<intptr_t>(&outside), 0);
    Frame();
    EXPECT_TRUE(target_.PresentLog().empty());
    screen_->OnMessage(AddDirtyRect, reinterpret_cast<intptr_t>(&partly), 0);
    Frame();
    ASSERT_EQ(target_.PresentLog().size(), 1u);
    EXPECT_EQ(target_.PresentLog()[0], (plat::Rect{790, 590, 800, 600}));

    SurfaceHolder red = SolidSurface(10, 10, 0xFF0000);
    screen_->AddChild(SolidSprite(red.get(), 50, 50));
    Frame();
    EXPECT_EQ(target_.Snapshot().At(55, 55), 0xFF0000u);
    screen_->Hide();
    target_.ClearLog();
    Frame();
    // A hidden screen still gets its frame: the children are not drawn and their old area is
    // presented cleared.
    ASSERT_EQ(target_.PresentLog().size(), 1u);
    EXPECT_EQ(target_.Snapshot().At(55, 55), 0u);
}

TEST_F(ScreenTest, WithoutABackBufferFramesStillCommit)
{
    NodePtr<Screen> bare(new TestScreen);
    auto* node = new RecordingNode(10, 10);
    bare->AddChild(node);
    // SetSize was not called, so there is no back buffer. The frame still counts as drawn: the
    // child gets FramePresented and the counter goes from 0 to the reload value 2.
    bare->SetFrameSkip(0, 2);
    bare->Render(&ctx_);
    EXPECT_EQ(node->Count(FramePresented), 1);
    EXPECT_EQ(bare->FrameSkipCounter(), 2);
    EXPECT_TRUE(target_.PresentLog().empty());
    // A null target draws into the back buffer and presents nothing.
    SurfaceHolder red = SolidSurface(10, 10, 0xFF0000);
    screen_->AddChild(SolidSprite(red.get(), 0, 0));
    RenderContext noWindow;
    screen_->Render(&noWindow);
    EXPECT_EQ(Pixel32(*screen_->BackBuffer(), 0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_TRUE(target_.PresentLog().empty());
}

TEST_F(ScreenTest, SetSizeTwiceReplacesTheBackBuffer)
{
    screen_->SetSize(80, 60);
    EXPECT_EQ(screen_->BackBuffer()->GetWidth(), 80);
    EXPECT_EQ(screen_->BackBuffer()->DcCount(), 1);
    EXPECT_EQ(screen_->ScreenRect(), (Rect{0, 0, 80, 60}));
    Surface* clone = screen_->CloneBackBuffer();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetWidth(), 80);
    // The clone comes with a reference that the caller has to release.
    clone->Release();
    EXPECT_EQ(NoScreenCursor(), 1);
}

TEST_F(ScreenTest, CursorPictureMakesAnUnattachedSprite)
{
    SurfaceHolder cursor = SolidSurface(16, 16, 0xFFFFFF);
    NodePtr<Screen> withCursor(new TestScreen(cursor.get(), nullptr));
    EXPECT_EQ(NoScreenCursor(), 0);
    ASSERT_NE(withCursor->CursorSprite(), nullptr);
    // The sprite belongs to the screen but hangs outside its tree, so walks over the children do
    // not meet it.
    EXPECT_EQ(withCursor->CursorSprite()->Parent(), nullptr);
    EXPECT_EQ(withCursor->CursorSprite()->Params().mode, SourceWeightBit);
    EXPECT_EQ(withCursor->FirstChild(), nullptr);
}

// mode 0 joins everything into one rectangle, mode 1 keeps a list. counts holds what Add returns
// after each call, items what the slots hold at the end.
struct ListRow {
    const char* name;
    int mode;
    std::vector<Rect> adds;
    std::vector<int> counts;
    std::vector<Rect> items;
};

TEST_F(ScreenTest, DirtyRectListTable)
{
    // In list mode a larger rectangle empties the slot of one it covers and takes a new slot, so
    // the count is 2 and item 0 is empty. A rectangle inside an existing one is dropped and the
    // count stays 1.
    const ListRow rows[] = {
        {"union", 0, {{0, 0, 10, 10}, {700, 500, 710, 510}}, {1, 1}, {{0, 0, 710, 510}}},
        {"union, empty", 0, {{5, 5, 5, 9}}, {1}, {{0, 0, 0, 0}}},
        {"union, empty after", 0, {{1, 1, 4, 4}, {0, 0, 0, 0}}, {1, 1}, {{1, 1, 4, 4}}},
        {"list, larger after", 1, {{10, 10, 20, 20}, {0, 0, 100, 100}}, {1, 2},
         {{0, 0, 0, 0}, {0, 0, 100, 100}}},
        {"list, smaller after", 1, {{0, 0, 100, 100}, {10, 10, 20, 20}}, {1, 1}, {{0, 0, 100, 100}}},
        {"list, apart", 1, {{0, 0, 1, 1}, {5, 5, 6, 6}}, {1, 2}, {{0, 0, 1, 1}, {5, 5, 6, 6}}},
    };
    for (const ListRow& row : rows) {
        SCOPED_TRACE(row.name);
        DirtyRectList list;
        list.Reset(row.mode);
        for (size_t i = 0; i < row.adds.size(); ++i)
            EXPECT_EQ(list.Add(&row.adds[i]), row.counts[i]);
        for (size_t i = 0; i < row.items.size(); ++i)
            EXPECT_EQ(list.Item(static_cast<int>(i)), row.items[i]);
    }
    // Full at 500 in list mode: the 501st is dropped.
    DirtyRectList list;
    list.Reset(1);
    // The rectangles are one pixel wide with a gap of one, so none covers another and each takes a
    // slot. The last is 2 * 499 = 998 to 999.
    for (int i = 0; i < 500; ++i) {
        const Rect r{i * 2, 0, i * 2 + 1, 1};
        list.Add(&r);
    }
    const Rect extra{5000, 0, 5001, 1};
    EXPECT_EQ(list.Add(&extra), 500);
    EXPECT_EQ(list.Item(499), (Rect{998, 0, 999, 1}));
    // Union mode never fills.
    DirtyRectList un;
    for (int i = 0; i < 600; ++i)
        EXPECT_EQ(un.Add(&extra), 1);
}

TEST_F(SceneTest, MainSceneDrivesTheScreenUnderTheRoot)
{
    plat::MemoryPresentTarget window(800, 600);
    SurfaceHolder red = SolidSurface(10, 10, 0xFF0000);
    {
        MainScene scene;
        ASSERT_EQ(scene.SceneRoot()->FirstChild(), scene.MainScreen());
        auto* node = new RecordingNode(4, 4);
        scene.MainScreen()->AddChild(node);
        scene.MainScreen()->AddChild(SolidSprite(red.get(), 20, 30));
        // The first Render only counts 1 down to 0; the second presents and reloads 1.
        scene.SetFrameSkip(1, 1);
        scene.Tick();
        EXPECT_EQ(node->ticks, 1);
        scene.Render(&window);
        EXPECT_TRUE(window.PresentLog().empty());
        EXPECT_EQ(scene.FrameSkipCounter(), 0);
        scene.Render(&window);
        ASSERT_EQ(window.PresentLog().size(), 1u);
        EXPECT_EQ(window.Snapshot().At(25, 35), 0xFF0000u);
        EXPECT_EQ(scene.FrameSkipCounter(), 1);
        EXPECT_EQ(scene.FrameSkipReload(), 1);
        window.ClearLog();
        scene.PaintNow(plat::Rect{0, 0, 8, 8}, &window);
        ASSERT_EQ(window.PresentLog().size(), 1u);
        EXPECT_EQ(window.PresentLog()[0], (plat::Rect{0, 0, 8, 8}));
        // Null target: drawn, not presented.
        window.ClearLog();
        // The counter stands at 1, so one of these two calls is skipped and the other draws.
        scene.Render(nullptr);
        scene.Render(nullptr);
        EXPECT_TRUE(window.PresentLog().empty());
        scene.DestroyScreen();
        EXPECT_EQ(RecordingNode::destroyed, 1);
        EXPECT_EQ(scene.SceneRoot()->FirstChild(), nullptr);
        scene.Render(&window);
        EXPECT_EQ(MatrixStackDepth(), 0);
    }
}

TEST_F(SceneTest, ShellRowsReachTheScene)
{
    ShellServices services;
    BindSceneServices(services);
    // The scene holds the address of the input word, not a copy, so it sees later changes.
    EXPECT_EQ(Scene().cursorMoved, &g_Input.CursorMoved);
    services.AllocMatrixStack(4);
    EXPECT_EQ(Scene().matrixStack.size(), 4u);
    std::unique_ptr<FrameScene> scene = services.CreateScene();
    plat::MemoryPresentTarget window(800, 600);
    scene->SetFrameSkip(0, 1);
    scene->Tick();
    scene->Render(&window);
    EXPECT_EQ(scene->FrameSkipCounter(), 1);
    EXPECT_EQ(scene->FrameSkipReload(), 1);
    scene->PaintNow(plat::Rect{10, 10, 20, 20}, &window);
    ASSERT_EQ(window.PresentLog().size(), 1u);
    EXPECT_EQ(window.PresentLog()[0], (plat::Rect{10, 10, 20, 20}));
    scene->DestroyScreen();
    // The scene goes first, as its walks use the matrix stack freed next.
    scene.reset();
    services.FreeMatrixStack();
    EXPECT_TRUE(Scene().matrixStack.empty());
}

} // namespace
