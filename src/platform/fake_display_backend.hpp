// A scripted display back end: any mode list, pixel format and lost flag,
// any step made to fail with a chosen code, every call recorded in order.
// It models the held objects, the window style and the placement, so the
// display device's every road can be run and checked without a screen. The
// headless platform uses one (one 800 x 600 x 32 mode at 60 Hz, every step
// succeeding, unless scripted otherwise).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/display_backend.hpp"

namespace plat {

enum class DisplayStep {
    Open,
    EnumModes,
    CooperativeExclusive,
    CooperativeNormal,
    SetDisplayMode,
    RestoreDisplayMode,
    CreatePrimary,
    GetAttachedBackBuffer,
    CreateOffscreen,
    CreateClipper,
    PrimaryFormat,
    RestorePrimary,
    Clear,
};

// "open", "enum-modes", "cooperative-exclusive", ... (the headless script's
// names); false for an unknown name.
bool DisplayStepFromName(std::string_view name, DisplayStep* step);

class FakeDisplayBackend : public DisplayBackend {
public:
    FakeDisplayBackend();

    // Scripting.
    void SetModes(std::vector<DisplayModeDesc> modes) { modes_ = std::move(modes); }
    // 16 bits with 0x7C00 (555) or 0xF800 (565), or 32 bits with 0xFF0000.
    void SetFormat(int bits, uint32_t redMask);
    void SetLost(bool lost) { lost_ = lost; }
    // The step fails with code: on its nth call from now on (1 = the next),
    // or on every call when nth is 0.
    void FailStep(DisplayStep step, int code, int nth = 0);
    void ClearFailures() { failures_.clear(); }
    void SetScreenSize(int width, int height) { screen_ = {0, 0, width, height}; }
    void SetPlacement(const Rect& r) { placement_ = r; }

    // What happened.
    const std::vector<std::string>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }
    bool ObjectHeld() const { return held_.object; }
    bool PrimaryHeld() const { return held_.primary; }
    bool FlipChain() const { return held_.primary && held_.flip; }
    bool BackBufferHeld() const { return held_.back; }
    bool ClipperHeld() const { return held_.clipper; }
    bool NothingHeld() const { return held_.Nothing(); }
    bool Exclusive() const { return exclusive_; }
    bool FullScreenStyle() const { return popupStyle_; }
    bool ModeSet() const { return modeSet_; }
    const DisplayModeDesc& CurrentMode() const { return mode_; }
    const Rect& Placement() const { return placement_; }
    const Rect& SavedPlacement() const { return saved_; }
    int RestoreCount() const { return restores_; }
    bool Lost() const { return lost_; }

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
    void ReleaseClipper() override;
    void ReleaseBackBuffer() override;
    void ReleasePrimary() override;
    int PrimaryFormat(int* bits, uint32_t* redMask) override;
    bool IsPrimaryLost() override;
    int RestorePrimary() override;
    int Clear(uint32_t colour) override;
    void SaveWindowPlacement() override;
    void ReadClientRects(Rect* client, Rect* clientOnScreen) override;
    void SetFullScreenStyle() override;
    void RestoreWindowStyle() override;
    void PlaceWindow() override;

private:
    struct Failure {
        int code = 0;
        int nth = 0;   // 0: every call
        int calls = 0; // calls since FailStep
    };
    // The scripted code for this call of step, or 0.
    int Injected(DisplayStep step);
    void Record(std::string call) { calls_.push_back(std::move(call)); }

    std::vector<DisplayModeDesc> modes_;
    int bits_ = 32;
    uint32_t redMask_ = 0xFF0000;
    bool lost_ = false;
    std::map<DisplayStep, Failure> failures_;
    std::vector<std::string> calls_;

    DisplayHolds held_;
    bool exclusive_ = false;
    bool popupStyle_ = false;
    bool modeSet_ = false;
    DisplayModeDesc mode_;
    Rect screen_{0, 0, 1024, 768};
    Rect placement_{112, 84, 912, 684};
    Rect saved_;
    int restores_ = 0;
};

} // namespace plat
