// The GTK 3 back end: the real window, message boxes, 60-Hz frame pacing,
// the steady clock, and the activation of the toplevels it made. Every
// GTK callback only records state or queues a message; game code runs only
// when the shell's pump pops it.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <vector>

#include "platform/clock.hpp"
#include "platform/platform.hpp"

namespace plat {

class GtkGameWindow;

// Runs the GLib main context (its callbacks only record or queue) until
// done() holds or maxMs passed; whether done() held.
bool RunLoopUntil(const std::function<bool()>& done, unsigned maxMs);

class GtkPlatform : public Platform {
public:
    GtkPlatform();
    ~GtkPlatform() override;

    const char* Name() const override { return "gtk"; }
    uint32_t NowMs() override { return clock_.NowMs(); }
    uint64_t PerfCounter() override { return clock_.PerfCounter(); }
    void SleepMs(uint32_t ms) override;
    BoxAnswer MessageBox(const BoxOwner& owner, std::string_view textCp932,
                         std::string_view captionCp932, unsigned style) override;

    void Init() override;
    void Drain(bool block) override;
    std::unique_ptr<GameWindow> CreateGameWindow(std::string_view titleCp932, MenuModel* menu,
                                                 const Accelerators* accelerators) override;
    void PaceFrame() override;
    void SetPacingEnabled(bool enabled) override { pacing_ = enabled; }
    Point PointerWindowPos() override { return pointer_; }
    std::filesystem::path InstanceLockPath(std::string_view key) override;
    // The virtual display mode (gtk_display_backend.hpp).
    DisplayBackend& Display() override;

    // Called by the game window's event handlers.
    void SetPointer(Point p) { pointer_ = p; }
    void OnToplevelFocus() { everFocused_ = true; }
    // The toplevels whose activation counts as the application's.
    void Track(GtkWindow* window);
    void Untrack(GtkWindow* window);
    // Keys map by hardware keycode (an evdev keymap) or else by keyval.
    bool EvdevKeymap() const { return evdev_; }
    bool AppActive() const { return active_; }
    // Recomputes the activation; a change queues ActivateApp.
    void CheckActivation();
    GtkGameWindow* Window() const;
    // The dialogs open now, innermost last: a box for the game window is
    // transient for the innermost one, and a termination signal closes it.
    void OpenDialog(GtkWindow* dialog);
    void CloseDialog(GtkWindow* dialog);
    // The window a box for owner is transient for (null: none). A dialog
    // no longer open gives the innermost open one, else the game window.
    GtkWindow* BoxParent(const BoxOwner& owner) const;

private:
    static gboolean OnSignal(gpointer self);

    SteadyClock clock_;
    std::vector<GtkWindow*> toplevels_;
    std::vector<GtkWindow*> dialogs_;
    bool everFocused_ = false;
    bool active_ = true;
    bool evdev_ = true;
    bool initialised_ = false;
    bool pacing_ = true;
    bool blocked_ = true; // the first frame starts the schedule
    uint64_t scheduleStart_ = 0;
    uint64_t scheduleFrames_ = 0;
    Point pointer_{-1, -1};
    GtkDialog* openBox_ = nullptr;
    BoxAnswer openBoxSafe_ = AnswerOk;
    std::vector<guint> signalSources_;
};

} // namespace plat
