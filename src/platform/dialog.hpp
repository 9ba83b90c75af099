// The dialog kit. A dialog is a plain C++ model over a DialogView that
// addresses its controls by their numeric ids; texts are CP932 on both
// sides of the view and converted only inside a toolkit view. The response
// loop runs on our own stack, never inside a toolkit callback, and holds a
// ModalScope while the dialog is open, so the game window's Close is
// dropped and no frame runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"

namespace plat {

enum class DialogEventKind {
    Click,            // id: a button
    SelectionChanged, // id: a list; row (-1: none)
    RowActivated,     // id: a list; row; byMouse (double-click) or by Enter
    EntryActivated,   // id: Enter in an entry
    FocusIn,          // id
    FocusOut,         // id
    Closed,           // Escape or the close box
    Toggled,          // id: a check box or radio; row: 1 now checked, 0 not
    Scrolled,         // id: a scale; scroll; row: the position (for Thumb, the new one)
};

// What the player did to a scale. The keys never move the scale: the model
// computes the new value and sets the position itself. Every other change
// (drag, wheel, trough click) arrives as Thumb with its position.
enum class ScrollAction { LineUp, LineDown, PageUp, PageDown, Top, Bottom, Thumb };

struct DialogEvent {
    DialogEventKind kind = DialogEventKind::Closed;
    int id = -1;
    int row = -1;
    bool byMouse = false;
    ScrollAction scroll = ScrollAction::Thumb; // Scrolled only
};

class DialogView {
public:
    virtual ~DialogView() = default;
    virtual void SetCaption(std::string_view cp932) = 0;
    // Labels, buttons and entries. Text set here bypasses an entry's limit.
    virtual void SetText(int id, std::string_view cp932) = 0;
    virtual std::string Text(int id) const = 0;
    // An entry takes at most this many CP932 bytes from the keyboard.
    virtual void SetByteLimit(int id, size_t bytes) = 0;
    // An entry takes only ASCII digits from the keyboard and pastes.
    virtual void SetDigitsOnly(int id) = 0;
    virtual void Enable(int id, bool enabled) = 0;
    virtual void Remove(int id) = 0;
    virtual void SetLines(int id, const std::vector<std::string>& linesCp932) = 0;
    virtual void Select(int id, int row) = 0; // -1: nothing
    virtual int Selection(int id) const = 0;
    virtual void Focus(int id) = 0;
    // 0x00RRGGBB pixels, top row first, stretched over the control; nothing
    // paints it grey 0x808080. A black frame is drawn over either.
    virtual void SetPreview(int id, const std::vector<uint32_t>* pixels, int width, int height) = 0;
    // Check boxes and radios. Radios in one group (the ids in order):
    // checking one unchecks the others. A radio's Toggled comes for the one
    // that got checked and for the one that lost it, in either order.
    virtual void SetRadioGroup(const std::vector<int>& ids) = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    virtual bool Checked(int id) const = 0;
    // Scales: positions min..max (a vertical scale has min at the top);
    // page is what a trough click moves. Line, page, top and bottom keys
    // come as Scrolled events and move nothing.
    virtual void SetScaleRange(int id, int min, int max, int page) = 0;
    virtual void SetScalePosition(int id, int position) = 0;
    virtual int ScalePosition(int id) const = 0;
    // A colour area: filled with 0x00RRGGBB under a black frame.
    virtual void SetColour(int id, uint32_t rgb) = 0;
    // A spin button (digits only): the range of its arrows. Its value is
    // its text (SetText / Text), never clamped into the range.
    virtual void SetSpinRange(int id, int min, int max) = 0;
    // Combos take SetLines / Select / Selection like lists and report
    // SelectionChanged. Setting any control from code gives no event.

    // Blocks until the player does something.
    virtual DialogEvent Next() = 0;
    // The handle a message box shown over this dialog is owned by.
    virtual BoxOwner Owner() const { return BoxOwner::Dialog(0, this); }
};

class DialogModel {
public:
    virtual ~DialogModel() = default;
    virtual bool Done() const = 0;
    virtual void Handle(const DialogEvent& event) = 0;
};

// The view of a dialog for the current back end: the GTK dialog built from
// its resource, transient for the game window, or the scripted headless
// view. Known ids: 110 (save and load), 112 (flag number), 113 (system
// settings), 115 (sound settings), 116 (hero name), 117 (debug window),
// 118 (lists).
std::unique_ptr<DialogView> CreateDialogView(int dialogId);

// while (!model.Done()) model.Handle(view.Next()); under a ModalScope, with
// the view's Owner() the innermost open dialog (InnermostWindow()) meanwhile.
// The game's input is cleared when it closes: what was let go inside the
// dialog must not stay held.
void RunDialog(DialogModel& model, DialogView& view);

// The style sheet every toolkit dialog gets: the proportional family (the
// alias table's face for "ＭＳ Ｐゴシック") at 9 pt on the dialog and its
// children, the fixed one ("ＭＳ ゴシック") at 16 px on its lists. Rules
// apply under the style class DialogStyleClass; an empty family is left to
// the theme. Families are UTF-8.
inline constexpr const char* DialogStyleClass = "nb-dialog";
std::string DialogCss(std::string_view proportionalFamily, std::string_view fixedFamily);

// The part of inserted (UTF-8) that an entry holding current (CP932) takes
// under a limit of limit CP932 bytes: whole characters only, up to the first
// one with no CP932 form or the first that would not fit.
std::string FitCp932(std::string_view currentCp932, std::string_view insertedUtf8, size_t limit);
// The leading ASCII digits of inserted.
std::string_view FitDigits(std::string_view inserted);

} // namespace plat
