/*
 * Saves and loads a play through numbered files under save/ and checks what reaches the disk, the
 * game state and the message boxes of a headless platform. The game, the script engine and the
 * test seams keep their state in globals, so SetUp clears them before each test. A test typically
 * prepares a play, calls SaveGame, clears or spoils the state, and checks what LoadGame or a read
 * of the file brings back. Save files count from 1, while the dialog's rows and LastSavedSlot
 * count from 0, so row 4 stands for save05.dat.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "archive/archive_loader.hpp"
#include "dxdraw/surface.hpp"
#include "mksave/mksave.hpp"
#include "picture_writers.hpp"
#include "platform/files.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/text.hpp"
#include "script/game_script.hpp"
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
        // A fixed clock makes the saved time the same on every run: Thursday (4), 29 February
        // 2024, 13:05:09.123. The day of the week stands between the month and the day.
        plat::Seams().fixedTime = plat::LocalDateTime{2024, 2, 4, 29, 13, 5, 9, 123};
        fs::create_directories("save");
    }
    void TearDown() override {
        plat::Seams().Reset();
        Game::State().Reset();
        TextScript::ResetEngineStateForTest();
    }
    // Being a member, the platform is in place before SetUp runs and outlives TearDown.
    plat::ScopedPlatform scoped_{std::make_unique<plat::HeadlessPlatform>()};
    plat::HeadlessPlatform& Headless() { return static_cast<plat::HeadlessPlatform&>(scoped_.Get()); }

    // Builds a play in the middle of page 42. The variables are snapshotted while A is 1, and A
    // changes afterwards, so a save that took the live table instead of the snapshot would show
    // 99.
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
    // The state is emptied and then given a stray variable and backlog line. Loading has to
    // replace what is there, not add to it, so neither may survive.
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
    // The load has to fill the snapshot as well as the live table, because a save made before the
    // next snapshot takes its values from there. The comparison is exact: A is 1, OTHER is gone,
    // and Zed comes before A.
    for (auto* table : {&TextScript::Engine().variables, &TextScript::Engine().snapshot}) {
        EXPECT_EQ(Game::VariablesForSave(*table),
                  (std::vector<std::pair<std::string, int32_t>>{{"Zed", -5}, {"A", 1}}));
    }
    bool logged = false;
    for (const auto& l : Headless().DebugLines())
        logged = logged || l.find("save: save05.dat loaded (page 42)") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(PlaySaves, RefusedLoadsStartFromTheTop) {
    // A first-page save (page 0) is the top.
    Play();
    // Page 0 is stored like any other page, but it loads as StartPage -1, not 0.
    TextScript::Engine().currentPage = 0;
    ASSERT_EQ(Game::SaveGame(1, ""), 1);
    // 17 is a value no load here produces, so the -1 below must have been set by LoadGame. The
    // refused loads use the same trick.
    Game::State().StartPage = 17;
    ASSERT_TRUE(Game::LoadGame(1));
    EXPECT_EQ(Game::State().StartPage, -1);

    Game::State().StartPage = 17;
    EXPECT_FALSE(Game::LoadGame(2)); // missing
    EXPECT_EQ(Game::State().StartPage, -1);
    // A missing file is refused without a word; only the damaged one below brings up a box.
    EXPECT_TRUE(Headless().Boxes().empty());

    // The file exists but holds nothing except zeros, so it is refused as damaged instead of
    // missing.
    nbtest::WriteBytes("save/save03.dat", std::string(1000, '\0'));
    Game::State().StartPage = 17;
    EXPECT_FALSE(Game::LoadGame(3));
    EXPECT_EQ(Game::State().StartPage, -1);
    ASSERT_EQ(Headless().Boxes().size(), 1u);
    EXPECT_EQ(Headless().Boxes()[0].textCp932, plat::Sjis(u8"3番のデータは壊れているため、ロードできません。"));

    // A hand-made file's backlog comes back without voices.
    std::string error;
    // mksave builds the file from a text description, which gives the test a backlog without
    // playing through any pages.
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
    // The picture has four bytes a pixel in the order blue, green, red, unused. Its two halves
    // differ in colour, so a thumbnail stored upside down would be noticed.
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
    // The state gets a pointer to a surface that this test holds, so it is cleared again after the
    // save, before the surface is released.
    Game::State().ShownPicture = shown.surface;
    Game::SetStateBlock(Game::BackgroundBlock, 3, "CHR01"); // no thumb/ for kind 3
    ASSERT_EQ(Game::SaveGame(6, ""), 1);
    Game::State().ShownPicture = nullptr;
    std::string file = nbtest::ReadBytes("save/save06.dat");
    // Rows bottom-up: blue first, red in the last row; T 0.
    EXPECT_EQ(file.substr(100, 4), std::string("\xFF\0\0\0", 4));
    // The pixels start at byte 100 and take 140 * 105 * 4 = 58800 bytes, so the file's last pixel
    // ends at 58900.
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
    // The state and the slot are both cleared here, so the values checked below can only have come
    // from save00.dat.
    Game::State().Reset();
    Game::SetLastSavedSlot(-1);
    Game::LoadSystemData();
    EXPECT_EQ(Game::LastSavedSlot(), 4);
    EXPECT_STREQ(Game::State().System.heroFirst, "Sei");
    EXPECT_EQ(Game::State().System.ReadPageBitmap[0], 0x80);
    EXPECT_EQ(Game::State().SeenPictureList, std::vector<std::string>{"BG1"});

    // A failed write: the next load keeps the data in memory.
    Game::SetLastSavedSlot(7);
    // The file on disk still holds slot 4 from the save above. Getting 4 after the load would mean
    // that old data had replaced the newer 7 in memory.
    plat::FailNextWrite(plat::WriteFailStep::Rename);
    Game::SaveSystemData();
    Game::LoadSystemData();
    EXPECT_EQ(Game::LastSavedSlot(), 7);
}

// The dialog from input-script lines: line 05, a comment, OK; then a save
// that fails leaves LastSavedSlot where it was.
TEST_F(PlaySaves, DialogSavesIntoTheChosenSlot) {
    // The queue of scripted actions is global and SetUp leaves it alone, so it is emptied here and
    // once more at the end.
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
    // A failed save leaves the dialog open, so a second click, on button 2, is needed to end it
    // with -1.
    q.push_back({"click", {"2"}});
    // Makes the write of row 6, which is save07.dat, fail partway. No file may be left under that
    // name, and LastSavedSlot keeps the 4 of the save that worked.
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

// A load whose page is no page break of the running script (a save from
// another script) is refused like a damaged file, from LoadGame, the dialog
// and the quick-load check, and the play stays as it was.
TEST_F(PlaySaves, APageTheRunningScriptLacksIsRefused) {
    // Page breaks 1 and 2.
    std::string text = ".PST A = 1\r\n\r\n.PST A = 2\r\n\r\n.PST A = 3\r\n";
    Game::GameScript script;
    script.Compile(text.data(), text.size(), "r.txt");
    // The state points at a local script, so the pointer is cleared before the test ends.
    Game::State().RunningGameScript = &script;
    struct Row {
        uint32_t page;
        bool loads;
    } rows[] = {{0, true}, {1, true}, {2, true}, {3, false}, {4, false}, {0x80000001u, false}};
    // Three stretches of text have two breaks between them, so pages 0 to 2 load and 3 is the
    // first one refused. 0x80000001 is negative when read as a signed int, so a check for "at most
    // 2" on a signed value would wrongly let it through.
    int n = 10;
    // Starting at 10 makes the slots 11 to 16, whose file names need no leading zero.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.page);
        ++n;
        std::string error;
        auto bytes = mksave::Build("save\npage " + std::to_string(r.page) + "\nblock 2 1 \"BGM03\"\nend\nend\n",
                                   &error);
        ASSERT_TRUE(bytes) << error;
        ASSERT_TRUE(plat::WriteFileAtomic("save/save" + std::to_string(n) + ".dat", *bytes));
        EXPECT_EQ(Game::ResumablePage(r.page), r.loads);

        // BGM01 stands for the play in progress. An accepted load replaces it with the file's
        // BGM03; a refused one must leave it as it is.
        Game::SetStateBlock(Game::BgmBlock, 1, "BGM01");
        Game::State().StartPage = 17;
        size_t boxes = Headless().Boxes().size();
        EXPECT_EQ(Game::LoadGame(n), r.loads);
        EXPECT_EQ(Game::State().StateBlocks[Game::BgmBlock].Name(), r.loads ? "BGM03" : "BGM01");
        // Two cases give -1: a refused page, and page 0, which is accepted but means the top.
        EXPECT_EQ(Game::State().StartPage, r.loads && r.page ? static_cast<int>(r.page) : -1);
        // Each of the three ways in shows its own box for a refused page, so the count grows by 1
        // here, to 2 after the dialog and to 3 after the quick-load check. An accepted page adds
        // none.
        ASSERT_EQ(Headless().Boxes().size(), boxes + (r.loads ? 0 : 1));
        if (!r.loads) {
            EXPECT_EQ(Headless().Boxes().back().textCp932,
                      plat::Sjis(u8"番のデータは壊れているため、ロードできません。").insert(0, std::to_string(n)));
        }

        // The dialog's OK refuses it the same way and stays open.
        plat::Dialogs().Reset();
        // The queue is cleared for each row, because an accepted load ends the dialog at the click
        // and leaves the escape unused. For a refused page that escape is what closes the dialog.
        auto& q = plat::Dialogs().queued[110];
        q.push_back({"select", {"1021", std::to_string(n - 1)}});
        q.push_back({"click", {"1"}});
        q.push_back({"escape", {}});
        EXPECT_EQ(Game::OpenSaveLoadDialog(Game::LoadMode), r.loads ? n - 1 : -1);
        EXPECT_EQ(Headless().Boxes().size(), boxes + (r.loads ? 0 : 2));
        // And so does the quick-load button's check.
        EXPECT_EQ(Game::CheckSaveForLoad(n), r.loads);
        EXPECT_EQ(Headless().Boxes().size(), boxes + (r.loads ? 0 : 3));
    }
    plat::Dialogs().Reset();
    Game::State().RunningGameScript = nullptr;
}

// Returns the bytes of an 8 by 6 picture in a single colour, encoded as PNG or TIFF; any other
// kind gives a JPEG. With one colour throughout, shrinking or stretching cannot change the result.
std::string Solid(const char* kind, uint8_t r, uint8_t g, uint8_t b) {
    const int w = 8, h = 6;
    picw::Bytes rgb;
    for (int i = 0; i < w * h; ++i)
        rgb.insert(rgb.end(), {r, g, b});
    picw::Bytes out;
    if (std::string(kind) == "png") {
        picw::PngImage png;
        png.width = w;
        png.height = h;
        for (int y = 0; y < h; ++y)
            png.rows.emplace_back(rgb.begin() + y * w * 3, rgb.begin() + (y + 1) * w * 3);
        out = picw::EncodePng(png);
    } else if (std::string(kind) == "tif") {
        picw::TiffImage tif;
        tif.width = w;
        tif.height = h;
        tif.pixels = rgb;
        out = picw::EncodeTiff(tif);
    } else {
        picw::JpegImage jpg;
        jpg.width = w;
        jpg.height = h;
        jpg.pixels = rgb;
        // Full quality and full chroma keep the JPEG's colour close to the one asked for, so the
        // small tolerance in the comparison is enough.
        jpg.quality = 100;
        jpg.fullChroma = true;
        out = picw::EncodeJpeg(jpg);
    }
    return std::string(out.begin(), out.end());
}

// Which picture a save's thumbnail shrinks: "thumb/" + the first three
// characters of a GRP background (kind 2), ".tif" tested before ".png",
// then loaded in the loader's own order; else the picture on screen.
TEST_F(PlaySaves, ThumbnailSourceChoice) {
    // Exactly twice the thumbnail's 140 by 105 in each direction. Grey stands for the picture on
    // screen, so a grey thumbnail means that no file was used.
    SurfaceRef shown(CreateSurface(32));
    ASSERT_TRUE(shown.surface->Create(280, 210));
    for (int y = 0; y < 210; ++y)
        for (int x = 0; x < 280; ++x)
            std::memset(shown.surface->PixelAddress(x, y), 0x40, 3);
    // Each format has its own colour, so the thumbnail's colour tells which file was loaded: green
    // for .tif, red for .png, blue for .jpg.
    const std::string tif = Solid("tif", 0, 255, 0), png = Solid("png", 255, 0, 0), jpg = Solid("jpg", 0, 0, 255);
    const std::vector<int> grey{0x40, 0x40, 0x40}, green{0, 255, 0}, red{0, 0, 255}, blue{255, 0, 0}; // B G R
    // One case: the kind of the background block, the files placed in thumb/, and the colour
    // expected in the order blue, green, red.
    struct Row {
        const char* what;
        int kind;
        std::map<std::string, std::string> files;
        std::vector<int> bgr;
    } rows[] = {
        {"kind 0", 0, {{"BG1.png", png}}, grey},
        {"kind 1", 1, {{"BG1.png", png}}, grey},
        {"kind 3", 3, {{"BG1.png", png}}, grey},
        {".tif only", 2, {{"BG1.tif", tif}}, green},
        {".png only, any letter case", 2, {{"bg1.png", png}}, red},
        {"both: the loader takes the .tif", 2, {{"BG1.tif", tif}, {"BG1.png", png}}, green},
        {"neither", 2, {}, grey},
        {"a lone .jpg is never used", 2, {{"BG1.jpg", jpg}}, grey},
        {"a .jpg beside the .tif is the one loaded", 2, {{"BG1.tif", tif}, {"BG1.jpg", jpg}}, blue},
        {"a broken .tif", 2, {{"BG1.tif", "II*\0broken"}}, grey},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Every row gets a new folder, so files from an earlier case cannot be found by a later
        // one.
        fs::path folder = nbtest::TempDir() / ("data" + std::to_string(++n));
        fs::create_directories(folder / "thumb");
        for (const auto& [name, bytes] : r.files)
            nbtest::WriteBytes(folder / "thumb" / name, bytes);
        // The state is given plain pointers to the archive and the surface. Both are cleared right
        // after the save, before the archive is destroyed at the end of this pass.
        ArchivePtr archive(CreateDirectoryArchive(folder.string().c_str()));
        Game::State().ScriptArchive = archive.get();
        Game::State().ShownPicture = shown.surface;
        // The first three characters of this name are BG1, which is why the files above are called
        // that.
        Game::SetStateBlock(Game::BackgroundBlock, r.kind, "BG11234");
        ASSERT_EQ(Game::SaveGame(n, ""), 1);
        Game::State().ShownPicture = nullptr;
        Game::State().ScriptArchive = nullptr;
        auto thumb = Game::ReadSaveThumbnail(n);
        ASSERT_TRUE(thumb);
        // The first stored pixel and one in the middle.
        for (size_t at : {size_t{40}, size_t{40 + (52 * 140 + 70) * 4}}) {
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR((*thumb)[at + c], r.bgr[c], 8) << at << " " << c;
            EXPECT_EQ((*thumb)[at + 3], 0);
        }
    }
}

} // namespace
