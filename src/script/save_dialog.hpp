// Dialog 110, the save and load dialog: 99 slot lines with date, time and
// comment, the selected save's thumbnail, its comment, delete, and in load
// mode a comment change. Saving happens inside the dialog; loading only
// returns the chosen slot.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dialog.hpp"
#include "script/savefiles.hpp"

namespace Game {

enum SaveDialogControl : int {
    SaveDialogId = 110,
    SlotList = 1021,
    CommentEntry = 1023,
    StoreCommentButton = 1024, // "修正", load mode only
    DeleteButton = 1025,
    PreviewBox = 1058,
    OkButton = 1,
    CancelButton = 2,
};

enum SaveDialogMode : int { SaveMode = 0, LoadMode = 1 };

inline constexpr size_t CommentByteLimit = 30;

// The 99 lines, marker '>' on selectedSlot's line. Formatted on CP932
// bytes, so "%-30s" pads the comment by bytes.
std::vector<std::string> FillSaveList(int selectedSlot);

class SaveLoadDialogModel : public plat::DialogModel {
public:
    // saveGame(fileNumber, commentCp932) writes the save of the running
    // play; true only when it reached the disk.
    using SaveGameFn = std::function<bool(int fileNumber, const std::string& commentCp932)>;

    // selectedSlot: LastSavedSlot at opening (out of range: none).
    // resumable: the running play's page check for loads.
    SaveLoadDialogModel(plat::DialogView& view, int mode, int selectedSlot, SaveGameFn saveGame,
                        PageCheck resumable = {});

    bool Done() const override { return done_; }
    void Handle(const plat::DialogEvent& event) override;
    // The chosen slot, or -1.
    int Result() const { return result_; }

private:
    int SelectedFile() const; // file number of the selected line, or 0
    void OnSelection();
    // byMouse: a double-click, which skips the comment-focus test.
    void OnOk(bool byMouse);
    void StoreComment();
    void Delete();
    void Refill();
    void Finish(int result);

    plat::DialogView& view_;
    int mode_;
    int selectedSlot_;
    SaveGameFn saveGame_;
    PageCheck resumable_;
    bool commentFocus_ = false;
    bool done_ = false;
    int result_ = -1;
};

// Runs the dialog over a view; the result as SaveLoadDialogModel::Result.
int RunSaveLoadDialog(plat::DialogView& view, int mode, int selectedSlot,
                      SaveLoadDialogModel::SaveGameFn saveGame, PageCheck resumable = {});

} // namespace Game
