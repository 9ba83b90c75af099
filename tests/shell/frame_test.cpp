// The frame step, the pump, the waits and the root tasks.
#include <gtest/gtest.h>

#include "platform/clock.hpp"
#include "platform/message.hpp"
#include "shell/exception.hpp"
#include "shell/frame.hpp"
#include "shell/support/fake_services.hpp"

namespace {

// The constructor brings up the window, devices and root tasks, so a test body can call StepFrame
// straight away. The roots are freed in this destructor, which runs before the base class's own.
class FrameTest : public WindowTest {
protected:
    FrameTest() {
        OpenWindow();
        AttachDevices();
        InitACTRoots();
    }
    ~FrameTest() override { FreeACTRoots(); }
};

// Log entries of the root tasks.
std::vector<std::string>* g_order = nullptr;
// The root's number travels in act->data as a pointer-sized integer and is cast back here.
// Messages other than ActUpdate add nothing, nor do updates while g_order is null, so attaching
// and freeing roots leaves the expected order clean.
int RootLogger(ACT* act, int message, intptr_t, intptr_t) {
    if (message == ActUpdate && g_order)
        g_order->push_back("root " + std::to_string(reinterpret_cast<intptr_t>(act->data)));
    return 1;
}

TEST_F(FrameTest, StepRunsPumpPollRootsTickAndRenderInOrder) {
    g_order = &fakes_.log;
    for (intptr_t root : {0, 1, 2, 3, 4, 5, 9, 14, 15})
        AttachACT(static_cast<int>(root), MakeACT(RootLogger, reinterpret_cast<void*>(root)));
    // Drops what the setup logged, so the comparison below sees one frame.
    fakes_.log.clear();
    StepFrame();
    g_order = nullptr;
    // Roots 0 and 1 run before Tick and root 2 between Tick and Render. The roots from 3 up follow
    // the drawing, in rising order.
    const std::vector<std::string> want = {"root 0", "root 1", "Tick",    "root 2", "Render",  "Drawn",
                                           "root 3", "root 4", "root 5",  "root 9", "root 14", "root 15"};
    EXPECT_EQ(fakes_.log, want);
}

TEST_F(FrameTest, MenuRequestThrowsItsCodeAndEndsTheFrame) {
    // Requests 1 to 3 each map to a thrown code. Zero, 4 and -1 lie outside that range and must
    // let the frame run on.
    struct Case {
        int request;
        int code; // -1: a normal frame
    } cases[] = {{1, BackToTitle}, {2, LoadRequest}, {3, StepBack}, {0, -1}, {4, -1}, {-1, -1}};
    for (const Case& c : cases) {
        g_Shell.MenuRequest = c.request;
        fakes_.log.clear();
        int thrown = -1;
        try {
            StepFrame();
        } catch (const ScriptException& e) {
            thrown = e.code;
        }
        EXPECT_EQ(thrown, c.code) << c.request;
        // A thrown request has to leave before the scene ticks, so "Tick" appears exactly when
        // nothing was thrown.
        EXPECT_EQ(fakes_.Called("Tick"), c.code == -1) << c.request;
        if (c.code != -1) {
            // The request is zeroed before the throw; left set, it would throw again on the next
            // frame.
            EXPECT_EQ(g_Shell.MenuRequest, 0);
        }
    }
}

TEST_F(FrameTest, CloseAnsweredYesQuitsBeforeTheNextMessage) {
    // The answer is matched by the box's caption and has to be scripted before the frame that
    // opens the box.
    Headless().ScriptAnswer(plat::Sjis(u8"終了"), plat::AnswerYes);
    plat::Message close;
    close.kind = plat::MessageKind::Close;
    plat::Message command;
    command.kind = plat::MessageKind::Command;
    command.id = 40003;
    plat::PostMessage(close);
    plat::PostMessage(command);
    try {
        StepFrame();
        FAIL() << "no quit";
    } catch (const ExceptionHandle& e) {
        EXPECT_EQ(e.type, QuietExit);
        EXPECT_STREQ(e.message, "Quit");
        EXPECT_STREQ(e.source, "main");
        // Source and line are pinned values of the record, so they must stay the same when the
        // throwing code moves.
        EXPECT_EQ(e.line, 294);
    }
    EXPECT_EQ(g_Shell.MenuRequest, 0);
    // The throw leaves the pump at once, so the command posted after the close is still queued and
    // its handler has not set MenuRequest.
    auto left = plat::Pop();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->id, 40003);
}

TEST_F(FrameTest, F12EndsFromRootZeroHeldOrTapped) {
    AttachACT(0, MakeACT(FrameQuitTask, nullptr));
    // "keydown" leaves the key down, while "key" presses and releases it within the frame. Both
    // must reach the task on root 0.
    for (const char* script : {"1 keydown F12\n", "1 key F12\n"}) {
        g_Input.Reset();
        InputSettings s = g_Input.Settings;
        s.width = 800;
        s.height = 600;
        InitInput(&s);
        Script(script);
        try {
            StepFrame();
            FAIL() << script;
        } catch (const ExceptionHandle& e) {
            EXPECT_EQ(e.type, QuietExit);
            EXPECT_EQ(e.line, 224);
        }
        // Empties the device state and polls it into g_Input, so F12 from this pass cannot end the
        // next one.
        plat::Input().Clear();
        PollInput();
    }
}

TEST_F(FrameTest, NestedFramesOfAHandlerConsumeLaterMessagesAndRequestsReachTheOuterWait) {
    // 40010's notice runs frames of its own; the load command queued after
    // it is taken there and its request thrown to the outer wait.
    fakes_.saveLoadResult = 0;
    int nested = 0;
    ShellServices s = fakes_.Make();
    // The lambda changes nested by reference. That is sound because nested is declared before the
    // scoped services and so outlives them.
    s.ShowNotice = [&](const char*, int) {
        for (int i = 0; i < 3; ++i) {
            ++nested;
            WaitFrame();
        }
    };
    // Slot 4 comes back just for a nonzero mode, so LoadSlot being 4 below also shows which mode
    // the load command asked for.
    s.OpenSaveLoadDialog = [](int mode) { return mode == 0 ? 0 : 4; };
    ScopedServices scoped(s);
    Script("1 command 40010\n2 command 40011\n");
    try {
        WaitInput(0, 0);
        FAIL() << "no request";
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.code, LoadRequest);
    }
    EXPECT_EQ(nested, 1); // the second nested frame threw
    EXPECT_EQ(g_Shell.LoadSlot, 4);
}

TEST(MilliTimerTest, CountsAcrossTheWrap) {
    // The clock starts at 0xFFFFFFF6, ten milliseconds before it wraps. After 19 ms it reads 9,
    // and the unsigned difference is still 19; one more makes 20, which already counts as elapsed.
    plat::ScopedPlatform p(std::make_unique<plat::HeadlessPlatform>(0xFFFFFFFFu - 9));
    MilliTimer t;
    t.Start();
    static_cast<plat::HeadlessPlatform&>(p.Get()).Advance(19);
    EXPECT_EQ(t.HasElapsed(20), 0);
    static_cast<plat::HeadlessPlatform&>(p.Get()).Advance(1);
    EXPECT_EQ(t.HasElapsed(20), 1);
}

TEST_F(FrameTest, AutomaticFrameSkipMeasuresTheDrawingFrame) {
    // The expected skips match whole 16 ms frames in the render time: 40 / 16 gives 2 and 15 / 16
    // gives 0. A fixed SkipFrame of 2 leaves the reload value at the 1 set below.
    struct Case {
        int skipFrame;
        uint32_t renderMs;
        int skipped; // frames not drawn after the measured one
    } cases[] = {{0, 40, 2}, {0, 15, 0}, {2, 40, -1}};
    for (const Case& c : cases) {
        g_Settings.SkipFrame = c.skipFrame;
        fakes_.renderMs = c.renderMs;
        // Zero in both places makes the next frame a drawn one, which the measurement needs.
        scene_->SetFrameSkip(c.skipFrame == 0 ? 0 : 1, c.skipFrame == 0 ? 0 : 1);
        StepFrame(); // draws, measured
        if (c.skipped < 0) {
            EXPECT_EQ(scene_->FrameSkipReload(), 1) << "SkipFrame is never touched";
            continue;
        }
        EXPECT_EQ(scene_->FrameSkipReload(), c.skipped);
        // Rendering takes no time from here on, so the skipped frames do not disturb the measured
        // result.
        fakes_.renderMs = 0;
        fakes_.log.clear();
        for (int i = 0; i < c.skipped; ++i)
            StepFrame();
        EXPECT_FALSE(fakes_.Called("Drawn")) << c.renderMs;
    }
}

TEST_F(FrameTest, WaitInputEnds) {
    // (0, 0): at the press; (0, 1): after the release.
    Script("2 keydown Return\n5 keyup Return\n10 keydown Return\n13 keyup Return\n");
    EXPECT_EQ(WaitInput(0, 0) & InputDecide, InputDecide);
    EXPECT_EQ(plat::FrameNumber(), 2u);
    // Steps off the frame of the first press; a wait begun on that same frame could end on it.
    WaitFrame();
    EXPECT_EQ(WaitInput(0, WaitOnClick) & InputDecide, InputDecide);
    EXPECT_EQ(plat::FrameNumber(), 13u);
}

TEST_F(FrameTest, TimedWaits) {
    // A skip key held: back before a frame.
    Script("1 keydown LShift\n");
    StepFrame();
    const uint64_t frame = plat::FrameNumber();
    // The skip bit is already held from the frame before, so the wait returns it without running a
    // frame.
    EXPECT_EQ(WaitInput(100, WaitOnSkip) & InputSkip1, InputSkip1);
    EXPECT_EQ(plat::FrameNumber(), frame);
    // Time-out at the first frame past ms (16 ms a frame).
    plat::Input().Clear();
    // Polls the cleared device, so the held skip bit is gone before the timed wait.
    StepFrame();
    const uint64_t before = plat::FrameNumber();
    EXPECT_EQ(WaitInput(100, WaitOnClick), 0u);
    // Six frames make 96 ms, still short of 100; the seventh makes 112.
    EXPECT_EQ(plat::FrameNumber() - before, 7u);
}

TEST_F(FrameTest, TwoWaitsAfterOnePressBothEndAtOnce) {
    Script("1 key Return\n");
    WaitFrame();
    const uint64_t frame = plat::FrameNumber();
    // The press stays in g_Input until the next poll. Neither wait polls before it checks, so both
    // see it and the frame number stands still.
    EXPECT_NE(WaitInput(1000, WaitOnClick), 0u);
    EXPECT_NE(WaitInput(1000, WaitOnClick), 0u);
    EXPECT_EQ(plat::FrameNumber(), frame);
}

TEST_F(FrameTest, WaitClickWaitsForTheReleaseAndAnEmptyHold) {
    // The pointer moves inside first, since a press outside the picture sets nothing. The button
    // is up at frame 5, but Shift is held until 7, so the wait ends there and still returns the
    // mouse bit.
    Script("1 move 10 10\n2 button down left\n5 button up left\n5 keydown LShift\n7 keyup LShift\n");
    EXPECT_EQ(WaitClick() & InputMouseLeft, InputMouseLeft);
    EXPECT_EQ(plat::FrameNumber(), 7u);
}

int g_rootRuns = 0;
int CountingRoot(ACT*, int message, intptr_t, intptr_t) {
    if (message == ActUpdate)
        ++g_rootRuns;
    return 1;
}

TEST_F(FrameTest, InactiveFramesRunNoRootsAndTheClockJumps) {
    g_rootRuns = 0;
    AttachACT(1, MakeACT(CountingRoot, nullptr));
    Script("1 deactivate\n+30 activate\n");
    const uint32_t t0 = plat::NowMs();
    // The first frame blocks in its pump until the activate; the wait then
    // counts the inactive time and ends after that frame.
    EXPECT_EQ(WaitInput(300, 0), 0u);
    EXPECT_EQ(plat::FrameNumber(), 1u);
    EXPECT_EQ(g_rootRuns, 1);
    // The 30 inactive frames pass 30 * 16 = 480 ms inside the pump and the frame itself adds 16.
    // The sum of 496 is past the 300 asked for, so one frame is enough.
    EXPECT_EQ(plat::NowMs() - t0, 480u + 16u);
    EXPECT_EQ(g_Shell.AppActive, 1);
}

TEST_F(FrameTest, InactiveWithNoStepLeftFailsWithStatusThree) {
    // With no activate left to come the pump would block for good, so it ends the process instead.
    // The body runs in a child process, and the text is matched against its error output.
    EXPECT_EXIT(
        {
            Script("1 deactivate\n");
            StepFrame();
        },
        testing::ExitedWithCode(3), "inactive with no input step left");
}

} // namespace
