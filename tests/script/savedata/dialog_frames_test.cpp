// The save dialog opened from the menu command in the shell's frame step:
// no frame runs while it is open, and what the player did in it does not
// reach the game's input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "script/game_state.hpp"
#include "script/play_saves.hpp"
#include "script/save_dialog.hpp"
#include "script/savefiles.hpp"
#include "shell/frame.hpp"
#include "shell/support/fake_services.hpp"
#include "textscript/engine_state.hpp"

namespace {

namespace fs = std::filesystem;

struct Moment {
    uint32_t counters[2];
    uint64_t frame;
};

Moment Now() { return {{g_Shell.FrameCounters[0], g_Shell.FrameCounters[1]}, plat::Current().FrameNumber()}; }

// The headless view, noting the counters each time the dialog waits.
class NotingView : public plat::ScriptedDialogView {
public:
    explicit NotingView(std::vector<Moment>* moments) : ScriptedDialogView(Game::SaveDialogId), moments_(moments) {}
    plat::DialogEvent Next() override {
        moments_->push_back(Now());
        return ScriptedDialogView::Next();
    }

private:
    std::vector<Moment>* moments_;
};

class DialogFrames : public WindowTest {
protected:
    DialogFrames() {
        Game::State().Reset();
        TextScript::ResetEngineStateForTest();
        Game::SaveFiles().Reset();
        Game::SetLastSavedSlot(-1);
        plat::Dialogs().Reset();
        plat::Seams().Reset();
        fs::create_directories("save");
        OpenWindow();
        AttachDevices();
        InitACTRoots();
        AttachACT(15, MakeACT(FrameCounterTask, nullptr));
    }
    ~DialogFrames() override {
        FreeACTRoots();
        plat::Dialogs().Reset();
        Game::State().Reset();
    }
};

TEST_F(DialogFrames, NoFrameRunsWhileTheSaveDialogIsOpen) {
    std::vector<Moment> inDialog;
    std::vector<Moment> notices;
    ShellServices s = fakes_.Make();
    s.OpenSaveLoadDialog = [&](int mode) {
        NotingView view(&inDialog);
        int slot = Game::RunSaveLoadDialog(view, mode, Game::LastSavedSlot(), [](int n, const std::string& comment) {
            return Game::SaveGame(n, comment) == 1;
        });
        if (mode == Game::SaveMode && slot != -1)
            Game::SetLastSavedSlot(slot);
        return slot;
    };
    s.ShowNotice = [&](const char*, int) { notices.push_back(Now()); };
    ScopedServices scoped(s);
    std::vector<std::pair<uint64_t, uint32_t>> held; // frame, HeldKeys after its poll
    plat::Current().SetFrameCallback([&](uint64_t frame) { held.emplace_back(frame, g_Input.HeldKeys); });

    // Return is held when the command comes, and let go inside the dialog,
    // where the game never sees the release.
    Script("1 keydown Return\n"
           "3 command 40010\n"
           "dialog 110 select 1021 4\n"
           "dialog 110 focus 1023\n"
           "dialog 110 text 1023 \"テスト\"\n"
           "dialog 110 enter 1023\n" // in save mode: OK
           "dialog 110 shot dialog.png\n");
    for (int i = 0; i < 6; ++i)
        StepFrame();
    plat::Current().SetFrameCallback(nullptr);

    // The dialog waited for input (the actions, then the close) with the
    // counters and the frame number of the frame that took the command.
    ASSERT_GE(inDialog.size(), 2u);
    for (const Moment& m : inDialog) {
        EXPECT_EQ(m.frame, 3u);
        EXPECT_EQ(m.counters[0], inDialog.front().counters[0]);
        EXPECT_EQ(m.counters[1], inDialog.front().counters[1]);
    }
    EXPECT_EQ(inDialog.front().counters[0], 2u); // frames 1 and 2 counted
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].frame, 3u);
    EXPECT_EQ(notices[0].counters[0], 2u);
    EXPECT_EQ(g_Shell.FrameCounters[0], 6u);

    EXPECT_EQ(Game::ReadSaveHeader(5)->comment, plat::Sjis(u8"テスト"));
    EXPECT_EQ(Game::LastSavedSlot(), 4);
    EXPECT_FALSE(fs::exists("dialog.png")); // no window to take

    // Held before the dialog; nothing held once it closed.
    ASSERT_EQ(held.size(), 6u);
    EXPECT_NE(held[1].second & InputDecide, 0u);
    for (size_t i = 3; i < held.size(); ++i)
        EXPECT_EQ(held[i].second, 0u) << "frame " << held[i].first;
}

} // namespace
