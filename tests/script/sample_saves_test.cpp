// Saves on the sample game in process, with the real save files bound into
// the play: a save at page 5's wait loaded in a second play runs that page
// again from its start, with the variables it started with; the quick-load
// button takes the newest quick save.
#include <filesystem>

#include "dxdraw/surface.hpp"
#include "play_test_support.hpp"
#include "script/game_script.hpp"
#include "script/play_commands.hpp"
#include "script/play_saves.hpp"
#include "script/savefiles.hpp"
#include "textscript/variables.hpp"

namespace gametest {
namespace {

using namespace Game;

class SampleSavesTest : public PlayTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories("save");
        SetLastSavedSlot(-1);
        SaveFiles().Reset();
        root_ = NB_SAMPLE_DIR;
        scripts_.reset(CreateDirectoryArchive((root_ + "/script/data").c_str()));
        ASSERT_TRUE(scripts_);
        State().ScriptArchive = scripts_.get();
        State().DataDirectory = root_;
        for (int f = 1; f < 6000; f += 5)
            fake_.pressedAt[f] = InputMouseLeft;
        fake_.frameBudget = 6000;
        fake_.confirmAnswer = 1;
    }
    // The real save rows in place of the fakes.
    void BindSaves() {
        PlayServices& s = Services();
        s.LoadGame = [](int n) { LoadGame(n); };
        s.QuickSave = [this] {
            ++quickSaves_;
            return QuickSave();
        };
        s.FindQuickSave = [] { return FindQuickSave(); };
        s.CheckSave = [](int n) { return CheckSaveForLoad(n); };
    }
    // The cursor on a message-window button, or off them all (-1); each
    // choice takes its first line, each panel screen its first panel.
    void Cursor(int button) {
        if (button < 0) {
            const std::string page = fake_.published["wait"];
            fake_.cursorX = page.rfind("choice", 0) == 0 ? 400 : page.rfind("panels", 0) == 0 ? 100 : 0;
            fake_.cursorY = page.rfind("choice", 0) == 0 ? 150 : page.rfind("panels", 0) == 0 ? 300 : 0;
            return;
        }
        ButtonRect r = MessageButtonRect(button);
        fake_.cursorX = r.left + 4;
        fake_.cursorY = r.top + 4;
    }

    std::string root_;
    int quickSaves_ = 0;
};

TEST_F(SampleSavesTest, ALoadRunsTheSavedPageAgainWithItsStartValues) {
    // The first play: a save at page 5's wait (where SCORE is 11 already),
    // two quick saves at page 6, the quick-load button at page 7.
    bool saved = false;
    fake_.onFrame = [&](int) {
        const std::string page = fake_.published["wait"];
        if (page == "page 5" && !saved) {
            EXPECT_EQ(TextScript::ValueOf("SCORE", 0), 11);
            saved = SaveGame(6, "") == 1;
        }
        if (page == "page 6")
            Cursor(quickSaves_ < 2 ? 3 : -1);
        else if (page == "page 7")
            Cursor(fake_.menuRequests.empty() ? 4 : -1);
        else
            Cursor(-1);
    };
    Install();
    BindSaves();
    EXPECT_EQ(PlayGame("_start.txt", 0), 1);
    EXPECT_TRUE(saved);
    EXPECT_EQ(quickSaves_, 2);
    EXPECT_TRUE(SaveSlotExists(91));
    EXPECT_TRUE(SaveSlotExists(92));
    ASSERT_FALSE(fake_.menuRequests.empty());
    EXPECT_EQ(fake_.menuRequests[0], (std::pair<int, int>{2, 90})) << "the newest quick save";

    // The second play loads file 6: page 5 again, SCORE 10 from the page's
    // start plus the page's own + 1.
    fake_.menuRequests.clear();
    int scoreAtWait = -1;
    std::string firstWait;
    fake_.onFrame = [&](int) {
        const std::string page = fake_.published["wait"];
        if (firstWait.empty() && page.rfind("page ", 0) == 0) {
            firstWait = page;
            scoreAtWait = TextScript::ValueOf("SCORE", 0);
        }
        Cursor(-1);
    };
    fake_.published.clear();
    fake_.frame = 0;
    sound_.calls.clear();
    Install();
    BindSaves();
    EXPECT_EQ(PlayGame("_start.txt", 2 + 5), 1);
    EXPECT_EQ(firstWait, "page 5");
    EXPECT_EQ(scoreAtWait, 11);
    // BGM03 and the looping SE02 come back from the save, then the page's
    // own effects; SE01 only once, from the page.
    auto plays = sound_.Plays();
    ASSERT_GE(plays.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(plays.begin(), plays.begin() + 4),
              (std::vector<std::string>{"0 bgm/BGM03.ogg", "2 se/SE02.ogg", "1 se/SE01.ogg", "2 se/SE02.ogg"}));
}

} // namespace
} // namespace gametest
