/*
 * Plays a display device in memory: operations are recorded as text, can be made to fail by
 * script, and otherwise act on a few flags and a window rectangle. A call is recorded before it
 * can fail, so refused calls show in the record too. SetDisplayMode needs Open and then the
 * exclusive level first. The surface rules themselves come from held_, and an injected failure
 * returns before the held flags change.
 */
#include "platform/fake_display_backend.hpp"

#include <string_view>

namespace plat {

namespace {

// Names are matched exactly. The cooperative level has two, so entering and leaving exclusive mode
// can fail separately. Operations that return no code, such as Close and the releases, have no
// entry.
const std::pair<std::string_view, DisplayStep> kStepNames[] = {
    {"open", DisplayStep::Open},
    {"enum-modes", DisplayStep::EnumModes},
    {"cooperative-exclusive", DisplayStep::CooperativeExclusive},
    {"cooperative-normal", DisplayStep::CooperativeNormal},
    {"set-display-mode", DisplayStep::SetDisplayMode},
    {"restore-display-mode", DisplayStep::RestoreDisplayMode},
    {"create-primary", DisplayStep::CreatePrimary},
    {"get-attached-back-buffer", DisplayStep::GetAttachedBackBuffer},
    {"create-offscreen", DisplayStep::CreateOffscreen},
    {"create-clipper", DisplayStep::CreateClipper},
    {"primary-format", DisplayStep::PrimaryFormat},
    {"restore-primary", DisplayStep::RestorePrimary},
    {"clear", DisplayStep::Clear},
};

// Gives "800x600x32@60"; a request for any rate ends in "@0".
std::string ModeText(int w, int h, int bits, int refresh) {
    return std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(bits) + "@" +
           std::to_string(refresh);
}

} // namespace

// An unknown name returns false and leaves *step as it was.
bool DisplayStepFromName(std::string_view name, DisplayStep* step) {
    for (const auto& [n, s] : kStepNames) {
        if (n == name) {
            *step = s;
            return true;
        }
    }
    return false;
}

// SetDisplayMode accepts only modes found in this list.
FakeDisplayBackend::FakeDisplayBackend() : modes_{{800, 600, 32, 60}} {}

void FakeDisplayBackend::SetFormat(int bits, uint32_t redMask) {
    bits_ = bits;
    redMask_ = redMask;
}

void FakeDisplayBackend::FailStep(DisplayStep step, int code, int nth) {
    // Replaces an earlier failure of the same step and starts its count again, so nth counts calls
    // from here on.
    failures_[step] = Failure{code, nth, 0};
}

int FakeDisplayBackend::Injected(DisplayStep step) {
    auto it = failures_.find(step);
    if (it == failures_.end())
        return 0;
    Failure& f = it->second;
    ++f.calls;
    // An nth of 0 fails each call. An nth of 2 lets the first call through, fails the second and
    // lets the third through again.
    return f.nth == 0 || f.calls == f.nth ? f.code : 0;
}

int FakeDisplayBackend::Open(GameWindow*) {
    Record("Open");
    if (int code = Injected(DisplayStep::Open))
        return code;
    held_.object = true;
    return 0;
}

void FakeDisplayBackend::Close() {
    Record("Close");
    // Surfaces, the clipper and a set mode are not dropped here; they stay until their own calls
    // end them.
    held_.object = false;
    exclusive_ = false;
}

int FakeDisplayBackend::EnumModes(const std::function<void(const DisplayModeDesc&)>& mode) {
    Record("EnumModes");
    if (int code = Injected(DisplayStep::EnumModes))
        return code;
    for (const DisplayModeDesc& m : modes_)
        mode(m);
    return 0;
}

int FakeDisplayBackend::SetCooperativeLevel(bool exclusive) {
    Record(exclusive ? "SetCooperativeLevel exclusive" : "SetCooperativeLevel normal");
    // Checked before the injected failure, so a call without an open device does not count towards
    // nth. SetDisplayMode has the opposite order, and there such a call does count.
    if (!held_.object)
        return DisplayStepFailed;
    if (int code = Injected(exclusive ? DisplayStep::CooperativeExclusive
                                      : DisplayStep::CooperativeNormal))
        return code;
    exclusive_ = exclusive;
    return 0;
}

int FakeDisplayBackend::SetDisplayMode(int width, int height, int bits, int refresh) {
    Record("SetDisplayMode " + ModeText(width, height, bits, refresh));
    if (int code = Injected(DisplayStep::SetDisplayMode))
        return code;
    if (!held_.object || !exclusive_)
        return DisplayStepFailed;
    // The first match wins and the list's entry is stored, not the request: asking for 800x600x32
    // at rate 0 stores 60 Hz.
    for (const DisplayModeDesc& m : modes_) {
        if (m.width == width && m.height == height && m.bits == bits &&
            (refresh == 0 || m.refresh == refresh)) {
            modeSet_ = true;
            mode_ = m;
            // The exclusive window covers the new screen.
            placement_ = {0, 0, width, height};
            return 0;
        }
    }
    return DisplayStepFailed;
}

int FakeDisplayBackend::RestoreDisplayMode() {
    Record("RestoreDisplayMode");
    if (int code = Injected(DisplayStep::RestoreDisplayMode))
        return code;
    // The window rectangle still covers the screen after this; PlaceWindow is what puts it back.
    modeSet_ = false;
    return 0;
}

int FakeDisplayBackend::CreatePrimary(bool flipChain) {
    Record(flipChain ? "CreatePrimary flip" : "CreatePrimary");
    if (int code = Injected(DisplayStep::CreatePrimary))
        return code;
    return held_.CreatePrimary(flipChain);
}

int FakeDisplayBackend::GetAttachedBackBuffer() {
    Record("GetAttachedBackBuffer");
    if (int code = Injected(DisplayStep::GetAttachedBackBuffer))
        return code;
    return held_.GetAttachedBackBuffer();
}

int FakeDisplayBackend::CreateOffscreen(int width, int height) {
    // The size goes into the record only; held_ keeps no dimensions.
    Record("CreateOffscreen " + std::to_string(width) + "x" + std::to_string(height));
    if (int code = Injected(DisplayStep::CreateOffscreen))
        return code;
    return held_.CreateOffscreen();
}

int FakeDisplayBackend::CreateClipper() {
    Record("CreateClipper");
    if (int code = Injected(DisplayStep::CreateClipper))
        return code;
    return held_.CreateClipper();
}

void FakeDisplayBackend::ReleaseClipper() {
    Record("ReleaseClipper");
    held_.clipper = false;
}

void FakeDisplayBackend::ReleaseBackBuffer() {
    Record("ReleaseBackBuffer");
    held_.back = false;
}

void FakeDisplayBackend::ReleasePrimary() {
    Record("ReleasePrimary");
    // The back buffer is not released along with the primary. One still held makes the next
    // CreateOffscreen or GetAttachedBackBuffer fail.
    held_.primary = false;
    held_.flip = false;
}

int FakeDisplayBackend::PrimaryFormat(int* bits, uint32_t* redMask) {
    Record("PrimaryFormat");
    if (int code = Injected(DisplayStep::PrimaryFormat))
        return code;
    return held_.PrimaryFormat(bits, redMask, bits_, redMask_);
}

bool FakeDisplayBackend::IsPrimaryLost() {
    Record("IsPrimaryLost");
    // Without a primary nothing counts as lost, even while lost_ is set.
    return held_.primary && lost_;
}

int FakeDisplayBackend::RestorePrimary() {
    Record("RestorePrimary");
    // Counts attempts, so failed ones are included.
    ++restores_;
    if (int code = Injected(DisplayStep::RestorePrimary))
        return code;
    if (!held_.primary)
        return DisplayStepFailed;
    lost_ = false;
    return 0;
}

int FakeDisplayBackend::Clear(uint32_t colour) {
    // The colour is recorded in decimal: 0xFF gives "Clear 255".
    Record("Clear " + std::to_string(colour));
    if (int code = Injected(DisplayStep::Clear))
        return code;
    return held_.Clear();
}

void FakeDisplayBackend::SaveWindowPlacement() {
    Record("SaveWindowPlacement");
    // Must come before SetDisplayMode, which overwrites placement_ with the full screen.
    // PlaceWindow would otherwise bring back the screen's rectangle instead of the window's.
    saved_ = placement_;
}

// The window has no borders here, so the whole placement is drawing area. An 800 x 600 window at
// (100, 50) gives a client of the same size at (0, 0) and the placement itself on the screen.
void FakeDisplayBackend::ReadClientRects(Rect* client, Rect* clientOnScreen) {
    Record("ReadClientRects");
    *client = {0, 0, placement_.Width(), placement_.Height()};
    *clientOnScreen = placement_;
}

void FakeDisplayBackend::SetFullScreenStyle() {
    Record("SetFullScreenStyle");
    // Only the flag changes; the rectangle is moved by SetDisplayMode and PlaceWindow.
    popupStyle_ = true;
}

void FakeDisplayBackend::RestoreWindowStyle() {
    Record("RestoreWindowStyle");
    popupStyle_ = false;
}

void FakeDisplayBackend::PlaceWindow() {
    Record("PlaceWindow");
    // The saved rectangle is copied, not used up, so placing the window twice gives the same
    // result.
    placement_ = saved_;
}

} // namespace plat
