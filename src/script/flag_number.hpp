// Dialog 112, "ﾀﾞｲｱﾛｸﾞ": a flag number 0..2047 in a spin button and an
// ON / OFF pair, over the game state's FlagNumber. No menu entry and no
// key reach it (command 40014 only), and nothing reads the number.
#pragma once

#include <optional>
#include <string_view>

#include "platform/dialog.hpp"

namespace Game {

enum FlagNumberControl : int {
    FlagNumberDialogId = 112,
    FlagNumberSpin = 1027, // with its arrows (1026)
    FlagOnRadio = 1028,
    FlagOffRadio = 1029,
    FlagCloseButton = 1,
};

inline constexpr int FlagNumberMax = 2047;

// The whole text as a decimal number within 0..FlagNumberMax, or nothing.
std::optional<int> ParseFlagNumber(std::string_view text);

class FlagNumberModel : public plat::DialogModel {
public:
    // value: the number edited; stored when the field holds a valid one.
    FlagNumberModel(plat::DialogView& view, int& value);

    bool Done() const override { return done_; }
    void Handle(const plat::DialogEvent& event) override;
    // 1 after "閉じる", -1 after Escape or the close box.
    int Result() const { return result_; }

private:
    void OnClose();
    void Store();

    plat::DialogView& view_;
    int& value_;
    bool fieldFocus_ = false;
    bool done_ = false;
    int result_ = -1;
};

int RunFlagNumberDialog(plat::DialogView& view, int& value);
// Dialog 112 over State().FlagNumber, modal on the game window.
void OpenFlagNumberDialog();

} // namespace Game
