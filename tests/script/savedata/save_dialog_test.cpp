/*
 * Drives the save and load dialog without a window and checks its list lines, buttons, questions
 * and results. Most tests use an Open, which joins the dialog's model to a scripted view: the test
 * changes the view, sends the model an event, then looks at the view, the message boxes and the
 * files in save/. The last test goes through the input-script verb and the real dialog loop
 * instead. Rows and results count from 0 and save files from 1, so row 3 is save04.dat.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/files.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/text.hpp"
#include "script/save_dialog.hpp"
#include "script/savefiles.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

using plat::DialogEventKind;
using K = plat::DialogEventKind;

// Makes a complete record with a fixed time, so that the list lines can be compared as whole
// strings. Every thumbnail byte is set to shade, which gives an even grey.
Game::SaveRecord Save(const std::string& comment, uint8_t shade = 0x40) {
    Game::SaveRecord r;
    r.header.comment = comment;
    r.header.time = {2024, 2, 4, 29, 13, 5, 9, 123};
    r.thumbnail.assign(Game::ThumbnailPixelBytes, shade);
    return r;
}

class SaveDialog : public testing::Test {
protected:
    void SetUp() override {
        // Scripted actions are kept in a global queue, so any left over from an earlier test are
        // dropped first.
        plat::Dialogs().Reset();
        fs::create_directories("save");
    }
    plat::ScopedPlatform scoped_{std::make_unique<plat::HeadlessPlatform>()};
    plat::HeadlessPlatform& Headless() { return static_cast<plat::HeadlessPlatform&>(scoped_.Get()); }

    // A model over a recording view; saves go to the slot with the comment.
    struct Open {
        // The order of these members matters. The model is built last, because it is given the
        // view and a callback that uses saved and failSave, and it is destroyed first.
        plat::ScriptedDialogView view{110};
        std::vector<std::pair<int, std::string>> saved;
        bool failSave = false;
        Game::SaveLoadDialogModel model;
        // The callback keeps a pointer to this object, so an Open has to stay where it was
        // created.
        Open(int mode, int selected)
            : model(view, mode, selected, [this](int n, const std::string& comment) {
                  // Noted before the outcome is known, so saved also lists attempts that fail.
                  // With failSave set, the write is not reached and the file on disk stays as it
                  // was.
                  saved.emplace_back(n, comment);
                  return !failSave && Game::WriteSaveSlot(n, Save(comment));
              }) {}
        void Send(K kind, int id, int row = -1, bool byMouse = false) { model.Handle({kind, id, row, byMouse}); }
        // Changes the selection in the view and then passes the event to the model by hand, since
        // no dialog loop runs here to deliver it.
        void Select(int row) {
            view.Select(Game::SlotList, row);
            Send(K::SelectionChanged, Game::SlotList, row);
        }
    };

    size_t BoxCount() { return Headless().Boxes().size(); }
    std::string LastBox() { return Headless().Boxes().back().textCp932; }
};

TEST_F(SaveDialog, LineFormats) {
    ASSERT_TRUE(Game::WriteSaveSlot(1, Save("abc")));
    // Fifteen two-byte Shift-JIS characters make exactly 30 bytes, the width to which the list
    // pads a comment.
    std::string fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen += plat::Sjis(u8"あ");
    ASSERT_TRUE(Game::WriteSaveSlot(2, Save(fifteen)));
    auto lines = Game::FillSaveList(1);
    ASSERT_EQ(lines.size(), 99u);
    // The comment abc takes 3 bytes and 27 spaces fill it up to 30; one more blank ends the line.
    EXPECT_EQ(lines[0], " 01 2024/02/29 13:05:09 abc" + std::string(27, ' ') + " ");
    // Thirty bytes already: no padding, then the blank.
    EXPECT_EQ(lines[1], ">02 2024/02/29 13:05:09 " + fifteen + " ");
    EXPECT_EQ(lines[2], " 03 ----/--/-- --:--:-- --------------------");
    EXPECT_EQ(Game::FillSaveList(-1)[1][0], ' ');
}

TEST_F(SaveDialog, OpeningInEachMode) {
    Open save(Game::SaveMode, -1);
    EXPECT_EQ(save.view.Caption(), plat::Sjis(u8"セーブ"));
    EXPECT_EQ(save.view.Text(Game::OkButton), plat::Sjis(u8"セーブ"));
    EXPECT_TRUE(save.view.Get(Game::StoreCommentButton).removed);
    EXPECT_EQ(save.view.Selection(Game::SlotList), -1);
    EXPECT_EQ(save.view.Focused(), Game::SlotList);
    EXPECT_TRUE(save.view.Get(Game::PreviewBox).hasPreview);

    ASSERT_TRUE(Game::WriteSaveSlot(3, Save("three")));
    Open load(Game::LoadMode, -1);
    EXPECT_EQ(load.view.Caption(), plat::Sjis(u8"ロード"));
    EXPECT_FALSE(load.view.Get(Game::StoreCommentButton).removed);
    EXPECT_EQ(load.view.Text(Game::DeleteButton), plat::Sjis(u8"削除(&D)"));
    // Nothing selected: OK does nothing.
    load.Send(K::Click, Game::OkButton);
    EXPECT_FALSE(load.model.Done());
    // An out-of-range LastSavedSlot selects nothing.
    Open odd(Game::LoadMode, 500);
    EXPECT_EQ(odd.view.Selection(Game::SlotList), -1);
    EXPECT_EQ(odd.view.Get(Game::SlotList).lines[0][0], ' ');
}

TEST_F(SaveDialog, LoadModeFreeAndExistingSlots) {
    ASSERT_TRUE(Game::WriteSaveSlot(4, Save("four", 0x20)));
    // Row 3 is save04.dat, which exists, so the dialog opens with its comment and picture already
    // shown.
    Open d(Game::LoadMode, 3);
    EXPECT_EQ(d.view.Selection(Game::SlotList), 3);
    EXPECT_TRUE(d.view.Get(Game::OkButton).enabled);
    EXPECT_TRUE(d.view.Get(Game::StoreCommentButton).enabled && d.view.Get(Game::DeleteButton).enabled);
    EXPECT_EQ(d.view.Text(Game::CommentEntry), "four");
    ASSERT_EQ(d.view.Get(Game::PreviewBox).preview.size(), 140u * 105u);
    // The preview holds one number per pixel. The three colour bytes of 0x20 become 0x202020, and
    // the fourth stored byte does not show up in it.
    EXPECT_EQ(d.view.Get(Game::PreviewBox).preview[0], 0x202020u);

    d.Select(5); // free
    EXPECT_FALSE(d.view.Get(Game::OkButton).enabled);
    EXPECT_FALSE(d.view.Get(Game::StoreCommentButton).enabled || d.view.Get(Game::DeleteButton).enabled);
    EXPECT_EQ(d.view.Text(Game::CommentEntry), "");
    EXPECT_TRUE(d.view.Get(Game::PreviewBox).preview.empty()); // grey
    // On a free slot the disabled button is not the only guard: the model itself must ignore a
    // double-click and an OK that reach it anyway.
    d.Send(K::RowActivated, Game::SlotList, 5, true);
    d.Send(K::Click, Game::OkButton);
    EXPECT_FALSE(d.model.Done());

    d.Select(3);
    d.Send(K::RowActivated, Game::SlotList, 3, true);
    EXPECT_TRUE(d.model.Done());
    EXPECT_EQ(d.model.Result(), 3);
}

TEST_F(SaveDialog, SaveModeOverwriteAndFailure) {
    ASSERT_TRUE(Game::WriteSaveSlot(2, Save("old")));
    // Kept to prove, byte for byte, that neither a declined question nor a failed save touches the
    // existing file.
    std::string old = nbtest::ReadBytes("save/save02.dat");
    {
        Open d(Game::SaveMode, -1);
        d.Select(1);
        EXPECT_EQ(d.view.Text(Game::CommentEntry), "old");
        d.Send(K::RowActivated, Game::SlotList, 1, true); // save mode ignores a double-click
        EXPECT_TRUE(d.saved.empty());
        // The scripted answer is matched by a piece of the question's text. It has to be set
        // before the click, because the question is asked and answered inside Send.
        Headless().ScriptAnswer(plat::Sjis(u8"上書き"), plat::AnswerNo);
        d.Send(K::Click, Game::OkButton);
        EXPECT_EQ(LastBox(), plat::Sjis(u8"2番のデータに上書きしてもよろしいですか？"));
        EXPECT_FALSE(d.model.Done());
        EXPECT_TRUE(d.saved.empty());
        EXPECT_EQ(nbtest::ReadBytes("save/save02.dat"), old);

        // An injected failure: the box, the dialog open, no result.
        d.failSave = true;
        Headless().ScriptAnswer(plat::Sjis(u8"上書き"), plat::AnswerYes);
        d.Send(K::Click, Game::OkButton);
        EXPECT_EQ(LastBox(), plat::Sjis(u8"セーブに失敗しました。"));
        EXPECT_FALSE(d.model.Done());
        EXPECT_EQ(d.model.Result(), -1);
        EXPECT_EQ(nbtest::ReadBytes("save/save02.dat"), old);

        d.failSave = false;
        Headless().ScriptAnswer(plat::Sjis(u8"上書き"), plat::AnswerYes);
        // The comment is changed in the view only, with no event sent, so OK has to read the field
        // at the moment of saving.
        d.view.SetText(Game::CommentEntry, "new");
        d.Send(K::Click, Game::OkButton);
        EXPECT_TRUE(d.model.Done());
        EXPECT_EQ(d.model.Result(), 1);
        EXPECT_EQ(Game::ReadSaveHeader(2)->comment, "new");
    }
    // A free slot asks nothing; Enter on the list saves.
    size_t boxes = BoxCount();
    Open d(Game::SaveMode, -1);
    d.Select(6);
    // The last argument separates Enter from a double-click. Enter saves here, while the mouse was
    // ignored on row 1 above.
    d.Send(K::RowActivated, Game::SlotList, 6, false);
    EXPECT_TRUE(d.model.Done());
    EXPECT_EQ(d.model.Result(), 6);
    EXPECT_EQ(BoxCount(), boxes);
    EXPECT_TRUE(Game::SaveSlotExists(7));
}

TEST_F(SaveDialog, CommentDeleteAndDamagedSlot) {
    ASSERT_TRUE(Game::WriteSaveSlot(1, Save("one")));
    Open d(Game::LoadMode, 0);
    // Enter in the comment field stores it; the dialog stays open.
    d.Send(K::FocusIn, Game::CommentEntry);
    d.view.SetText(Game::CommentEntry, "renamed");
    d.Send(K::EntryActivated, Game::CommentEntry);
    EXPECT_FALSE(d.model.Done());
    EXPECT_EQ(Game::ReadSaveHeader(1)->comment, "renamed");
    EXPECT_EQ(d.view.Focused(), Game::SlotList);
    // The comment starts at column 24: marker 1, number 2, date 10 and time 8, with a blank after
    // each of the last three.
    EXPECT_EQ(d.view.Get(Game::SlotList).lines[0].substr(24, 7), "renamed");

    // Delete: the free line keeps the marker, the preview goes grey.
    Headless().ScriptAnswer(plat::Sjis(u8"削除"), plat::AnswerYes);
    // After the deletion the row stays selected but now counts as free, so its line, preview and
    // OK button all have to change without a new selection event.
    d.Send(K::Click, Game::DeleteButton);
    EXPECT_EQ(LastBox(), plat::Sjis(u8"1番のデータを削除してもよろしいですか？"));
    EXPECT_FALSE(Game::SaveSlotExists(1));
    EXPECT_EQ(d.view.Get(Game::SlotList).lines[0], ">01 ----/--/-- --:--:-- --------------------");
    EXPECT_EQ(d.view.Selection(Game::SlotList), 0);
    EXPECT_TRUE(d.view.Get(Game::PreviewBox).preview.empty());
    EXPECT_FALSE(d.view.Get(Game::OkButton).enabled);

    // A damaged slot: refused with the box, the dialog open.
    nbtest::WriteBytes("save/save09.dat", std::string(1000, '\0'));
    // The damaged file still exists, so the slot is not treated as free, and it is the OK below
    // that finds it cannot be loaded.
    d.Select(8);
    d.Send(K::Click, Game::OkButton);
    EXPECT_EQ(LastBox(), plat::Sjis(u8"9番のデータは壊れているため、ロードできません。"));
    EXPECT_FALSE(d.model.Done());
    // Closing the window ends the dialog with -1, whatever row is selected.
    d.Send(K::Closed, -1);
    EXPECT_TRUE(d.model.Done());
    EXPECT_EQ(d.model.Result(), -1);
}

// The whole loop from input-script lines: line 05, a comment, OK.
TEST_F(SaveDialog, ScriptedRun) {
    const auto* verb = plat::FindInputVerb("dialog");
    ASSERT_TRUE(verb);
    // These lines carry no frame number, so the parser puts them in unframed. Running a step only
    // queues its action for dialog 110; nothing happens until the view below takes it.
    for (const char* line : {"dialog 110 select 1021 4", "dialog 110 focus 1023"}) {
        std::string error;
        auto script = plat::ParseInputScript(line, &error);
        ASSERT_TRUE(script) << error;
        verb->run(script->unframed[0]);
    }
    // These steps are built by hand, with the arguments already split, and so go to the verb
    // without passing through the parser.
    plat::InputStep text{0, 0, "dialog", {"110", "text", "1023", reinterpret_cast<const char*>(u8"テスト")}};
    verb->run(text);
    plat::InputStep click{0, 0, "dialog", {"110", "click", "1"}};
    verb->run(click);
    plat::ScriptedDialogView view(110);
    // The loop takes the queued actions in order and returns when OK has saved. It starts with no
    // row selected, so the result 4 comes from the scripted select, and the comment is found in
    // file 5.
    int result = Game::RunSaveLoadDialog(view, Game::SaveMode, -1, [](int n, const std::string& comment) {
        return Game::WriteSaveSlot(n, Save(comment));
    });
    EXPECT_EQ(result, 4);
    EXPECT_EQ(Game::ReadSaveHeader(5)->comment, plat::Sjis(u8"テスト"));
}

} // namespace
