// The frame step and the cooperative waits. There is no central loop:
// every wait calls WaitFrame once a turn and then looks at the input
// words, a MilliTimer or a task's status. Main thread only.
#pragma once

#include <cstdint>

#include "shell/act.hpp"

// Key sets of the standard waits.
inline constexpr uint32_t ClickKeys = 0xC030;
inline constexpr uint32_t HoldSkipKeys = 0x38000;
enum WaitMask : int { WaitOnClick = 1, WaitOnSkip = 2 };

struct MilliTimer {
    uint32_t start = 0;
    void Start();
    // 1 when (now - start) modulo 2^32 >= ms.
    int HasElapsed(uint32_t ms) const;
};

// One frame: the pump, the menu request (thrown as a ScriptException),
// the poll, the task roots and the scene.
void StepFrame();
// StepFrame and the 60-Hz pacing on the main thread; a yield elsewhere.
void WaitFrame();
// Dispatches every queued message; blocks while the application is
// inactive. Throws QuietExit "Quit" once QuitRequested is set.
void PumpMessages();

// The input word that ended the wait, 0 on time-out (ms 0: none).
uint32_t WaitInput(uint32_t ms, int mask);
// The PressedKeys value that began the click.
uint32_t WaitClick();

// Root 0: F12 ends the program. Root 15: frame counters.
int FrameQuitTask(ACT* act, int message, intptr_t a, intptr_t b);
int FrameCounterTask(ACT* act, int message, intptr_t a, intptr_t b);

enum WorkerRequest : int { WorkerEndThread = 2, WorkerAbort = 3 };
void ClearWorkerThreads();
// Nothing registers a worker: serves none and returns 1.
int SwitchThreads();
