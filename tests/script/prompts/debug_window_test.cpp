// The debug window: the page information, showing and changing variables,
// the jump request, the two lists, and no window without a running script.
#include <climits>
#include <cstring>

#include "play_test_support.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "script/debug_window.hpp"
#include "script/game_script.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/variables.hpp"

namespace gametest {
namespace {

using namespace Game;

// An action is a verb with string arguments, so the control's number is passed as text.
plat::DialogAction Text(int id, const std::string& utf8) { return {"text", {std::to_string(id), utf8}}; }
plat::DialogAction Click(int id) { return {"click", {std::to_string(id)}}; }

class DebugWindowTest : public PlayTest {
protected:
    void SetUp() override {
        // The dialog queues are global; actions left over from an earlier test would otherwise
        // drive this window.
        plat::Dialogs().Reset();
        // Page 1, a break, PRSK; a label with no break before it; a second
        // page.
        std::string text = ScriptText({u8".PST SCORE = 11", u8"", u8".LAB PRSK", u8".PST SCORE = 12",
                                       u8".LAB BAD", u8"", u8".PST SCORE = 13"});
        // The script is compiled but not run, so SCORE has no value until a test sets one.
        script_.Compile(text.data(), text.size(), "d.txt");
        // The window takes its line from the current command, which no run has set here.
        script_.currentCommand = script_.First();
    }
    // Runs the window with these actions; the result.
    int Run(const std::vector<plat::DialogAction>& actions) {
        // Actions go to the end of the window's queue. Those the window does not consume stay
        // there, which lets a test check that it is empty afterwards.
        for (const auto& a : actions)
            plat::Dialogs().queued[DebugWindowId].push_back(a);
        // Kept in a member so that the fields can be read after the window has closed. The next
        // run replaces it.
        view_ = std::make_unique<plat::ScriptedDialogView>(DebugWindowId);
        return RunDebugWindow(*view_, script_);
    }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> out;
        for (const auto& b : headless_->Boxes())
            out.push_back(b.captionCp932 + "|" + b.textCp932);
        return out;
    }
    static std::string Box(const char8_t* caption, const char8_t* text) { return Cp(caption) + "|" + Cp(text); }
    int Live(const char* name) {
        auto* v = TextScript::FindVariable(TextScript::NumberVariable, name);
        // INT_MIN stands for a missing variable, so the comparison fails with a readable value
        // instead of following a null pointer.
        return v ? v->value : INT_MIN;
    }

    GameScript script_;
    std::unique_ptr<plat::ScriptedDialogView> view_;
};

TEST_F(DebugWindowTest, PageInformationFromTheStateBlocks) {
    struct Row {
        int kind;
        const char* chr;
        const char* grp;
    } rows[] = {{0, "-----", "Black"}, {1, "-----", "White"}, {2, "-----", "bg10000"}, {3, "A010203", "-----"}};
    for (const Row& r : rows) {
        // Reset at the start of a round, not at its end, so the last row's character background is
        // still set after the loop and supplies A010203 to the window below.
        State().Reset();
        SetStateBlock(BackgroundBlock, r.kind, r.kind == 3 ? "A010203" : "bg10000");
        PageInfo info = DescribeStateBlocks();
        EXPECT_EQ(info.chr, r.chr) << r.kind;
        EXPECT_EQ(info.grp, r.grp) << r.kind;
        EXPECT_EQ(info.chl, "-----");
        EXPECT_EQ(info.wav, "-----");
    }
    // The same kind reads differently by block: 1 shows the name for the overlay and the music,
    // but dashes for a sound effect, which shows its name, marked as a loop, at kind 2.
    SetStateBlock(OverlayBlock, 1, "B000102");
    SetStateBlock(BgmBlock, 1, "BGM03");
    SetStateBlock(Se1Block, 1, "SE01"); // played once, maybe still sounding
    SetStateBlock(Se2Block, 2, "SE05");
    // Escape gives -1; an accepted jump gives 0.
    EXPECT_EQ(Run({{"escape", {}}}), -1);
    EXPECT_EQ(view_->Text(ChlInfo), "B000102");
    EXPECT_EQ(view_->Text(WavInfo), "BGM03");
    EXPECT_EQ(view_->Text(Se1Info), "-----");
    EXPECT_EQ(view_->Text(Se2Info), "SE05 (Loop)");
    EXPECT_EQ(view_->Text(ChrInfo), "A010203");
    // The lexer is past the first command's line end when it records it
    // (2); the window shows one less.
    ASSERT_EQ(script_.First()->line, 2u);
    EXPECT_EQ(view_->Text(LineInfo), "1");
    EXPECT_EQ(view_->Caption(), Cp(u8"デバッグウィンドウ"));
}

TEST_F(DebugWindowTest, ShowAndChangeVariables) {
    TextScript::SetVariable("SCORE", 11);
    // Taken before the window opens, so it holds SCORE at 11 and the changes made below can be
    // told apart from it.
    TextScript::SnapshotVariables();
    // Three answers for the question whether to add a missing variable, used in order: No for the
    // first try at NEW, Yes for the second, Yes for BIG. Caption and part of the text select the
    // box.
    headless_->ScriptAnswer(Cp(u8"エラー"), plat::AnswerNo, Cp(u8"追加しますか"));
    headless_->ScriptAnswer(Cp(u8"エラー"), plat::AnswerYes, Cp(u8"追加しますか"));
    headless_->ScriptAnswer(Cp(u8"エラー"), plat::AnswerYes, Cp(u8"追加しますか"));
    // All the clicks share one window: an error box or a refused question leaves it open, and the
    // fields keep their text between clicks. NEW can therefore be tried a second time without
    // retyping the 5.
    Run({
        Click(ShowVariableButton),                       // no name
        Text(VariableNameEntry, "score"), Click(ShowVariableButton), // 11, folded
        Text(VariableValueEntry, ""), Click(ChangeVariableButton),   // no value
        Text(VariableValueEntry, "7"), Click(ChangeVariableButton),  // SCORE 7
        Text(VariableNameEntry, "NEW"), Click(ShowVariableButton),   // missing
        Text(VariableValueEntry, "5"), Click(ChangeVariableButton),  // No
        Click(ChangeVariableButton),                                 // Yes: created
        Text(VariableNameEntry, "BIG"), Text(VariableValueEntry, "-99999999999x"),
        Click(ChangeVariableButton), // "-" refused: nothing typed
        Text(VariableValueEntry, "99999999999"), Click(ChangeVariableButton),
        Click(DebugCloseButton),
    });
    // Showing SCORE adds no box, since its value goes into the entry field. The refused
    // "-99999999999x" leaves that field empty rather than with the earlier 5, hence the second
    // request for a number.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           Box(u8"エラー", u8"変数名を入力してください"),
                           Box(u8"エラー", u8"数値を入力してください"),
                           Box(u8"変数", u8"変更しました"),
                           Box(u8"エラー", u8"変数がありません"),
                           Box(u8"エラー", u8"変数がありません。新たに現在の数値で追加しますか？"),
                           Box(u8"エラー", u8"変数がありません。新たに現在の数値で追加しますか？"),
                           Box(u8"変数", u8"変更しました"),
                           Box(u8"エラー", u8"数値を入力してください"),
                           Box(u8"エラー", u8"変数がありません。新たに現在の数値で追加しますか？"),
                           Box(u8"変数", u8"変更しました"),
                       }));
    EXPECT_EQ(Live("SCORE"), 7);
    EXPECT_EQ(Live("NEW"), 5);
    // 99999999999 is above 2147483647, the largest int.
    EXPECT_EQ(Live("BIG"), INT_MAX); // saturated
    // The page-start snapshot keeps what a save of this page stores.
    ASSERT_EQ(TextScript::Engine().snapshot.entries.size(), 1u);
    EXPECT_EQ(TextScript::Engine().snapshot.entries.begin()->second->value, 11);
    EXPECT_EQ(script_.DebugJumpPending, 0);
}

TEST_F(DebugWindowTest, ShowWritesTheValueAndTheFieldsHoldTwentyNineBytes) {
    TextScript::SetVariable("SCORE", 11);
    // 40 characters, more than the field takes, to show that the text is cut rather than refused.
    Run({Text(VariableNameEntry, "SCORE"), Click(ShowVariableButton), Text(LabelEntry, std::string(40, 'L')),
         {"escape", {}}});
    EXPECT_EQ(view_->Text(VariableValueEntry), "11");
    EXPECT_EQ(view_->Text(LabelEntry), std::string(DebugEntryBytes, 'L'));
    EXPECT_TRUE(view_->Get(VariableValueEntry).digitsOnly);
}

TEST_F(DebugWindowTest, JumpOnlyToALabelWithABreakBeforeIt) {
    // The three refusals come in one run because a refused jump keeps the window open; Escape ends
    // it with -1. BAD exists but follows a .PST line with no blank line between, so no page starts
    // there.
    EXPECT_EQ(Run({Click(JumpButton), Text(LabelEntry, "NOPE"), Click(JumpButton), Text(LabelEntry, "BAD"),
                   Click(JumpButton), {"escape", {}}}),
              -1);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           Box(u8"エラー", u8"ラベル名を入力してください"),
                           Box(u8"エラー", u8"指定したラベルがありません"),
                           Box(u8"エラー", u8"ラベルの直前にページ区切りがありません"),
                       }));
    // A refused label leaves no trace in the script, neither the request nor the name.
    EXPECT_EQ(script_.DebugJumpPending, 0);
    EXPECT_EQ(script_.DebugJumpLabel[0], '\0');

    // The label is found whatever its case, PRSK in the script, and is stored as typed. Success
    // closes the window by itself, so no Escape is queued.
    EXPECT_EQ(Run({Text(LabelEntry, "prsk"), Click(JumpButton)}), 0);
    EXPECT_EQ(script_.DebugJumpPending, 1);
    EXPECT_STREQ(script_.DebugJumpLabel, "prsk");
    EXPECT_TRUE(plat::Dialogs().queued[DebugWindowId].empty());
}

TEST_F(DebugWindowTest, ListsShowEveryLineWholeAndSorted) {
    TextScript::ClearVariables(TextScript::Engine().variables);
    TextScript::SetVariable("LONGNAME_123456789", 5);
    TextScript::SetVariable("b", 2);
    TextScript::SetVariable("A", 1);
    // Names are right-aligned to eight characters, and a longer one is kept whole and pushes its
    // value out. The order ignores case: by plain bytes, b would come after LONGNAME_123456789.
    EXPECT_EQ(VariableListLines(),
              (std::vector<std::string>{"       A : 1", "       b : 2", "LONGNAME_123456789 : 5"}));
    // Given out of order and in mixed case: scene_a must come before SCENE_B, although small
    // letters follow capitals in byte order.
    script_.SceneFlagList = {"SCENE_B", "scene_a", "SCENE_WITH_A_VERY_LONG_NAME_0123456789"};
    EXPECT_EQ(SceneFlagListLines(script_),
              (std::vector<std::string>{"scene_a", "SCENE_B", "SCENE_WITH_A_VERY_LONG_NAME_0123456789"}));

    // Both lists open over the window and close on OK and Escape.
    plat::Dialogs().queued[ListDialogId] = {Click(ListOk), {"escape", {}}};
    Run({Click(VariableListButton), Click(SceneFlagListButton), Click(DebugCloseButton)});
    EXPECT_TRUE(plat::Dialogs().queued[ListDialogId].empty());
    EXPECT_TRUE(plat::Dialogs().queued[DebugWindowId].empty());

    // Drives the model directly, without the debug window, to check its caption, its lines and
    // which event finishes it.
    plat::ScriptedDialogView list(ListDialogId);
    ListDialogModel model(list, Cp(u8"シーン再生フラグ一覧"), SceneFlagListLines(script_));
    EXPECT_EQ(list.Caption(), Cp(u8"シーン再生フラグ一覧"));
    EXPECT_EQ(list.Get(ListBox).lines.size(), 3u);
    model.Handle({plat::DialogEventKind::RowActivated, ListBox, 0, true});
    EXPECT_FALSE(model.Done()); // a double-click is not OK
    model.Handle({plat::DialogEventKind::RowActivated, ListBox, 0, false});
    EXPECT_TRUE(model.Done());
}

TEST_F(DebugWindowTest, NothingOpensWithoutARunningScript) {
    // The queued Escape serves as a probe: still there after the first call, no window ran; gone
    // after the second, one did.
    plat::Dialogs().queued[DebugWindowId] = {{"escape", {}}};
    State().RunningGameScript = nullptr;
    OpenDebugWindow();
    EXPECT_EQ(plat::Dialogs().queued[DebugWindowId].size(), 1u);
    State().RunningGameScript = &script_;
    OpenDebugWindow();
    EXPECT_TRUE(plat::Dialogs().queued[DebugWindowId].empty());
    // script_ is destroyed before the base fixture resets the state, so the pointer must not be
    // left set.
    State().RunningGameScript = nullptr;
}

} // namespace
} // namespace gametest
