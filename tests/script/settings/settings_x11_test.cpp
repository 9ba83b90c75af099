// The settings dialogs and the flag-number dialog on a real display: opened
// by their window commands, driven through their widgets by the scripted
// actions, each with a screenshot that must show the dialog's own text,
// taken while no frame ran.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dialog_watch.hpp"
#include "play_test_support.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "platform/text.hpp"
#include "script/flag_number.hpp"
#include "script/game_state.hpp"
#include "script/settings.hpp"
#include "script/shell_bindings.hpp"
#include "shell/globals.hpp"
#include "shell/settings.hpp"
#include "shell/window.hpp"
#include "sound/sound.hpp"

namespace {

using namespace dialogwatch;

// In C++20 a u8 literal has type char8_t and does not convert to const char*. The cast keeps the
// same UTF-8 bytes, which is the form the seen labels are looked up in.
const char* U(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Runs a real GTK dialog for each test without a person at it. A test queues its widget actions
// first, then sends the window command, and SendCommand comes back after the dialog has used them
// up.
class GtkSettings : public testing::Test {
protected:
    void SetUp() override {
        // A null result means no display, and the skip returns before any service or window
        // exists. TearDown still runs after a skip, which works because resetting an empty
        // unique_ptr does nothing.
        scoped_ = StartGtk();
        if (!scoped_)
            GTEST_SKIP() << "no display";
        plat::Dialogs().Reset();
        Game::State().Reset();
        g_Settings.Reset();
        g_Shell.Reset();
        services_ = std::make_unique<ScopedServices>(GameServices());
        // The window object only: its commands, no toolkit window.
        window_ = std::make_unique<GameWindow>();
    }
    void TearDown() override {
        // Teardown goes in the reverse order of SetUp: the window object, then the services, and
        // only then the globals both were created over.
        window_.reset();
        services_.reset();
        g_Shell.Reset();
        g_Settings.Reset();
        Game::State().Reset();
        plat::Dialogs().Reset();
    }
    // Actions are appended in the order they are to run. They must be queued before the command is
    // sent, because the test gets no control back while the dialog is open.
    static void Queue(int dialog, std::vector<plat::DialogAction> actions) {
        for (auto& a : actions)
            plat::Dialogs().queued[dialog].push_back(std::move(a));
    }
    // The command, with the frame counters unchanged across it.
    static void Command(int id) {
        // Copies the two counters before the command, so the checks below compare across the whole
        // life of the dialog.
        const uint32_t before[2] = {g_Shell.FrameCounters[0], g_Shell.FrameCounters[1]};
        SendCommand(id);
        EXPECT_EQ(g_Shell.FrameCounters[0], before[0]);
        EXPECT_EQ(g_Shell.FrameCounters[1], before[1]);
        // A leftover action means that the dialog never opened or closed before its script was
        // done. All three queues are checked, so a command that opens the wrong dialog also fails
        // here.
        EXPECT_TRUE(plat::Dialogs().queued[Game::SystemSettingsDialogId].empty());
        EXPECT_TRUE(plat::Dialogs().queued[Game::SoundSettingsDialogId].empty());
        EXPECT_TRUE(plat::Dialogs().queued[Game::FlagNumberDialogId].empty());
    }

    // Members are destroyed in reverse order, so the platform goes last. soundGuard_ holds the
    // address of sound_ and must therefore stay declared after it.
    std::unique_ptr<plat::ScopedPlatform> scoped_;
    std::unique_ptr<ScopedServices> services_;
    std::unique_ptr<GameWindow> window_;
    gametest::RecordingSound sound_;
    Game::ScopedSound soundGuard_{&sound_};
};

TEST_F(GtkSettings, SystemSettingsThroughTheirWidgets) {
    // The combo action picks index 1, so the list needs two entries. The names are in Shift-JIS,
    // the encoding FontName is compared in at the end.
    g_Shell.FontNameList = {plat::Sjis(u8"ＭＳ 明朝"), plat::Sjis(u8"ＭＳ ゴシック")};
    // Both values start at 0 so that one "check" action, which toggles the box, must turn them
    // into 1.
    g_Settings.Block.DisplaySpeed = 0;
    g_Settings.Block.TextSkip1 = 0;
    Queue(Game::SystemSettingsDialogId, {{"check", {"1031"}},
                                         {"check", {"1043"}},
                                         {"scale", {"1032", "Home"}},
                                         {"scale", {"1035", "100"}},
                                         {"combo", {"1037", "1"}},
                                         {"shot", {"system.png"}},
                                         {"click", {"1"}}});
    // Has to exist before the command, since it collects the dialog's contents while that is open.
    // Results are filed under the dialog number as text.
    Watcher watch;
    Command(CmdSystemSettings);
    const SettingsBlock& b = g_Settings.Block;
    EXPECT_EQ(b.DisplaySpeed, 1);
    EXPECT_EQ(b.TextSkip1, 1);
    // The colour sliders run opposite to the stored value: Home puts the first at its low end and
    // stores 255, while 100 on the other stores 255 - 100 = 155.
    EXPECT_EQ(b.BaseColor[0], 255);
    EXPECT_EQ(b.BaseColor[3], 155);
    EXPECT_EQ(std::string(b.FontName), plat::Sjis(u8"ＭＳ ゴシック"));
    // An equality rather than a mask test, so an extra bit fails too. The colour sliders were
    // driven as well, yet no further bit is expected for them.
    EXPECT_EQ(Game::State().SettingsChanged, Game::ChangedDisplaySpeed | Game::ChangedTextSkip1 | Game::ChangedFont);
    const Seen& seen = watch.seen["113"];
    ExpectDrawn("system.png", seen, seen.labels.at(U(u8"スクリーンモード")));
}

TEST_F(GtkSettings, SoundSettingsThroughTheirWidgets) {
    // Music starts enabled so the toggle switches it off, and both volumes start at 100 so that
    // each slider key has to move them.
    g_Settings.Block.EnableBgm = 1;
    g_Settings.Block.BgmVolume = 100;
    g_Settings.Block.SeVolume = 100;
    Queue(Game::SoundSettingsDialogId, {{"check", {"1049"}},
                                        {"scale", {"1053", "Page_Up"}},
                                        {"scale", {"1055", "Home"}},
                                        {"click", {"1057"}},
                                        {"shot", {"sound.png"}},
                                        {"click", {"1"}}});
    Watcher watch;
    Command(CmdSoundSettings);
    const SettingsBlock& b = g_Settings.Block;
    EXPECT_EQ(b.EnableBgm, 0);
    // One Page_Up lowers the volume by a page of 10, from 100 to 90; Home takes the effect volume
    // straight to 0.
    EXPECT_EQ(b.BgmVolume, 90);
    EXPECT_EQ(b.SeVolume, 0);
    std::vector<std::string> lines = sound_.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "play 1 se/INS02.ogg"), lines.end());
    // Switched off: silent after the dialog, whatever the slider did.
    int last0 = 1;
    // Keeps the last volume sent to channel 0. The starting value 1 can't be mistaken for silence,
    // so the check also fails if no volume call was made.
    for (const auto& c : sound_.calls)
        if (c.what == "volume" && c.channel == 0)
            last0 = c.attenuation;
    EXPECT_EQ(last0, -10000);
    const Seen& seen = watch.seen["115"];
    ExpectDrawn("sound.png", seen, seen.labels.at(U(u8"ボリューム")));
}

TEST_F(GtkSettings, FlagNumberThroughItsWidgets) {
    Game::State().FlagNumber = 3;
    // 3000 is not accepted as a flag number: confirming the dialog leaves the old 3 in place.
    Queue(Game::FlagNumberDialogId, {{"spin", {"1027", "3000"}},
                                     {"click", {"1"}}});
    Command(CmdFlagNumber);
    EXPECT_EQ(Game::State().FlagNumber, 3);

    // The click after "enter" also proves that Enter did not close the dialog, since in that case
    // the click would stay queued and Command would fail.
    Queue(Game::FlagNumberDialogId, {{"focus", {"1027"}},
                                     {"spin", {"1027", "1234"}},
                                     {"shot", {"flag.png"}},
                                     {"enter", {"1027"}}, // only moves the focus
                                     {"click", {"1"}}});
    // Created only for the second opening, so the entry and label read below come from the dialog
    // that held 1234.
    Watcher watch;
    Command(CmdFlagNumber);
    EXPECT_EQ(Game::State().FlagNumber, 1234);
    const Seen& seen = watch.seen["112"];
    EXPECT_EQ(seen.entries.at("1027"), "1234");
    ExpectDrawn("flag.png", seen, seen.labels.at(U(u8"フラグ番号")));
}

} // namespace
