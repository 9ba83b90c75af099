// Accelerator tables: {key, exact Shift/Ctrl/Alt, command id}. Keys match
// by layout as Windows' virtual keys do: the event's keysym lowered; Lock,
// NumLock, Super and AltGr are ignored. Both back ends check the table
// before anything else sees a key press; a match sends Command(id) when
// the menu model has the id enabled, and the key gives no Char.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace plat {

enum KeyModifier : unsigned { ModShift = 1, ModCtrl = 2, ModAlt = 4 };

struct AcceleratorRow {
    uint32_t keysym; // lowered
    unsigned modifiers;
    int id;
};

class Accelerators {
public:
    Accelerators() = default;
    explicit Accelerators(std::vector<AcceleratorRow> rows) : rows_(std::move(rows)) {}

    // Table 128: F10 -> 40002, Alt+Return (main and keypad Enter) -> 40001,
    // Ctrl+Z -> 40012.
    static Accelerators Table128();

    // The id of the first row matching; the keysym is lowered here.
    std::optional<int> Match(uint32_t keysym, unsigned modifiers) const;
    const std::vector<AcceleratorRow>& Rows() const { return rows_; }

private:
    std::vector<AcceleratorRow> rows_;
};

// The lowered keysym (letters and Latin-1 only).
uint32_t LowerKeysym(uint32_t keysym);

} // namespace plat
