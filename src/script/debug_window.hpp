// The debug window (dialog 117, "デバッグウィンドウ") on the running game
// script: where the page is and what it shows and plays, a variable shown
// or changed in the live table, a jump to a label requested from the page
// wait, and the lists (dialog 118) of all variables and scene flags.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog.hpp"

namespace Game {

class GameScript;

enum DebugWindowControl : int {
    DebugWindowId = 117,
    VariableNameEntry = 1063,
    VariableValueEntry = 1064,
    ShowVariableButton = 1065,  // "表示"
    ChangeVariableButton = 1066, // "変更"
    LabelEntry = 1067,
    JumpButton = 1068,          // "ジャンプ"
    ChrInfo = 1069,
    GrpInfo = 1070,
    WavInfo = 1071,
    Se1Info = 1072,
    Se2Info = 1073,
    VariableListButton = 1074,
    ChlInfo = 1075,
    SceneFlagListButton = 1076,
    LineInfo = 1077,
    DebugCloseButton = 2,
};

enum ListDialogControl : int {
    ListDialogId = 118,
    ListBox = 1071,
    ListOk = 1,
};

// The name and label fields take this many CP932 bytes; the value field
// as many digits.
inline constexpr size_t DebugEntryBytes = 29;

// The page-information texts of the state blocks, by control id (1069 to
// 1075 but 1074).
struct PageInfo {
    std::string chr, grp, chl, wav, se1, se2;
};
PageInfo DescribeStateBlocks();

// The variable list: "%8s : %d" per variable of the live table, whole, in
// CompareFoldCp932 order.
std::vector<std::string> VariableListLines();
// The scene flags as stored, in the same order.
std::vector<std::string> SceneFlagListLines(const GameScript& script);

class DebugWindowModel : public plat::DialogModel {
public:
    DebugWindowModel(plat::DialogView& view, GameScript& script);

    bool Done() const override { return done_; }
    void Handle(const plat::DialogEvent& event) override;
    // 0 after a jump request, -1 closed.
    int Result() const { return result_; }

private:
    void ShowVariable();
    void ChangeVariable();
    void Jump();

    plat::DialogView& view_;
    GameScript& script_;
    bool done_ = false;
    int result_ = -1;
};

int RunDebugWindow(plat::DialogView& view, GameScript& script);

// Dialog 118 with these lines and this caption; closes on OK or Escape.
class ListDialogModel : public plat::DialogModel {
public:
    ListDialogModel(plat::DialogView& view, const std::string& captionCp932, std::vector<std::string> lines);
    bool Done() const override { return done_; }
    void Handle(const plat::DialogEvent& event) override;

private:
    bool done_ = false;
};

// Dialog 118 over the current back end's view.
void OpenListDialog(const std::string& captionCp932, std::vector<std::string> lines);

// Dialog 117 on RunningGameScript; nothing without a running script.
void OpenDebugWindow();

} // namespace Game
