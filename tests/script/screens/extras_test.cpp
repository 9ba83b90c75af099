/*
 * Tests the album and replay screens from their parts up to whole runs: comma lists, positions,
 * entry layout and config.xml first, then CgAlbum and SceneReplay driven by scheduled input. A
 * screen test writes its script folder with Files, sets moves and clicks by frame number, and then
 * calls the screen, which does not return until it is left. What happens in between is therefore
 * captured in perFrame_ and compared afterwards. The frame counter runs on between two calls in
 * one test, so a second run counts its input from fake_.frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/defelem.hpp"
#include "dxdraw/rect_ops.hpp"
#include "screen_fixture.hpp"
#include "script/extras.hpp"
#include "script/game_script.hpp"
#include "shell/globals.hpp"
#include "shell/input.hpp"
#include "shell/window.hpp"
#include "textscript/engine_state.hpp"

using namespace Game;
using gametest::Cp;
using screentest::FlatRect;
using screentest::RectsPng;

namespace {

std::string Config(const std::u8string& body) {
    // Sjis caches literals by address: a built text goes through ToCp932.
    return Cp(u8"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<config>\r\n") +
           plat::ToCp932Lenient(std::string(body.begin(), body.end())) +
           "\r\n</config>\r\n";
}

// The number of pieces is the number of commas plus one, and blanks stay: "a,,b" has two commas
// and gives three pieces, the middle one empty.
TEST(SplitCommaListTest, PiecesAreLiteral) {
    struct Row {
        const char* text;
        std::vector<std::string> pieces;
    } rows[] = {
        {"a,,b", {"a", "", "b"}},
        {" a", {" a"}},
        {"", {""}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {"bg10000,bg11000,bg11200", {"bg10000", "bg11000", "bg11200"}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SplitCommaList(r.text), r.pieces) << r.text;
    EXPECT_EQ(SplitCommaList(nullptr), (std::vector<std::string>{""}));
}

// Blanks are skipped in front of a number but not in front of the comma, so " 40, 300" reads and
// "40 ,300" fails. Text after the second number is ignored, and a number too large for int ends at
// INT_MAX.
TEST(EntryLayoutTest, PositionsReadAsTheLibraryReadsTwoDecimals) {
    struct Row {
        const char* text;
        bool ok;
        int x, y;
    } rows[] = {{"40,300", true, 40, 300},   {" 40, 300", true, 40, 300}, {"-5,+7", true, -5, 7},
                {"40,300abc", true, 40, 300}, {"40", false, 0, 0},        {"40 ,300", false, 0, 0},
                {"x,1", false, 0, 0},         {"", false, 0, 0},          {"99999999999,1", true, INT_MAX, 1}};
    for (const Row& r : rows) {
        int x = 0, y = 0;
        EXPECT_EQ(ScanPosition(r.text, x, y), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ((std::pair{x, y}), (std::pair{r.x, r.y})) << r.text;
        }
    }
}

// Columns of the sheet are 144 apart and rows 112, whatever the entry size: with 100 x 50 entries,
// entry 1 is cut from top 112, and its hover part from left 144 to 244. The locked part lies at
// 224, below the rows of the two entries.
TEST(EntryLayoutTest, SheetRowsAndHitsFollowTheEntries) {
    EntryScreenData d;
    d.width = 100;
    d.height = 50;
    d.entries = {ScreenEntry{10, 20, true, "A", ""}, ScreenEntry{300, 400, false, "", ""}};
    EXPECT_EQ(EntryNormalPart(1, d).source, (Rect{0, 112, 100, 162}));
    EXPECT_EQ(EntryHoverPart(1, d).source, (Rect{144, 112, 244, 162}));
    EXPECT_EQ(EntryLockedPart(d).source, (Rect{0, 224, 100, 274}));
    // The back button comes first, so entry i is found at index i + 1. An entry's rectangle is its
    // position plus the common size: 10,20 with 100 x 50 gives 10,20 to 110,70.
    EXPECT_EQ(EntryHitList(d), (std::vector<Rect>{{721, 536, 769, 584}, {10, 20, 110, 70}, {300, 400, 400, 450}}));
    // Flags compare folded; an entry without a flag never opens.
    EXPECT_TRUE(IsUnlocked(d.entries[0], {"x", "a"}));
    EXPECT_FALSE(IsUnlocked(d.entries[0], {"AB"}));
    // The empty flag text equals the listed empty string here, so the result hangs on hasFlag.
    EXPECT_FALSE(IsUnlocked(d.entries[1], {""}));
}

class ConfigTest : public gametest::PlayTest {
protected:
    EntryScreenData Read(const std::string& text, const char* element) {
        MakeScriptFolder({{"config.xml", text}});
        std::unique_ptr<DEFELEM> root = ReadConfigXml();
        return ReadConfigScreen(root.get(), element);
    }
};

TEST_F(ConfigTest, EntriesKeepDocumentOrderAndFallBackOnMissingOrBadValues) {
    const std::string text = Config(u8"<cgalbum width=\"abc\">\r\n"
                                    u8"<cg pos=\"40,300\" flag=\"BG1\">bg10000,bg11000</cg>\r\n"
                                    u8"<cg flag=\"ZZZ\">zzz0000</cg>\r\n"
                                    u8"<cg pos=\"7\"/>\r\n"
                                    u8"<cg pos=\"1,2\" flag=\"名前\">あ</cg>\r\n"
                                    u8"</cgalbum>\r\n"
                                    u8"<sceneplay width=\"0\" height=\"200\"></sceneplay>");
    EntryScreenData d = Read(text, "cgalbum");
    // Both fall back, the width because "abc" is no number and the height because it is missing.
    EXPECT_EQ(d.width, 140);
    EXPECT_EQ(d.height, 105);
    ASSERT_EQ(d.entries.size(), 4u);
    EXPECT_EQ((std::vector<int>{d.entries[0].x, d.entries[0].y}), (std::vector<int>{40, 300}));
    EXPECT_EQ(d.entries[0].flag, "BG1");
    EXPECT_EQ(d.entries[0].text, "bg10000,bg11000");
    EXPECT_EQ((std::vector<int>{d.entries[1].x, d.entries[1].y}), (std::vector<int>{0, 0}));
    EXPECT_FALSE(d.entries[2].hasFlag);
    EXPECT_EQ(d.entries[3].flag, Cp(u8"名前"));
    EXPECT_EQ(d.entries[3].text, Cp(u8"あ"));
    EXPECT_TRUE(DebugHas("pos \"7\" is not x,y"));

    EntryScreenData s = Read(text, "sceneplay");
    // A width of 0 counts as bad and becomes 140, while the height of 200 beside it is kept: the
    // two fall back separately.
    EXPECT_EQ(s.width, 140);
    EXPECT_EQ(s.height, 200);
    EXPECT_TRUE(s.entries.empty());
    EXPECT_TRUE(Read(text, "missing").entries.empty());
    EXPECT_TRUE(Read(Config(u8""), "cgalbum").entries.empty());
}

TEST_F(ConfigTest, ASyntaxErrorKeepsTheEntriesReadBeforeIt) {
    const std::string text = Config(u8"<cgalbum>\r\n"
                                    u8"<cg pos=\"1,1\" flag=\"A\"/>\r\n"
                                    u8"<cg pos=\"2,2\" flag=\"B\"/>\r\n"
                                    u8"<cg pos=\"3,3\" flag=\"C\" <<</cg>\r\n"
                                    u8"</cgalbum>");
    EntryScreenData d = Read(text, "cgalbum");
    ASSERT_GE(d.entries.size(), 2u);
    EXPECT_EQ(d.entries[1].flag, "B");
    EXPECT_TRUE(DebugHas("config.xml(6): syntax error"));
}

// The album and replay pictures: flat colours, every region distinct.
constexpr uint32_t PageColour = 0x000040ff;
// The colours are RRGGBBAA, while FrontPixel gives RRGGBB: PageColour 0x000040ff is expected on
// screen as 0x000040.
constexpr uint32_t BackNormal = 0x00ff00ff;
constexpr uint32_t BackHover = 0xffff00ff;

std::string PagePng() {
    return RectsPng(800, 656, {{0, 0, 800, 600, PageColour}, {696, 608, 744, 656, BackNormal},
                               {744, 608, 792, 656, BackHover}});
}

// Two entries: normal, hover, then the locked row at 224.
std::string ThumbPng() {
    // 284 is the hover column at 144 plus a width of 140, and 329 the locked row at 224 plus a
    // height of 105. The gaps between the parts stay transparent.
    return RectsPng(284, 329, {{0, 0, 140, 105, 0x800000ff},
                               {144, 0, 284, 105, 0xff8080ff},
                               {0, 112, 140, 217, 0x008000ff},
                               {144, 112, 284, 217, 0x80ff80ff},
                               {0, 224, 140, 329, 0x404040ff}});
}

class ExtrasScreenTest : public screentest::ScreenTest {
protected:
    ExtrasScreenTest() { State().Trace = true; }

    void Files(const std::string& config, std::map<std::string, std::string> more = {}) {
        // abc0000 is red all over; the other three each add a patch at their own place, so a few
        // pixels show which layers were drawn. The green and blue patches overlap from 200 to 300,
        // where the upper layer shows.
        std::map<std::string, std::string> files{
            {"config.xml", config},
            {"title/cg_p1.png", PagePng()},
            {"title/cg_thumb1.png", ThumbPng()},
            {"title/s_p1.png", PagePng()},
            {"title/s_thumb1.png", ThumbPng()},
            {"abc0000.png", RectsPng(800, 600, {{0, 0, 800, 600, 0xff0000ff}})},
            {"abc1000.png", RectsPng(800, 600, {{100, 100, 300, 300, 0x00ff00ff}})},
            {"abc0002.png", RectsPng(800, 600, {{200, 200, 400, 400, 0x0000ffff}})},
            {"abc0300.png", RectsPng(800, 600, {{500, 500, 600, 600, 0xffffffff}})},
        };
        // insert keeps an existing key, so more can add files but not replace one of the defaults
        // above.
        files.insert(more.begin(), more.end());
        MakeScriptFolder(files);
    }

    // The album's entries sit at top 100 and the replay's at 300, so a click at 50,110 means the
    // first album entry and one at 50,310 the first scene. The sceneplay element gives no size and
    // gets 140 x 105.
    std::string AlbumConfig(const std::u8string& first = u8"abc1002,abc0000,abc0300") {
        return Config(u8"<cgalbum width=\"140\" height=\"105\">\r\n<cg pos=\"40,100\" flag=\"BG1\">" + first +
                      u8"</cg>\r\n<cg pos=\"200,100\" flag=\"ZZZ\">abc0000</cg>\r\n</cgalbum>\r\n"
                      u8"<sceneplay>\r\n<cg pos=\"40,300\" flag=\"SCENE1\"/>\r\n"
                      u8"<cg pos=\"200,300\" flag=\"SCENE2\"/>\r\n</sceneplay>");
    }

    // The thumbnails' source tops, in creation order.
    std::vector<int> ThumbTops() {
        // Thumbnails are told from the page and the back button by their width of 140. A shown one
        // gives its source top, negated when cut from the hover column, so row 1 hovered is -112
        // while row 0 is 0 either way; a hidden one gives 9999.
        std::vector<int> out;
        for (SpriteNode* s : Sprites())
            if (s->GetSurface() && s->Part().width == 140)
                out.push_back(s->IsShown() ? s->Part().source.top * (s->Part().source.left == 144 ? -1 : 1) : 9999);
        return out;
    }

    std::vector<int> PixelsAt(const std::vector<std::pair<int, int>>& points) {
        std::vector<int> out;
        for (auto [x, y] : points)
            out.push_back(static_cast<int>(FrontPixel(x, y)));
        return out;
    }
};

TEST_F(ExtrasScreenTest, WithNoFlagsEveryEntryIsLockedAndOnlyLeavingWorks) {
    Files(AlbumConfig());
    std::map<int, std::vector<int>> tops;
    perFrame_ = [&](int frame) { tops[frame] = ThumbTops(); };
    MoveAt(2, 50, 110);    // over entry 0
    ClickAt(4, 50, 110);   // locked: ignored
    ClickAt(6, 730, 540);  // back
    CgAlbum();
    EXPECT_EQ(fake_.frame, 6);
    EXPECT_EQ(tops[1], (std::vector<int>{224, 224}));
    EXPECT_EQ(tops[3], (std::vector<int>{224, 224}));
    // The one node left is the MainScreen itself, so the screen has taken its sprites down.
    EXPECT_EQ(NodeCount(), 1);
    EXPECT_EQ(sound_.Plays(), (std::vector<std::string>{"0 bgm/BGM02.ogg"}));
    EXPECT_EQ(FrontPixel(100, 150), 0x404040u);

    // The replay the same way, left by a right click anywhere.
    const int start = fake_.frame;
    ClickAt(start + 3, 50, 310);
    RightClickAt(start + 5);
    SceneReplay();
    EXPECT_EQ(fake_.frame, start + 5);
    EXPECT_EQ(NodeCount(), 1);
}

TEST_F(ExtrasScreenTest, AnUnlockedSetHoversAndShowsItsPicturesInACycle) {
    Files(AlbumConfig());
    State().SeenPictureList = {"bg1"};
    std::map<int, std::vector<int>> tops;
    std::map<int, std::vector<int>> pixels;
    perFrame_ = [&](int frame) {
        tops[frame] = ThumbTops();
        pixels[frame] = PixelsAt({{250, 250}, {150, 150}, {50, 50}, {550, 550}});
    };
    MoveAt(2, 50, 110);
    MoveAt(3, 730, 540); // the back button lights, the entry goes back
    ClickAt(5, 50, 110);
    // Each click moves on by one picture: the set has three, so the clicks at 7 and 9 show the
    // second and third, 11 wraps to the first and 13 shows the second again.
    for (int f : {7, 9, 11, 13})
        ClickAt(f, 10, 10);
    RightClickAt(15);
    RightClickAt(17);
    CgAlbum();
    EXPECT_EQ(tops[1], (std::vector<int>{0, 224}));
    EXPECT_EQ(tops[2], (std::vector<int>{0, 224}));  // hover shows in the next frame
    EXPECT_EQ(tops[3], (std::vector<int>{-0, 224}));
    // abc1002 is drawn as the base abc0000, then abc1000, then abc0002: a digit that is not 0
    // names a layer in its own place. The blue layer comes last and covers the green at 250,250.
    const std::vector<int> first{0x0000ff, 0x00ff00, 0xff0000, 0xff0000};
    const std::vector<int> second{0xff0000, 0xff0000, 0xff0000, 0xff0000};
    const std::vector<int> third{0xff0000, 0xff0000, 0xff0000, 0xffffff};
    EXPECT_EQ(pixels[6], first);
    EXPECT_EQ(pixels[8], second);
    EXPECT_EQ(pixels[10], third);
    EXPECT_EQ(pixels[12], first);
    EXPECT_EQ(pixels[14], second);
    // Back on the page after the right click, the entries evaluated again.
    EXPECT_EQ(pixels[16][3], 0x000040);
    EXPECT_EQ(tops[16], (std::vector<int>{0, 224}));
    EXPECT_EQ(fake_.frame, 17);
    EXPECT_EQ(NodeCount(), 1);
}

TEST_F(ExtrasScreenTest, HoverSwitchesOnlyTheHoveredItem) {
    Files(AlbumConfig());
    State().SeenPictureList = {"BG1"};
    std::map<int, std::vector<int>> tops;
    std::map<int, uint32_t> back;
    perFrame_ = [&](int frame) {
        tops[frame] = ThumbTops();
        back[frame] = FrontPixel(730, 540);
    };
    MoveAt(2, 50, 110);
    MoveAt(4, 730, 540);
    MoveAt(6, 0, 0);
    RightClickAt(8);
    CgAlbum();
    EXPECT_EQ(tops[2], (std::vector<int>{0, 224}));
    EXPECT_EQ(back[2], 0x00ff00u);
    // Hover: entry 0 from the hover column (marked negative), then the
    // back button in its hover colour, then nothing.
    EXPECT_EQ(tops[3].size(), 2u);
    EXPECT_EQ(back[5], 0xffff00u);
    EXPECT_EQ(back[7], 0x00ff00u);
}

TEST_F(ExtrasScreenTest, EmptyOrShortListsEndTheViewingAtOnce) {
    // Neither list has a usable code: the second splits into "ab", "", "abc00" and "", which are
    // all shorter than 7 bytes.
    for (const std::u8string& list : {std::u8string(u8""), std::u8string(u8"ab,,abc00,")}) {
        Files(AlbumConfig(list));
        State().SeenPictureList = {"bg1"};
        const int start = fake_.frame;
        // The click opens a viewing that ends by itself, so the right click two frames later
        // leaves the album.
        ClickAt(start + 3, 50, 110);
        RightClickAt(start + 5);
        std::map<int, uint32_t> page;
        perFrame_ = [&](int frame) { page[frame] = FrontPixel(550, 550); };
        CgAlbum();
        EXPECT_EQ(page[start + 4], 0x000040u);
        EXPECT_EQ(fake_.frame, start + 5);
    }
    EXPECT_TRUE(DebugHas("album: the code \"ab\" is shorter than 7 bytes"));
    EXPECT_TRUE(DebugHas("album: the code \"\" is shorter than 7 bytes"));
}

TEST_F(ExtrasScreenTest, AnAllZeroCodeShowsOnlyItsBase) {
    Files(AlbumConfig(u8"abc0000"));
    State().SeenPictureList = {"bg1"};
    std::map<int, std::vector<int>> pixels;
    perFrame_ = [&](int frame) { pixels[frame] = PixelsAt({{250, 250}, {150, 150}, {550, 550}}); };
    ClickAt(3, 50, 110);
    RightClickAt(5);
    RightClickAt(6);
    CgAlbum();
    EXPECT_EQ(pixels[4], (std::vector<int>{0xff0000, 0xff0000, 0xff0000}));
}

TEST_F(ExtrasScreenTest, AThumbnailSizePastItsSheetIsReportedAndStillShown) {
    // The hover part starts at 144 and is 5000 wide, which makes the 5144 in the message.
    Files(Config(u8"<cgalbum width=\"5000\" height=\"105\">\r\n<cg pos=\"40,100\" flag=\"BG1\">abc0000</cg>\r\n"
                 u8"</cgalbum>"));
    State().SeenPictureList = {"bg1"};
    MoveAt(2, 60, 110);
    RightClickAt(4);
    CgAlbum();
    EXPECT_TRUE(DebugHas("'title/cg_thumb1' is 284 x 329; its parts need 5144 x 329"));
    EXPECT_EQ(FrontPixel(50, 150), 0xff8080u); // hovered, cut to the sheet
}

// The replay over a running script.
class ReplayTest : public ExtrasScreenTest {
protected:
    ReplayTest() {
        window_.menu = plat::MenuModel::Menu110();
        window_.hasMenu = true;
        Files(AlbumConfig());
    }
    // State holds a plain pointer to script_, which is destroyed with this fixture, so it is
    // cleared first.
    ~ReplayTest() override { State().RunningGameScript = nullptr; }

    // Compiles the lines as s.txt and makes it the running script. The new script starts with
    // scene1 in its flag list, which opens the SCENE1 entry; a test that needs another flag sets
    // the list afterwards.
    void Compile(const std::vector<std::u8string>& lines) {
        std::string text = gametest::ScriptText(lines);
        script_ = std::make_unique<GameScript>();
        script_->Compile(text.data(), text.size(), "s.txt");
        script_->SceneFlagList = {"scene1"};
        State().RunningGameScript = script_.get();
    }

    std::unique_ptr<GameScript> script_;
    GameWindow window_;
};

// The empty line in front of .LAB is the page break a label needs, .SED ends the scene, and the
// last line lies after it.
const std::vector<std::u8string> SceneScript{u8"「始まり」", u8"", u8".LAB SCENE1", u8".WAV BGM03", u8"「場面」",
                                             u8".SED", u8"", u8"「その後」"};

TEST_F(ReplayTest, AReplayedSceneRunsInReplayModeAndComesBackToTheScreen) {
    Compile(SceneScript);
    const std::string label = window_.menu.GetLabel(CmdBackToTitle);
    // Left from the play: a restore would show abc0000 and start BGM04.
    SetStateBlock(BackgroundBlock, 2, "abc0000");
    SetStateBlock(BgmBlock, 1, "BGM04");
    struct Seen {
        int replay = -1;
        std::string label;
    } during;
    std::vector<int> locks;
    perFrame_ = [&](int) {
        // The first frame with ShownPicture set stands for the running scene; replay starts at -1
        // so that later frames do not overwrite what was captured.
        if (State().ShownPicture && during.replay == -1) {
            during.replay = State().ReplayMode;
            during.label = window_.menu.GetLabel(CmdBackToTitle);
        }
    };
    ClickAt(3, 50, 310);
    fake_.pressedAt[6] = InputMouseLeft; // the scene's SED waits for the reader
    MoveAt(7, 0, 0);
    std::map<int, uint32_t> page;
    // perFrame_ is taken, so the frame hook is wrapped. The fixture's own handler is copied into
    // the capture before the assignment replaces it, and it has to run first because it draws the
    // image FrontPixel reads.
    fake_.onFrame = [this, &page, inner = fake_.onFrame](int f) {
        inner(f);
        page[f] = FrontPixel(550, 550);
    };
    RightClickAt(40);
    SceneReplay();
    EXPECT_EQ(during.replay, 1);
    EXPECT_EQ(during.label, Cp(u8"再生メニューに戻る(&X)"));
    EXPECT_EQ(window_.menu.GetLabel(CmdBackToTitle), label);
    EXPECT_EQ(State().ReplayMode, 0);
    EXPECT_EQ(TextScript::Engine().replayMode, 0);
    EXPECT_TRUE(fake_.menu[CmdBackToTitle]);
    EXPECT_TRUE(fake_.menu[CmdLoad]);
    // The scene's music, then BGM01 again once the screen is back.
    const std::vector<std::string> plays = sound_.Plays();
    EXPECT_EQ(plays, (std::vector<std::string>{"0 bgm/BGM01.ogg", "0 bgm/BGM03.ogg", "0 bgm/BGM01.ogg"}));
    EXPECT_EQ(page[39], 0x000040u);
    EXPECT_EQ(NodeCount(), 1);
}

TEST_F(ReplayTest, BackToTitleInASceneReturnsToTheScreenAndALoadLeavesIt) {
    Compile(SceneScript);
    // A throw from here comes out of the frame step, the way a menu request does, while the scene
    // is running.
    perFrame_ = [&](int frame) {
        if (frame == 6)
            throw ScriptException{BackToTitle};
    };
    ClickAt(3, 50, 310);
    RightClickAt(12);
    SceneReplay();
    EXPECT_EQ(fake_.frame, 12);
    EXPECT_EQ(sound_.Plays().back(), "0 bgm/BGM01.ogg");

    const int start = fake_.frame;
    perFrame_ = [&, start](int frame) {
        if (frame == start + 6)
            throw ScriptException{LoadRequest};
    };
    fake_.loadSlot = 7;
    ClickAt(start + 3, 50, 310);
    try {
        SceneReplay();
        FAIL() << "no load request";
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.code, LoadRequest);
    }
    // The load request passes through the screen, which still removes its sprites and puts mode
    // and label back.
    EXPECT_EQ(NodeCount(), 1);
    EXPECT_EQ(State().ReplayMode, 0);
    EXPECT_EQ(window_.menu.GetLabel(CmdBackToTitle), plat::MenuModel::Menu110().GetLabel(CmdBackToTitle));
}

TEST_F(ReplayTest, AFlagThatNamesNoLabelIsTheScriptsRuntimeError) {
    Compile(SceneScript);
    script_->SceneFlagList = {"SCENE2"};
    ClickAt(3, 210, 310);
    try {
        SceneReplay();
        FAIL() << "no error";
    } catch (const ExceptionHandle& e) {
        EXPECT_EQ(e.type, ErrorExit);
        EXPECT_STREQ(e.source, "script/scr_gui");
        EXPECT_EQ(std::string(e.message), Cp(u8"ラベルが見つかりません。[SCENE2]"));
    }
    EXPECT_TRUE(DebugHas("s.txt(0): Runtime Error: " + Cp(u8"ラベルが見つかりません。[SCENE2]")));
    EXPECT_EQ(NodeCount(), 1);

    // A label without a page break before it takes the same road.
    Compile({u8".LAB SCENE1", u8"「場面」"});
    // Compile has set the flag list back to scene1, so the first entry is open again.
    ClickAt(fake_.frame + 3, 50, 310);
    EXPECT_THROW(SceneReplay(), ExceptionHandle);
    EXPECT_TRUE(DebugHas("s.txt(2): Runtime Error: " + Cp(u8"ラベルの直前にページ区切りがありません")));
}

} // namespace
