// The save dialog opened from the menu command in the shell's frame step:
// no frame runs while it is open, and what the player did in it does not
// reach the game's input.
#include "dialog_frames.hpp"

namespace {

namespace fs = std::filesystem;
using namespace savetest;

TEST_F(DialogFrames, NoFrameRunsWhileTheSaveDialogIsOpen) {
    Start();
    std::vector<Moment> inDialog;
    std::vector<Moment> notices;
    ShellServices s = fakes_.Make();
    s.OpenSaveLoadDialog = [&](int mode) {
        Noting<plat::ScriptedDialogView> view(&inDialog, Game::SaveDialogId);
        return SaveOrLoad(view, mode);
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
