// Back-end construction, private to the platform layer.
#pragma once

#include <memory>

#include "platform/platform.hpp"

namespace plat {

std::unique_ptr<Platform> CreateHeadlessBackend();
// The real window's back end. Ends the process with a clear message while
// it is not built.
std::unique_ptr<Platform> CreateWindowBackend();

// The current back end if one exists, without creating it (the debug sink
// must not start a window).
Platform* CurrentIfCreated();

} // namespace plat
