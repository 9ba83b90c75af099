/*
 * Brings the display up through a backend and moves it between full screen and window mode. Init
 * opens the backend, lists its modes, settles on a depth and refresh rate, and hands over to
 * SetMode, which creates the surfaces. The flags object_, primary_, back_ and clipper_ record what
 * is held, so releasing can run at any stage and more than once. Init has to succeed before
 * SetMode can work; a failed mode step frees the surfaces but keeps the backend open, and Init
 * itself closes it. The mode list and the depth found are shared through DisplayGlobals.
 */
#include "dxdraw/display_device.hpp"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/debug.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"

namespace {

constexpr size_t kErrorBufferBytes = 128;

// The depths Init tries in turn for the asked one. Another depth has only
// itself: once it is missing, full screen becomes window mode.
std::vector<int> InitDepthOrder(int depth) {
    switch (depth) {
    case 16: return {16, 32, 24};
    case 32: return {32, 24, 16};
    case 24: return {24, 32, 16};
    default: return {depth};
    }
}

// The depths SetMode tries after the kept one fails.
std::vector<int> SetModeRetries(int depth) {
    switch (depth) {
    case 16: return {24, 32};
    case 24: return {32, 16};
    case 32: return {24, 16};
    default: return {};
    }
}

// The window-mode box for an exhausted depth order; null for a depth with
// no numbered text.
const char8_t* DepthFallbackText(int depth) {
    switch (depth) {
    case 16: return u8"ウィンドウモードに変更します(1)。";
    case 32: return u8"ウィンドウモードに変更します(2)。";
    case 24: return u8"ウィンドウモードに変更します(3)。";
    default: return nullptr;
    }
}

void FallbackBox(plat::GameWindow* window, const char8_t* text) {
    plat::MessageBox(window != nullptr, plat::SjisView(text), plat::SjisView(u8"DirectDraw 初期化"),
                     plat::BoxOk);
}

// Leaves no trailing lead byte whose trail byte was cut off.
size_t WholeCharacters(const char* text, size_t length) {
    // Walks from the start because a byte with a lead value may also be a trail byte, so the last
    // byte alone cannot tell. A lead byte in the last position is left out of the returned length.
    size_t i = 0;
    while (i < length) {
        size_t step = plat::IsSjisLead(static_cast<unsigned char>(text[i])) ? 2 : 1;
        if (i + step > length)
            break;
        i += step;
    }
    return i;
}

} // namespace

DisplayState& DisplayGlobals() {
    static DisplayState state;
    return state;
}

int CollectDisplayMode(const plat::DisplayModeDesc& mode) {
    DisplayState& d = DisplayGlobals();
    // Modes past the limit are dropped, yet the return value stays 1.
    if (d.modeCount < MaxDisplayModes)
        d.modes[static_cast<size_t>(d.modeCount++)] = mode;
    return 1;
}

int ShowDisplayErrorV(plat::GameWindow* window, int result, const char* format, va_list args) {
    char buffer[kErrorBufferBytes];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    // vsnprintf returns the length the whole text would have had, so a 200-byte message is cut to
    // the 127 bytes the buffer holds. A negative return, a formatting error, shows an empty text.
    size_t length = n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof buffer - 1);
    length = WholeCharacters(buffer, length);
    plat::MessageBox(window != nullptr, std::string_view(buffer, length), "DirectDraw Initialize",
                     plat::BoxOk);
    // Handed back untouched, so a caller can show the box and return the error in one statement.
    return result;
}

int ShowDisplayError(plat::GameWindow* window, int result, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ShowDisplayErrorV(window, result, format, args);
    va_end(args);
    return result;
}

DisplayDevice::DisplayDevice(int /*nodes*/, plat::DisplayBackend* backend)
    : backend_(backend ? backend : &plat::CurrentDisplayBackend()) {}

DisplayDevice::~DisplayDevice() { ReleaseAll(); }

void DisplayDevice::ReleaseSurfaces() {
    if (clipper_) {
        backend_->ReleaseClipper();
        clipper_ = false;
    }
    ReleaseBackAndPrimary();
}

void DisplayDevice::ReleaseBackAndPrimary() {
    if (back_) {
        backend_->ReleaseBackBuffer();
        back_ = false;
    }
    if (primary_) {
        backend_->ReleasePrimary();
        primary_ = false;
    }
}

// Surfaces go before the backend that made them is closed.
void DisplayDevice::ReleaseAll() {
    ReleaseSurfaces();
    if (object_) {
        backend_->Close();
        object_ = false;
    }
}

void DisplayDevice::ReadClientRects() { backend_->ReadClientRects(&client_, &clientOnScreen_); }

int DisplayDevice::Init(plat::GameWindow* window, int width, int height, int depth,
                        int fullScreen, int /*driverChoice*/, int refresh) {
    ReleaseAll();
    window_ = window;

    if (int r = backend_->Open(window)) {
        // object_ is still false here, so this does not call Close on a backend that failed to
        // open.
        ReleaseAll();
        return ShowDisplayError(window_, r, "%s",
                                plat::Sjis(u8"DirectX 7 がインストールされていません。").c_str());
    }
    object_ = true;

    // An enumeration that fails leaves the modes it gave.
    DisplayGlobals().modeCount = 0;
    backend_->EnumModes([](const plat::DisplayModeDesc& m) { CollectDisplayMode(m); });

    const std::vector<int> order = InitDepthOrder(depth);
    size_t next = 0;
    int d = order[next++];
    // Relaxes the request until a listed mode fits or window mode is chosen. It ends because each
    // retry uses something up: result 1 sets refresh to 0, after which FindMode cannot return 1
    // again, and result 2 takes the next depth from a finite list. A refresh rate given up at one
    // depth stays given up for the next ones.
    for (;;) {
        int r = FindMode(width, height, d, refresh);
        if (r == 0)
            break;
        if (r == 1) {
            refresh = 0;
            // In window mode the same adjustments happen without a box.
            if (fullScreen)
                FallbackBox(window_, u8"リフレッシュレートをデフォルトに変更します。");
            continue;
        }
        if (r == 2) {
            if (next < order.size()) {
                d = order[next++];
                continue;
            }
            if (fullScreen) {
                // Chosen by the depth first asked for, not by d, which has moved to the end of the
                // order by now.
                if (const char8_t* text = DepthFallbackText(depth))
                    FallbackBox(window_, text);
                else
                    plat::DebugOutput("display: no " + std::to_string(width) + "x" +
                                      std::to_string(height) + " mode at depth " +
                                      std::to_string(depth) + "; window mode\n");
            }
            // d keeps the last depth tried. Asking for 16 when no depth is listed at this size
            // leaves 24 in depth_, which a later switch to full screen tries first.
            fullScreen = 0;
            break;
        }
        // Result 3 means that no listed mode has this size, so trying other depths would be
        // pointless.
        if (fullScreen)
            FallbackBox(window_, u8"ウィンドウモードに変更します(4)。");
        fullScreen = 0;
        break;
    }

    // Stored before SetMode, which reads these members instead of taking them as arguments.
    width_ = width;
    height_ = height;
    depth_ = d;
    refresh_ = refresh;

    int result = SetMode(fullScreen);
    if (result == 0)
        return 0;
    // The failing step has already shown its box; what remains is to close the backend and put the
    // window back.
    ReleaseAll();
    backend_->RestoreWindowStyle();
    backend_->PlaceWindow();
    return result;
}

// Returns 0 for a match, 1 when size and depth exist but not the refresh rate, 2 when only the
// size exists, and 3 when the size is missing. If 640x480 is listed only with 16 bits at 60 Hz,
// asking for 75 Hz gives 1 and asking for 32 bits gives 2. A refresh of 0 accepts any rate.
int DisplayDevice::FindMode(int width, int height, int depth, int refresh) const {
    const DisplayState& s = DisplayGlobals();
    bool size = false, sizeDepth = false;
    for (int i = 0; i < s.modeCount; ++i) {
        const plat::DisplayModeDesc& m = s.modes[static_cast<size_t>(i)];
        if (m.width != width || m.height != height)
            continue;
        size = true;
        if (m.bits != depth)
            continue;
        if (refresh == 0 || m.refresh == refresh)
            return 0;
        sizeDepth = true;
    }
    if (sizeDepth)
        return 1;
    return size ? 2 : 3;
}

// Frees what the failed attempt had created but leaves object_ set, so SwitchMode can go on to
// window mode with the same backend.
int DisplayDevice::ModeFailed(int result, const char* text) {
    ReleaseSurfaces();
    // The text goes through "%s" so that a percent sign in it would not be read as a format.
    return ShowDisplayError(window_, result, "%s", text);
}

int DisplayDevice::SetMode(int fullScreen) {
    // Only after ReleaseAll: nothing to set a mode on.
    if (!object_)
        return plat::DisplayStepFailed;
    // There is one primary: one still held goes first (the clipper is
    // replaced by the new one).
    ReleaseBackAndPrimary();
    return fullScreen ? SetFullScreenMode() : SetWindowMode();
}

int DisplayDevice::SetFullScreenMode() {
    windowed_ = 0;
    backend_->SetFullScreenStyle();
    backend_->SaveWindowPlacement();
    ReadClientRects();

    if (int r = backend_->SetCooperativeLevel(true))
        return ModeFailed(r, "SetCooperativeLevel FAILED");

    // With depth_ at 16 the attempts are 16, 24 and 32, stopping at the first success. depth_ is
    // not updated; FinishMode reads the depth actually in use from the primary.
    int r = backend_->SetDisplayMode(width_, height_, depth_, refresh_);
    for (int retry : SetModeRetries(depth_)) {
        if (r == 0)
            break;
        r = backend_->SetDisplayMode(width_, height_, retry, refresh_);
    }
    if (r) {
        // Full-screen control is given up before the box appears. Its own result is ignored, so r
        // still reports why the mode failed.
        backend_->SetCooperativeLevel(false);
        return ModeFailed(r, plat::Sjis(u8"フルスクリーンに設定できませんでした。").c_str());
    }

    // Read again because the mode change can alter the window's place and size.
    ReadClientRects();
    if (int e = backend_->CreatePrimary(true))
        return ModeFailed(e, "CreateSurface FAILED");
    // Each flag is set only after its step succeeds, so ModeFailed releases exactly what was
    // obtained.
    primary_ = true;
    if (int e = backend_->GetAttachedBackBuffer())
        return ModeFailed(e, "GetAttachedSurface FAILED");
    back_ = true;
    return FinishMode();
}

int DisplayDevice::SetWindowMode() {
    windowed_ = 1;
    backend_->SaveWindowPlacement();
    if (int r = backend_->SetCooperativeLevel(false))
        return ModeFailed(r, "SetCooperativeLevel FAILED");
    ReadClientRects();
    if (int r = backend_->CreatePrimary(false))
        return ModeFailed(r, "CreateSurface FAILED");
    primary_ = true;
    // Window mode has no attached back buffer to fetch, so a separate surface of the requested
    // size takes its place.
    if (int r = backend_->CreateOffscreen(width_, height_))
        return ModeFailed(r, "CreateSurface2 FAILED");
    back_ = true;
    if (int r = backend_->CreateClipper())
        return ModeFailed(r, "CreateClipper FAILED");
    clipper_ = true;
    return FinishMode();
}

int DisplayDevice::FinishMode() {
    int bits = 0;
    uint32_t redMask = 0;
    // A format that cannot be read leaves the last one known.
    if (backend_->PrimaryFormat(&bits, &redMask) == 0) {
        DisplayState& s = DisplayGlobals();
        s.displayDepth = bits;
        // A red mask of 0x7C00 covers bits 10 to 14, five bits per channel. A 5-6-5 display has
        // 0xF800 and gives 0.
        s.is555 = bits == 16 && redMask == 0x7C00 ? 1 : 0;
    }
    return 0;
}

// Does nothing when the wanted mode is already active. If full screen fails, control falls through
// to the window-mode steps below, so one call may run SetMode twice and show two boxes.
void DisplayDevice::SwitchMode(int fullScreen) {
    if (fullScreen) {
        if (!windowed_)
            return;
        backend_->SaveWindowPlacement();
        if (object_)
            backend_->SetCooperativeLevel(false);
        ReleaseBackAndPrimary();
        backend_->SetFullScreenStyle();
        if (SetMode(1) == 0)
            return;
        windowed_ = 0;
    } else if (windowed_) {
        return;
    }

    // Exclusive control is returned before the surfaces go and the window gets its style and place
    // back.
    if (object_)
        backend_->SetCooperativeLevel(false);
    ReleaseBackAndPrimary();
    backend_->RestoreWindowStyle();
    backend_->PlaceWindow();
    // A failure leaves the device windowed without surfaces (after its box);
    // a later switch tries again.
    if (SetMode(0) != 0)
        windowed_ = 1;
}

int DisplayDevice::Clear(uint32_t colour) {
    if (!object_)
        return plat::DisplayStepFailed;
    return backend_->Clear(colour);
}

// With no backend open there is nothing to restore, which counts as success here, whereas Clear
// reports a failure.
int DisplayDevice::RestoreDisplayMode() {
    if (!object_)
        return 0;
    return backend_->RestoreDisplayMode();
}

// A missing primary is reported as not lost, so a device without surfaces does not ask for a
// restore that RestorePrimary would refuse.
bool DisplayDevice::IsPrimaryLost() { return primary_ && backend_->IsPrimaryLost(); }

int DisplayDevice::RestorePrimary() {
    if (!primary_)
        return plat::DisplayStepFailed;
    return backend_->RestorePrimary();
}
