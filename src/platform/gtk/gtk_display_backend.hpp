// The GTK display back end: the virtual display mode. Full screen is the
// toolkit's full-screen window with the picture scaled inside it (the
// window's draw handler); the monitor's mode never changes. There is one
// mode, 800 x 600 at 32 bits at the monitor's refresh rate, no exclusive
// level to take, and the surfaces and the clipper are held flags only.
#pragma once

#include "platform/display_backend.hpp"

namespace plat {

class GtkGameWindow;

class GtkDisplayBackend : public DisplayBackend {
public:
    int Open(GameWindow* window) override;
    void Close() override;
    int EnumModes(const std::function<void(const DisplayModeDesc&)>& mode) override;
    int SetCooperativeLevel(bool exclusive) override;
    int SetDisplayMode(int width, int height, int bits, int refresh) override;
    int RestoreDisplayMode() override;
    int CreatePrimary(bool flipChain) override;
    int GetAttachedBackBuffer() override;
    int CreateOffscreen(int width, int height) override;
    int CreateClipper() override;
    void ReleaseClipper() override { held_.clipper = false; }
    void ReleaseBackBuffer() override { held_.back = false; }
    void ReleasePrimary() override { held_.primary = false; }
    int PrimaryFormat(int* bits, uint32_t* redMask) override;
    bool IsPrimaryLost() override { return false; }
    int RestorePrimary() override { return held_.primary ? 0 : DisplayStepFailed; }
    int Clear(uint32_t colour) override;
    void SaveWindowPlacement() override;
    void ReadClientRects(Rect* client, Rect* clientOnScreen) override;
    void SetFullScreenStyle() override;
    void RestoreWindowStyle() override;
    void PlaceWindow() override;

    // The one mode (the refresh rate of the window's monitor, 0 unknown).
    static DisplayModeDesc TheMode();
    const Point& SavedPosition() const { return saved_; }

private:
    void LeaveFullScreen();

    DisplayHolds held_;
    bool fullRequested_ = false;
    bool haveSaved_ = false;
    Point saved_;
};

} // namespace plat
