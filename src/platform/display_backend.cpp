/*
 * Gives the current platform its display back end, made on first use, and keeps the rules for
 * which held surface may be created when. A refused creation changes no flag.
 */
#include "platform/display_backend.hpp"

#include "platform/fake_display_backend.hpp"
#include "platform/platform.hpp"

namespace plat {

DisplayBackend& Platform::Display() {
    // A back end already set is kept; the fake one is only the default.
    if (!display_)
        display_ = std::make_shared<FakeDisplayBackend>();
    return *display_;
}

int DisplayHolds::CreatePrimary(bool flipChain) {
    if (!object || primary)
        return DisplayStepFailed;
    primary = true;
    flip = flipChain;
    return 0;
}

int DisplayHolds::GetAttachedBackBuffer() {
    // The attached buffer exists only in a flip chain. It shares the back flag with the off-screen
    // one, so only one of them can be held.
    if (!primary || !flip || back)
        return DisplayStepFailed;
    back = true;
    return 0;
}

int DisplayHolds::CreateOffscreen() {
    if (!object || back)
        return DisplayStepFailed;
    back = true;
    return 0;
}

int DisplayHolds::CreateClipper() {
    if (!object || !primary)
        return DisplayStepFailed;
    clipper = true;
    return 0;
}

int DisplayHolds::PrimaryFormat(int* bits, uint32_t* redMask, int heldBits,
                                uint32_t heldRedMask) const {
    // On failure the caller's two values are left untouched.
    if (!primary)
        return DisplayStepFailed;
    *bits = heldBits;
    *redMask = heldRedMask;
    return 0;
}

DisplayBackend& CurrentDisplayBackend() { return Current().Display(); }

} // namespace plat
