/*
 * Runs the save and load dialog as a model that knows only a plat::DialogView, never a concrete
 * window. The constructor fills the view, and Handle then turns each event into a selection
 * change, a save, a load check, a comment change or a delete. List rows and the dialog's result
 * count slots from 0 while save files count from 1, so most methods begin with SelectedFile(),
 * where 0 means no file. Finish() records the result, which RunSaveLoadDialog returns once the
 * dialog has ended.
 */
#include "script/save_dialog.hpp"

#include <cstdio>

#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "script/savefiles.hpp"

namespace Game {
namespace {

// The format must hold exactly one int conversion. Results longer than 255 bytes are cut.
std::string Format(const char* formatCp932, int n) {
    char text[256];
    std::snprintf(text, sizeof text, formatCp932, n);
    return text;
}

// Any answer other than yes counts as no.
bool AskYesNo(const plat::BoxOwner& owner, const std::string& textCp932, const char8_t* caption) {
    return plat::MessageBox(owner, textCp932, plat::SjisView(caption), plat::BoxYesNo | plat::BoxIconQuestion) ==
           plat::AnswerYes;
}

void ShowError(const plat::BoxOwner& owner, const std::string& textCp932) {
    plat::MessageBox(owner, textCp932, plat::SjisView(u8"エラー"), plat::BoxOk | plat::BoxIconError);
}

} // namespace

std::vector<std::string> FillSaveList(int selectedSlot) {
    std::vector<std::string> lines;
    lines.reserve(SaveFileCount);
    for (int i = 1; i <= SaveFileCount; ++i) {
        // selectedSlot counts from 0 and i from 1, so slot 2 marks file 3, and -1 marks no line.
        char marker = i == selectedSlot + 1 ? '>' : ' ';
        char line[128];
        // A file without a readable header still gets a line, so row + 1 stays the file number
        // that SelectedFile() computes.
        if (auto h = ReadSaveHeader(i)) {
            const plat::LocalDateTime& t = h->time;
            std::snprintf(line, sizeof line, "%c%02d %04d/%02d/%02d %02d:%02d:%02d %-30s ", marker, i, t.year,
                          t.month, t.day, t.hour, t.minute, t.second, h->comment.c_str());
        } else {
            std::snprintf(line, sizeof line, "%c%02d ----/--/-- --:--:-- --------------------", marker, i);
        }
        lines.emplace_back(line);
    }
    return lines;
}

SaveLoadDialogModel::SaveLoadDialogModel(plat::DialogView& view, int mode, int selectedSlot,
                                         SaveGameFn saveGame, PageCheck resumable)
    : view_(view), mode_(mode),
      selectedSlot_(selectedSlot >= 0 && selectedSlot < SaveFileCount ? selectedSlot : -1),
      saveGame_(std::move(saveGame)), resumable_(std::move(resumable)) {
    view_.SetCaption(plat::SjisView(mode_ == SaveMode ? u8"セーブ" : u8"ロード"));
    view_.SetText(StoreCommentButton, plat::SjisView(u8"修正"));
    view_.SetText(DeleteButton, plat::SjisView(u8"削除(&D)"));
    view_.SetText(OkButton, plat::SjisView(u8"&OK"));
    view_.SetText(CancelButton, plat::SjisView(u8"ｷｬﾝｾﾙ"));
    view_.SetByteLimit(CommentEntry, CommentByteLimit);
    view_.SetLines(SlotList, FillSaveList(selectedSlot_));
    // Save mode adjusts the labels set above: there is no button for storing a comment alone,
    // because the comment is written with the save.
    if (mode_ == SaveMode) {
        view_.Remove(StoreCommentButton);
        view_.SetText(OkButton, plat::SjisView(u8"セーブ"));
    }
    view_.SetPreview(PreviewBox, nullptr, 0, 0);
    view_.Select(SlotList, selectedSlot_);
    // Called directly, so the details are filled in whether or not Select() raises an event of its
    // own.
    OnSelection();
    view_.Focus(SlotList);
    commentFocus_ = false;
}

// Turns the selected row into a file number from 1 to SaveFileCount. No selection or a row outside
// the list gives 0.
int SaveLoadDialogModel::SelectedFile() const {
    int row = view_.Selection(SlotList);
    return row >= 0 && row < SaveFileCount ? row + 1 : 0;
}

void SaveLoadDialogModel::Handle(const plat::DialogEvent& e) {
    using K = plat::DialogEventKind;
    switch (e.kind) {
    case K::SelectionChanged:
        if (e.id == SlotList)
            OnSelection();
        break;
    case K::RowActivated:
        if (e.id == SlotList) {
            // A double-click only loads; Enter is OK in both modes.
            if (e.byMouse && mode_ == LoadMode)
                OnOk(true);
            else if (!e.byMouse)
                OnOk(false);
        }
        break;
    case K::EntryActivated:
        if (e.id == CommentEntry)
            OnOk(false);
        break;
    case K::FocusIn:
    case K::FocusOut:
        // The focus is followed only in load mode, the one mode in which OnOk asks for it.
        if (e.id == CommentEntry && mode_ == LoadMode)
            commentFocus_ = e.kind == K::FocusIn;
        break;
    case K::Click:
        if (e.id == OkButton)
            OnOk(false);
        else if (e.id == CancelButton)
            Finish(-1);
        else if (e.id == StoreCommentButton && mode_ == LoadMode)
            StoreComment();
        else if (e.id == DeleteButton)
            Delete();
        break;
    case K::Closed:
        // Closing the window gives the same result as the cancel button.
        Finish(-1);
        break;
    default:
        break;
    }
}

void SaveLoadDialogModel::OnSelection() {
    int n = SelectedFile();
    if (n == 0)
        return;
    auto header = ReadSaveHeader(n);
    bool exists = header.has_value();
    view_.SetText(CommentEntry, exists ? header->comment : std::string());
    // In save mode the buttons are left alone, since an empty slot is a valid target there.
    if (mode_ == LoadMode) {
        view_.Enable(OkButton, exists);
        view_.Enable(StoreCommentButton, exists);
        view_.Enable(DeleteButton, exists);
    }
    std::optional<std::vector<uint32_t>> preview;
    if (exists) {
        if (auto block = ReadSaveThumbnail(n))
            preview = PreviewFromThumbnail(*block);
    }
    // The pixels belong to a local of this method, so the pointer is good only during the call.
    // Null is passed when the header or the thumbnail could not be read.
    view_.SetPreview(PreviewBox, preview ? &*preview : nullptr, ThumbnailWidth, ThumbnailHeight);
}

void SaveLoadDialogModel::OnOk(bool byMouse) {
    int n = SelectedFile();
    if (mode_ == SaveMode) {
        if (n == 0)
            return;
        // An empty slot is saved to without a question.
        if (SaveSlotExists(n) &&
            !AskYesNo(view_.Owner(), Format(plat::Sjis(u8"%d番のデータに上書きしてもよろしいですか？").c_str(), n), u8"上書き"))
            return;
        std::string comment = plat::CutCp932(view_.Text(CommentEntry), CommentByteLimit);
        // A missing save function counts as a failed save. The dialog then stays open, so another
        // slot can be tried.
        if (!saveGame_ || !saveGame_(n, comment)) {
            ShowError(view_.Owner(), plat::Sjis(u8"セーブに失敗しました。"));
            return;
        }
        Finish(n - 1);
        return;
    }
    // Enter in the comment field stores the comment instead of loading.
    if (!byMouse && commentFocus_) {
        // Moving the focus back to the list and clearing the flag makes the next Enter load the
        // slot.
        StoreComment();
        view_.Focus(SlotList);
        commentFocus_ = false;
        return;
    }
    if (n == 0 || !SaveSlotExists(n))
        return;
    // The file is read here only to see whether it loads. The contents are dropped, and the caller
    // gets just the slot number.
    if (LoadSaveFile(n, resumable_).result != LoadResult::Ok) {
        ShowError(view_.Owner(), Format(plat::Sjis(u8"%d番のデータは壊れているため、ロードできません。").c_str(), n));
        return;
    }
    Finish(n - 1);
}

void SaveLoadDialogModel::StoreComment() {
    int n = SelectedFile();
    if (n == 0)
        return;
    SetSaveComment(n, plat::CutCp932(view_.Text(CommentEntry), CommentByteLimit));
    Refill();
}

void SaveLoadDialogModel::Delete() {
    int n = SelectedFile();
    if (n == 0 || !SaveSlotExists(n))
        return;
    if (!AskYesNo(view_.Owner(), Format(plat::Sjis(u8"%d番のデータを削除してもよろしいですか？").c_str(), n), u8"削除"))
        return;
    // Refill selects the same row again, and in load mode the now empty slot disables the OK,
    // comment and delete buttons.
    DeleteSave(n);
    Refill();
}

// The list again, the same line selected, and its details shown.
void SaveLoadDialogModel::Refill() {
    // The row is read before the lines are replaced, as the selection may not survive that. The
    // '>' marker still follows selectedSlot_, the slot the dialog was opened with, not this row.
    int row = view_.Selection(SlotList);
    view_.SetLines(SlotList, FillSaveList(selectedSlot_));
    view_.Select(SlotList, row);
    OnSelection();
}

// Only records the outcome; it closes nothing itself, so the calling handler still runs to its
// end.
void SaveLoadDialogModel::Finish(int result) {
    result_ = result;
    done_ = true;
}

// Returns the chosen slot counted from 0, or -1 after a cancel or close. The model lives on this
// stack frame, so the view must not use it after RunDialog returns.
int RunSaveLoadDialog(plat::DialogView& view, int mode, int selectedSlot, SaveLoadDialogModel::SaveGameFn saveGame,
                      PageCheck resumable) {
    SaveLoadDialogModel model(view, mode, selectedSlot, std::move(saveGame), std::move(resumable));
    plat::RunDialog(model, view);
    return model.Result();
}

} // namespace Game
