// The headless back end: the input script, frames, blocking and failure.
#include <gtest/gtest.h>

#include "platform/accelerators.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/input_script.hpp"
#include "platform/menu_model.hpp"
#include "platform/text.hpp"
#include "platform/window.hpp"
#include "support/test_support.hpp"

namespace {

using plat::Message;
using plat::MessageKind;

// Quotes group a word and are dropped from the result, and inside them a space or # is plain text.
// Outside them # cuts off the rest of the line. An empty pair of quotes still yields a word, the
// empty string, while a blank or comment-only line succeeds with no words.
TEST(InputScript, SplitsQuotedWordsAndComments) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"3 key Return", {"3", "key", "Return"}},
        {"  +2\tchar \"#1 x\"  # a comment", {"+2", "char", "#1 x"}},
        {"answer \"a b\" ok", {"answer", "a b", "ok"}},
        {"# only a comment", {}},
        {"", {}},
        {"1 char \"\"", {"1", "char", ""}},
    };
    for (const Case& c : cases) {
        std::string error;
        auto words = plat::SplitScriptLine(c.line, &error);
        ASSERT_TRUE(words) << c.line << ": " << error;
        EXPECT_EQ(*words, c.words) << c.line;
    }
    // A quote must open at the start of a word and close at its end: these rows leave it open,
    // open it inside a word, and run on after the closing quote.
    for (const char* bad : {"1 char \"open", "1 char a\"b\"", "1 char \"a\"b"}) {
        std::string error;
        EXPECT_FALSE(plat::SplitScriptLine(bad, &error)) << bad;
    }
}

// A plain number is an absolute frame and "+N" adds to the frame of the step before, so the good
// script climbs from frame 1 to 18. The blank-free listing also mixes optional arguments, such as
// click with and without a position.
TEST(InputScript, EveryVerbParsesAndBadLinesNameTheirLine) {
    const char8_t* good = u8R"(# every verb
1 keydown LShift
+0 keyup LShift
2 key 0x1c
+1 move 10 20
+1 button down left
+0 button up right
+1 click
+0 click 5 6
+1 wheel -2
+1 char "ぬ #"
+1 command 40003
+1 close
+1 deactivate
+1 activate
+1 paint 0 0 800 600
+1 dump out.png
+1 menu 40003
+1 step 33
+1 limit 500
+1 await wait "page 2"
+1 await run "end 0" 50
answer "ぬべらき１ Exception Error" ok
answer 終了 yes "よろしい"
)";
    std::string error;
    auto script = plat::ParseInputScript(reinterpret_cast<const char*>(good), &error);
    ASSERT_TRUE(script) << error;
    // The answer lines carry no frame and go to their own list, so the 23 verbs split into 21
    // framed steps and 2 unframed ones.
    EXPECT_EQ(script->framed.size(), 21u);
    EXPECT_EQ(script->unframed.size(), 2u);
    EXPECT_EQ(script->framed.back().frame, 18u);
    EXPECT_EQ(script->framed.back().args, (std::vector<std::string>{"run", "end 0", "50"}));
    EXPECT_EQ(script->framed[6].verb, "click");
    // The first bare click: keydown is at 1, key at 2, move at 3, the buttons at 4, so its "+1"
    // gives 5.
    EXPECT_EQ(script->framed[6].frame, 5u);

    // The fragment is only part of the expected message. Blank lines count towards the reported
    // line number, and a leading number too large for a frame is taken as the verb, hence "unknown
    // verb" for the row of nines.
    struct Bad {
        const char* text;
        const char* fragment;
    } bad[] = {
        {"1 key Return\n2 key Nope\n", "line 2: key: unknown key"},
        {"key Return\n", "line 1: \"key\" needs a frame"},
        {"0 key Return\n", "line 1: frames count from 1"},
        {"1 answer x ok\n", "takes no frame"},
        {"answer x maybe\n", "unknown answer"},
        {"1 fly\n", "unknown verb"},
        {"1\n", "a frame without a verb"},
        {"\n\n1 move 1\n", "line 3: move: takes 2 arguments"},
        {"1 move a b\n", "is not a number"},
        {"1 button down left extra\n", "takes 2"},
        {"1 button sideways left\n", "down or up"},
        {"1 click 5\n", "takes 2"},
        {"1 char \"x\n", "line 1: unterminated quote"},
        {"1 step -1\n", "out of range"},
        {"1 limit 0\n", "out of range"},
        {"1 command 40003 1\n", "takes 1"},
        {"+1 close now\n", "takes 0"},
        {"99999999999999999999 close\n", "unknown verb"},
        {"1 await wait\n", "await: takes 2 to 3"},
        {"1 await \"\" x\n", "the key is empty"},
        {"1 await wait x 0\n", "out of range"},
        {"1 await wait x soon\n", "is not a number"},
        {"await wait x\n", "needs a frame"},
    };
    for (const Bad& b : bad) {
        // Cleared so that a message left by the row before cannot satisfy the search below.
        error.clear();
        EXPECT_FALSE(plat::ParseInputScript(b.text, &error)) << b.text;
        EXPECT_NE(error.find(b.fragment), std::string::npos) << b.text << " -> " << error;
    }
}

// gtest builds a new fixture for each test, so each one starts with a fresh headless platform
// behind the plat:: calls, at frame 0 and with no script.
class Headless : public testing::Test {
protected:
    Headless() : scoped_(std::make_unique<plat::HeadlessPlatform>()) {}
    // The cast holds because the constructor puts a HeadlessPlatform, and nothing else, into
    // scoped_.
    plat::HeadlessPlatform& H() { return static_cast<plat::HeadlessPlatform&>(scoped_.Get()); }

    // A returned value is the error text; an empty optional means the script was taken. The ASSERT
    // leaves only this helper, so a test goes on after a failed load.
    void Load(const char* text) {
        auto error = H().TryLoadInputScript(text);
        ASSERT_FALSE(error) << *error;
    }
    // One frame's platform half: BeginFrame, then the pump's drain.
    void Frame() {
        // The order matters: BeginFrame applies the steps due in the new frame, and the drain
        // after it lets their messages be popped. Passing false keeps the drain from blocking when
        // nothing is waiting.
        plat::BeginFrame();
        plat::Drain(false);
    }
    // Empties the queue, so a second call returns only what was posted since the first.
    std::vector<Message> Messages() {
        std::vector<Message> out;
        while (auto m = plat::Pop())
            out.push_back(*m);
        return out;
    }
    // Each call is a real keyboard read and uses up the latch of a tapped key, so ask once a frame
    // for a key that was tapped. Call it while input is active, as the read's result is not looked
    // at.
    uint8_t Key(uint8_t dik) {
        uint8_t keys[256];
        plat::ReadKeyboard(keys);
        return keys[dik];
    }

    plat::ScopedPlatform scoped_;
};

// The steps fall in frames 2, 4 and 5, because "+2" and "+1" count from the step before. Frames 1
// and 3 have none and show the key up.
TEST_F(Headless, StepsArriveInTheirFrameBeforeItsMessages) {
    Load("2 key Return\n+2 keydown Up\n+1 keyup Up\n");
    Frame();
    EXPECT_EQ(Key(0x1C), 0);
    Frame();
    EXPECT_EQ(plat::FrameNumber(), 2u);
    EXPECT_EQ(Key(0x1C), 0x80); // the tap reads once
    auto msgs = Messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].kind, MessageKind::Char);
    EXPECT_EQ(msgs[0].byte, 0x0D);
    // Laid out like the lParam of a Windows WM_CHAR: the scan code from bit 16 up and a repeat
    // count of 1 in the low word, here 0x001C0001.
    EXPECT_EQ(msgs[0].keyData, (0x1Cu << 16) | 1u);
    Frame();
    EXPECT_EQ(Key(0x1C), 0);
    Frame();
    EXPECT_EQ(Key(0xC8), 0x80);
    Frame();
    EXPECT_EQ(Key(0xC8), 0);
    EXPECT_EQ(H().PendingSteps(), 0u);
}

// Steps of one frame run in script order, so a modifier holds for just the keys between its
// keydown and keyup, even when all share a frame.
TEST_F(Headless, ModifiersFromHeldKeysDriveAcceleratorsAndCharacters) {
    // The menu and the table are handed over by address and are declared before the window, so
    // they are destroyed after it.
    auto menu = plat::MenuModel::Menu110();
    auto keys = plat::Accelerators::Table128();
    auto window = plat::CreateGameWindow("t", &menu, &keys);
    menu.SetEnabled(40012, false);
    Load("1 keydown LCtrl\n+0 key Z\n+0 keyup LCtrl\n"
         "2 keydown LAlt\n+0 key Return\n+0 key KPEnter\n+0 key A\n+0 keyup LAlt\n"
         "3 key F10\n+0 keydown RShift\n+0 key A\n+0 key 1\n+0 keyup RShift\n+0 key Space\n"
         "4 keydown LCtrl\n+0 key Z\n+0 key C\n+0 keyup LCtrl\n");
    Frame();
    EXPECT_TRUE(Messages().empty()); // 40012 greyed: no command, no character
    Frame();
    auto two = Messages();
    // With Alt held, Return and KPEnter both give command 40001, and A gives neither a command nor
    // a character.
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].kind, MessageKind::Command);
    EXPECT_EQ(two[0].id, 40001);
    EXPECT_EQ(two[1].id, 40001);
    Frame();
    auto three = Messages();
    // Commands go in as "[id]" and characters as themselves, so one string checks both kinds and
    // their order: F10 gives 40002, Shift turns A and 1 into "A" and "!", and Space comes after
    // the release.
    std::string typed;
    for (auto& m : three) {
        if (m.kind == MessageKind::Command)
            typed += "[" + std::to_string(m.id) + "]";
        else
            typed += static_cast<char>(m.byte);
    }
    EXPECT_EQ(typed, "[40002]A! ");
    // Once 40012 is enabled, Ctrl+Z becomes its command and types nothing. Ctrl+C matches no
    // accelerator and so falls through to the control character 0x03.
    menu.SetEnabled(40012, true);
    Frame();
    auto four = Messages();
    ASSERT_EQ(four.size(), 2u);
    EXPECT_EQ(four[0].id, 40012);
    EXPECT_EQ(four[1].kind, MessageKind::Char);
    EXPECT_EQ(four[1].byte, 0x03);
}

// The mouse is read once in each frame, so the motion, wheel and latched presses of one frame do
// not leak into the checks of the next.
TEST_F(Headless, PointerButtonsWheelAndTheClientArea) {
    Load("1 move 100 50\n+0 move 110 40\n+1 click\n+1 move 900 10\n+0 button down left\n"
         "+1 move 10 10\n+0 button down right\n+0 move 900 10\n+1 button up right\n+1 wheel 2\n");
    Frame();
    auto moves = Messages();
    ASSERT_EQ(moves.size(), 1u); // merged
    EXPECT_EQ(moves[0].x, 110);
    EXPECT_EQ(plat::GetPointerClientPos(), (plat::Point{110, 40}));
    plat::MouseState m;
    plat::ReadMouse(m);
    // The first move, to (100, 50), adds no motion. Only the second counts: 110 - 100 = 10 and 40
    // - 50 = -10.
    EXPECT_EQ(m.dx, 10);
    EXPECT_EQ(m.dy, -10);
    Frame();
    plat::ReadMouse(m);
    EXPECT_EQ(m.buttons[0], 0x80); // the click's latch
    Frame();
    plat::ReadMouse(m);
    EXPECT_EQ(m.buttons[0], 0); // a press outside goes nowhere
    Frame();
    plat::ReadMouse(m);
    EXPECT_EQ(m.buttons[1], 0x80); // pressed inside, dragged out: still down
    Frame();
    plat::ReadMouse(m);
    EXPECT_EQ(m.buttons[1], 0); // released outside: the grab delivered it
    Frame();
    plat::ReadMouse(m);
    // One wheel step is 120 units, so "wheel 2" reads as 240.
    EXPECT_EQ(m.wheel, 240);
}

// Frame 1 posts a row of messages at once, frame 2 takes the activation away, and frame 3 gives it
// back.
TEST_F(Headless, CommandsCloseCharPaintMenuAndActivation) {
    auto menu = plat::MenuModel::Menu110();
    auto window = plat::CreateGameWindow("t", &menu, nullptr);
    menu.SetEnabled(40003, false);
    menu.CheckRadio(40017, 40020, 40018);
    Load("1 command 40003\n+0 command 40012\n+0 close\n+0 char \"ぬa\"\n+0 paint 1 2 3 4\n"
         "+0 menu 40018\n+1 deactivate\n+0 key Return\n+1 activate\n");
    Frame();
    auto msgs = Messages();
    // One command, one close, three characters and one paint. The refused command posts nothing,
    // and the menu verb writes a debug line instead of a message.
    ASSERT_EQ(msgs.size(), 6u);
    EXPECT_EQ(msgs[0].kind, MessageKind::Command);
    EXPECT_EQ(msgs[0].id, 40012); // 40003 refused: greyed
    EXPECT_EQ(msgs[1].kind, MessageKind::Close);
    // A character message carries a single CP932 byte, so the two-byte kana takes two messages and
    // the "a" a third.
    std::string chars = {static_cast<char>(msgs[2].byte), static_cast<char>(msgs[3].byte),
                         static_cast<char>(msgs[4].byte)};
    EXPECT_EQ(chars, plat::Sjis(u8"ぬ") + "a");
    EXPECT_EQ(msgs[5].kind, MessageKind::Paint);
    // The script gives x, y, width and height, while the rectangle holds its edges: 1 + 3 = 4 and
    // 2 + 4 = 6.
    EXPECT_EQ(msgs[5].rect, (plat::Rect{1, 2, 4, 6}));
    // The line shows checked=1 because CheckRadio picked 40018 above. Only the start of the line
    // is compared, so the label is left open.
    auto lines = H().DebugLines();
    bool sawMenu = false;
    for (auto& l : lines)
        sawMenu |= l.find("menu: 40018 enabled=1 checked=1 label=") == 0;
    EXPECT_TRUE(sawMenu);
    Frame();
    msgs = Messages();
    ASSERT_EQ(msgs.size(), 1u); // the key while inactive is ignored
    EXPECT_EQ(msgs[0].kind, MessageKind::ActivateApp);
    EXPECT_FALSE(msgs[0].active);
    uint8_t keys[256];
    EXPECT_EQ(plat::ReadKeyboard(keys), plat::ReadResult::Lost);
    Frame();
    msgs = Messages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_TRUE(msgs[0].active);
    EXPECT_EQ(msgs[1].kind, MessageKind::Activate);
}

// The steps are planned for frames 10, 40 and 41. A blocking drain brings the one at 40 forward
// while the clock still pays for the frames skipped.
TEST_F(Headless, BlockingJumpsToTheNextStepAndMovesTheClock) {
    Load("10 deactivate\n+30 activate\n+1 key Return\n");
    for (int i = 0; i < 10; ++i) {
        Frame();
        // Moves the virtual clock on by one frame step, 16 ms unless a step verb changes it.
        plat::PaceFrame();
    }
    uint32_t before = plat::NowMs();
    EXPECT_EQ(before, 160u); // 10 frames of 16 ms
    auto msgs = Messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_FALSE(msgs[0].active);
    // The pump would block: the activation comes at once, 30 frames later on
    // the clock, and the frame counter stays.
    plat::Drain(true);
    // The jump from frame 10 to the step at 40 costs 30 frames of 16 ms, which is 480.
    EXPECT_EQ(plat::NowMs() - before, 480u);
    EXPECT_EQ(plat::FrameNumber(), 10u);
    msgs = Messages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_TRUE(msgs[0].active);
    // The following step keeps its distance: the next frame.
    Frame();
    // Return was planned for 41, one frame after the activation. That ran while the counter stood
    // at 10, so the key is due at 11.
    EXPECT_EQ(Key(0x1C), 0x80);
}

TEST_F(Headless, ToolkitHooksRunOutsideAnyCallback) {
    EXPECT_EQ(plat::ToolkitLoopDepth(), 0);
    // It has to return when nothing is pending; if it waited for an event, the test would hang
    // here.
    plat::RunIdleToolkitIteration(); // nothing pending: returns at once
    EXPECT_TRUE(plat::IsMainThread());
}

// An answer has no frame, so the box can be answered before the first Frame. The script is UTF-8
// and the box text CP932, and the two must still match.
TEST_F(Headless, StepAndLimitVerbsAndLoadedAnswers) {
    Load("1 step 40\nanswer \"終了\" yes\n");
    EXPECT_EQ(plat::MessageBox(true, "q", plat::Sjis(u8"終了"), plat::BoxYesNo), plat::AnswerYes);
    Frame();
    plat::PaceFrame();
    // The step verb ran at the start of frame 1, so that frame's pacing already uses 40 ms instead
    // of 16.
    EXPECT_EQ(plat::NowMs(), 40u);
    EXPECT_EQ(H().FrameStep(), 40u);
}

TEST_F(Headless, DumpVerbWritesTheFrontImageAsTheFrameFindsIt) {
    auto window = plat::CreateGameWindow("t", nullptr, nullptr);
    // Has to come before the change of directory below, since the load turns the relative name
    // into a fixed path.
    Load("1 dump shot.png\n");
    std::filesystem::create_directory("elsewhere");
    nbtest::ScopedCurrentDir away("elsewhere"); // the path was fixed at load
    Frame();
    EXPECT_TRUE(plat::IsRegularFile(nbtest::TempDir() / "shot.png"));
}

// Steps after an await wait for the published state; "+N" then counts
// from the frame of the match.
TEST_F(Headless, AwaitHoldsTheLaterStepsUntilTheStateIsPublished) {
    struct Publish {
        int frame; // published during this frame, after its steps
        const char* key;
        const char* value;
    };
    // Three publications in frame 6: the right key with another value, the right value under
    // another key, then the pair that matches. Only the last may release the key, two frames on,
    // at 8.
    const std::vector<Publish> page2At6{{6, "wait", "page 1"}, {6, "run", "page 2"}, {6, "wait", "page 2"}};
    // A state stays published, so an await that starts later matches at once: published at 1,
    // awaited at 3, key at 4. With "+0" and a publication in frame 5 the key lands in 6, because
    // the steps of frame 5 have already run.
    struct Case {
        const char* name;
        const char* script;
        std::vector<Publish> publishes;
        int keyAt; // the frame where Return reads pressed
    } cases[] = {
        {"published later", "2 await wait \"page 2\"\n+2 key Return\n", page2At6, 8},
        {"published on the await's frame", "2 await wait \"page 2\"\n+1 key Return\n", {{2, "wait", "page 2"}}, 3},
        {"published before", "3 await wait \"page 2\"\n+1 key Return\n", {{1, "wait", "page 2"}}, 4},
        {"a step of the same frame waits too", "2 await wait \"page 2\"\n+0 key Return\n", {{5, "wait", "page 2"}},
         6},
        {"a step before it does not", "3 key Return\n3 await wait \"page 2\"\n", {{9, "wait", "page 2"}}, 3},
        // Each await of a chain begins a frame after the match before it;
        // the steps keep their distance from the last match all the same.
        {"a chain of awaits",
         "2 await wait \"page 2\"\n+0 await run \"end 0\"\n+0 await wait \"page 3\"\n+2 key Return\n",
         {{4, "wait", "page 2"}, {6, "run", "end 0"}, {8, "wait", "page 3"}},
         10},
    };
    for (const Case& c : cases) {
        // Each case runs on its own platform, laid over the fixture's. When it goes out of scope
        // the fixture's is current again, which the checks after the loop rely on.
        plat::ScopedPlatform fresh(std::make_unique<plat::HeadlessPlatform>());
        auto& h = static_cast<plat::HeadlessPlatform&>(fresh.Get());
        ASSERT_FALSE(h.TryLoadInputScript(c.script)) << c.name;
        int pressedAt = 0;
        // Runs past the latest event in the table, the key press at frame 10, so that a late press
        // or an await still open would show.
        for (int f = 1; f <= 14; ++f) {
            Frame();
            // Publishing comes after Frame, so the steps of this frame cannot see the new state in
            // time.
            for (const Publish& p : c.publishes)
                if (p.frame == f)
                    plat::PublishState(p.key, p.value);
            if (Key(0x1C) && !pressedAt)
                pressedAt = f;
        }
        EXPECT_EQ(pressedAt, c.keyAt) << c.name;
        EXPECT_FALSE(h.Awaiting()) << c.name;
        EXPECT_EQ(h.PublishedState("none"), std::nullopt) << c.name;
    }
    // Nothing published in the loop reached the fixture's platform; a key with no value gives
    // nullopt rather than an empty string.
    EXPECT_EQ(H().PublishedState("wait"), std::nullopt);
    plat::PublishState("wait", "page 2");
    EXPECT_EQ(H().PublishedState("wait"), "page 2");
}

// The frame callback gets the frame number when RunFrameCallback is called, and the listener gets
// the milliseconds the virtual clock moves.
TEST_F(Headless, TheFrameCallbackAndTheVirtualTimeListener) {
    std::vector<uint64_t> frames;
    H().SetFrameCallback([&](uint64_t f) { frames.push_back(f); });
    uint32_t listened = 0;
    H().SetVirtualTimeListener([&](uint32_t ms) { listened += ms; });
    Load("2 step 20\n");
    for (int i = 0; i < 3; ++i) {
        Frame();
        plat::RunFrameCallback();
        plat::PaceFrame();
    }
    EXPECT_EQ(frames, (std::vector<uint64_t>{1, 2, 3}));
    // Frame 1 is paced at the default 16 ms. The step verb sets 20 from frame 2 on and stays in
    // force for frame 3, 56 in all.
    EXPECT_EQ(listened, 16u + 20u + 20u);
    EXPECT_EQ(plat::NowMs(), listened);
    // An empty function removes the listener, so the pacing below leaves the sum at 56.
    H().SetVirtualTimeListener({});
    plat::PaceFrame();
    EXPECT_EQ(listened, 56u);
}

using HeadlessDeath = Headless;

// EXPECT_EXIT runs its block in a child process, so the frames and scripts in there leave the
// fixture untouched and each block counts from frame 1 again.
TEST_F(HeadlessDeath, AnAwaitNotReachedFailsWithStatus3) {
    // The await starts at frame 2 and may last 5 frames, so 7 is the last one allowed and 8 fails.
    // Publishing another value for the same key does not extend the wait.
    EXPECT_EXIT(
        {
            Load("2 await wait \"page 9\" 5\n");
            for (int i = 0; i < 10; ++i) {
                Frame();
                plat::PublishState("wait", "page 8");
            }
        },
        testing::ExitedWithCode(3), "headless: await wait \"page 9\" not reached \\(frame 8\\)");
    // Without a number of its own the await gets 3000 frames: started at 1, it is still allowed at
    // 3001 and fails at 3002, well inside the 4000 turns of the loop.
    EXPECT_EXIT(
        {
            Load("1 await run \"end 0\"\n");
            for (int i = 0; i < 4000; ++i)
                Frame();
        },
        testing::ExitedWithCode(3), "headless: await run \"end 0\" not reached \\(frame 3002\\)");
    // Nothing can publish while the pump blocks.
    EXPECT_EXIT(
        {
            Load("1 await run \"end 0\"\n+1 deactivate\n");
            Frame();
            plat::Drain(true);
        },
        testing::ExitedWithCode(3), "headless: await run \"end 0\" not reached \\(frame 1\\)");
}

// The queue is emptied first, so the blocking drain has neither a message to hand over nor a step
// to jump to, and the process exits instead of hanging.
TEST_F(HeadlessDeath, BlockingWithNoStepLeftFailsWithStatus3) {
    EXPECT_EXIT(
        {
            Load("1 deactivate\n");
            Frame();
            Messages();
            plat::Drain(true);
        },
        testing::ExitedWithCode(3), "headless: inactive with no input step left \\(frame 1\\)");
}

TEST_F(HeadlessDeath, FrameLimitAndBadScriptsFailWithStatus3) {
    // Frames 1 to 3 are within the limit, and the start of frame 4 ends the run.
    EXPECT_EXIT(
        {
            Load("1 limit 3\n");
            for (int i = 0; i < 5; ++i)
                Frame();
        },
        testing::ExitedWithCode(3), "headless: frame limit 3 passed \\(frame 4\\)");
    // LoadInputScript ends the process on a bad script, where TryLoadInputScript hands the error
    // back to its caller.
    EXPECT_EXIT(H().LoadInputScript("1 key Return\n2 hop\n"), testing::ExitedWithCode(3),
                "headless: input script: line 2: unknown verb");
}

TEST_F(HeadlessDeath, InitReadsTheScriptNamedInTheEnvironment) {
    nbtest::WriteBytes("input.txt", "1 nope\n");
    // The variable is set inside the block, hence in the child alone, and does not reach the tests
    // that follow.
    EXPECT_EXIT(
        {
            setenv("NUBERAKI_INPUT_SCRIPT", "input.txt", 1);
            plat::Init();
        },
        testing::ExitedWithCode(3), "line 1: unknown verb");
}

TEST_F(Headless, SignalsQueueQuit) {
    // Init has to come before the raise: with the default action still in place, SIGTERM would end
    // the test process.
    H().Init();
    raise(SIGTERM);
    plat::Drain(false);
    auto msgs = Messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].kind, MessageKind::Quit);
    // Signal handlers belong to the whole process and would outlast this test, so the default
    // actions are put back.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
}

} // namespace
