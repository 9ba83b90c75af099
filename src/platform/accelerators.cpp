/*
 * Looks up key presses in a table of shortcuts: the key is lowered and the modifiers masked, then
 * the first row equal in both gives the command id.
 */
#include "platform/accelerators.hpp"

#include "platform/keymap.hpp"

namespace plat {

uint32_t LowerKeysym(uint32_t sym) {
    // 0xD7 is Latin-1's multiplication sign, which has no lower case. 'A' (0x41) becomes 0x61.
    if ((sym >= 'A' && sym <= 'Z') || (sym >= 0xC0 && sym <= 0xDE && sym != 0xD7))
        return sym + 0x20;
    return sym;
}

Accelerators Accelerators::Table128() {
    return Accelerators({
        {keysym::F10, 0, 40002},
        {keysym::Return, ModAlt, 40001},
        {keysym::KPEnter, ModAlt, 40001},
        {'z', ModCtrl, 40012},
    });
}

std::optional<int> Accelerators::Match(uint32_t sym, unsigned modifiers) const {
    sym = LowerKeysym(sym);
    modifiers &= ModShift | ModCtrl | ModAlt;
    for (const AcceleratorRow& row : rows_)
        if (row.keysym == sym && row.modifiers == modifiers)
            return row.id;
    return std::nullopt;
}

} // namespace plat
