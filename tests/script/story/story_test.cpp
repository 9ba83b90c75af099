// Choices, the turn-select screen, the endings and the small commands, on
// small scripts with a scripted frame step.
#include <filesystem>

#include "play_test_support.hpp"
#include "dxdraw/surface.hpp"
#include "script/game_script.hpp"
#include "script/pictures.hpp"
#include "script/story_commands.hpp"
#include "shell/settings.hpp"
#include "support/test_support.hpp"
#include "textscript/command.hpp"
#include "textscript/script_error.hpp"
#include "textscript/variables.hpp"

namespace gametest {
namespace {

using namespace Game;
using TextScript::Command;

constexpr int LineY(int i) { return 150 + 42 * i; }

class StoryTest : public PlayTest {
protected:
    StoryTest() { Screen().Reset(); }
    ~StoryTest() override {
        Screen().Reset();
        State().ShownPicture = State().BackPicture = nullptr;
    }

    void Compile(const std::vector<std::u8string>& lines, const std::string& iv = {}) {
        Install();
        std::string text = ScriptText(lines);
        script_ = std::make_unique<GameScript>();
        if (!iv.empty())
            script_->LoadBranchTable(iv.data(), iv.size(), "iv.txt");
        script_->Compile(text.data(), text.size(), "s.txt");
    }
    Command* FirstOf(int type) const {
        for (Command* c = script_->First(); c; c = c->Next())
            if (c->type == type)
                return c;
        return nullptr;
    }
    Command* Execute(int type) { return ExecuteStoryCommand(*FirstOf(type)); }
    // The script error the first command of type leaves with.
    TextScript::ScriptError2 ErrorOf(int type) {
        try {
            Execute(type);
        } catch (const TextScript::ScriptError2& e) {
            return e;
        }
        ADD_FAILURE() << "no error";
        return {};
    }
    // Files for the picture lookups, in folders.
    void Pictures(const std::vector<std::string>& names) {
        std::map<std::string, std::string> files;
        std::filesystem::remove_all(nbtest::TempDir() / "data");
        for (const std::string& n : names)
            files[n + ".png"] = SolidPng(2, 2, 0x808080FF);
        for (const auto& [n, b] : files)
            std::filesystem::create_directories((nbtest::TempDir() / "data" / n).parent_path());
        MakeScriptFolder(files);
    }
    // The play's two pictures, black, for the commands that paint them.
    void PlayPictures() {
        shown_ = std::make_unique<SurfaceRef>(CreatePlayPicture());
        back_ = std::make_unique<SurfaceRef>(CreatePlayPicture());
        State().ShownPicture = shown_->get();
        State().BackPicture = back_->get();
    }
    static std::vector<int> ShownRgb(int x, int y) {
        const uint8_t* p = State().ShownPicture->PixelAddress(x, y);
        return {p[2], p[1], p[0]};
    }
    std::unique_ptr<GameScript> script_;
    std::unique_ptr<SurfaceRef> shown_, back_;
};

const std::vector<std::u8string> ThreeChoices = {
    u8".SEL L0 あいうえおかきくけこ", u8".SEL L1 あいうえおかきくけこさしすせそたちつてとなにぬねのは",
    u8".SEL L2 さ", u8"", u8".LAB L0", u8"「0」", u8"", u8".LAB L1", u8"「1」", u8"", u8".LAB L2", u8"「2」"};

TEST_F(StoryTest, ChoiceRecoloursTheHoveredLineAndJumpsOnALeftClick) {
    Compile(ThreeChoices);
    std::vector<std::array<uint32_t, 3>> colours;
    std::vector<std::map<int, bool>> menus;
    fake_.onFrame = [&](int f) {
        // Nothing, line 0, line 1 (the 52-byte line), nowhere, line 1.
        static const int ys[] = {0, LineY(0), LineY(1), 10, LineY(1)};
        fake_.cursorX = f <= 4 ? 400 : -10;
        fake_.cursorY = ys[std::min(f - 1, 4)];
        if (f == 5)
            fake_.cursorX = -12; // on the wide line, left of the layer
        if (f > 1)
            colours.push_back(Screen().choiceColor);
        menus.push_back(fake_.menu);
    };
    fake_.pressedAt = {{1, InputMouseRight}, {2, InputDecide}, {3, 0x20}, {5, InputMouseLeft}};
    Install();
    Command* target = Execute(TextScript::CmdSel);
    EXPECT_EQ(target, script_->FindLabel("L1"));
    ASSERT_GE(colours.size(), 3u);
    // Each entry is the screen as the previous frame left it.
    EXPECT_EQ(colours[0], (std::array<uint32_t, 3>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
    EXPECT_EQ(colours[1], (std::array<uint32_t, 3>{0xFF0000, 0xFFFFFF, 0xFFFFFF}));
    EXPECT_EQ(colours[2], (std::array<uint32_t, 3>{0xFFFFFF, 0xFF0000, 0xFFFFFF}));
    EXPECT_EQ(colours[3], (std::array<uint32_t, 3>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
    EXPECT_EQ(fake_.frame, 5);
    EXPECT_TRUE(menus[0][40010]);
    EXPECT_TRUE(menus[0][40013]);
    EXPECT_FALSE(fake_.menu[40010]);
    EXPECT_FALSE(fake_.menu[40013]);
    EXPECT_EQ(fake_.published["wait"], "choice 3");
}

TEST_F(StoryTest, ChoiceEndsSkipOrAutoOnlyWithTextSkip2) {
    struct Row {
        int textSkip2, skip, autoMode, skipAfter, autoAfter;
    } rows[] = {{1, 1, 0, 0, 0}, {1, 2, 1, 0, 1}, {1, 0, 1, 0, 0}, {0, 1, 0, 1, 0}, {0, 0, 1, 0, 1}};
    for (const Row& r : rows) {
        g_Settings.Block.TextSkip2 = static_cast<uint8_t>(r.textSkip2);
        State().SkipMode = r.skip;
        State().AutoMode = r.autoMode;
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        fake_.cursorX = 400;
        fake_.cursorY = LineY(2);
        fake_.pressedAt = {{4, InputMouseLeft}};
        Compile(ThreeChoices);
        EXPECT_EQ(Execute(TextScript::CmdSel), script_->FindLabel("L2"));
        EXPECT_EQ(fake_.frame, 4) << "the choice waits for its click";
        EXPECT_EQ(State().SkipMode, r.skipAfter);
        EXPECT_EQ(State().AutoMode, r.autoAfter);
    }
}

TEST_F(StoryTest, ChoiceErrorsCarryTheFirstSelsLine) {
    // Line 3 holds the first SEL.
    Compile({u8"「a」", u8"", u8".SEL NOWHERE い", u8".SEL L0 ろ"});
    fake_.cursorX = 400;
    fake_.cursorY = LineY(0);
    fake_.pressedAt = {{1, InputMouseLeft}};
    Install();
    TextScript::ScriptError2 e = ErrorOf(TextScript::CmdSel);
    EXPECT_EQ(e.line, static_cast<int>(FirstOf(TextScript::CmdSel)->line));
    EXPECT_EQ(std::string(e.text), Cp(u8"ラベルが見つかりません。[NOWHERE]"));

    Compile({u8".SEL A い", u8".SEL B ろ", u8".SEL C は", u8".SEL D に", u8"", u8".LAB A", u8"「a」"});
    e = ErrorOf(TextScript::CmdSel);
    EXPECT_EQ(e.line, static_cast<int>(FirstOf(TextScript::CmdSel)->line));
    EXPECT_EQ(std::string(e.text), Cp(u8"SEL: 選択肢は３つまでです。[4]"));
    EXPECT_EQ(fake_.frame, 1) << "nothing was shown";
    EXPECT_EQ(Screen().choiceLines, 0);
}

TEST_F(StoryTest, ChoicePassesAMenuRequestAndTakesTheDebugJump) {
    Compile(ThreeChoices);
    fake_.onFrame = [](int f) {
        if (f == 3)
            throw ScriptException{LoadRequest};
    };
    Install();
    EXPECT_THROW(Execute(TextScript::CmdSel), ScriptException);

    fake_ = FakeServices{};
    fake_.sound = &sound_;
    fake_.debugLevel = 1;
    fake_.cursorX = 400;
    fake_.cursorY = LineY(0);
    fake_.pressedAt = {{2, InputMouseLeft}};
    Compile(ThreeChoices);
    std::snprintf(script_->DebugJumpLabel, sizeof script_->DebugJumpLabel, "L2");
    script_->DebugJumpPending = 1;
    PlayPictures();
    State().ShownPicture->Fill(nullptr, 0xFFFFFF, 255);
    State().TransitionBits = 0;
    EXPECT_EQ(Execute(TextScript::CmdSel), script_->FindLabel("L2"));
    EXPECT_EQ(script_->DebugJumpPending, 0);
    // The page break's jump: the picture black, the next fade slow.
    EXPECT_EQ(ShownRgb(400, 300), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(State().TransitionBits, SlowTransition);
}

// keys 0 to 19 by default to DEF; 1 to 6 to their own labels; block #1
// to ONE2 from turn 2, block #6 to SIX2 always.
std::string BranchTable() {
    std::string iv;
    const char* labels[20] = {"DEF", "K1", "K2", "K3", "K4", "K5", "K6"};
    for (int i = 0; i < 20; ++i)
        iv += std::string(labels[i] ? labels[i] : "DEF") + "\r\n";
    iv += "#1\r\nONE2\r\nTURN >= 1\r\n#6\r\nSIX2\r\n";
    return iv;
}

const std::vector<std::u8string> TurnScript = {
    u8".SSL X",  u8"",       u8".LAB DEF", u8"「d」",   u8"", u8".LAB K1", u8"「1」", u8"", u8".LAB K2",
    u8"「2」",   u8"",       u8".LAB K3",  u8"「3」",   u8"", u8".LAB K4", u8"「4」", u8"", u8".LAB K5",
    u8"「5」",   u8"",       u8".LAB K6",  u8"「6」",   u8"", u8".LAB ONE2", u8"「12」", u8"", u8".LAB SIX2",
    u8"「62」"};

std::vector<std::string> SelectPictures() {
    std::vector<std::string> names = {"turnbg", "select/selbg"};
    for (const char* p : {"A", "B", "C", "D", "AB", "CD"}) {
        names.push_back(std::string("select/SEL_") + p + "_0");
        names.push_back(std::string("select/SEL_") + p + "_1");
    }
    return names;
}

TEST_F(StoryTest, TurnSelectJumpsByThePanelsKey) {
    struct Row {
        int a, b, c, d, turn;
        int clickX;
        const char* set;
        const char* label;
    } rows[] = {
        {0, 0, 0, 0, 0, 50, "A B C D", "K1"},  {0, 0, 0, 0, 1, 50, "A B C D", "ONE2"},
        {0, 0, 0, 0, 0, 300, "A B C D", "K2"}, {1, 0, 0, 0, 0, 300, "AB C D", "K5"},
        {1, 0, 0, 0, 0, 450, "AB C D", "K3"},  {0, 0, 0, 1, 0, 700, "A B CD", "SIX2"},
        {1, 0, 0, 1, 0, 100, "AB CD", "K5"},   {0, 1, 1, 0, 0, 600, "AB CD", "SIX2"},
    };
    for (const Row& r : rows) {
        Pictures(SelectPictures());
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        fake_.cursorX = r.clickX;
        fake_.cursorY = 300;
        fake_.frameBudget = 5000;
        std::map<int, int> levels;
        int panelFrame = -1;
        PlayPictures();
        std::vector<int> underCard;
        fake_.onFrame = [&](int f) {
            if (Screen().cardShown) {
                levels[Screen().cardLevel]++;
                underCard = ShownRgb(1, 1); // the 2 x 2 fixture at (0, 0)
            }
            if (panelFrame < 0 && fake_.published["wait"].rfind("panels", 0) == 0)
                panelFrame = f;
            fake_.pressedAt[panelFrame + 2] = InputMouseLeft;
        };
        Compile(TurnScript, BranchTable());
        State().TransitionBits = PicturePending;
        TextScript::SetVariable("TURN", r.turn);
        TextScript::SetVariable("A010", r.a);
        TextScript::SetVariable("B010", r.b);
        TextScript::SetVariable("C010", r.c);
        TextScript::SetVariable("D010", r.d);
        EXPECT_EQ(Execute(TextScript::CmdSsl), script_->FindLabel(r.label)) << r.label;
        EXPECT_EQ(fake_.published["wait"], std::string("panels ") + r.set);
        EXPECT_EQ(Screen().shownPicture, "black");
        EXPECT_EQ(underCard, (std::vector<int>{0x80, 0x80, 0x80})) << "the background under the card";
        EXPECT_EQ(ShownRgb(1, 1), (std::vector<int>{0, 0, 0}));
        EXPECT_FALSE(Screen().selectionShown);
        EXPECT_FALSE(Screen().cardShown);
        EXPECT_EQ(State().TextOnPage, 0);
        EXPECT_EQ(State().TransitionBits, SlowTransition | PicturePending);
        EXPECT_FALSE(fake_.menu[40010]);
        EXPECT_FALSE(fake_.menu[40013]);
        // 18 levels in (0 to 255), 18 out; 255 and 0 twice.
        EXPECT_EQ(levels.size(), 18u);
        EXPECT_EQ(levels[15], 2);
    }
}

TEST_F(StoryTest, TurnSelectPausesEndOnAClickOrAHeldSkipKey) {
    // 129 fade frames, 18 in, 2000 ms (125 frames at 16 ms), 18 out, 500 ms
    // (32 frames), then the panel wait's first frame.
    struct Row {
        std::map<int, uint32_t> pressed, held;
        int panelFrame;
    } rows[] = {{{}, {}, 129 + 18 + 125 + 18 + 32 + 1},
                {{{129 + 18 + 1, InputMouseLeft}}, {}, 129 + 18 + 1 + 18 + 32 + 1},
                {{}, {{129 + 18 + 1, 0x10000}}, 129 + 18 + 1 + 18 + 1 + 1}};
    for (const Row& r : rows) {
        Pictures(SelectPictures());
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        fake_.pressedAt = r.pressed;
        fake_.heldAt = r.held;
        int panelFrame = -1;
        fake_.onFrame = [&](int f) {
            if (panelFrame < 0 && fake_.published["wait"].rfind("panels", 0) == 0) {
                panelFrame = f;
                throw ScriptException{LoadRequest};
            }
        };
        Compile(TurnScript, BranchTable());
        EXPECT_THROW(Execute(TextScript::CmdSsl), ScriptException);
        EXPECT_EQ(panelFrame, r.panelFrame);
        // The panels went, and the picture came back black.
        EXPECT_TRUE(Screen().panelSurfaces.empty());
        EXPECT_FALSE(Screen().selectionShown);
        EXPECT_EQ(Screen().shownPicture, "black");
    }
}

TEST_F(StoryTest, TurnSelectHoverSwapsPicturesAndFailuresClearUp) {
    Pictures(SelectPictures());
    std::vector<std::vector<std::string>> surfaces;
    int panelFrame = -1;
    fake_.onFrame = [&](int f) {
        if (panelFrame < 0 && fake_.published["wait"].rfind("panels", 0) == 0)
            panelFrame = f;
        if (panelFrame > 0) {
            surfaces.push_back(Screen().panelSurfaces);
            fake_.cursorX = f - panelFrame < 1 ? 50 : 250;
            fake_.cursorY = 300;
            if (f - panelFrame == 3)
                fake_.pressedAt[f] = InputMouseRight;
            if (f - panelFrame == 4)
                fake_.pressedAt[f] = InputMouseLeft;
        }
    };
    Compile(TurnScript, BranchTable());
    EXPECT_EQ(Execute(TextScript::CmdSsl), script_->FindLabel("K2"));
    ASSERT_GE(surfaces.size(), 3u);
    EXPECT_EQ(surfaces[1][0], "select/SEL_A_1");
    EXPECT_EQ(surfaces[1][1], "select/SEL_B_0");
    EXPECT_EQ(surfaces[2][0], "select/SEL_A_0");
    EXPECT_EQ(surfaces[2][1], "select/SEL_B_1");

    // A card-time exception and a missing panel picture leave nothing up.
    fake_ = FakeServices{};
    fake_.sound = &sound_;
    fake_.onFrame = [](int f) {
        if (f == 140)
            throw ScriptException{BackToTitle};
    };
    Compile(TurnScript, BranchTable());
    EXPECT_THROW(Execute(TextScript::CmdSsl), ScriptException);
    EXPECT_FALSE(Screen().cardShown);

    std::vector<std::string> names = SelectPictures();
    names.erase(std::find(names.begin(), names.end(), "select/SEL_C_1"));
    Pictures(names);
    fake_ = FakeServices{};
    fake_.sound = &sound_;
    Compile(TurnScript, BranchTable());
    EXPECT_THROW(Execute(TextScript::CmdSsl), ExceptionHandle);
    EXPECT_TRUE(Screen().panelSurfaces.empty());
    EXPECT_EQ(Screen().shownPicture, "black");
}

std::vector<std::string> EndingPictures() {
    std::vector<std::string> names;
    for (int i = 2; i <= 8; ++i)
        names.push_back("ed0" + std::to_string(i));
    return names;
}

TEST_F(StoryTest, End1DrawsTheCurtainAndWaitsThreeSecondsWhateverTheInput) {
    std::map<int, uint32_t> clicks;
    for (int f = 1; f < 400; f += 7)
        clicks[f] = InputMouseLeft;
    fake_.pressedAt = clicks;
    std::vector<int> levels;
    fake_.onFrame = [&](int) { levels.push_back(Screen().curtainLevel); };
    Screen().windowShown = true;
    State().TextOnPage = 1;
    Compile({u8".END1"});
    try {
        Execute(TextScript::CmdEnd1);
        ADD_FAILURE();
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.code, BackToTitle);
    }
    EXPECT_EQ(levels[0], 0);
    EXPECT_EQ(levels[1], 5);
    EXPECT_EQ(levels[51], 255);
    // 52 curtain frames, one more, then 3000 ms at 16 ms a frame.
    EXPECT_EQ(fake_.frame, 52 + 1 + 188);
    EXPECT_TRUE(Screen().curtainShown);
    EXPECT_FALSE(Screen().windowShown);
    EXPECT_EQ(State().TextOnPage, 0);
    EXPECT_EQ(fake_.published["wait"], "end1");
}

TEST_F(StoryTest, EndShowsTheSevenPicturesAndFadesTheMusic) {
    struct Row {
        int enableBgm;
        bool playing;
        int volumeCalls;
        int firstVolume;
    } rows[] = {{1, true, 40, -1026}, {0, true, 40, -10000}, {1, false, 0, 0}};
    for (const Row& r : rows) {
        MakeScriptFolder({});
        std::vector<std::string> names = EndingPictures();
        Pictures(names);
        g_Settings.Block.EnableBgm = static_cast<uint8_t>(r.enableBgm);
        g_Settings.Block.BgmVolume = 100;
        sound_.calls.clear();
        sound_.startedAt.clear();
        if (r.playing)
            sound_.startedAt[0] = 0;
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        fake_.frameBudget = 20000;
        std::vector<std::string> shown;
        fake_.onFrame = [&](int f) {
            headless_->Advance(16);
            if (!Screen().endingPicture.empty() && (shown.empty() || shown.back() != Screen().endingPicture))
                shown.push_back(Screen().endingPicture);
            // A click ends a picture's wait at once.
            if (fake_.published["wait"].rfind("ending", 0) == 0)
                fake_.pressedAt[f] = InputMouseLeft;
        };
        Compile({u8".END2 X"});
        EXPECT_THROW(Execute(TextScript::CmdEnd2), ScriptException);
        EXPECT_EQ(shown, names);
        EXPECT_TRUE(State().SeenPictureList.empty());
        EXPECT_TRUE(Screen().endingPicture.empty());
        std::vector<int> volumes;
        bool stopped = false;
        for (const auto& c : sound_.calls) {
            if (c.what == "volume")
                volumes.push_back(c.attenuation);
            if (c.what == "stop" && c.channel == 0)
                stopped = true;
        }
        ASSERT_EQ(static_cast<int>(volumes.size()), r.volumeCalls);
        EXPECT_EQ(stopped, r.playing);
        if (r.volumeCalls) {
            EXPECT_EQ(volumes.front(), r.firstVolume);
            EXPECT_EQ(volumes.back(), -10000);
        }
    }
}

TEST_F(StoryTest, EndingFramesAndFailures) {
    Pictures(EndingPictures());
    // No input: each picture 17 + 17 fade frames and its wait.
    std::map<std::string, int> frames;
    fake_.frameBudget = 20000;
    fake_.onFrame = [&](int) {
        if (!Screen().endingPicture.empty())
            frames[Screen().endingPicture]++;
    };
    Compile({u8".END"});
    EXPECT_THROW(Execute(TextScript::CmdEnd), ScriptException);
    EXPECT_EQ(frames["ed02"], 17 + 313 + 17); // 5000 ms at 16 ms
    EXPECT_EQ(frames["ed08"], 17 + 1250 + 17); // 20000 ms

    // A load during picture 4 passes on and leaves no sprite.
    fake_ = FakeServices{};
    fake_.sound = &sound_;
    fake_.onFrame = [&](int) {
        if (Screen().endingPicture == "ed04")
            throw ScriptException{LoadRequest};
    };
    Compile({u8".END"});
    try {
        Execute(TextScript::CmdEnd);
        ADD_FAILURE();
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.code, LoadRequest);
    }
    EXPECT_TRUE(Screen().endingPicture.empty());

    // A missing picture is the loader's error.
    std::vector<std::string> names = EndingPictures();
    names.erase(names.begin() + 3);
    Pictures(names);
    fake_ = FakeServices{};
    fake_.sound = &sound_;
    fake_.pressedAt = {};
    Compile({u8".END"});
    try {
        Execute(TextScript::CmdEnd);
        ADD_FAILURE();
    } catch (const ExceptionHandle& e) {
        EXPECT_NE(std::string(e.message).find("file not found 'ed05'"), std::string::npos) << e.message;
    }
    EXPECT_TRUE(Screen().endingPicture.empty());
}

TEST_F(StoryTest, FlashCountsAndTheWhitePicture) {
    struct Row {
        std::u8string word;
        int shownFrames;
    } rows[] = {{u8"0", 0}, {u8"M", 0}, {u8"1", 7}, {u8"3", 7 * 3}, {u8"N", 7 * 2}};
    for (const Row& r : rows) {
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        int shown = 0;
        fake_.onFrame = [&](int) { shown += Screen().flashShown ? 1 : 0; };
        State().TransitionBits = 0;
        Screen().shownPicture.clear();
        PlayPictures();
        Compile({u8".PST N = 2", u8".PST M = 0", u8".FLS " + r.word, u8"「a」"});
        TextScript::SetVariable("N", 2);
        TextScript::SetVariable("M", -1);
        Command* next = Execute(TextScript::CmdFls);
        EXPECT_EQ(next, FirstOf(TextScript::CmdFls)->Next());
        EXPECT_EQ(shown, r.shownFrames) << reinterpret_cast<const char*>(r.word.c_str());
        EXPECT_EQ(Screen().shownPicture, "white");
        EXPECT_EQ(ShownRgb(10, 590), (std::vector<int>{255, 255, 255}));
        EXPECT_FALSE(Screen().flashCanvas);
        EXPECT_EQ(State().TransitionBits, SlowTransition);
        EXPECT_EQ(State().StateBlocks[BackgroundBlock].kind, 0);
    }
    // An exception mid-flash takes the canvas with it.
    fake_ = FakeServices{};
    fake_.sound = &sound_;
    fake_.onFrame = [](int f) {
        if (f == 3)
            throw ScriptException{BackToTitle};
    };
    Screen().shownPicture.clear();
    Compile({u8".FLS 3"});
    EXPECT_THROW(Execute(TextScript::CmdFls), ScriptException);
    EXPECT_FALSE(Screen().flashCanvas);
    EXPECT_TRUE(Screen().shownPicture.empty());
}

TEST_F(StoryTest, SceneFlagsAndWindowClose) {
    Compile({u8".SFS scene1", u8".SFS SCENE1", u8".SFS scene1", u8".SFS other", u8".TOF"});
    for (Command* c = script_->First(); c && c->type == TextScript::CmdSfs; c = c->Next())
        ExecuteStoryCommand(*c);
    EXPECT_EQ(script_->SceneFlagList, (std::vector<std::string>{"SCENE1", "OTHER"}));

    State().TextOnPage = 1;
    Screen().windowShown = true;
    EXPECT_EQ(Execute(TextScript::CmdTof), FirstOf(TextScript::CmdTof)->Next());
    EXPECT_FALSE(Screen().windowShown);
    EXPECT_EQ(State().TextOnPage, 0);
    EXPECT_GE(fake_.frame, 1);
    int frames = fake_.frame;
    State().TextOnPage = 1;
    Execute(TextScript::CmdTof);
    EXPECT_EQ(fake_.frame, frames);
    EXPECT_EQ(State().TextOnPage, 0);
}

} // namespace
} // namespace gametest

namespace gametest {
namespace {

// The game's commands with the story types bound, as the play's dispatch
// binds them.
class BoundCommand : public GameCommand {
public:
    using GameCommand::GameCommand;
    Command* Execute() override { return IsStoryCommand(type) ? ExecuteStoryCommand(*this) : GameCommand::Execute(); }
};

class BoundScript : public GameScript {
public:
    Command* NewCommand() override { return new BoundCommand(this, static_cast<uint32_t>(Line())); }
};

class StoryRunTest : public PlayTest {
protected:
    // A left click every frame: pages turn and choices are taken at once.
    int Run(const std::vector<std::u8string>& lines) {
        for (int f = 1; f < 400; ++f)
            fake_.pressedAt[f] = InputMouseLeft;
        Install();
        std::string text = ScriptText(lines);
        script_ = std::make_unique<BoundScript>();
        script_->Compile(text.data(), text.size(), "r.txt");
        return script_->Run(-1);
    }
    std::unique_ptr<BoundScript> script_;
};

TEST_F(StoryRunTest, EndingsReturnToTheTitleAndChoicesGoOn) {
    EXPECT_EQ(Run({u8"「a」", u8"", u8".END1"}), 1);

    fake_ = FakeServices{};
    fake_.sound = &sound_;
    fake_.cursorX = 400;
    fake_.cursorY = 150 + 42;
    fake_.frameBudget = 200;
    EXPECT_EQ(Run({u8".SEL A い", u8".SEL B ろ", u8"", u8".LAB A", u8".PST WENT = 1", u8"", u8".LAB B",
                   u8".PST WENT = 2"}),
              0);
    EXPECT_EQ(TextScript::ValueOf("WENT", 0), 2);
}

TEST_F(StoryRunTest, AMissingChoiceLabelIsARuntimeErrorOfTheSelsLine) {
    fake_.cursorX = 400;
    fake_.cursorY = 150;
    EXPECT_THROW(Run({u8"「a」", u8"", u8".SEL NOWHERE い"}), ExceptionHandle);
    EXPECT_TRUE(DebugHas("Runtime Error")) << "no runtime error line";
    EXPECT_TRUE(DebugHas(Cp(u8"ラベルが見つかりません。[NOWHERE]")));
    const Command* sel = script_->First();
    while (sel->type != TextScript::CmdSel)
        sel = sel->Next();
    EXPECT_TRUE(DebugHas("r.txt(" + std::to_string(sel->line) + "): Runtime Error"));
}

} // namespace
} // namespace gametest
