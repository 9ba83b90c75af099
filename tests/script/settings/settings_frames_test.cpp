// The settings dialogs and the flag-number dialog opened from their menu
// commands in the shell's frame step: no frame runs while one is open.
#include <map>

#include "dialog_frames.hpp"
#include "script/flag_number.hpp"
#include "script/settings.hpp"

namespace {

using namespace savetest;

TEST_F(DialogFrames, NoFrameRunsWhileASettingsDialogIsOpen) {
    struct Row {
        int command;
        int dialog;
        const char* actions;
    } rows[] = {
        {40028, Game::SystemSettingsDialogId, "dialog 113 check 1031\ndialog 113 scale 1032 Home\ndialog 113 click 1\n"},
        {40027, Game::SoundSettingsDialogId, "dialog 115 check 1049\ndialog 115 scale 1053 40\ndialog 115 click 1\n"},
        {40014, Game::FlagNumberDialogId, "dialog 112 spin 1027 \"12\"\ndialog 112 click 1\n"},
    };
    Start();
    std::map<int, std::vector<Moment>> inDialog;
    ShellServices s = fakes_.Make();
    s.OpenSystemSettings = [&] {
        Noting<plat::ScriptedDialogView> view(&inDialog[Game::SystemSettingsDialogId], Game::SystemSettingsDialogId);
        SettingsBlock edited;
        Game::RunSystemSettings(view, g_Settings.Block, {}, &edited);
    };
    s.OpenSoundSettings = [&] {
        Noting<plat::ScriptedDialogView> view(&inDialog[Game::SoundSettingsDialogId], Game::SoundSettingsDialogId);
        Game::RunSoundSettings(view);
    };
    s.OpenFlagNumberDialog = [&] {
        Noting<plat::ScriptedDialogView> view(&inDialog[Game::FlagNumberDialogId], Game::FlagNumberDialogId);
        Game::RunFlagNumberDialog(view, Game::State().FlagNumber);
    };
    ScopedServices scoped(s);
    // Commands at frames 2, 4 and 6.
    std::string script;
    for (size_t i = 0; i < std::size(rows); ++i)
        script += std::to_string(2 * i + 2) + " command " + std::to_string(rows[i].command) + "\n" + rows[i].actions;
    Script(script.c_str());
    for (int i = 0; i < 7; ++i)
        StepFrame();
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.command);
        // Each wait for the player saw the counters and the number of the
        // frame that took the command.
        const std::vector<Moment>& seen = inDialog[r.dialog];
        ASSERT_FALSE(seen.empty());
        for (const Moment& m : seen) {
            EXPECT_EQ(m.frame, 2 * i + 2);
            EXPECT_EQ(m.counters[0], 2 * i + 1); // the frames before it counted
            EXPECT_EQ(m.counters[1], seen.front().counters[1]);
        }
        EXPECT_TRUE(plat::Dialogs().queued[r.dialog].empty());
    }
    EXPECT_EQ(g_Shell.FrameCounters[0], 7u);
    EXPECT_EQ(Game::State().FlagNumber, 12);
    EXPECT_EQ(g_Settings.Block.EnableBgm, 0);
}

} // namespace
