// The process-wide objects of the shell that the rest of the program
// reaches directly: the request words, the devices, the archives and the
// play's latch. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/present_target.hpp"
#include "shell/services.hpp"

class GameWindow;

inline constexpr int ScreenWidth = 800;
inline constexpr int ScreenHeight = 600;

struct WorkerThreadRecord {
    void* thread; // null = empty
    int request;  // 0 none, WorkerEndThread 2, WorkerAbort 3
    int running;
};

struct ShellState {
    // Request words (window commands to running game code).
    int MenuRequest;  // 0 none, 1 back to the title, 2 load, 3 step back
    int LoadSlot;     // 0-based
    int QuitRequested;
    int AppActive;
    int SurfaceLossPending;
    int CursorImageStyle;

    // Made by start-up.
    GameWindow* MainWindow; // the window object, null outside InitApplication
    ShellDisplay* Display;
    FrameScene* Scene;      // SceneRoot with MainScreen
    ShellFont* DefaultFont;
    std::string DataDirectory;
    Archive* SystemArchive;
    Archive* ScriptArchive;
    Archive* SoundArchive;
    ShellPicture* SystemPicture;
    std::vector<std::string> FontNameList;
    int TypingSkipLatch;
    int* TypingSkipLatchPointer;

    // The write-back's display mode and whether a fatal error was reported.
    bool KeptFullScreen;
    bool ReportedError;

    // FrameQuitTask's flags and FrameCounterTask's counters; nothing reads them.
    int QuitTaskFlags[2];
    uint32_t FrameCounters[2];
    uint64_t CounterStart;

    WorkerThreadRecord WorkerThreadTable[16];
    int WorkerIndex;

    bool Trace; // NUBERAKI_TRACE=1

    ShellState() { Reset(); }
    void Reset();
};

extern ShellState g_Shell;

// The game window's front image, or null before the window exists.
plat::PresentTarget* WindowPresent();
