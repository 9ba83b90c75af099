// Back-end construction, private to the platform layer.
#pragma once

#include <memory>
#include <string_view>

#include "platform/platform.hpp"
#include "platform/present_target.hpp"

namespace plat {

std::unique_ptr<Platform> CreateHeadlessBackend();
// The GTK 3 back end.
std::unique_ptr<Platform> CreateWindowBackend();

// NUBERAKI_DUMP_ON_EXIT: both back ends dump the game window's front image
// there when the window is destroyed.
void DumpOnExit(const PresentTarget& front);

// Both back ends write every message box to the debug output as one line.
void LogMessageBox(const BoxOwner& owner, std::string_view textCp932,
                   std::string_view captionCp932, unsigned style, BoxAnswer answer);

// The current back end if one exists, without creating it (the debug sink
// must not start a window).
Platform* CurrentIfCreated();

} // namespace plat
