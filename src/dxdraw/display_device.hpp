// The display device: puts the game window into full-screen or window mode.
// It enumerates the modes, looks for the asked one with its fallbacks (the
// refresh rate, the depth, then window mode, each announced in a box when
// full screen was asked), sets the cooperative level and the mode, and holds
// the primary with a flip chain (full screen) or an off-screen back buffer
// and a clipper (window). The picture itself never goes through it: the
// screen presents into the window's front image.
//
// Every step runs through a plat::DisplayBackend. The device object lives
// from Init to ReleaseAll; a failing SetMode releases only the surfaces and
// the clipper, so a failed switch to full screen can always return to a
// window.
//
// Not kept, having no users: the driver and emulation caps and GetCaps, the
// driver-choice hook, and the node list (the constructor's count is
// accepted and ignored). Init's driverChoice is accepted and unused.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>

#include "platform/display_backend.hpp"
#include "platform/geometry.hpp"

namespace plat {
class GameWindow;
}

constexpr int MaxDisplayModes = 1024;

// The modes enumerated at Init, at most MaxDisplayModes (later ones are
// ignored), with DisplayDepth and Is555: the primary's bits per pixel and,
// for 16 bits, 1 when its red mask is 0x7C00. Nothing reads the last two.
struct DisplayState {
    std::array<plat::DisplayModeDesc, MaxDisplayModes> modes{};
    int modeCount = 0;
    int displayDepth = 0;
    int is555 = 0;

    void Reset() { *this = DisplayState(); }
};
DisplayState& DisplayGlobals();

// Copies one enumerated mode into the next entry of the table; always 1.
int CollectDisplayMode(const plat::DisplayModeDesc& mode);

// Formats at most 127 bytes (never half a double-byte character), shows it
// with the caption "DirectDraw Initialize" and OK; returns result.
int ShowDisplayError(plat::GameWindow* window, int result, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int ShowDisplayErrorV(plat::GameWindow* window, int result, const char* format, va_list args);

class DisplayDevice {
public:
    // backend null: plat::CurrentDisplayBackend().
    explicit DisplayDevice(int nodes = 16, plat::DisplayBackend* backend = nullptr);
    ~DisplayDevice();
    DisplayDevice(const DisplayDevice&) = delete;
    DisplayDevice& operator=(const DisplayDevice&) = delete;

    // 0 on success, else the failing step's code; a failure leaves the window
    // as it was and the device holding nothing.
    int Init(plat::GameWindow* window, int width, int height, int depth, int fullScreen,
             int driverChoice, int refresh);
    // Over the mode table: 0 found, 1 no such refresh rate, 2 no such depth,
    // 3 no such size. The first match wins; refresh 0 never gives 1.
    int FindMode(int width, int height, int depth, int refresh) const;
    // 0 on success. A failure shows its box and releases the surfaces and
    // the clipper; the device object stays.
    int SetMode(int fullScreen);
    // The full-screen toggle. A failed switch to full screen ends windowed.
    void SwitchMode(int fullScreen);
    int Clear(uint32_t colour);
    void SetActive() { inactive_ = 0; }
    void SetInactive() { inactive_ = 1; }
    // Clipper, back buffer, primary, device object, in that order.
    void ReleaseAll();
    // Start-up calls it before destroying the device.
    int RestoreDisplayMode();
    // For the window's paint and activation handlers.
    bool IsPrimaryLost();
    int RestorePrimary();

    int Windowed() const { return windowed_; }
    int Inactive() const { return inactive_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Depth() const { return depth_; }
    int Refresh() const { return refresh_; }
    const plat::Rect& Client() const { return client_; }
    const plat::Rect& ClientOnScreen() const { return clientOnScreen_; }
    bool ObjectHeld() const { return object_; }
    bool PrimaryHeld() const { return primary_; }
    bool BackBufferHeld() const { return back_; }
    bool ClipperHeld() const { return clipper_; }

private:
    int SetFullScreenMode();
    int SetWindowMode();
    int FinishMode();
    // A failed SetMode step: the surfaces and the clipper go, the box shows.
    int ModeFailed(int result, const char* text);
    void ReleaseSurfaces();
    void ReleaseBackAndPrimary();
    void ReadClientRects();

    plat::DisplayBackend* backend_;
    bool object_ = false;
    bool primary_ = false;
    bool back_ = false;
    bool clipper_ = false;
    int inactive_ = 0;
    plat::GameWindow* window_ = nullptr;
    int windowed_ = 0;
    plat::Rect client_;
    plat::Rect clientOnScreen_;
    int width_ = 0;
    int height_ = 0;
    int depth_ = 0;
    int refresh_ = 0;
};
