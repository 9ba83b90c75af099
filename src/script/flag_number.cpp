/*
 * Lets the user edit one number in a dialog and writes it back to the caller's variable when the
 * dialog ends. The model fills the controls on construction, then reacts to events until it is
 * done, tracking whether the number field has the focus to decide what the close button does.
 */
#include "script/flag_number.hpp"

#include <charconv>
#include <memory>
#include <string>

#include "platform/text.hpp"
#include "script/game_state.hpp"

namespace Game {

std::optional<int> ParseFlagNumber(std::string_view text) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text has to be used up, so "12a" fails, as do " 12", "2048" and a number too large
    // for int.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < 0 || v > FlagNumberMax)
        return std::nullopt;
    return v;
}

FlagNumberModel::FlagNumberModel(plat::DialogView& view, int& value) : view_(view), value_(value) {
    view_.SetCaption(plat::SjisView(u8"ﾀﾞｲｱﾛｸﾞ"));
    view_.SetRadioGroup({FlagOnRadio, FlagOffRadio});
    view_.SetSpinRange(FlagNumberSpin, 0, FlagNumberMax);
    view_.SetText(FlagNumberSpin, std::to_string(value_));
    // The focus starts on the button, which matches fieldFocus_ being false at first.
    view_.Focus(FlagCloseButton);
}

void FlagNumberModel::Handle(const plat::DialogEvent& e) {
    using K = plat::DialogEventKind;
    switch (e.kind) {
    case K::FocusIn:
    case K::FocusOut:
        if (e.id == FlagNumberSpin)
            fieldFocus_ = e.kind == K::FocusIn;
        break;
    case K::EntryActivated:
        if (e.id == FlagNumberSpin)
            OnClose();
        break;
    case K::Click:
        if (e.id == FlagCloseButton)
            OnClose();
        break;
    case K::Closed:
        // Leaving by Escape or the close box still keeps a valid number; only the result differs.
        Store();
        done_ = true;
        result_ = -1;
        break;
    default:
        break; // ON and OFF only read the field
    }
}

// From the field, "閉じる" (or Enter) only moves the focus to the button.
void FlagNumberModel::OnClose() {
    if (fieldFocus_) {
        view_.Focus(FlagCloseButton);
        fieldFocus_ = false;
        return;
    }
    Store();
    done_ = true;
    result_ = 1;
}

void FlagNumberModel::Store() {
    // An invalid text leaves the old value as it was, and the dialog closes all the same.
    if (auto n = ParseFlagNumber(view_.Text(FlagNumberSpin)))
        value_ = *n;
}

int RunFlagNumberDialog(plat::DialogView& view, int& value) {
    FlagNumberModel model(view, value);
    plat::RunDialog(model, view);
    return model.Result();
}

void OpenFlagNumberDialog() {
    std::unique_ptr<plat::DialogView> view = plat::CreateDialogView(FlagNumberDialogId);
    RunFlagNumberDialog(*view, State().FlagNumber);
}

} // namespace Game
