// The frame step, the message pump, the waits and the two root tasks.
#include <cassert>

#include "platform/clock.hpp"
#include "platform/message.hpp"
#include "platform/platform.hpp"
#include "platform/window.hpp"
#include "shell/exception.hpp"
#include "shell/frame.hpp"
#include "shell/globals.hpp"
#include "shell/input.hpp"
#include "shell/misc.hpp"
#include "shell/settings.hpp"
#include "shell/window.hpp"

void MilliTimer::Start() { start = plat::NowMs(); }

// The unsigned difference stays right when the clock wraps: a start of 0xFFFFFFF0 and a present
// time of 0x10 give 32 ms.
int MilliTimer::HasElapsed(uint32_t ms) const { return plat::NowMs() - start >= ms ? 1 : 0; }

void PumpMessages() {
    // Game code never runs under a toolkit callback.
    assert(plat::ToolkitLoopDepth() == 0);
    // The first drain does not block, so an active program goes straight on with its frame. While
    // AppActive is 0 the later drains do, and the caller's frame stands still.
    bool block = false;
    for (;;) {
        plat::Drain(block);
        // Popped before dispatch: an exception leaves the rest queued.
        while (auto message = plat::Pop()) {
            DispatchMessage(*message);
            if (g_Shell.QuitRequested)
                RaiseException("main", 294, QuietExit, "Quit");
        }
        if (g_Shell.AppActive != 0)
            return;
        block = true;
    }
}

void StepFrame() {
    plat::BeginFrame();
    PumpMessages();

    // Each request is cleared before its throw; otherwise the first frame after the unwinding
    // would throw the same one again.
    switch (g_Shell.MenuRequest) {
    case 1:
        g_Shell.MenuRequest = 0;
        throw ScriptException{BackToTitle};
    case 2:
        g_Shell.MenuRequest = 0;
        throw ScriptException{LoadRequest};
    case 3:
        g_Shell.MenuRequest = 0;
        throw ScriptException{StepBack};
    default:
        break;
    }

    if (!g_Settings.RelativeMouse) {
        // A pointer outside 0..799 by 0..599 leaves the cursor at its last position.
        const plat::Point p = plat::GetPointerClientPos();
        if (p.x >= 0 && p.x <= ScreenWidth - 1 && p.y >= 0 && p.y <= ScreenHeight - 1)
            SetCursorPosition(p.x, p.y);
    }

    // The same key bits are tested on both sides of PollInput, so the latch is cleared in the
    // frame where they go from held to released. If they were already up before the poll, it stays
    // set.
    int* latch = g_Shell.TypingSkipLatchPointer;
    const bool skipping = latch && *latch != 0 && (g_Input.HeldKeys & 0xC0000) != 0;
    PollInput();
    if (skipping && (g_Input.HeldKeys & 0xC0000) == 0)
        *latch = 0;
    plat::RunFrameCallback();

    // The order of the roots fixes what a task can influence: 0 and 1 run before the scene's Tick,
    // 2 between Tick and Render, and 3 to 15 after the picture is drawn.
    RunACTRoots(0, 0);
    RunACTRoots(1, 1);
    FrameScene* scene = g_Shell.Scene;
    if (scene)
        scene->Tick();
    RunACTRoots(2, 2);
    if (scene) {
        const uint32_t t0 = plat::NowMs();
        scene->Render(WindowPresent());
        if (g_Settings.SkipFrame == 0 && scene->FrameSkipCounter() == scene->FrameSkipReload()) {
            // One skipped frame for each full 16 ms of rendering: 40 ms gives 2, and 15 ms gives
            // 0.
            const int skip = static_cast<int>((plat::NowMs() - t0) / 16);
            scene->SetFrameSkip(skip, skip);
        }
    }
    RunACTRoots(3, 3);
    RunACTRoots(4, 4);
    RunACTRoots(5, 14);
    RunACTRoots(15, 15);
}

void WaitFrame() {
    SwitchThreads();
    if (plat::IsMainThread()) {
        StepFrame();
        plat::PaceFrame();
    } else {
        plat::YieldThread();
    }
}

uint32_t WaitInput(uint32_t ms, int mask) {
    // Keys are tested before the first frame, so one that is already down ends the wait at once.
    // With mask 0 this is a plain delay. The time-out is tested right after the frame and wins
    // over a press that arrives in that same frame.
    if (ms != 0) {
        MilliTimer timer;
        timer.Start();
        for (;;) {
            if ((mask & WaitOnClick) && (g_Input.PressedKeys & ClickKeys))
                return g_Input.PressedKeys;
            if ((mask & WaitOnSkip) && (g_Input.HeldKeys & HoldSkipKeys))
                return g_Input.HeldKeys;
            WaitFrame();
            if (timer.HasElapsed(ms))
                return 0;
        }
    }
    uint32_t kept;
    for (;;) {
        // Without a time limit, mask 0 also waits for a click, as nothing else could end the loop.
        if ((mask == 0 || (mask & WaitOnClick)) && (g_Input.PressedKeys & ClickKeys)) {
            kept = g_Input.PressedKeys;
            break;
        }
        if ((mask & WaitOnSkip) && (g_Input.HeldKeys & HoldSkipKeys)) {
            kept = g_Input.HeldKeys;
            break;
        }
        WaitFrame();
    }
    // Waiting for the release keeps the same click from running on into the next wait. Mask 0
    // lacks this bit and returns with the key still down.
    if (mask & WaitOnClick)
        while (g_Input.HeldKeys & ClickKeys)
            WaitFrame();
    return kept;
}

uint32_t WaitClick() {
    while (!(g_Input.PressedKeys & ClickKeys))
        WaitFrame();
    // Saved before the release loops, because their frames poll the input again and replace
    // PressedKeys.
    const uint32_t kept = g_Input.PressedKeys;
    while (g_Input.HeldKeys & ClickKeys)
        WaitFrame();
    while (g_Input.HeldKeys != 0)
        WaitFrame();
    return kept;
}

int FrameQuitTask(ACT*, int message, intptr_t, intptr_t) {
    if (message != ActUpdate)
        return 1;
    // The exception passes up through RunACTRoots and StepFrame, so the rest of the frame is not
    // run.
    if (g_Input.HeldKeys & InputQuitKey)
        RaiseException("main", 224, QuietExit, "Quit");
    if (g_Input.PressedKeys & InputBackSpace)
        g_Shell.QuitTaskFlags[0] ^= 1;
    if (g_Input.PressedKeys & 0x800)
        g_Shell.QuitTaskFlags[1] ^= 1;
    return 1;
}

int FrameCounterTask(ACT*, int message, intptr_t, intptr_t) {
    // The start time is taken once, when the node is made; each step then adds one to both
    // counters.
    if (message == ActCreate) {
        g_Shell.CounterStart = plat::PerfCounter();
    } else if (message == ActUpdate) {
        ++g_Shell.FrameCounters[0];
        ++g_Shell.FrameCounters[1];
    }
    return 1;
}

void ClearWorkerThreads() {
    for (WorkerThreadRecord& r : g_Shell.WorkerThreadTable)
        r = WorkerThreadRecord{nullptr, 0, 0};
    g_Shell.WorkerIndex = 0;
}

int SwitchThreads() { return 1; }
