// The display device and the surface slots as the shell's services reach
// them: start-up makes the device for the game window (800 x 600, asked
// depth 24), the window switches it and restores a lost primary.
#pragma once

#include <memory>

#include "shell/services.hpp"

namespace plat {
class DisplayBackend;
}
class DisplayDevice;

// backend null: the current platform's.
std::unique_ptr<ShellDisplay> CreateDisplayService(plat::DisplayBackend* backend = nullptr);
// The device behind a service CreateDisplayService made.
DisplayDevice& DeviceOf(ShellDisplay& service);

// Binds CreateDisplayDevice and ResetSurfaceSlots to the real ones.
void BindDisplayServices(ShellServices& services);
