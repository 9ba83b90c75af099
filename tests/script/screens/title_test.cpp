// The brand logo and the title on the sample game's pictures, driven
// through the real poll: the fade levels frame by frame, the buttons'
// hits and hovers, the sub-menus, the load dialog and the requests.
#include "screen_harness.hpp"

#include "blend/blend.hpp"
#include "dxdraw/rect_ops.hpp"
#include "mksave/mksave.hpp"
#include "platform/files.hpp"
#include "script/game_state.hpp"
#include "script/play_services.hpp"
#include "script/prompts.hpp"
#include "script/title.hpp"
#include "shell/exception.hpp"

namespace screentest {
namespace {

using gametest::Cp;

// The centre of title button i (and of the sub-menu buttons on its rows).
constexpr int ButtonCentreX = 596;
// Row 0 is at top 304 and 40 high, which puts its centre at 324; x is 472 plus half of 248.
int ButtonCentreY(int row) { return 324 + 48 * row; }

// Lists the levels of a fade and adds last if the steps miss it: 0 to 252 by 4 is 64 values and
// 255 makes 65, while 0 to 255 by 17 ends on 255 and stays at 16. from must not lie past to, since
// back() needs an element.
std::vector<int> Levels(int from, int to, int step, int last) {
    std::vector<int> out;
    for (int l = from; step > 0 ? l <= to : l >= to; l += step)
        out.push_back(l);
    if (out.back() != last)
        out.push_back(last);
    return out;
}

// The level of the one visible sprite per frame that shows one.
std::vector<int> LogoLevels(const ScreenHarness& h) {
    // Frames without exactly one visible alpha sprite are skipped here; the test compares the
    // frame count as well, so a skipped frame is still noticed.
    std::vector<int> out;
    for (const FrameRecord& r : h.Frames()) {
        auto shown = r.Visible();
        if (shown.size() == 1 && shown[0].mode == OpAlpha)
            out.push_back(shown[0].level);
    }
    return out;
}

std::vector<int> Repeat(int value, int n) { return std::vector<int>(static_cast<size_t>(n), value); }

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(BrandLogoTest, FadesHoldsAndFadesWithClicksCuttingIn) {
    const std::vector<int> fadeIn = Levels(0, 252, 4, 255);
    const std::vector<int> fadeOut = Levels(255, 3, -4, 0);
    ASSERT_EQ(fadeIn.size(), 65u);
    ASSERT_EQ(fadeOut.size(), 65u);
    // 5000 divided by 16, rounded up: 313 frames.
    const int hold = (5000 + 15) / 16;
    struct Case {
        const char* name;
        // A click in the fade-in starts the fade-out from full level in the next frame: with one
        // at 10, levels 0 to 36 are followed by 255. A second one at 15 ends the logo after five
        // fade-out levels, 255 to 239.
        std::vector<int> clicks;
        std::vector<int> levels;
    } cases[] = {
        {"no input", {}, Join({fadeIn, Repeat(255, hold), fadeOut})},
        {"a click at fade-in frame 10", {10},
         Join({std::vector<int>(fadeIn.begin(), fadeIn.begin() + 10), fadeOut})},
        {"a second click in the fade-out", {10, 15},
         Join({std::vector<int>(fadeIn.begin(), fadeIn.begin() + 10),
               std::vector<int>(fadeOut.begin(), fadeOut.begin() + 5)})},
    };
    for (const Case& c : cases) {
        // A new harness for each case starts the frame count at 1 again.
        ScreenHarness h;
        h.UseSample();
        for (int f : c.clicks)
            h.At(f, [&h] { h.Click(400, 300); });
        Game::ShowBrandLogo();
        EXPECT_EQ(LogoLevels(h), c.levels) << c.name;
        EXPECT_EQ(h.Frame(), static_cast<int>(c.levels.size())) << c.name;
        EXPECT_EQ(h.NodeCountNow(), 1) << c.name;
        EXPECT_EQ(h.PictureLines(), (std::vector<std::string>{"load brand", "release brand"})) << c.name;
        const DrawnNode& logo = h.At(1).drawables.at(0);
        EXPECT_EQ(logo.width, 800) << c.name;
        EXPECT_EQ(logo.height, 600) << c.name;
    }
}

class TitleTest : public testing::Test {
protected:
    TitleTest() { h_.UseSample(); }

    // The title's seven sprites of a frame: the background, then the six
    // buttons.
    static std::vector<DrawnNode> Seven(const FrameRecord& r) {
        // Takes the first seven sprites in tree order, so those of a sub-menu opened later are
        // left out.
        std::vector<DrawnNode> out;
        for (const DrawnNode& n : r.drawables)
            if (n.kind == "SpriteNode" && out.size() < 7)
                out.push_back(n);
        return out;
    }
    void ClickButton(int frame, int row) {
        h_.At(frame, [this, row] { h_.Click(ButtonCentreX, ButtonCentreY(row)); });
    }
    // Quits from the title at frame n.
    void QuitAt(int frame) { ClickButton(frame, Game::TitleQuit); }

    ScreenHarness h_;
};

TEST_F(TitleTest, FadesInThenCopiesAndFadesOut) {
    QuitAt(30);
    EXPECT_EQ(Game::TitleScreen(), 0);
    // Steps of 17 reach 255 exactly, so frames 1 to 16 carry the levels 0 to 255 and frame 17 is
    // the first plain copy.
    const std::vector<int> in = Levels(0, 255, 17, 255);
    ASSERT_EQ(in.size(), 16u);
    for (int f = 1; f <= 16; ++f) {
        const auto seven = Seven(h_.At(f));
        ASSERT_EQ(seven.size(), 7u);
        for (const DrawnNode& n : seven) {
            EXPECT_EQ(n.mode, OpBrightness) << f;
            EXPECT_EQ(n.level, in[static_cast<size_t>(f - 1)]) << f;
            EXPECT_TRUE(n.visible);
        }
    }
    for (const DrawnNode& n : Seven(h_.At(17)))
        EXPECT_EQ(n.mode, OpCopy);
    // The quit at frame 30, then 16 frames down to 0.
    EXPECT_EQ(h_.Frame(), 30 + 16);
    // The fade-out begins with 255 at frame 31 and ends with 0 at frame 46.
    for (int k = 0; k < 16; ++k)
        for (const DrawnNode& n : Seven(h_.At(31 + k))) {
            EXPECT_EQ(n.mode, OpBrightness);
            EXPECT_EQ(n.level, 255 - 17 * k);
        }
    // The layout: the background whole, the buttons at their places.
    const auto seven = Seven(h_.At(17));
    EXPECT_EQ(seven[0].source, (Rect{0, 0, 800, 600}));
    for (int i = 0; i < 6; ++i) {
        const DrawnNode& b = seven[static_cast<size_t>(i + 1)];
        EXPECT_EQ((std::pair{b.x, b.y}), (std::pair{472, 304 + 48 * i}));
        // The sheet holds the button rows below the 600-line background, from 608 on, at the same
        // distance of 48 as on screen.
        EXPECT_EQ(b.source, (Rect{0, 608 + 48 * i, 248, 648 + 48 * i}));
    }
    EXPECT_EQ(h_.NodeCountNow(), 1);
    EXPECT_EQ(h_.PictureLines(), (std::vector<std::string>{"load title/title", "release title/title"}));
    const auto lines = h_.sound.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(h_.sound.Plays(), (std::vector<std::string>{"0 bgm/BGM01.ogg"}));
    EXPECT_EQ(lines.back(), "stop 0");
    EXPECT_FALSE(h_.DebugHas("needs")) << "the sample's sheet holds every part";
}

TEST_F(TitleTest, HoverSwitchesOnlyTheButtonsSourceTop) {
    h_.At(20, [this] { h_.MoveTo(600, 420); });
    h_.At(22, [this] { h_.MoveTo(720, 440); }); // the right and bottom edges are outside
    // 719,439 is the last pixel inside: the third button covers 472 to 720 and 400 to 440, right
    // and bottom excluded.
    h_.At(24, [this] { h_.MoveTo(719, 439); });
    QuitAt(26);
    Game::TitleScreen();
    auto tops = [this](int f) {
        std::vector<int> out;
        for (const DrawnNode& n : Seven(h_.At(f)))
            out.push_back(n.source.top);
        return out;
    };
    const std::vector<int> normal = {0, 608, 656, 704, 752, 800, 848};
    std::vector<int> hover2 = normal;
    // Index 3 is the third button, after the background. The hover rows follow the six normal
    // ones, 288 further down: 704 + 288 = 992.
    hover2[3] = 992;
    // A frame's update shows in the next frame drawn.
    EXPECT_EQ(tops(20), normal);
    EXPECT_EQ(tops(21), hover2);
    EXPECT_EQ(tops(23), normal);
    EXPECT_EQ(tops(25), hover2);
}

TEST_F(TitleTest, Results) {
    ASSERT_TRUE(plat::MakeDir("save"));
    std::string error;
    // save05.dat is the entry the dialog script selects with index 4, and the result of 6 is that
    // index plus 2.
    auto save = mksave::Build("save\npage 3\nend\nend\n", &error);
    ASSERT_TRUE(save) << error;
    ASSERT_TRUE(plat::WriteFileAtomic("save/save05.dat", *save));
    struct Case {
        const char* name;
        bool prologueDone;
        std::vector<std::pair<int, int>> clicks; // frame, x, y below as button rows or answers
        std::vector<Rect> answers;               // clicked after the buttons, a frame apart
        const char* dialog;
        int result;
        int skip;
        bool asked;
    } cases[] = {
        {"quit", false, {{20, Game::TitleQuit}}, {}, "", 0, 0, false},
        {"start without the prologue bit", false, {{20, Game::TitleStart}}, {}, "", 1, 0, false},
        {"start, yes", true, {{20, Game::TitleStart}}, {Game::ConfirmYesRect}, "", 1, 1, true},
        {"start, no", true, {{20, Game::TitleStart}}, {Game::ConfirmNoRect}, "", 1, 0, true},
        {"load line 05", false, {{20, Game::TitleLoad}}, {}, "dialog 110 select 1021 4\ndialog 110 click 1\n", 6,
         0, false},
        {"load cancelled", false, {{20, Game::TitleLoad}, {40, Game::TitleQuit}}, {}, "dialog 110 escape\n", 0,
         0, false},
    };
    for (const Case& c : cases) {
        ScreenHarness h;
        h.UseSample();
        // The lowest bit of the last bitmap byte marks the prologue as read; without it the start
        // goes ahead with no question.
        if (c.prologueDone)
            Game::State().System.ReadPageBitmap[Game::ReadPageBytes - 1] |= 1;
        // Preset to 1, so a start has to write its own value to give 0, and the cases that do not
        // start show that it is left alone.
        Game::State().SkipPrologue = 1;
        if (*c.dialog)
            h.Platform().LoadInputScript(c.dialog);
        for (auto [frame, row] : c.clicks)
            h.At(frame, [&h, row = row] { h.Click(ButtonCentreX, ButtonCentreY(row)); });
        // The answers come well after the click at 20, by which time the question is up, with one
        // frame free between two answers.
        int f = 30;
        for (const Rect& r : c.answers) {
            h.At(f, [&h, r] { h.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2); });
            f += 2;
        }
        EXPECT_EQ(Game::TitleScreen(), c.result) << c.name;
        EXPECT_EQ(Game::State().SkipPrologue, c.result == 1 ? c.skip : 1) << c.name;
        bool asked = false;
        for (const PrintRecord& p : h.Prints())
            asked |= p.text == Cp(u8"プロローグをスキップしますか？");
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(h.NodeCountNow(), 1) << c.name;
        // The title has ended by its own result and not by the harness's frame limit.
        EXPECT_FALSE(h.BudgetSpent()) << c.name;
    }
}

TEST_F(TitleTest, ACancelledLoadAndARightClickLeaveTheLoopGoing) {
    h_.Platform().LoadInputScript("dialog 110 escape\n");
    ClickButton(20, Game::TitleLoad);
    // A right click does nothing on the title itself; it takes the quit at 30 to end it.
    h_.At(25, [this] { h_.RightClick(); });
    QuitAt(30);
    EXPECT_EQ(Game::TitleScreen(), 0);
    // The frame after the dialog: every button normal.
    for (const DrawnNode& n : Seven(h_.At(21)))
        EXPECT_LT(n.source.top, 896) << "a hover part at " << n.y;
    // The pointer still over load: its hover comes back with the next update.
    EXPECT_EQ(Seven(h_.At(22))[3].source.top, 992);
    EXPECT_EQ(h_.Frame(), 30 + 16);
}

TEST_F(TitleTest, RequestsEndItWithTheirResults) {
    struct Case {
        const char* name;
        // A load request gives its slot plus 2, as in slot 7 giving 9, and a return to the title
        // gives -1. Frame 5 falls in the fade-in, and frame 30 in the fade-out that the request at
        // 25 started, where the later request replaces the first.
        std::vector<std::tuple<int, int, int>> requests; // frame, MenuRequest, LoadSlot
        int result;
    } cases[] = {
        {"back to the title", {{25, 1, 0}}, -1},
        {"a load of slot 7", {{25, 2, 7}}, 9},
        {"during the fade-in", {{5, 2, 3}}, 5},
        {"a second request in the fade-out decides", {{25, 1, 0}, {30, 2, 4}}, 6},
        {"in a sub-menu", {{25, 2, 1}}, 3},
    };
    for (const Case& c : cases) {
        ScreenHarness h;
        h.UseSample();
        // This case needs the settings menu open before its request arrives at frame 25.
        if (std::string(c.name) == "in a sub-menu")
            h.At(20, [&h] { h.Click(ButtonCentreX, ButtonCentreY(Game::TitleSettings)); });
        for (auto [frame, request, slot] : c.requests)
            h.RequestAt(frame, request, slot);
        EXPECT_EQ(Game::TitleScreen(), c.result) << c.name;
        EXPECT_EQ(h.NodeCountNow(), 1) << c.name;
        EXPECT_EQ(h.PicturesHeld(), 0) << c.name;
        EXPECT_EQ(h.sound.Lines().back(), "stop 0") << c.name;
    }
    // The fade-out after a request runs its 16 frames.
    ScreenHarness h;
    h.UseSample();
    h.RequestAt(25, 1, 0);
    EXPECT_EQ(Game::TitleScreen(), -1);
    EXPECT_EQ(h.Frame(), 25 + 16);
}

TEST_F(TitleTest, SubMenusReturnOnARightClickAndKeepTheTitleMusicRules) {
    // Settings: the chosen button is drawn normal for one frame before its
    // dialog opens.
    int dialogFrame = -1;
    // Takes the place of the dialog and notes the frame in which it would open.
    h_.Shell().OpenSystemSettings = [this, &dialogFrame] { dialogFrame = h_.Frame(); };
    ClickButton(20, Game::TitleSettings);
    h_.At(23, [this] { h_.MoveTo(ButtonCentreX, ButtonCentreY(0)); });
    ClickButton(25, 0);
    h_.At(30, [this] { h_.RightClick(); });
    QuitAt(35);
    EXPECT_EQ(Game::TitleScreen(), 0);
    EXPECT_EQ(dialogFrame, 26);
    // Sub-menu parts are cut from left 256 of the sheet, which tells them from the title's buttons
    // at the same place; -1 means no such part is visible there.
    auto top = [](const FrameRecord& r, int x, int y) {
        for (const DrawnNode& n : r.drawables)
            if (n.visible && n.x == x && n.y == y && n.source.left == 256)
                return n.source.top;
        return -1;
    };
    EXPECT_EQ(top(h_.At(25), 472, 304), 896) << "hovered before the click";
    EXPECT_EQ(top(h_.At(26), 472, 304), 608) << "normal for the frame before the dialog";
    // In the sub-menu the title's buttons are hidden, its background not.
    const FrameRecord& inMenu = h_.At(24);
    int titleButtons = 0, menuButtons = 0;
    for (const DrawnNode& n : inMenu.Visible()) {
        // The comparison adds 0 or 1; asking for a top of 608 or more leaves out the background,
        // which also starts at left 0.
        titleButtons += n.source.left == 0 && n.source.top >= 608;
        menuButtons += n.source.left == 256;
    }
    EXPECT_EQ(titleButtons, 0);
    EXPECT_EQ(menuButtons, 4);
    // Seven records and seven visible sprites together mean that the title's own are shown again
    // and no sub-menu button is left.
    EXPECT_EQ(Seven(h_.At(33)).size(), 7u);
    EXPECT_EQ(h_.At(33).Visible().size(), 7u) << "back on the title after the right click";
}

TEST(ExtrasMenuTest, MusicAroundEachScreen) {
    // The album replaces the title music and starts it again on return, the replay leaves it
    // playing, and the BGM mode stops it and starts it again on the way back.
    struct Case {
        const char* name;
        int row;
        std::vector<std::string> plays;   // after the title's own BGM01
        std::vector<std::string> atEntry; // the calls of the frame the screen opens
    } cases[] = {
        {"the album", 0, {"0 bgm/BGM02.ogg", "0 bgm/BGM01.ogg"}, {"stop 0", "play 0 bgm/BGM02.ogg"}},
        {"the replay", 1, {}, {}},
        {"the BGM mode", 2, {"0 bgm/BGM01.ogg"}, {"stop 0"}},
    };
    for (const Case& c : cases) {
        ScreenHarness h;
        h.UseSample();
        h.At(20, [&h] { h.Click(ButtonCentreX, ButtonCentreY(Game::TitleExtras)); });
        h.At(25, [&h, row = c.row] { h.Click(ButtonCentreX, ButtonCentreY(row)); });
        h.At(40, [&h] { h.RightClick(); }); // leaves the screen
        h.At(45, [&h] { h.RightClick(); }); // leaves the extras
        h.At(50, [&h] { h.Click(ButtonCentreX, ButtonCentreY(Game::TitleQuit)); });
        EXPECT_EQ(Game::TitleScreen(), 0) << c.name;
        std::vector<std::string> plays = h.sound.Plays();
        ASSERT_FALSE(plays.empty()) << c.name;
        EXPECT_EQ(plays.front(), "0 bgm/BGM01.ogg") << c.name;
        // The title's own start has been checked and is dropped, so the rest is what the screen
        // caused.
        plays.erase(plays.begin());
        EXPECT_EQ(plays, c.plays) << c.name;
        std::vector<std::string> atEntry;
        // The click at frame 25 opens the screen, so its calls on channel 0 carry that frame
        // number. A stop has no path and is written without one.
        for (const auto& call : h.sound.calls)
            if (call.frame == 25 && call.channel == 0)
                atEntry.push_back(call.what + " 0" + (call.path.empty() ? "" : " " + call.path));
        EXPECT_EQ(atEntry, c.atEntry) << c.name;
        // The quit at 50 is followed by the 16 frames of the fade-out.
        EXPECT_EQ(h.Frame(), 50 + 16) << c.name;
        EXPECT_EQ(h.NodeCountNow(), 1) << c.name;
    }
}

} // namespace
} // namespace screentest
