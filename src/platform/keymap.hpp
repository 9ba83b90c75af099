// Key codes: the DirectInput key codes (DIK) the game polls, the Linux
// evdev codes GTK reports (hardware keycode - 8), X keysyms (the layout's
// keys, which accelerators and typed characters use) and the names the
// input script uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace plat {

namespace dik {
inline constexpr uint8_t Escape = 0x01, Key1 = 0x02, Key0 = 0x0B, BackSpace = 0x0E, Tab = 0x0F,
                         Q = 0x10, Return = 0x1C, LCtrl = 0x1D, A = 0x1E, LShift = 0x2A,
                         Z = 0x2C, RShift = 0x36, LAlt = 0x38, Space = 0x39, F1 = 0x3B,
                         F10 = 0x44, NumLock = 0x45, KP7 = 0x47, KP8 = 0x48, KP9 = 0x49,
                         KP4 = 0x4B, KP5 = 0x4C, KP6 = 0x4D, KP1 = 0x4F, KP2 = 0x50,
                         KP3 = 0x51, KP0 = 0x52, F11 = 0x57, F12 = 0x58, KPEnter = 0x9C,
                         RCtrl = 0x9D, RAlt = 0xB8, Home = 0xC7, Up = 0xC8, PgUp = 0xC9,
                         Left = 0xCB, Right = 0xCD, End = 0xCF, Down = 0xD0, PgDn = 0xD1;
} // namespace dik

// Linux KEY_* code (X hardware keycode - 8) to DIK; nothing for a code the
// game has no DIK code for.
std::optional<uint8_t> EvdevToDik(unsigned evdevCode);

// X keysym values (the same numbers GDK_KEY_* uses).
namespace keysym {
inline constexpr uint32_t BackSpace = 0xFF08, Tab = 0xFF09, Return = 0xFF0D, Escape = 0xFF1B,
                          Home = 0xFF50, Left = 0xFF51, Up = 0xFF52, Right = 0xFF53,
                          Down = 0xFF54, KPEnter = 0xFF8D, KP0 = 0xFFB0, F1 = 0xFFBE,
                          F10 = 0xFFC7, F12 = 0xFFC9, ShiftL = 0xFFE1, ShiftR = 0xFFE2,
                          ControlL = 0xFFE3, ControlR = 0xFFE4, AltL = 0xFFE9,
                          AltR = 0xFFEA;
} // namespace keysym

// The key a DIK code is on a US layout, as a lowered keysym (headless
// accelerators and characters); shift gives the shifted symbol's keysym.
// 0 for a key with no symbol.
uint32_t DikToUsKeysym(uint8_t dik, bool shift);

// Fallback when the X server's keymap is not evdev: by keyval, with the
// keypad keys giving their physical DIK code whatever NumLock says.
std::optional<uint8_t> KeysymToDik(uint32_t keysym);

// Input-script key names (Return, KPEnter, Escape, Space, BackSpace, Tab,
// Up, Down, Left, Right, KP0-KP9, LShift, RShift, LCtrl, RCtrl, LAlt, RAlt,
// F1-F12, A-Z, 0-9) or 0xNN.
std::optional<uint8_t> DikFromName(std::string_view name);

} // namespace plat
