/*
 * Plays a dialog from a script, with no window: lines become queued actions, and actions become
 * the events a dialog reports. CheckDialogLine vets a line, the registered verb files it under its
 * dialog id, and a view takes actions from its own id's queue when Next has no event waiting.
 * Apply then updates the controls and queues the resulting events, while the Set methods change
 * controls without queuing any. Apply converts numbers without testing them, so it depends on
 * lines having passed CheckDialogLine.
 */
#include "platform/headless/headless_dialog.hpp"

#include <charconv>

#include "platform/debug.hpp"
#include "platform/input_script.hpp"
#include "platform/text.hpp"

namespace plat {
namespace {

// The whole string must be a number that fits an int: "-3" gives -3, while "12x", "+5",
// "99999999999" and an empty string give nothing.
std::optional<int> ToInt(const std::string& s) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

void Log(int dialogId, const std::string& what) {
    DebugOutput("dialog " + std::to_string(dialogId) + ": " + ToCp932Lenient(what) + "\n");
}

} // namespace

std::optional<ScrollAction> ScrollKey(std::string_view key) {
    if (key == "Up" || key == "Left")
        return ScrollAction::LineUp;
    if (key == "Down" || key == "Right")
        return ScrollAction::LineDown;
    if (key == "Page_Up")
        return ScrollAction::PageUp;
    if (key == "Page_Down")
        return ScrollAction::PageDown;
    if (key == "Home")
        return ScrollAction::Top;
    if (key == "End")
        return ScrollAction::Bottom;
    return std::nullopt;
}

namespace {

// An empty string passes, so spin can clear its field; a minus sign does not.
bool AllDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

// One store for the program, made on first use. Queues are keyed by dialog id, so actions can wait
// here before a view asks for them.
DialogScript& Dialogs() {
    static DialogScript script;
    return script;
}

// Returns an empty string for a valid line, else the complaint. a[0] is the dialog id, a[1] the
// action, and n counts the operands after them: "5 select 10 2" has n = 2.
std::string CheckDialogLine(const std::vector<std::string>& a) {
    if (a.size() < 2)
        return "takes a dialog id and an action";
    if (!ToInt(a[0]))
        return "\"" + a[0] + "\" is not a dialog id";
    const std::string& act = a[1];
    size_t n = a.size() - 2;
    auto ints = [&](size_t count) {
        for (size_t i = 0; i < count; ++i)
            if (!ToInt(a[2 + i]))
                return "\"" + a[2 + i] + "\" is not a number";
        return std::string();
    };
    if (act == "select")
        return n == 2 ? ints(2) : "select takes a list id and a row";
    if (act == "activate") {
        if (n != 3)
            return "activate takes a list id, a row and key or mouse";
        if (a[4] != "key" && a[4] != "mouse")
            return "activate ends with key or mouse";
        return ints(2);
    }
    if (act == "text")
        return n == 2 ? ints(1) : "text takes an entry id and a text";
    if (act == "focus" || act == "enter" || act == "click")
        return n == 1 ? ints(1) : act + " takes a control id";
    if (act == "escape")
        return n == 0 ? std::string() : "escape takes nothing";
    if (act == "shot")
        return n == 1 ? std::string() : "shot takes a file name";
    if (act == "check")
        return n == 1 ? ints(1) : "check takes a control id";
    if (act == "combo")
        return n == 2 ? ints(2) : "combo takes a combo id and a row";
    if (act == "spin")
        return n == 2 ? ints(1) : "spin takes a spin button id and a text";
    if (act == "scale") {
        if (n != 2)
            return std::string("scale takes a scale id and a key or a position");
        if (!ScrollKey(a[3]) && !ToInt(a[3]))
            return "\"" + a[3] + "\" is neither a scale key nor a position";
        return ints(1);
    }
    return "unknown dialog action \"" + act + "\"";
}

void RegisterDialogVerb() {
    InputVerb verb;
    verb.name = "dialog";
    verb.framed = false;
    verb.check = CheckDialogLine;
    // The id and the action name are split off, so args[0] of a DialogAction is the first operand.
    // The dereference relies on check having accepted the line.
    verb.run = [](const InputStep& s) {
        DialogAction action{s.args[1], std::vector<std::string>(s.args.begin() + 2, s.args.end())};
        Dialogs().queued[*ToInt(s.args[0])].push_back(std::move(action));
    };
    RegisterInputVerb(std::move(verb));
}

std::string ScriptedDialogView::Text(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? std::string() : it->second.text;
}

// A row number means nothing in a new list, so the selection goes back to -1, none.
void ScriptedDialogView::SetLines(int id, const std::vector<std::string>& linesCp932) {
    Control& c = controls_[id];
    c.lines = linesCp932;
    c.selection = -1;
}

int ScriptedDialogView::Selection(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? -1 : it->second.selection;
}

void ScriptedDialogView::SetPreview(int id, const std::vector<uint32_t>* pixels, int width, int height) {
    Control& c = controls_[id];
    c.hasPreview = true;
    if (pixels && width > 0 && height > 0 && pixels->size() == static_cast<size_t>(width) * height)
        c.preview = *pixels;
    else
        c.preview.clear();
}

void ScriptedDialogView::SetRadioGroup(const std::vector<int>& ids) {
    for (int id : ids)
        controls_[id].radioGroup = ids;
}

// Checking clears the whole group before setting id, so one member ends up checked. Unchecking
// leaves the partners alone.
void ScriptedDialogView::SetChecked(int id, bool checked) {
    Control& c = controls_[id];
    if (checked) {
        for (int other : c.radioGroup)
            controls_[other].checked = false;
    }
    controls_[id].checked = checked;
}

bool ScriptedDialogView::Checked(int id) const {
    auto it = controls_.find(id);
    return it != controls_.end() && it->second.checked;
}

// A max below min collapses the range to min, and the position is pulled inside: at 80, a new
// range of 0 to 50 gives 50.
void ScriptedDialogView::SetScaleRange(int id, int min, int max, int page) {
    Control& c = controls_[id];
    c.min = min;
    c.max = max < min ? min : max;
    c.page = page;
    c.position = c.position < c.min ? c.min : c.position > c.max ? c.max : c.position;
}

void ScriptedDialogView::SetScalePosition(int id, int position) {
    Control& c = controls_[id];
    c.position = position < c.min ? c.min : position > c.max ? c.max : position;
}

int ScriptedDialogView::ScalePosition(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? 0 : it->second.position;
}

void ScriptedDialogView::SetColour(int id, uint32_t rgb) {
    Control& c = controls_[id];
    c.hasColour = true;
    c.colour = rgb & 0xFFFFFF;
}

void ScriptedDialogView::SetSpinRange(int id, int min, int max) {
    Control& c = controls_[id];
    c.min = min;
    c.max = max < min ? min : max;
}

// A click: a check box flips; a radio gets checked and its checked partner
// loses it; nothing happens to a radio already checked.
void ScriptedDialogView::Check(int id) {
    Control& c = controls_[id];
    if (!c.enabled || c.removed) {
        Log(dialogId_, "check " + std::to_string(id) + ": not available");
        return;
    }
    if (c.radioGroup.empty()) {
        c.checked = !c.checked;
        pending_.push_back({DialogEventKind::Toggled, id, c.checked ? 1 : 0, false});
        return;
    }
    if (c.checked)
        return;
    // Partners go off before id goes on, and the events keep that order: with 2 checked in the
    // group 1, 2, 3, Check(3) queues Toggled for 2 with 0, then Toggled for 3 with 1.
    std::vector<int> group = c.radioGroup;
    for (int other : group) {
        Control& o = controls_[other];
        if (other != id && o.checked) {
            o.checked = false;
            pending_.push_back({DialogEventKind::Toggled, other, 0, false});
        }
    }
    controls_[id].checked = true;
    pending_.push_back({DialogEventKind::Toggled, id, 1, false});
}

// A key reports its action with the present position and moves nothing; the position changes when
// SetScalePosition is called.
void ScriptedDialogView::Scroll(int id, const std::string& keyOrPosition) {
    Control& c = controls_[id];
    if (auto key = ScrollKey(keyOrPosition)) {
        DialogEvent e{DialogEventKind::Scrolled, id, c.position, false};
        e.scroll = *key;
        pending_.push_back(e);
        return;
    }
    // A drag: only a position that differs reports, as the adjustment does.
    int before = c.position;
    // The position is clamped before the comparison: at the end of a 0 to 100 range, a drag to 150
    // stays at 100 and reports nothing.
    SetScalePosition(id, *ToInt(keyOrPosition));
    if (controls_[id].position != before)
        pending_.push_back({DialogEventKind::Scrolled, id, controls_[id].position, false});
}

void ScriptedDialogView::Apply(const DialogAction& a) {
    auto id = [&](size_t i) { return *ToInt(a.args[i]); };
    if (a.action == "select" || a.action == "activate" || a.action == "combo") {
        Control& list = controls_[id(0)];
        int row = id(1);
        // -1 passes and stands for no selection. With three lines, -1 to 2 are accepted and 3 is
        // refused.
        if (row < -1 || row >= static_cast<int>(list.lines.size())) {
            Log(dialogId_, a.action + ": no row " + a.args[1]);
            return;
        }
        // SelectionChanged is queued just for a real change and comes before RowActivated, so
        // activating the row already selected gives RowActivated alone.
        if (list.selection != row) {
            list.selection = row;
            pending_.push_back({DialogEventKind::SelectionChanged, id(0), row, false});
        }
        if (a.action == "activate")
            pending_.push_back({DialogEventKind::RowActivated, id(0), row, a.args[2] == "mouse"});
    } else if (a.action == "text") {
        Control& entry = controls_[id(0)];
        // The digit rule is applied before the byte limit, and a limit of 0 means none. The new
        // text replaces the old one and queues no event, so the dialog sees it when it next reads
        // Text.
        std::string_view inserted = entry.digitsOnly ? FitDigits(a.args[1]) : std::string_view(a.args[1]);
        std::string typed = entry.byteLimit ? FitCp932("", inserted, entry.byteLimit) : std::string(inserted);
        entry.text = ToCp932Lenient(typed);
    } else if (a.action == "focus") {
        // The control losing the focus reports before the one gaining it, and focusing the same
        // control again reports nothing.
        if (focus_ >= 0 && focus_ != id(0))
            pending_.push_back({DialogEventKind::FocusOut, focus_, -1, false});
        if (focus_ != id(0))
            pending_.push_back({DialogEventKind::FocusIn, id(0), -1, false});
        focus_ = id(0);
    } else if (a.action == "enter") {
        pending_.push_back({DialogEventKind::EntryActivated, id(0), -1, false});
    } else if (a.action == "click") {
        const Control& button = controls_[id(0)];
        if (!button.enabled || button.removed) {
            Log(dialogId_, "click " + a.args[0] + ": not available");
            return;
        }
        pending_.push_back({DialogEventKind::Click, id(0), -1, false});
    } else if (a.action == "escape") {
        pending_.push_back({DialogEventKind::Closed, -1, -1, false});
    } else if (a.action == "shot") {
        Log(dialogId_, "shot " + a.args[0] + ": no window, skipped");
    } else if (a.action == "check") {
        Check(id(0));
    } else if (a.action == "scale") {
        Scroll(id(0), a.args[1]);
    } else if (a.action == "spin") {
        if (AllDigits(a.args[1]))
            controls_[id(0)].text = a.args[1];
        else
            Log(dialogId_, "spin " + a.args[0] + ": not a number, refused");
    }
}

DialogEvent ScriptedDialogView::Next() {
    // An action may yield no event, as text, shot and a refused click do, so the loop goes on to
    // the next one. When it yields several, they are handed out before another action runs.
    while (pending_.empty()) {
        auto& queue = Dialogs().queued[dialogId_];
        // A used-up or missing script closes the dialog, so a run does not wait for an event that
        // cannot come.
        if (queue.empty()) {
            Log(dialogId_, "unscripted: escape");
            return {DialogEventKind::Closed, -1, -1, false};
        }
        DialogAction a = std::move(queue.front());
        queue.pop_front();
        Apply(a);
    }
    DialogEvent e = pending_.front();
    pending_.pop_front();
    return e;
}

} // namespace plat
