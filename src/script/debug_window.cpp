/*
 * Drives the debug dialog over a running script, and the plain list dialog it opens. The
 * constructor fills the view once from the shared state; after that Handle turns clicks into
 * showing or changing a variable, listing variables or scene flags, or asking for a jump. The
 * window never moves the script itself: a jump leaves the label and a pending flag in the
 * GameScript and closes the dialog. Both models end by setting done_.
 */
#include "script/debug_window.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "script/game_script.hpp"
#include "script/game_state.hpp"
#include "shell/misc.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/script_error.hpp"
#include "textscript/variables.hpp"

namespace Game {
namespace {

// Stands in every field that has nothing to show.
constexpr const char* NoName = "-----";

void ShowError(const plat::DialogView& view, std::string_view textCp932) {
    plat::MessageBox(view.Owner(), textCp932, plat::SjisView(u8"エラー"), plat::BoxOk | plat::BoxIconError);
}

// The sort is stable, so lines that differ only by case keep the order they came in.
void SortLines(std::vector<std::string>& lines) {
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return plat::CompareFoldCp932(a, b) < 0; });
}

// What an entry holds, as the window reads it: at most DebugEntryBytes.
std::string EntryText(const plat::DialogView& view, int id) {
    return plat::CutCp932(view.Text(id), DebugEntryBytes);
}

} // namespace

// The background block fills one of two fields by its kind: kind 3 puts its name in chr and leaves
// grp at "-----", while kinds 0 to 2 fill grp and leave chr at "-----".
PageInfo DescribeStateBlocks() {
    const auto& b = State().StateBlocks;
    PageInfo info;
    const StateBlock& bg = b[BackgroundBlock];
    info.chr = bg.kind == 3 ? std::string(bg.Name()) : NoName;
    switch (bg.kind) {
    case 0:
        info.grp = "Black";
        break;
    case 1:
        info.grp = "White";
        break;
    case 2:
        info.grp = std::string(bg.Name());
        break;
    default:
        info.grp = NoName;
        break;
    }
    info.chl = b[OverlayBlock].kind != 0 ? std::string(b[OverlayBlock].Name()) : NoName;
    info.wav = b[BgmBlock].kind != 0 ? std::string(b[BgmBlock].Name()) : NoName;
    // A sound played once shows nothing, even while it still sounds.
    auto effect = [](const StateBlock& s) { return s.kind == 2 ? std::string(s.Name()) + " (Loop)" : NoName; };
    info.se1 = effect(b[Se1Block]);
    info.se2 = effect(b[Se2Block]);
    return info;
}

// Names shorter than eight bytes are padded on the left to line up the colons: "abc" holding 5
// becomes five spaces, then "abc : 5". The padding is part of the text that is sorted, so it
// counts in the order.
std::vector<std::string> VariableListLines() {
    std::vector<std::string> lines;
    TextScript::ForEachVariable(TextScript::Engine().variables, [&](const TextScript::Variable& v) {
        std::string line = v.name.size() < 8 ? std::string(8 - v.name.size(), ' ') + v.name : v.name;
        lines.push_back(line + " : " + std::to_string(v.value));
    });
    SortLines(lines);
    return lines;
}

// Sorts a copy, so the script's own list keeps its order.
std::vector<std::string> SceneFlagListLines(const GameScript& script) {
    std::vector<std::string> lines = script.SceneFlagList;
    SortLines(lines);
    return lines;
}

// Everything shown here is read once; the fields do not follow later changes of the state.
DebugWindowModel::DebugWindowModel(plat::DialogView& view, GameScript& script) : view_(view), script_(script) {
    view_.SetCaption(plat::SjisView(u8"デバッグウィンドウ"));
    view_.SetByteLimit(VariableNameEntry, DebugEntryBytes);
    view_.SetByteLimit(VariableValueEntry, DebugEntryBytes);
    view_.SetDigitsOnly(VariableValueEntry);
    view_.SetByteLimit(LabelEntry, DebugEntryBytes);
    const TextScript::Command* current = script_.currentCommand;
    // Widened before the subtraction, so that a line of 0 gives -1 and cannot wrap round. Without
    // a current command the placeholder is shown.
    view_.SetText(LineInfo, current ? std::to_string(static_cast<long long>(current->line) - 1) : NoName);
    const PageInfo info = DescribeStateBlocks();
    view_.SetText(ChrInfo, info.chr);
    view_.SetText(GrpInfo, info.grp);
    view_.SetText(ChlInfo, info.chl);
    view_.SetText(WavInfo, info.wav);
    view_.SetText(Se1Info, info.se1);
    view_.SetText(Se2Info, info.se2);
    view_.Focus(VariableNameEntry);
}

// Closing the window and the close button end alike, with result -1. Other events than these and
// clicks are ignored, and after a failed action the window stays open.
void DebugWindowModel::Handle(const plat::DialogEvent& e) {
    using K = plat::DialogEventKind;
    if (e.kind == K::Closed) {
        done_ = true;
        result_ = -1;
        return;
    }
    if (e.kind != K::Click)
        return;
    switch (e.id) {
    case ShowVariableButton:
        ShowVariable();
        break;
    case ChangeVariableButton:
        ChangeVariable();
        break;
    case JumpButton:
        Jump();
        break;
    case VariableListButton:
        OpenListDialog(plat::Sjis(u8"変数一覧"), VariableListLines());
        break;
    case SceneFlagListButton:
        OpenListDialog(plat::Sjis(u8"シーン再生フラグ一覧"), SceneFlagListLines(script_));
        break;
    case DebugCloseButton:
        done_ = true;
        result_ = -1;
        break;
    default:
        break;
    }
}

// Only number variables are looked up. An unknown name gives an error box and leaves the value
// entry as it was.
void DebugWindowModel::ShowVariable() {
    const std::string name = EntryText(view_, VariableNameEntry);
    if (name.empty()) {
        ShowError(view_, plat::SjisView(u8"変数名を入力してください"));
        return;
    }
    if (const TextScript::Variable* v = TextScript::FindVariable(TextScript::NumberVariable, name))
        view_.SetText(VariableValueEntry, std::to_string(v->value));
    else
        ShowError(view_, plat::SjisView(u8"変数がありません"));
}

// Both entries are checked before the lookup, so the offer to create a variable comes only when
// there is a value to give it. Answering anything but yes leaves the table as it was.
void DebugWindowModel::ChangeVariable() {
    const std::string name = EntryText(view_, VariableNameEntry);
    if (name.empty()) {
        ShowError(view_, plat::SjisView(u8"変数名を入力してください"));
        return;
    }
    const std::string value = EntryText(view_, VariableValueEntry);
    if (value.empty()) {
        ShowError(view_, plat::SjisView(u8"数値を入力してください"));
        return;
    }
    TextScript::Variable* v = TextScript::FindVariable(TextScript::NumberVariable, name);
    if (!v) {
        if (plat::MessageBox(view_.Owner(), plat::SjisView(u8"変数がありません。新たに現在の数値で追加しますか？"),
                             plat::SjisView(u8"エラー"), plat::BoxYesNo | plat::BoxIconQuestion) != plat::AnswerYes)
            return;
        // Created with 0 first, then given its value by the same assignment as an existing
        // variable. A null result ends the action without a message.
        v = TextScript::SetVariable(name, 0);
        if (!v)
            return;
    }
    // The live table only: the page-start snapshot keeps what a save of
    // this page stores.
    v->value = AtoI(value);
    plat::MessageBox(view_.Owner(), plat::SjisView(u8"変更しました"), plat::SjisView(u8"変数"), plat::BoxOk);
}

// The label is looked up before anything is stored, so a name the script does not have never
// becomes a pending jump.
void DebugWindowModel::Jump() {
    const std::string label = EntryText(view_, LabelEntry);
    if (label.empty()) {
        ShowError(view_, plat::SjisView(u8"ラベル名を入力してください"));
        return;
    }
    TextScript::Command* found = nullptr;
    try {
        found = script_.FindLabel(label);
    } catch (const TextScript::ScriptError2& error) {
        // The length is bounded by the array, so the text need not end in a NUL.
        ShowError(view_, std::string_view(error.text, strnlen(error.text, sizeof error.text)));
        return;
    }
    if (!found) {
        ShowError(view_, plat::SjisView(u8"指定したラベルがありません"));
        return;
    }
    // Cut to one byte less than the buffer, which is cleared before the copy, so the stored label
    // always ends in a NUL.
    const std::string kept = plat::CutCp932(label, sizeof script_.DebugJumpLabel - 1);
    std::memset(script_.DebugJumpLabel, 0, sizeof script_.DebugJumpLabel);
    std::memcpy(script_.DebugJumpLabel, kept.data(), kept.size());
    // From here the request rests with the script, and closing with result 0 tells the caller that
    // a jump was set.
    script_.DebugJumpPending = 1;
    done_ = true;
    result_ = 0;
}

// Gives 0 when a jump was requested and -1 when the window was just closed.
int RunDebugWindow(plat::DialogView& view, GameScript& script) {
    DebugWindowModel model(view, script);
    plat::RunDialog(model, view);
    return model.Result();
}

ListDialogModel::ListDialogModel(plat::DialogView& view, const std::string& captionCp932,
                                 std::vector<std::string> lines) {
    view.SetCaption(captionCp932);
    view.SetLines(ListBox, lines);
    view.Focus(ListBox);
}

// Activating a row with the mouse does not close the list; with the keyboard it does.
void ListDialogModel::Handle(const plat::DialogEvent& e) {
    using K = plat::DialogEventKind;
    // Enter on the list is the default button's.
    if (e.kind == K::Closed || (e.kind == K::Click && e.id == ListOk) || (e.kind == K::RowActivated && !e.byMouse))
        done_ = true;
}

// The view is declared before the model, so it outlives the model that was built on it.
void OpenListDialog(const std::string& captionCp932, std::vector<std::string> lines) {
    std::unique_ptr<plat::DialogView> view = plat::CreateDialogView(ListDialogId);
    ListDialogModel model(*view, captionCp932, std::move(lines));
    plat::RunDialog(model, *view);
}

// Does nothing unless a script is running. The result can be dropped, since a requested jump is
// already stored in the script.
void OpenDebugWindow() {
    GameScript* script = State().RunningGameScript;
    if (!script)
        return;
    std::unique_ptr<plat::DialogView> view = plat::CreateDialogView(DebugWindowId);
    RunDebugWindow(*view, *script);
}

} // namespace Game
