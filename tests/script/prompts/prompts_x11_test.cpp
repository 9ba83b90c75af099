// The hero-name dialog, the debug window and its lists on a real display:
// opened through the functions the window's commands call, driven through
// their widgets by the scripted actions, each with a screenshot that must
// show the dialog's own text.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gtk_platform.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "platform/text.hpp"
#include "script/debug_window.hpp"
#include "script/game_script.hpp"
#include "script/game_state.hpp"
#include "script/hero_name.hpp"
#include "dialog_watch.hpp"
#include "shell/globals.hpp"
#include "support/test_support.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/variables.hpp"

namespace {

namespace fs = std::filesystem;

using namespace dialogwatch;

class GtkPrompts : public testing::Test {
protected:
    void SetUp() override {
        // Without a display this is null and the body is skipped. gtest still runs TearDown after
        // a skip, so TearDown uses only global state and does not touch scoped_.
        scoped_ = StartGtk();
        if (!scoped_)
            GTEST_SKIP() << "no display";
        plat::Dialogs().Reset();
        Game::State().Reset();
        TextScript::ResetEngineStateForTest();
    }
    void TearDown() override {
        Game::State().Reset();
        TextScript::ResetEngineStateForTest();
        plat::Dialogs().Reset();
    }
    // No frame runs while a dialog is open: the counters stand still.
    void ExpectNoFrames() const {
        EXPECT_EQ(g_Shell.FrameCounters[0], counters_[0]);
        EXPECT_EQ(g_Shell.FrameCounters[1], counters_[1]);
    }
    // Read when the fixture is built, before SetUp. gtest builds a new fixture for each test, so
    // counts from an earlier test do not matter.
    uint32_t counters_[2] = {g_Shell.FrameCounters[0], g_Shell.FrameCounters[1]};
    static void Queue(int dialog, std::vector<plat::DialogAction> actions) {
        for (auto& a : actions)
            plat::Dialogs().queued[dialog].push_back(std::move(a));
    }
    // Destroyed with the fixture, after TearDown, so the platform is still in place while the
    // global state is reset.
    std::unique_ptr<plat::ScopedPlatform> scoped_;
};

const char* U(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST_F(GtkPrompts, HeroNameKeepsAnUneditedNameAndLimitsTyping) {
    // 0xED40 comes back from the entry's UTF-8 as 0xFA5C.
    const std::string first = "\xED\x40" + plat::Sjis(u8"山田太郎") + "abcdefghij";
    Game::StoreHeroName(Game::State().System.heroFirst, first);
    Game::StoreHeroName(Game::State().System.heroLast, plat::Sjis(u8"花子"));
    // The screenshot has to come before the click, since button 1 is OK and closes the dialog.
    // Entry 1062 is the last name; the first name is left alone.
    Queue(Game::HeroNameDialogId, {{"text", {"1062", U(u8"あああああ한")}}, {"shot", {"hero.png"}}, {"click", {"1"}}});
    // Must exist before the dialog opens: what it saw, kept under the dialog's number, is all that
    // is left to examine once the dialog has closed.
    Watcher watch;
    Game::OpenHeroNameDialog();
    ExpectNoFrames();
    EXPECT_TRUE(plat::Dialogs().queued[Game::HeroNameDialogId].empty());
    EXPECT_EQ(Game::HeroNameText(Game::State().System.heroFirst), first);
    EXPECT_EQ(Game::HeroNameText(Game::State().System.heroLast), plat::Sjis(u8"ああああ"));
    const Seen& seen = watch.seen["116"];
    // The widget holds UTF-8, while the stored name checked above is CP932: four characters, 8
    // bytes.
    EXPECT_EQ(seen.entries.at("1062"), U(u8"ああああ"));
    ExpectDrawn("hero.png", seen, seen.labels.at(U(u8"主人公の名前を入力してください")));
}

TEST_F(GtkPrompts, DebugWindowShowsJumpsAndOpensBothLists) {
    Game::GameScript script;
    const std::string text = ".PST SCORE = 11\r\n\r\n.LAB PRSK\r\n.PST SCORE = 12\r\n";
    script.Compile(text.data(), text.size(), "d.txt");
    script.currentCommand = script.First();
    script.SceneFlagList = {"SCENE01", "SCENE02"};
    TextScript::SetVariable("SCORE", 11);
    Game::SetStateBlock(Game::BgmBlock, 1, "BGM03");
    // A plain pointer to a local. It is cleared again before the body ends, because TearDown runs
    // only after the script is destroyed.
    Game::State().RunningGameScript = &script;
    Queue(Game::DebugWindowId, {{"text", {"1063", "SCORE"}},
                                {"click", {"1065"}},
                                {"shot", {"debug_shown.png"}},
                                {"text", {"1064", "12a3"}},
                                {"shot", {"debug.png"}},
                                {"click", {"1074"}},
                                {"click", {"1076"}},
                                {"text", {"1067", "PRSK"}},
                                {"click", {"1068"}}});
    // Both lists take from this one queue. The first, opened by 1074, uses the shot and the click;
    // the second, opened by 1076, uses the next shot and the escape. Swapping the two clicks would
    // swap what the pictures show.
    Queue(Game::ListDialogId, {{"shot", {"variables.png"}}, {"click", {"1"}}, {"shot", {"flags.png"}}, {"escape", {}}});
    Watcher watch;
    Game::OpenDebugWindow();
    ExpectNoFrames();
    Game::State().RunningGameScript = nullptr;
    EXPECT_TRUE(plat::Dialogs().queued[Game::DebugWindowId].empty());
    EXPECT_TRUE(plat::Dialogs().queued[Game::ListDialogId].empty());
    // The button only records the jump and its label on the script; no command runs while the
    // window is open.
    EXPECT_EQ(script.DebugJumpPending, 1);
    EXPECT_STREQ(script.DebugJumpLabel, "PRSK");

    const Seen& debug = watch.seen["117"];
    // Typing stops at the first refused character, so the 3 after the letter is lost too: "12a3"
    // gives "12", not "123".
    EXPECT_EQ(debug.entries.at("1064"), "12"); // digits only, typed through the filter
    // An assertion, because at() below would throw on a missing label.
    ASSERT_TRUE(debug.labels.count("BGM03"));
    ExpectDrawn("debug.png", debug, debug.labels.at(U(u8"ページ情報")));
    ExpectDrawn("debug.png", debug, debug.labels.at("BGM03"));
    // The list: its rows drawn inside the tree view's part of the window.
    const Seen& list = watch.seen["118"];
    ASSERT_GT(list.width, 0);
    // Starts 12 pixels in and ends 28 short of the right edge: for a list 300 wide, from 12 to
    // 272. It is 40 high, so it covers only the top of the list.
    const GdkRectangle rows{12, 12, list.width - 40, 40};
    ExpectDrawn("variables.png", list, rows);
    // Both lists are dialog 118 and share one record, so the same rectangle serves for both
    // pictures.
    ExpectDrawn("flags.png", list, rows);
}

} // namespace
