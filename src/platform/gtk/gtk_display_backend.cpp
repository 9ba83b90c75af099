#include "platform/gtk/gtk_display_backend.hpp"

#include <gtk/gtk.h>

#include "platform/gtk/gtk_window.hpp"
#include "platform/letterbox.hpp"

namespace plat {

namespace {

GtkGameWindow* LiveWindow() {
    auto* w = dynamic_cast<GtkGameWindow*>(CurrentGameWindow());
    return w && w->Toplevel() ? w : nullptr;
}

// What the window manager last confirmed.
bool ShownFullScreen(GtkGameWindow* w) {
    GdkWindow* gw = gtk_widget_get_window(w->Toplevel());
    return gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_FULLSCREEN);
}

} // namespace

DisplayModeDesc GtkDisplayBackend::TheMode() {
    DisplayModeDesc m{PictureWidth, PictureHeight, 32, 0};
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return m;
    GdkMonitor* monitor = nullptr;
    if (GtkGameWindow* w = LiveWindow()) {
        if (GdkWindow* gw = gtk_widget_get_window(w->Toplevel()))
            monitor = gdk_display_get_monitor_at_window(display, gw);
    }
    if (!monitor)
        monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor) {
        int mHz = gdk_monitor_get_refresh_rate(monitor);
        m.refresh = mHz > 0 ? (mHz + 500) / 1000 : 0;
    }
    return m;
}

int GtkDisplayBackend::Open(GameWindow*) {
    held_.object = true;
    // The window's own place, before anything goes full screen.
    haveSaved_ = false;
    SaveWindowPlacement();
    return 0;
}

void GtkDisplayBackend::Close() { held_.object = false; }

int GtkDisplayBackend::EnumModes(const std::function<void(const DisplayModeDesc&)>& mode) {
    mode(TheMode());
    return 0;
}

// No exclusive level exists; nothing to take.
int GtkDisplayBackend::SetCooperativeLevel(bool) { return held_.object ? 0 : DisplayStepFailed; }

int GtkDisplayBackend::SetDisplayMode(int width, int height, int bits, int refresh) {
    const DisplayModeDesc m = TheMode();
    bool listed = width == m.width && height == m.height && bits == m.bits &&
                  (refresh == 0 || refresh == m.refresh);
    return held_.object && listed ? 0 : DisplayStepFailed;
}

int GtkDisplayBackend::RestoreDisplayMode() {
    GtkGameWindow* w = LiveWindow();
    if (w && (fullRequested_ || ShownFullScreen(w)))
        LeaveFullScreen();
    fullRequested_ = false;
    return 0;
}

int GtkDisplayBackend::CreatePrimary(bool flipChain) { return held_.CreatePrimary(flipChain); }

int GtkDisplayBackend::GetAttachedBackBuffer() { return held_.GetAttachedBackBuffer(); }

int GtkDisplayBackend::CreateOffscreen(int, int) { return held_.CreateOffscreen(); }

int GtkDisplayBackend::CreateClipper() { return held_.CreateClipper(); }

// 32 bits: never 555.
int GtkDisplayBackend::PrimaryFormat(int* bits, uint32_t* redMask) {
    return held_.PrimaryFormat(bits, redMask, 32, 0xFF0000);
}

// The back buffer it filled never reached the screen, and the front image
// starts black: nothing to show.
int GtkDisplayBackend::Clear(uint32_t) { return held_.Clear(); }

// Only a windowed placement is kept: while full screen is asked, and until
// the window manager has confirmed the way back, GTK's position may still
// be the full-screen one.
void GtkDisplayBackend::SaveWindowPlacement() {
    GtkGameWindow* w = LiveWindow();
    if (!w)
        return;
    if (haveSaved_ && (fullRequested_ || ShownFullScreen(w)))
        return;
    gtk_window_get_position(GTK_WINDOW(w->Toplevel()), &saved_.x, &saved_.y);
    haveSaved_ = true;
}

void GtkDisplayBackend::ReadClientRects(Rect* client, Rect* clientOnScreen) {
    *client = {0, 0, PictureWidth, PictureHeight};
    *clientOnScreen = *client;
    GtkGameWindow* w = LiveWindow();
    if (!w)
        return;
    GtkWidget* area = w->DrawingArea();
    int width = gtk_widget_get_allocated_width(area);
    int height = gtk_widget_get_allocated_height(area);
    *client = {0, 0, width, height};
    int x = 0, y = 0;
    if (GdkWindow* gw = gtk_widget_get_window(area)) {
        gdk_window_get_origin(gw, &x, &y);
        GtkAllocation a;
        gtk_widget_get_allocation(area, &a);
        if (!gtk_widget_get_has_window(area)) {
            x += a.x;
            y += a.y;
        }
    }
    *clientOnScreen = {x, y, x + width, y + height};
}

void GtkDisplayBackend::SetFullScreenStyle() {
    fullRequested_ = true;
    GtkGameWindow* w = LiveWindow();
    if (!w)
        return;
    w->SetMenuBarOverPicture(true);
    // Window managers may refuse full screen to a window of fixed size.
    gtk_window_set_resizable(GTK_WINDOW(w->Toplevel()), TRUE);
    gtk_window_fullscreen(GTK_WINDOW(w->Toplevel()));
}

void GtkDisplayBackend::LeaveFullScreen() {
    GtkGameWindow* w = LiveWindow();
    if (!w)
        return;
    gtk_window_unfullscreen(GTK_WINDOW(w->Toplevel()));
    gtk_window_set_resizable(GTK_WINDOW(w->Toplevel()), FALSE);
    w->SetMenuBarOverPicture(false);
}

void GtkDisplayBackend::RestoreWindowStyle() {
    fullRequested_ = false;
    LeaveFullScreen();
}

// The size follows from the fixed content. X11 moves the window; on
// Wayland the compositor decides.
void GtkDisplayBackend::PlaceWindow() {
    GtkGameWindow* w = LiveWindow();
    if (w && haveSaved_)
        gtk_window_move(GTK_WINDOW(w->Toplevel()), saved_.x, saved_.y);
}

} // namespace plat
