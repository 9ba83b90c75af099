// The headless dialog view: it records what the model shows and answers
// from the input script's "dialog ID ACTION ARGS" lines, queued per dialog
// id at load in file order. Each opening of dialog ID takes that id's
// actions in order; an opening with none left is logged and gets escape.
// Actions:
//   select LIST ROW | activate LIST ROW key|mouse | text ENTRY "T" |
//   focus ID | enter ENTRY | click BUTTON | escape | shot FILE.png |
//   check ID | scale SCALE KEY|POSITION | combo COMBO ROW | spin SPIN "T"
// ("text" replaces the entry's text with T typed through its filters;
// "shot" is logged and skipped without a window; "check" clicks a check
// box or radio: a check box flips, a radio (a member of a SetRadioGroup
// group) gets checked; "scale" presses
// one of Up, Down, Left, Right, Page_Up, Page_Down, Home, End on it, or
// drags it to POSITION; "spin" replaces the text of a spin button as
// typed: digits only, anything else leaves it as it was).
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog.hpp"

namespace plat {

struct DialogAction {
    std::string action;
    std::vector<std::string> args; // UTF-8
};

// The queued actions of every dialog id (process-wide).
struct DialogScript {
    std::map<int, std::deque<DialogAction>> queued;
    void Reset() { queued.clear(); }
};
DialogScript& Dialogs();

// The scale keys of the "scale" action by their key names; none for others.
std::optional<ScrollAction> ScrollKey(std::string_view key);

// Checks one "dialog" line's arguments: an empty text when they are good.
std::string CheckDialogLine(const std::vector<std::string>& args);
// Adds the "dialog" verb to the input script's table.
void RegisterDialogVerb();

class ScriptedDialogView : public DialogView {
public:
    struct Control {
        std::string text;
        bool enabled = true;
        bool removed = false;
        std::vector<std::string> lines;
        int selection = -1;
        size_t byteLimit = 0; // 0: none
        bool digitsOnly = false;
        bool hasPreview = false;
        std::vector<uint32_t> preview; // empty with hasPreview: grey
        bool checked = false;
        std::vector<int> radioGroup; // the group's ids, when a radio
        int min = 0;                 // scales and spin buttons
        int max = 0;
        int page = 0;
        int position = 0;
        bool hasColour = false;
        uint32_t colour = 0;
    };

    explicit ScriptedDialogView(int dialogId) : dialogId_(dialogId) {}

    void SetCaption(std::string_view cp932) override { caption_ = cp932; }
    void SetText(int id, std::string_view cp932) override { controls_[id].text = cp932; }
    std::string Text(int id) const override;
    void SetByteLimit(int id, size_t bytes) override { controls_[id].byteLimit = bytes; }
    void SetDigitsOnly(int id) override { controls_[id].digitsOnly = true; }
    void Enable(int id, bool enabled) override { controls_[id].enabled = enabled; }
    void Remove(int id) override { controls_[id].removed = true; }
    void SetLines(int id, const std::vector<std::string>& linesCp932) override;
    void Select(int id, int row) override { controls_[id].selection = row; }
    int Selection(int id) const override;
    void Focus(int id) override { focus_ = id; }
    void SetPreview(int id, const std::vector<uint32_t>* pixels, int width, int height) override;
    void SetRadioGroup(const std::vector<int>& ids) override;
    void SetChecked(int id, bool checked) override;
    bool Checked(int id) const override;
    void SetScaleRange(int id, int min, int max, int page) override;
    void SetScalePosition(int id, int position) override;
    int ScalePosition(int id) const override;
    void SetColour(int id, uint32_t rgb) override;
    void SetSpinRange(int id, int min, int max) override;
    DialogEvent Next() override;
    BoxOwner Owner() const override { return BoxOwner::Dialog(dialogId_, this); }

    const std::string& Caption() const { return caption_; }
    // A control as last shown (a default one when never touched).
    const Control& Get(int id) { return controls_[id]; }
    int Focused() const { return focus_; }

private:
    // Turns one action into events (a click on a disabled or removed
    // button gives none and is logged).
    void Apply(const DialogAction& action);
    void Check(int id);
    void Scroll(int id, const std::string& keyOrPosition);

    int dialogId_;
    std::string caption_;
    std::map<int, Control> controls_;
    int focus_ = -1;
    std::deque<DialogEvent> pending_;
};

} // namespace plat
