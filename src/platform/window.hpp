// The game window, start-up of the window system, frames and the pointer.
//
// The shell's frame step drives the back end through two calls:
//   StepFrame:  plat::BeginFrame();   // first, before its message pump
//               ... pump (plat::Drain / plat::Pop), poll, tasks, render ...
//   WaitFrame:  StepFrame(); plat::PaceFrame();   // main thread only
// BeginFrame counts frames (the N-th call is frame N) and, headless,
// delivers the input-script steps of frame N into the queue and the input
// recorder, so they come before that frame's other messages. PaceFrame
// waits for the next 60-Hz deadline (GTK) or moves the virtual clock by the
// frame step (headless).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/geometry.hpp"
#include "platform/present_target.hpp"

namespace plat {

class MenuModel;
class Accelerators;

// Once, first thing in main. GTK: gtk_disable_setlocale, gtk_init_check
// without argv (the process stays in the "C" locale), g_set_prgname
// ("nuberaki01"), the keymap check; no display -> "nuberaki01: cannot open
// display (set DISPLAY, or NUBERAKI_PLATFORM=headless)" and exit 1. Both:
// records the main thread, makes the paths named by NUBERAKI_DEBUG_LOG,
// NUBERAKI_INPUT_SCRIPT and NUBERAKI_DUMP_ON_EXIT absolute (start-up
// changes the current folder) and installs the SIGINT, SIGTERM and SIGHUP
// handling: the first signal queues Quit (and closes an open box with its
// safe answer), a second one gets the default action. Headless: loads
// NUBERAKI_INPUT_SCRIPT; a bad script fails with status 3.
void Init();
// The thread that ran Init (before Init: the thread that started the
// process).
bool IsMainThread();

// The one game window: a fixed 800 x 600 client area below the menu bar.
// It owns the front image the screen presents into. It borrows the menu
// model and the accelerators, which must outlive it; a user's choice of a
// menu item queues Command(id), a matching enabled accelerator likewise.
// Creation writes "window: client 800x600 at X,Y" (the client area's offset
// in the toplevel; 0,0 headless) to the debug output.
class GameWindow {
public:
    virtual ~GameWindow() = default;

    virtual void ShowMenuBar(bool shown) = 0;
    virtual bool MenuBarShown() const = 0;
    // Hides and destroys the toolkit window; idempotent. When
    // NUBERAKI_DUMP_ON_EXIT names a file the front image is dumped there
    // first. The destructor calls it.
    virtual void Destroy() = 0;
    virtual bool Destroyed() const = 0;

    // The front image: presents go here, exposes are served from here.
    virtual PresentTarget& Present() = 0;

    MenuModel* Menu() const { return menu_; }
    const Accelerators* Keys() const { return accelerators_; }

protected:
    // Registers the window as CurrentGameWindow; Destroy calls Unregister.
    GameWindow(MenuModel* menu, const Accelerators* accelerators);
    void Unregister();

private:
    MenuModel* menu_;
    const Accelerators* accelerators_;
};

// menu and accelerators may be null. GTK: a toplevel that cannot be
// resized, centred, presented at once.
std::unique_ptr<GameWindow> CreateGameWindow(std::string_view titleCp932, MenuModel* menu,
                                             const Accelerators* accelerators);
// The live game window, or null.
GameWindow* CurrentGameWindow();

// The live game window's front image as PNG; false without a window or
// when the file cannot be written.
bool DumpFrontImagePng(const std::filesystem::path& path);

// Frames (see the top of this file). BeginFrame returns the new frame
// number.
uint64_t BeginFrame();
uint64_t FrameNumber();
void PaceFrame();
// The back end's frame callback (Platform::SetFrameCallback), run by the
// frame step after its input poll.
void RunFrameCallback();
// Off: PaceFrame never waits (benchmarks); the headless clock still moves.
void SetPacingEnabled(bool enabled);
// One non-blocking turn of the toolkit's event loop with nothing pending
// (GTK: g_main_context_iteration; headless: the same on GLib's default
// context): the reference the frame benchmark compares an idle frame with.
void RunIdleToolkitIteration();
// How deep the toolkit's event loop is nested here (g_main_depth): 0 in
// the shell's pump, which must never run under a toolkit callback.
int ToolkitLoopDepth();

// The last pointer position over the drawing area (its motion, enter and
// leave events), in picture coordinates; (-1, -1) before any.
Point GetPointerClientPos();
// Window coordinates of the drawing area to picture coordinates: the
// identity unless a mapping is installed (the full-screen scale).
using PictureMapping = Point (*)(Point window);
Point WindowToPicture(Point window);
void SetWindowToPicture(PictureMapping mapping);

} // namespace plat
