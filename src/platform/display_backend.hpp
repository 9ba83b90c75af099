// The display back end: one operation per step of setting a screen mode on
// the game window, in the order the display device calls them. Every
// operation returns 0 on success or the failure code the device passes on.
//
// GTK has no screen modes: full screen is a virtual display mode (the window
// goes full screen and shows the 800 x 600 picture scaled, with black bars);
// the monitor's own mode never changes. Surfaces and the clipper are held
// flags without pixels: the picture never goes through them.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/geometry.hpp"

namespace plat {

class GameWindow;

// The code a back end returns for a failed step when it has no better one.
constexpr int DisplayStepFailed = static_cast<int>(0x80004005u);

struct DisplayModeDesc {
    int width = 0;
    int height = 0;
    int bits = 0;
    int refresh = 0; // Hz; 0 unknown
    friend bool operator==(const DisplayModeDesc&, const DisplayModeDesc&) = default;
};

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;

    // The device object, bound to window (which may be null) until Close.
    virtual int Open(GameWindow* window) = 0;
    virtual void Close() = 0;

    // Calls mode once per available mode, in the back end's order.
    virtual int EnumModes(const std::function<void(const DisplayModeDesc&)>& mode) = 0;

    virtual int SetCooperativeLevel(bool exclusive) = 0;
    // refresh 0: any rate.
    virtual int SetDisplayMode(int width, int height, int bits, int refresh) = 0;
    // Leaves a mode SetDisplayMode set; nothing when none is set.
    virtual int RestoreDisplayMode() = 0;

    // flipChain: the full-screen primary with one back buffer, which
    // GetAttachedBackBuffer then holds; else a plain primary, with an
    // off-screen back buffer from CreateOffscreen.
    virtual int CreatePrimary(bool flipChain) = 0;
    virtual int GetAttachedBackBuffer() = 0;
    virtual int CreateOffscreen(int width, int height) = 0;
    // Creates the clipper, binds it to the window and to the primary. A
    // clipper still held is replaced.
    virtual int CreateClipper() = 0;
    virtual void ReleaseClipper() = 0;
    virtual void ReleaseBackBuffer() = 0;
    virtual void ReleasePrimary() = 0;

    // The primary's pixel format: bits per pixel and the red mask.
    virtual int PrimaryFormat(int* bits, uint32_t* redMask) = 0;
    virtual bool IsPrimaryLost() = 0;
    virtual int RestorePrimary() = 0;
    // Fills the back buffer; fails while none is held.
    virtual int Clear(uint32_t colour) = 0;

    // The window steps.
    virtual void SaveWindowPlacement() = 0;
    // The drawing area in its own coordinates and on the screen.
    virtual void ReadClientRects(Rect* client, Rect* clientOnScreen) = 0;
    // The borderless full-screen style.
    virtual void SetFullScreenStyle() = 0;
    // The window's own style, as it was before the full-screen style.
    virtual void RestoreWindowStyle() = 0;
    // Back to the saved placement.
    virtual void PlaceWindow() = 0;
};

// What a back end without pixels holds: each creation checks what it needs
// and returns 0 or DisplayStepFailed (the fake and GTK back ends share it).
struct DisplayHolds {
    bool object = false;
    bool primary = false;
    bool flip = false;
    bool back = false;
    bool clipper = false;

    bool Nothing() const { return !object && !primary && !back && !clipper; }
    int CreatePrimary(bool flipChain);
    int GetAttachedBackBuffer();
    int CreateOffscreen();
    // Replaces a clipper still held.
    int CreateClipper();
    int PrimaryFormat(int* bits, uint32_t* redMask, int heldBits, uint32_t heldRedMask) const;
    int Clear() const { return back ? 0 : DisplayStepFailed; }
};

// The current platform's display back end: GTK's, or a scripted
// FakeDisplayBackend on the headless platform.
DisplayBackend& CurrentDisplayBackend();

} // namespace plat
