// The harness itself: input reaches the input words through the poll, a
// request throws from the frame step, and the records show what the
// frames drew, loaded, printed and asked.
#include "screen_harness.hpp"

#include "dxdraw/screen.hpp"
#include "dxdraw/sprite.hpp"
#include "dxdraw/text_layer.hpp"
#include "platform/keymap.hpp"
#include "platform/platform.hpp"
#include "script/pictures.hpp"
#include "script/play_services.hpp"
#include "shell/exception.hpp"
#include "shell/frame.hpp"
#include "shell/globals.hpp"
#include "shell/input.hpp"

namespace screentest {
namespace {

// Each At call with an action queues it for a frame; Game::Frame then runs that frame with its
// poll. The input words are copied after each frame because the next poll overwrites them.
TEST(ScreenHarnessTest, InputGoesThroughThePoll) {
    ScreenHarness h;
    struct Seen {
        uint32_t pressed, held, repeat;
        int x, y, wheel;
    };
    std::map<int, Seen> seen;
    h.At(2, [&] { h.MoveTo(300, 200); });
    h.At(3, [&] { h.Click(100, 120); });
    h.At(5, [&] { h.RightClick(); });
    h.At(6, [&] { h.Key(plat::dik::Return); });
    h.At(7, [&] { h.Wheel(1); });
    h.At(8, [&] { h.HoldKey(plat::dik::Up); });
    h.At(40, [&] { h.ReleaseKey(plat::dik::Up); });
    h.At(41, [&] { h.Hold(Button::Left); });
    h.At(43, [&] { h.Release(Button::Left); });
    for (int f = 1; f <= 44; ++f) {
        Game::Frame();
        seen[f] = {g_Input.PressedKeys, g_Input.HeldKeys, g_Input.RepeatKeys, g_Input.CursorX, g_Input.CursorY,
                   g_Input.WheelDelta};
    }
    EXPECT_EQ(h.Frame(), 44);
    EXPECT_EQ(seen[2].x, 300);
    // The move at frame 2 changes the position and presses nothing; the click at 3 then brings its
    // own position with it.
    EXPECT_EQ(seen[2].pressed, 0u);
    EXPECT_EQ(seen[3].pressed, InputMouseLeft);
    EXPECT_EQ(seen[3].x, 100);
    EXPECT_EQ(seen[3].y, 120);
    EXPECT_EQ(seen[4].pressed, 0u) << "a click is one poll's press";
    EXPECT_EQ(seen[5].pressed, InputMouseRight);
    EXPECT_EQ(seen[6].pressed, InputDecide);
    EXPECT_EQ(seen[7].wheel, 120) << "one notch";
    EXPECT_EQ(seen[8].wheel, 0);
    // A held key: pressed once, held until released, repeating after the
    // 15-poll delay.
    EXPECT_EQ(seen[8].pressed, InputUp);
    EXPECT_EQ(seen[9].pressed, 0u);
    EXPECT_EQ(seen[20].held, InputUp);
    EXPECT_EQ(seen[9].repeat & InputUp, 0u);
    // Frames 9 to 39 are those with the key down after its first press. The count is only checked
    // to be above 0, so the repeat rate is not fixed here.
    int repeats = 0;
    for (int f = 9; f < 40; ++f)
        repeats += (seen[f].repeat & InputUp) ? 1 : 0;
    EXPECT_GT(repeats, 0);
    // The release at frame 40 shows in that frame's own poll.
    EXPECT_EQ(seen[40].held, 0u);
    EXPECT_EQ(seen[41].pressed, InputMouseLeft);
    EXPECT_EQ(seen[42].held, InputMouseLeft);
    EXPECT_EQ(seen[42].pressed, 0u);
    EXPECT_EQ(seen[44].held, 0u);
}

TEST(ScreenHarnessTest, ARequestThrowsFromItsFrame) {
    ScreenHarness h;
    h.RequestAt(4, 2, 7); // MenuRequest 2: load
    int code = -1;
    try {
        // Nothing but an exception leaves this loop; frame 4 turns the request into LoadRequest
        // and stores 7 as the slot.
        for (;;)
            Game::Frame();
    } catch (const ScriptException& e) {
        code = e.code;
    }
    EXPECT_EQ(code, LoadRequest);
    EXPECT_EQ(h.Frame(), 4);
    EXPECT_EQ(g_Shell.LoadSlot, 7);
    // The budget ends a loop that never leaves.
    h.SetFrameBudget(10);
    // The budget also ends the loop with a ScriptException, so BudgetSpent is what tells it from a
    // request.
    EXPECT_THROW(
        for (;;) Game::Frame(), ScriptException);
    EXPECT_TRUE(h.BudgetSpent());
}

TEST(ScreenHarnessTest, FramesRecordTheTreeAndTheCalls) {
    ScreenHarness h;
    h.UseScriptFiles({{"pic.png", gametest::SolidPng(40, 30, 0xFF0000FF)}});
    Game::PictureRef pic(Game::LoadPicture(Game::State().ScriptArchive, "pic", 0, 0));
    // The part is 20 x 10, cut from 5,6 to 25,16 of the 40 x 30 picture; the record has to show
    // these values and not the picture's size.
    ImagePart part{20, 10, 0, 0, Rect{5, 6, 25, 16}, 0};
    auto* sprite = new SpriteNode(pic.get(), &part, 0x21);
    sprite->Params().level = 77;
    // Fractions are cut off in the record: 12.9 becomes 12 and 34.2 becomes 34.
    sprite->SetPosition(12.9f, 34.2f);
    ASSERT_TRUE(h.MainScreen()->AddChild(sprite));
    Game::Frame();
    sprite->Hide();
    Game::Frame();
    ASSERT_EQ(h.Frames().size(), 2u);
    const FrameRecord& first = h.At(1);
    // The MainScreen counts too, so one sprite makes two nodes.
    EXPECT_EQ(first.nodeCount, 2);
    ASSERT_EQ(first.drawables.size(), 1u);
    const DrawnNode& n = first.drawables[0];
    EXPECT_EQ(n.kind, "SpriteNode");
    EXPECT_EQ(n.x, 12);
    EXPECT_EQ(n.y, 34);
    EXPECT_EQ(n.width, 20);
    EXPECT_EQ(n.height, 10);
    EXPECT_EQ(n.source.left, 5);
    EXPECT_EQ(n.source.bottom, 16);
    EXPECT_EQ(n.mode, 0x21u);
    EXPECT_EQ(n.level, 77);
    EXPECT_TRUE(n.visible);
    EXPECT_EQ(first.Visible().size(), 1u);
    EXPECT_TRUE(h.At(2).Visible().empty());
    // A hidden sprite stays in drawables with shown false; Visible leaves it out.
    EXPECT_FALSE(h.At(2).drawables[0].shown);
    sprite->Destroy();
    EXPECT_EQ(h.NodeCountNow(), 1);
    // Sprite and reference are both gone before the lines are read, so the load has its release
    // and no picture is held.
    pic.reset();
    EXPECT_EQ(h.PictureLines(), (std::vector<std::string>{"load pic", "release pic"}));
    EXPECT_EQ(h.PicturesHeld(), 0);

    // Prints are recorded at the call: the layer is not added to the tree and no frame is run.
    NodePtr<TextLayer> layer(new TextLayer(200, 50));
    layer->SetCursor(8, 9);
    layer->Print(0, 0x112233, 0, "abc", nullptr, nullptr);
    ASSERT_EQ(h.Prints().size(), 1u);
    EXPECT_EQ(h.Prints()[0].text, "abc");
    EXPECT_EQ(h.Prints()[0].x, 8);
    EXPECT_EQ(h.Prints()[0].y, 9);
    EXPECT_EQ(h.Prints()[0].rgb, 0x112233u);

    plat::MessageBox(true, "text", "caption", plat::BoxOk);
    ASSERT_EQ(h.Boxes().size(), 1u);
    EXPECT_EQ(h.Boxes()[0].captionCp932, "caption");
}

} // namespace
} // namespace screentest
