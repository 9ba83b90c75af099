#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "dxdraw/surface.hpp"
#include "mksave/mksave.hpp"
#include "platform/files.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/text.hpp"
#include "script/game_state.hpp"
#include "script/play_saves.hpp"
#include "script/save_dialog.hpp"
#include "script/savefiles.hpp"
#include "support/test_support.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/variables.hpp"

namespace fs = std::filesystem;

namespace {

class PlaySaves : public testing::Test {
protected:
    void SetUp() override {
        Game::State().Reset();
        TextScript::ResetEngineStateForTest();
        Game::SaveFiles().Reset();
        Game::SetLastSavedSlot(-1);
        plat::Seams().Reset();
        plat::Seams().fixedTime = plat::LocalDateTime{2024, 2, 4, 29, 13, 5, 9, 123};
        fs::create_directories("save");
    }
    void TearDown() override {
        plat::Seams().Reset();
        Game::State().Reset();
        TextScript::ResetEngineStateForTest();
    }
    plat::ScopedPlatform scoped_{std::make_unique<plat::HeadlessPlatform>()};
    plat::HeadlessPlatform& Headless() { return static_cast<plat::HeadlessPlatform&>(scoped_.Get()); }

    static void Play() {
        Game::SetStateBlock(Game::BackgroundBlock, 2, "bg31020");
        Game::SetStateBlock(Game::OverlayBlock, 1, "CHL01");
        Game::SetStateBlock(Game::BgmBlock, 1, "BGM03");
        Game::SetStateBlock(Game::Se1Block, 2, "SE05");
        TextScript::SetVariable("A", 1);
        TextScript::SetVariable("Zed", -5);
        TextScript::SnapshotVariables();
        TextScript::SetVariable("A", 99); // later on the page: not saved
        TextScript::Engine().currentPage = 42;
    }
};

TEST_F(PlaySaves, SaveThenLoadRestoresThePageStart) {
    Play();
    ASSERT_EQ(Game::SaveGame(5, plat::Sjis(u8"テスト")), 1);
    Game::State().Reset();
    TextScript::ResetEngineStateForTest();
    TextScript::SetVariable("OTHER", 3);
    Game::State().BackLogList.push_back({"old", "v", true});

    ASSERT_TRUE(Game::LoadGame(5));
    const auto& b = Game::State().StateBlocks;
    EXPECT_EQ(b[0].kind, 2);
    EXPECT_EQ(b[0].Name(), "bg31020");
    EXPECT_EQ(b[2].Name(), "BGM03");
    EXPECT_EQ(b[3].kind, 2);
    EXPECT_EQ(Game::State().StartPage, 42);
    EXPECT_TRUE(Game::State().BackLogList.empty());
    for (auto* table : {&TextScript::Engine().variables, &TextScript::Engine().snapshot}) {
        EXPECT_EQ(Game::VariablesForSave(*table),
                  (std::vector<std::pair<std::string, int32_t>>{{"Zed", -5}, {"A", 1}}));
    }
    bool logged = false;
    for (const auto& l : Headless().DebugLines())
        logged = logged || l.find("Load Start (number=5)") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(PlaySaves, RefusedLoadsStartFromTheTop) {
    // A first-page save (page 0) is the top.
    Play();
    TextScript::Engine().currentPage = 0;
    ASSERT_EQ(Game::SaveGame(1, ""), 1);
    Game::State().StartPage = 17;
    ASSERT_TRUE(Game::LoadGame(1));
    EXPECT_EQ(Game::State().StartPage, -1);

    Game::State().StartPage = 17;
    EXPECT_FALSE(Game::LoadGame(2)); // missing
    EXPECT_EQ(Game::State().StartPage, -1);
    EXPECT_TRUE(Headless().Boxes().empty());

    nbtest::WriteBytes("save/save03.dat", std::string(1000, '\0'));
    Game::State().StartPage = 17;
    EXPECT_FALSE(Game::LoadGame(3));
    EXPECT_EQ(Game::State().StartPage, -1);
    ASSERT_EQ(Headless().Boxes().size(), 1u);
    EXPECT_EQ(Headless().Boxes()[0].textCp932, plat::Sjis(u8"3番のデータは壊れているため、ロードできません。"));

    // A hand-made file's backlog comes back without voices.
    std::string error;
    auto bytes = mksave::Build("save\npage 7\nbacklog \"one\"\nbacklog \"two\"\nend\nend\n", &error);
    ASSERT_TRUE(bytes) << error;
    ASSERT_TRUE(plat::WriteFileAtomic("save/save04.dat", *bytes));
    ASSERT_TRUE(Game::LoadGame(4));
    ASSERT_EQ(Game::State().BackLogList.size(), 2u);
    EXPECT_EQ(Game::State().BackLogList[1].text, "two");
    EXPECT_FALSE(Game::State().BackLogList[0].hasVoice);
    EXPECT_EQ(Game::State().StartPage, 7);
}

TEST_F(PlaySaves, ThumbnailFromThePictureOnScreen) {
    SurfaceRef shown(CreateSurface(32));
    ASSERT_TRUE(shown.surface->Create(800, 600));
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            uint8_t* p = shown.surface->PixelAddress(x, y);
            p[0] = y < 300 ? 0 : 255; // blue below
            p[1] = 0;
            p[2] = y < 300 ? 255 : 0; // red on top
            p[3] = 0;
        }
    }
    Game::State().ShownPicture = shown.surface;
    Game::SetStateBlock(Game::BackgroundBlock, 3, "CHR01"); // no thumb/ for kind 3
    ASSERT_EQ(Game::SaveGame(6, ""), 1);
    Game::State().ShownPicture = nullptr;
    std::string file = nbtest::ReadBytes("save/save06.dat");
    // Rows bottom-up: blue first, red in the last row; T 0.
    EXPECT_EQ(file.substr(100, 4), std::string("\xFF\0\0\0", 4));
    EXPECT_EQ(file.substr(58900 - 4, 4), std::string("\0\0\xFF\0", 4));
}

TEST_F(PlaySaves, SystemDataAcrossPlays) {
    std::strcpy(Game::State().System.heroFirst, "Sei");
    Game::LoadSystemData(); // first start: written from memory
    EXPECT_EQ(fs::file_size("save00.dat"), 2182u);

    Game::SetLastSavedSlot(4);
    Game::State().System.ReadPageBitmap[0] = 0x80;
    Game::State().SeenPictureList = {"BG1"};
    Game::SaveSystemData();
    Game::State().Reset();
    Game::SetLastSavedSlot(-1);
    Game::LoadSystemData();
    EXPECT_EQ(Game::LastSavedSlot(), 4);
    EXPECT_STREQ(Game::State().System.heroFirst, "Sei");
    EXPECT_EQ(Game::State().System.ReadPageBitmap[0], 0x80);
    EXPECT_EQ(Game::State().SeenPictureList, std::vector<std::string>{"BG1"});

    // A failed write: the next load keeps the data in memory.
    Game::SetLastSavedSlot(7);
    plat::FailNextWrite(plat::WriteFailStep::Rename);
    Game::SaveSystemData();
    Game::LoadSystemData();
    EXPECT_EQ(Game::LastSavedSlot(), 7);
}

// The dialog from input-script lines: line 05, a comment, OK; then a save
// that fails leaves LastSavedSlot where it was.
TEST_F(PlaySaves, DialogSavesIntoTheChosenSlot) {
    plat::Dialogs().Reset();
    auto& q = plat::Dialogs().queued[110];
    q.push_back({"select", {"1021", "4"}});
    q.push_back({"text", {"1023", reinterpret_cast<const char*>(u8"テスト")}});
    q.push_back({"click", {"1"}});
    Play();
    EXPECT_EQ(Game::OpenSaveLoadDialog(Game::SaveMode), 4);
    EXPECT_EQ(Game::LastSavedSlot(), 4);
    EXPECT_EQ(Game::ReadSaveHeader(5)->comment, plat::Sjis(u8"テスト"));

    q.push_back({"select", {"1021", "6"}});
    q.push_back({"click", {"1"}});
    q.push_back({"click", {"2"}});
    plat::Seams().failAtByte = 1000;
    EXPECT_EQ(Game::OpenSaveLoadDialog(Game::SaveMode), -1);
    EXPECT_EQ(Game::LastSavedSlot(), 4);
    EXPECT_FALSE(Game::SaveSlotExists(7));
    EXPECT_EQ(Headless().Boxes().back().textCp932, plat::Sjis(u8"セーブに失敗しました。"));

    // Load mode returns the slot and leaves LastSavedSlot alone.
    q.push_back({"activate", {"1021", "4", "mouse"}});
    EXPECT_EQ(Game::OpenSaveLoadDialog(Game::LoadMode), 4);
    plat::Dialogs().Reset();
}

} // namespace
