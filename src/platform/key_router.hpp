// What both back ends do with a key press: record the DIK code, try the
// game window's accelerators, else queue the typed character. Private to
// the platform layer.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.hpp"

namespace plat {

// The character a key types, as a Unicode code point: Return 0x0D, Escape
// 0x1B, BackSpace 0x08, Tab 0x09, Ctrl+letter 0x01-0x1A, else the key's
// own character. Nothing while Alt is held, for Ctrl with any other key, or
// for a key that types nothing. unicode is the toolkit's character for the
// keysym (0 for none).
std::optional<uint32_t> TypedCharacter(uint32_t keysym, uint32_t unicode, unsigned modifiers);

// dik 0: no DIK code (the key is not recorded). Returns the command id when
// an accelerator matched (sent or not, the key then types nothing).
std::optional<int> RouteKeyPress(Platform& platform, uint8_t dik, uint32_t keysym,
                                 uint32_t unicode, unsigned modifiers);

// Queues a Command for id unless the game window's menu has it disabled;
// false (and a debug line) when refused.
bool SendMenuCommand(Platform& platform, int id);

} // namespace plat
