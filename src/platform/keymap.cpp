/*
 * Converts between evdev codes, DIK codes, US-layout keysyms and the key names used in text. DIK
 * is the common form: the other three are turned into it, and only DikToUsKeysym leads back out.
 * Two constant tables, searched from the start, serve the keysym and name lookups, while evdev
 * codes are mapped by number. The functions keep no state, and a key that isn't known gives an
 * empty result, or 0 for a keysym.
 */
#include "platform/keymap.hpp"

#include <array>
#include <cctype>
#include <cstdlib>
#include <string>

namespace plat {

std::optional<uint8_t> EvdevToDik(unsigned code) {
    // KEY_ESC..KEY_KPDOT and KEY_102ND..KEY_F12 share their numbers.
    if ((code >= 1 && code <= 83) || (code >= 86 && code <= 88))
        return static_cast<uint8_t>(code);
    switch (code) {
    case 96: return 0x9C;  // KP Enter
    case 97: return 0x9D;  // right Ctrl
    case 98: return 0xB5;  // KP /
    case 99: return 0xB7;  // SysRq
    case 100: return 0xB8; // right Alt
    case 102: return 0xC7; // Home
    case 103: return 0xC8; // Up
    case 104: return 0xC9; // PgUp
    case 105: return 0xCB; // Left
    case 106: return 0xCD; // Right
    case 107: return 0xCF; // End
    case 108: return 0xD0; // Down
    case 109: return 0xD1; // PgDn
    case 110: return 0xD2; // Insert
    case 111: return 0xD3; // Delete
    case 119: return 0xC5; // Pause
    case 125: return 0xDB; // left Meta
    case 126: return 0xDC; // right Meta
    case 127: return 0xDD; // Menu
    default: return std::nullopt;
    }
}

namespace {

// The US layout by DIK code: unshifted and shifted keysym (Latin-1 keysyms
// equal their characters).
struct UsKey {
    uint8_t dik;
    uint32_t plain;
    uint32_t shifted;
};

// No character appears under two keys, so the search by keysym has one answer. The keypad
// operators have keysyms of their own: '*' finds 0x09, the 8 key, and not the keypad's 0x37. When
// adding a row, keep its keysyms unique, since the first match wins.
constexpr UsKey kUsKeys[] = {
    {0x01, keysym::Escape, keysym::Escape},
    {0x02, '1', '!'}, {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'},
    {0x06, '5', '%'}, {0x07, '6', '^'}, {0x08, '7', '&'}, {0x09, '8', '*'},
    {0x0A, '9', '('}, {0x0B, '0', ')'}, {0x0C, '-', '_'}, {0x0D, '=', '+'},
    {0x0E, keysym::BackSpace, keysym::BackSpace}, {0x0F, keysym::Tab, keysym::Tab},
    {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'}, {0x13, 'r', 'R'},
    {0x14, 't', 'T'}, {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'}, {0x1B, ']', '}'},
    {0x1C, keysym::Return, keysym::Return}, {0x1D, keysym::ControlL, keysym::ControlL},
    {0x1E, 'a', 'A'}, {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'},
    {0x22, 'g', 'G'}, {0x23, 'h', 'H'}, {0x24, 'j', 'J'}, {0x25, 'k', 'K'},
    {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x29, '`', '~'},
    {0x2A, keysym::ShiftL, keysym::ShiftL}, {0x2B, '\\', '|'},
    {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'}, {0x2F, 'v', 'V'},
    {0x30, 'b', 'B'}, {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'}, {0x36, keysym::ShiftR, keysym::ShiftR},
    {0x37, 0xFFAA, 0xFFAA}, {0x38, keysym::AltL, keysym::AltL}, {0x39, ' ', ' '},
    {0x3B, 0xFFBE, 0xFFBE}, {0x3C, 0xFFBF, 0xFFBF}, {0x3D, 0xFFC0, 0xFFC0},
    {0x3E, 0xFFC1, 0xFFC1}, {0x3F, 0xFFC2, 0xFFC2}, {0x40, 0xFFC3, 0xFFC3},
    {0x41, 0xFFC4, 0xFFC4}, {0x42, 0xFFC5, 0xFFC5}, {0x43, 0xFFC6, 0xFFC6},
    {0x44, 0xFFC7, 0xFFC7}, {0x57, 0xFFC8, 0xFFC8}, {0x58, 0xFFC9, 0xFFC9},
    // The keypad as with NumLock off.
    {0x47, 0xFF95, 0xFF95}, {0x48, 0xFF97, 0xFF97}, {0x49, 0xFF9A, 0xFF9A},
    {0x4A, 0xFFAD, 0xFFAD}, {0x4B, 0xFF96, 0xFF96}, {0x4C, 0xFF9D, 0xFF9D},
    {0x4D, 0xFF98, 0xFF98}, {0x4E, 0xFFAB, 0xFFAB}, {0x4F, 0xFF9C, 0xFF9C},
    {0x50, 0xFF99, 0xFF99}, {0x51, 0xFF9B, 0xFF9B}, {0x52, 0xFF9E, 0xFF9E},
    {0x53, 0xFF9F, 0xFF9F},
    {0x9C, keysym::KPEnter, keysym::KPEnter}, {0x9D, keysym::ControlR, keysym::ControlR},
    {0xB5, 0xFFAF, 0xFFAF}, {0xB8, keysym::AltR, keysym::AltR},
    {0xC7, keysym::Home, keysym::Home}, {0xC8, keysym::Up, keysym::Up},
    {0xC9, 0xFF55, 0xFF55}, {0xCB, keysym::Left, keysym::Left},
    {0xCD, keysym::Right, keysym::Right}, {0xCF, 0xFF57, 0xFF57},
    {0xD0, keysym::Down, keysym::Down}, {0xD1, 0xFF56, 0xFF56},
    {0xD2, 0xFF63, 0xFF63}, {0xD3, 0xFFFF, 0xFFFF},
};

struct NamedKey {
    const char* name;
    uint8_t dik;
};

// Names are compared exactly, including case. Letters and digits are left out because DikFromName
// works them out itself.
constexpr NamedKey kNames[] = {
    {"Return", 0x1C}, {"KPEnter", 0x9C}, {"Escape", 0x01}, {"Space", 0x39},
    {"BackSpace", 0x0E}, {"Tab", 0x0F}, {"Up", 0xC8}, {"Down", 0xD0},
    {"Left", 0xCB}, {"Right", 0xCD}, {"KP0", 0x52}, {"KP1", 0x4F},
    {"KP2", 0x50}, {"KP3", 0x51}, {"KP4", 0x4B}, {"KP5", 0x4C},
    {"KP6", 0x4D}, {"KP7", 0x47}, {"KP8", 0x48}, {"KP9", 0x49},
    {"LShift", 0x2A}, {"RShift", 0x36}, {"LCtrl", 0x1D}, {"RCtrl", 0x9D},
    {"LAlt", 0x38}, {"RAlt", 0xB8}, {"F1", 0x3B}, {"F2", 0x3C},
    {"F3", 0x3D}, {"F4", 0x3E}, {"F5", 0x3F}, {"F6", 0x40},
    {"F7", 0x41}, {"F8", 0x42}, {"F9", 0x43}, {"F10", 0x44},
    {"F11", 0x57}, {"F12", 0x58},
};

} // namespace

// Some codes that EvdevToDik returns, such as Pause (0xC5), have no row here and give 0.
uint32_t DikToUsKeysym(uint8_t dik, bool shift) {
    for (const UsKey& k : kUsKeys)
        if (k.dik == dik)
            return shift ? k.shifted : k.plain;
    return 0;
}

std::optional<uint8_t> KeysymToDik(uint32_t sym) {
    // The keypad with NumLock on gives digits; they are the same keys.
    switch (sym) {
    // The table holds only the NumLock-off keysyms of these keys, so without these cases the
    // digits would find nothing.
    case 0xFFB0: return 0x52; case 0xFFB1: return 0x4F; case 0xFFB2: return 0x50;
    case 0xFFB3: return 0x51; case 0xFFB4: return 0x4B; case 0xFFB5: return 0x4C;
    case 0xFFB6: return 0x4D; case 0xFFB7: return 0x47; case 0xFFB8: return 0x48;
    case 0xFFB9: return 0x49; case 0xFFAE: return 0x53;
    default: break;
    }
    if (sym >= 'A' && sym <= 'Z')
        sym += 'a' - 'A';
    // Either column matches, so '!' and '1' both give 0x02. The result names the key alone;
    // whether Shift was needed is lost.
    for (const UsKey& k : kUsKeys)
        if (k.plain == sym || k.shifted == sym)
            return k.dik;
    return std::nullopt;
}

// Tries the name table, then a single character, then a hexadecimal code. A one-character name
// never reaches the last form.
std::optional<uint8_t> DikFromName(std::string_view name) {
    for (const NamedKey& k : kNames)
        if (name == k.name)
            return k.dik;
    if (name.size() == 1) {
        char c = name[0];
        // Only capitals name letter keys: "A" gives 0x1E, "a" nothing. Each capital has a row in
        // kUsKeys, so the fallback 0 isn't reached.
        if (c >= 'A' && c <= 'Z')
            return static_cast<uint8_t>(KeysymToDik(static_cast<uint32_t>(c)).value_or(0));
        // The digit row runs from 1 in DIK order: '7' gives 0x02 + 6 = 0x08. Zero comes after 9 on
        // the keyboard, so it needs its own case.
        if (c >= '1' && c <= '9')
            return static_cast<uint8_t>(0x02 + (c - '1'));
        if (c == '0')
            return 0x0B;
        return std::nullopt;
    }
    // Exactly two hex digits are required, so the value always fits a byte. It isn't looked up in
    // the tables, which lets a script name keys that have no name here, such as "0xC5".
    if (name.size() == 4 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(name[2])) &&
        std::isxdigit(static_cast<unsigned char>(name[3]))) {
        // Copied into a string because strtoul needs a terminating zero, which a string_view
        // doesn't promise.
        return static_cast<uint8_t>(std::strtoul(std::string(name.substr(2)).c_str(), nullptr, 16));
    }
    return std::nullopt;
}

} // namespace plat
