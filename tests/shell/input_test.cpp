// The poll: the key table, repeat, the cursor modes and lost input.
#include <gtest/gtest.h>

#include "platform/keymap.hpp"
#include "shell/frame.hpp"
#include "shell/support/fake_services.hpp"

namespace {

// Down and Up feed scan codes to the headless platform; g_Input changes at the next PollInput. The
// window and roots are not opened here, so a test that steps whole frames does that itself and
// frees the roots at its end.
class InputTest : public WindowTest {
protected:
    void Down(uint8_t dik) { Headless().KeyEvent(dik, true); }
    void Up(uint8_t dik) { Headless().KeyEvent(dik, false); }
    // Goes through InitInput with a changed copy of the settings, keeping the other values as they
    // are.
    void Relative() {
        InputSettings s = g_Input.Settings;
        s.cursorMode = 1;
        InitInput(&s);
    }
};

TEST_F(InputTest, EveryKeyGivesItsBits) {
    // Several keys share one bit, such as 0xC8 and 0x48 for InputUp. The last row is a key without
    // a meaning and must give zero.
    struct Row {
        uint8_t dik;
        uint32_t bits;
    } rows[] = {
        {0xC8, InputUp},     {0xD0, InputDown},    {0xCB, InputLeft},     {0xCD, InputRight},
        {0x48, InputUp},     {0x50, InputDown},    {0x4B, InputLeft},     {0x4D, InputRight},
        {0x9C, InputDecide}, {0x1C, InputDecide},  {0x01, InputCancel},   {0x52, InputCancel},
        {0x4F, InputKeypad1}, {0x51, InputKeypad3}, {0x47, InputSkip1},   {0x2A, InputSkip1},
        {0x49, InputSkip2},  {0x36, InputSkip2},   {0x58, InputQuitKey},  {0x39, InputCancel},
        {0x0E, InputBackSpace}, {0x1E, 0},
    };
    for (const Row& r : rows) {
        Down(r.dik);
        EXPECT_EQ(PollInput(), r.bits) << std::hex << int{r.dik};
        EXPECT_EQ(g_Input.PressedKeys, r.bits);
        // The release must be polled before the next row: a bit that is still held would not count
        // as pressed again.
        Up(r.dik);
        EXPECT_EQ(PollInput(), 0u);
    }
}

TEST_F(InputTest, AHeldBitIsNotPressedAgain) {
    Down(plat::dik::Return);
    PollInput();
    // The second key maps to the same InputDecide bit. Presses are found by comparing bit words,
    // not keys, so a bit that was already held gives no new press.
    Down(plat::dik::KPEnter);
    PollInput();
    EXPECT_EQ(g_Input.HeldKeys, uint32_t{InputDecide});
    EXPECT_EQ(g_Input.PressedKeys, 0u);
}

TEST_F(InputTest, RepeatsAfterTheDelayEveryFourthPoll) {
    // Polls once for each number from first to last and returns the numbers at which InputUp
    // repeated. The numbering runs on across the calls, which the last expectation relies on.
    auto run = [&](int first, int last) {
        std::vector<int> repeats;
        for (int poll = first; poll <= last; ++poll) {
            PollInput();
            if (g_Input.RepeatKeys & InputUp)
                repeats.push_back(poll);
        }
        return repeats;
    };
    Down(plat::dik::Up);
    EXPECT_EQ(run(0, 39), (std::vector<int>{0, 16, 20, 24, 28, 32, 36}));
    Up(plat::dik::Up);
    EXPECT_EQ(run(40, 40), std::vector<int>{});
    Down(plat::dik::Up);
    // After the delay, repeats fall on poll numbers divisible by four, not on multiples counted
    // from the press. A press at 41 therefore repeats at 56 and 60, not at 57 and 61.
    EXPECT_EQ(run(41, 60), (std::vector<int>{41, 56, 60}));
}

TEST_F(InputTest, RepeatDelayIsClampedToAByte) {
    InputSettings s = g_Input.Settings;
    s.repeatDelay = 1000;
    InitInput(&s);
    EXPECT_EQ(g_Input.Settings.repeatDelay, 255);
}

TEST_F(InputTest, ATypedCharacterIsHeldForOnePollAndNeverPressed) {
    PostCharInput('a', 0x1E0001);
    // The character shows as a held bit without a press, so code that looks for new presses does
    // not react to typing.
    EXPECT_EQ(PollInput(), uint32_t{InputChar});
    EXPECT_EQ(g_Input.PressedKeys, 0u);
    EXPECT_EQ(PollInput(), 0u);
}

TEST_F(InputTest, RelativeMovesDoubleFromFiveAndClamp) {
    Relative();
    // The cases build on each other, as the cursor carries over. From 4, a move of 5 doubles to 10
    // and gives 14; -7 doubles to -14 and stops at 0; 3000 stops at 799 and 599; -2 is below five
    // and moves by 2.
    struct Case {
        int move;
        int x;
        int y;
    } cases[] = {{4, 4, 4}, {5, 14, 14}, {-7, 0, 0}, {3000, 799, 599}, {-2, 797, 597}};
    for (const Case& c : cases) {
        plat::Input().Move(c.move, c.move);
        PollInput();
        EXPECT_EQ(g_Input.CursorX, c.x) << c.move;
        EXPECT_EQ(g_Input.CursorY, c.y) << c.move;
        EXPECT_EQ(g_Input.CursorMoved, 1);
    }
    PollInput();
    EXPECT_EQ(g_Input.CursorMoved, 0);
    // int16 would overflow before the clamp.
    plat::Input().Move(40000, -40000);
    PollInput();
    EXPECT_EQ(g_Input.CursorX, 799);
    EXPECT_EQ(g_Input.CursorY, 0);
}

TEST_F(InputTest, AbsoluteCursorKeepsItsPlaceOutsideAndPressesOutsideSetNothing) {
    OpenWindow();
    InitACTRoots();
    Script("1 move 100 200\n2 move 900 50\n3 button down left\n4 button up left\n"
           "5 move 10 10\n6 button down right\n7 move 850 10\n");
    StepFrame();
    EXPECT_EQ(g_Input.CursorX, 100);
    EXPECT_EQ(g_Input.CursorMoved, 1);
    StepFrame();
    // The pointer at x = 900 is outside the 800 wide picture, so the cursor keeps its last inside
    // place and reports no move.
    EXPECT_EQ(g_Input.CursorX, 100);
    EXPECT_EQ(g_Input.CursorY, 200);
    EXPECT_EQ(g_Input.CursorMoved, 0);
    StepFrame();
    // The left button went down while the pointer was outside, so its bit stays clear.
    EXPECT_EQ(g_Input.HeldKeys & InputMouseLeft, 0u);
    // Frames 4 to 6: the left release, the move back inside and the right press.
    for (int i = 0; i < 3; ++i)
        StepFrame();
    EXPECT_EQ(g_Input.HeldKeys & InputMouseRight, uint32_t{InputMouseRight});
    StepFrame(); // dragged out: the press stays
    EXPECT_EQ(g_Input.HeldKeys & InputMouseRight, uint32_t{InputMouseRight});
    FreeACTRoots();
}

TEST_F(InputTest, TheWheelShowsForOnePoll) {
    plat::Input().Wheel(240);
    PollInput();
    EXPECT_EQ(g_Input.WheelDelta, 240);
    PollInput();
    // The delta belongs to a single poll; left standing, one turn would scroll on every frame.
    EXPECT_EQ(g_Input.WheelDelta, 0);
}

TEST_F(InputTest, LostInputClearsTheWordsAndTheNextPollSeesAHeldKeyPressed) {
    Down(plat::dik::Return);
    PollInput();
    PostCharInput('x', 1);
    // The typed character is still waiting when the focus goes, and it must be dropped with the
    // keys.
    plat::Input().SetActive(false);
    EXPECT_EQ(PollInput(), 0u);
    EXPECT_EQ(g_Input.PressedKeys | g_Input.RepeatKeys | g_Input.PreviousHeld, 0u);
    EXPECT_EQ(g_Input.Typed, 0);
    plat::Input().SetActive(true);
    Down(plat::dik::Return);
    PollInput();
    // The history was cleared too, so Return counts as newly pressed although it was down before
    // the loss.
    EXPECT_EQ(g_Input.PressedKeys, uint32_t{InputDecide});
    EXPECT_EQ(g_Input.HeldKeys & InputChar, 0u);
}

TEST_F(InputTest, ATapBetweenTwoPollsShowsForOnePoll) {
    Down(plat::dik::Escape);
    Up(plat::dik::Escape);
    // The button needs a place inside the picture, or its press would set nothing.
    Headless().PointerMove(10, 10);
    SetCursorPosition(10, 10);
    Headless().PointerButton(0, true);
    Headless().PointerButton(0, false);
    // Both edges came before the poll, so the final state alone would show nothing; the press is
    // kept for one poll.
    EXPECT_EQ(PollInput(), uint32_t{InputCancel | InputMouseLeft});
    EXPECT_EQ(PollInput(), 0u);
}

TEST_F(InputTest, FocusOutAndAGrabClearHeldKeys) {
    OpenWindow();
    InitACTRoots();
    // The script has no keyup, so the bit can vanish just through the loss of focus.
    Script("1 keydown LShift\n2 deactivate\n+1 activate\n");
    StepFrame();
    EXPECT_EQ(g_Input.HeldKeys, uint32_t{InputSkip1});
    StepFrame();
    EXPECT_EQ(g_Input.HeldKeys, 0u);
    Down(plat::dik::RShift);
    plat::Input().Clear(); // what a grab does
    // Unlike a plain tap, a press followed by Clear is forgotten before the poll can show it.
    EXPECT_EQ(PollInput(), 0u);
    FreeACTRoots();
}

} // namespace
