#include "platform/display_backend.hpp"

#include "platform/fake_display_backend.hpp"
#include "platform/platform.hpp"

namespace plat {

DisplayBackend& Platform::Display() {
    if (!display_)
        display_ = std::make_shared<FakeDisplayBackend>();
    return *display_;
}

DisplayBackend& CurrentDisplayBackend() { return Current().Display(); }

} // namespace plat
