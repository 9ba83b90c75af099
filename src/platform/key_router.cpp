/*
 * Turns one key press into a recorded DIK code and queued messages. RouteKeyPress records the key
 * first, then offers it to the window's accelerators, and only a key that matches none goes on to
 * be typed. Typed text passes from a code point through UTF-8 to CP932 bytes.
 */
#include "platform/key_router.hpp"

#include <string>

#include "platform/accelerators.hpp"
#include "platform/debug.hpp"
#include "platform/keymap.hpp"
#include "platform/menu_model.hpp"
#include "platform/text.hpp"
#include "platform/window.hpp"

namespace plat {
namespace {

// For example, 0x3042 becomes E3 81 82. Values from 0x110000 up give an empty string.
std::string EncodeUtf8(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

} // namespace

std::optional<uint32_t> TypedCharacter(uint32_t sym, uint32_t unicode, unsigned modifiers) {
    // Tested before the special keys, so Alt+Return types nothing either.
    if (modifiers & ModAlt)
        return std::nullopt;
    switch (sym) {
    case keysym::Return:
    case keysym::KPEnter: return 0x0D;
    case keysym::Escape: return 0x1B;
    case keysym::BackSpace: return 0x08;
    case keysym::Tab: return 0x09;
    default: break;
    }
    if (modifiers & ModCtrl) {
        uint32_t lower = LowerKeysym(sym);
        if (lower >= 'a' && lower <= 'z')
            return lower - 'a' + 1;
        return std::nullopt;
    }
    if (unicode < 0x20 || unicode == 0x7F)
        return std::nullopt;
    return unicode;
}

bool SendMenuCommand(Platform& platform, int id) {
    GameWindow* window = CurrentGameWindow();
    // Without a window or a menu there is nothing to disable the command, so it is sent.
    if (window && window->Menu() && !window->Menu()->IsEnabled(id)) {
        DebugOutput("command " + std::to_string(id) + " refused (disabled)\n");
        return false;
    }
    Message m;
    m.kind = MessageKind::Command;
    m.id = id;
    platform.Queue().Post(m);
    return true;
}

std::optional<int> RouteKeyPress(Platform& platform, uint8_t dik, uint32_t sym, uint32_t unicode,
                                 unsigned modifiers) {
    InputRecorder& input = platform.Input();
    if (!input.Active())
        return std::nullopt;
    // Recorded before the accelerators are tried, so a key that triggers a command still shows as
    // down to the polling reads.
    if (dik)
        input.KeyDown(dik);
    GameWindow* window = CurrentGameWindow();
    if (window && window->Keys()) {
        if (auto id = window->Keys()->Match(sym, modifiers)) {
            if (!window->Menu() || window->Menu()->IsEnabled(*id)) {
                Message m;
                m.kind = MessageKind::Command;
                m.id = *id;
                platform.Queue().Post(m);
            }
            // Returned for a disabled command too, which keeps the key from being typed as text
            // instead.
            return id;
        }
    }
    auto c = TypedCharacter(sym, unicode, modifiers);
    if (!c)
        return std::nullopt;
    std::string bytes = ToCp932Lenient(EncodeUtf8(*c));
    // One message per byte, in order, so a two-byte character arrives as two messages with the
    // same keyData. For dik 0x1E that is 0x001E0001.
    for (char b : bytes) {
        Message m;
        m.kind = MessageKind::Char;
        m.byte = static_cast<uint8_t>(b);
        m.keyData = (static_cast<uint32_t>(dik) << 16) | 1u;
        platform.Queue().Post(m);
    }
    return std::nullopt;
}

} // namespace plat
