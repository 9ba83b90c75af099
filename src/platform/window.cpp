/*
 * Implements the free functions for the window, frames and pointer, mostly by passing them on to
 * the back end that Current() returns. What is kept here is shared by all back ends: the
 * registered game window, the window-to-picture mapping and the main thread's id. A GameWindow
 * registers itself on construction, and that pointer is what the PNG dump uses.
 */
#include "platform/window.hpp"

#include <glib.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/backend.hpp"
#include "platform/debug.hpp"
#include "platform/files.hpp"
#include "platform/platform.hpp"
#include "platform/png_writer.hpp"

namespace plat {
namespace {

struct WindowState {
    GameWindow* current = nullptr;
    PictureMapping mapping = nullptr;
    void Reset() {
        current = nullptr;
        mapping = nullptr;
    }
};

WindowState& State() {
    static WindowState state;
    return state;
}

// Static initialisation runs on the thread that starts the process.
std::atomic<std::thread::id> g_mainThread{std::this_thread::get_id()};

} // namespace

namespace {

// Start-up changes the current folder; the files named in the environment
// keep meaning what they meant at launch.
void MakeEnvironmentPathAbsolute(const char* name) {
    // An unset or empty variable is left alone, and so is one whose path cannot be made absolute.
    const char* value = std::getenv(name);
    if (!value || !*value)
        return;
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(value, ec);
    if (!ec)
        setenv(name, abs.c_str(), 1);
}

} // namespace

// The paths are rewritten before the back end's Init runs, so a back end that reads these
// variables there sees the absolute form.
void Init() {
    g_mainThread.store(std::this_thread::get_id());
    for (const char* name : {"NUBERAKI_DEBUG_LOG", "NUBERAKI_INPUT_SCRIPT", "NUBERAKI_DUMP_ON_EXIT"})
        MakeEnvironmentPathAbsolute(name);
    Current().Init();
}

bool IsMainThread() { return std::this_thread::get_id() == g_mainThread.load(); }

GameWindow::GameWindow(MenuModel* menu, const Accelerators* accelerators)
    : menu_(menu), accelerators_(accelerators) {
    State().current = this;
}

// Clears the pointer only if it still names this window, so an older window going away does not
// unregister a newer one.
void GameWindow::Unregister() {
    if (State().current == this)
        State().current = nullptr;
}

std::unique_ptr<GameWindow> CreateGameWindow(std::string_view titleCp932, MenuModel* menu,
                                             const Accelerators* accelerators) {
    return Current().CreateGameWindow(titleCp932, menu, accelerators);
}

GameWindow* CurrentGameWindow() { return State().current; }

void DumpOnExit(const PresentTarget& front) {
    const char* path = std::getenv("NUBERAKI_DUMP_ON_EXIT");
    // The result of WritePng is ignored; a failed dump does not hold up the exit.
    if (path && *path)
        WritePng(path, front.Snapshot());
}

bool DumpFrontImagePng(const std::filesystem::path& path) {
    GameWindow* window = CurrentGameWindow();
    if (!window) {
        DebugOutput("png dump: no game window\n");
        return false;
    }
    return WritePng(path, window->Present().Snapshot());
}

uint64_t BeginFrame() { return Current().BeginFrame(); }
uint64_t FrameNumber() { return Current().FrameNumber(); }
void PaceFrame() { Current().PaceFrame(); }
void RunFrameCallback() { Current().RunFrameCallback(); }
void SetPacingEnabled(bool enabled) { Current().SetPacingEnabled(enabled); }
void RunIdleToolkitIteration() { Current().RunIdleIteration(); }
// Asks GLib directly, so the answer does not depend on the back end.
int ToolkitLoopDepth() { return g_main_depth(); }

Point WindowToPicture(Point window) {
    if (PictureMapping m = State().mapping)
        return m(window);
    return window;
}

void SetWindowToPicture(PictureMapping mapping) { State().mapping = mapping; }

Point GetPointerClientPos() {
    Point p = Current().PointerWindowPos();
    // (-1, -1) means that no position is known and must come back unchanged; a scaling mapping
    // would turn it into an ordinary point.
    if (p.x == -1 && p.y == -1)
        return p;
    return WindowToPicture(p);
}

// The default for a back end without windows; callers then get null.
std::unique_ptr<GameWindow> Platform::CreateGameWindow(std::string_view, MenuModel*,
                                                       const Accelerators*) {
    return nullptr;
}

} // namespace plat
