// The shell's process-wide objects, in one place.
#include <cstdlib>
#include <cstring>

#include "shell/globals.hpp"
#include "shell/input.hpp"
#include "shell/window.hpp"

// The constructor calls Reset, so the fields already hold their starting values before main runs.
ShellState g_Shell;
InputState g_Input;

void ShellState::Reset() {
    MenuRequest = 0;
    LoadSlot = 0;
    QuitRequested = 0;
    AppActive = 1;
    SurfaceLossPending = 0;
    CursorImageStyle = 0;
    // From here on the pointers are only set to null. What they pointed to is not deleted, so its
    // owner has to release it separately.
    MainWindow = nullptr;
    Display = nullptr;
    Scene = nullptr;
    DefaultFont = nullptr;
    DataDirectory.clear();
    SystemArchive = nullptr;
    ScriptArchive = nullptr;
    SoundArchive = nullptr;
    SystemPicture = nullptr;
    FontNameList.clear();
    TypingSkipLatch = 0;
    // Points into this same object; a copied ShellState would still refer to the original's latch.
    TypingSkipLatchPointer = &TypingSkipLatch;
    KeptFullScreen = false;
    ReportedError = false;
    QuitTaskFlags[0] = QuitTaskFlags[1] = 0;
    FrameCounters[0] = FrameCounters[1] = 0;
    CounterStart = 0;
    std::memset(WorkerThreadTable, 0, sizeof WorkerThreadTable);
    WorkerIndex = 0;
    const char* trace = std::getenv("NUBERAKI_TRACE");
    // Only the exact text "1" turns tracing on; "0", "yes" or an unset variable leave it off.
    Trace = trace && std::strcmp(trace, "1") == 0;
}

void InputState::Reset() {
    HeldKeys = PressedKeys = RepeatKeys = PreviousHeld = 0;
    CursorX = CursorY = PreviousX = PreviousY = 0;
    CursorMoved = 0;
    WheelDelta = 0;
    std::memset(RepeatCounters, 0, sizeof RepeatCounters);
    PollCounter = 0;
    TypedChar = 0;
    TypedKeyData = 0;
    Typed = 0;
    TracedHeld = 0;
    InitInputSettings(&Settings);
}

plat::PresentTarget* WindowPresent() {
    // StepFrame hands the result straight to the scene's Render, null included.
    if (!g_Shell.MainWindow || !g_Shell.MainWindow->Handle())
        return nullptr;
    return &g_Shell.MainWindow->Handle()->Present();
}
