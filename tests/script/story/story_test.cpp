// Choices, the turn-select screen, the endings and the small commands, on
// small scripts with a scripted frame step.
#include <filesystem>

#include "play_test_support.hpp"
#include "dxdraw/main_scene.hpp"
#include "dxdraw/sprite.hpp"
#include "dxdraw/surface.hpp"
#include "dxdraw/text_layer.hpp"
#include "script/play_scene.hpp"
#include "shell/act.hpp"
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

// Colours of the picture fixtures, 0xRRGGBBAA.
using Colours = std::map<std::string, uint32_t>;

// The commands over the play's real scene under a MainScreen, drawn after
// every frame; pixels are probed on the drawn screen.
class StoryTest : public PlayTest {
protected:
    // MainScreen and SystemPicture are in place before the play scene is built, and the node count
    // is taken last. That order makes baseNodes_ the count with the play scene up, so ExtraNodes
    // sees just what a command adds on top of it.
    StoryTest() {
        Nodes().Reset();
        State().MainScreen = scene_.MainScreen();
        system_.surface = CreateSurface(32);
        system_->Create(800, 808);
        // A flat grey patch of 584 x 124 pixels stands for the choice frame's source. Drawn half
        // transparent it gives a predictable colour, which the choice tests probe at x = 120.
        Rect frame{72, 240, 656, 364};
        system_->Fill(&frame, 0xE0E0E0, 255);
        State().SystemPicture = system_.get();
        BuildPlayScene();
        baseNodes_ = MainScreenNodeCount();
    }
    // The play scene comes down while scene_ and system_ are still alive, since a destructor's
    // body runs before its members are destroyed. The state's two pointers into those members are
    // cleared here so that nothing dangles once they go.
    ~StoryTest() override {
        TearDownPlayScene();
        Nodes().Reset();
        State().MainScreen = nullptr;
        State().SystemPicture = nullptr;
    }

    // Loads the optional branch table first and then compiles the lines into a new script. The
    // previous script is destroyed on the way, so look commands up again with FirstOf or FindLabel
    // after each Compile instead of keeping pointers across it.
    void Compile(const std::vector<std::u8string>& lines, const std::string& iv = {}) {
        Install();
        std::string text = ScriptText(lines);
        script_ = std::make_unique<GameScript>();
        if (!iv.empty())
            script_->LoadBranchTable(iv.data(), iv.size(), "iv.txt");
        script_->Compile(text.data(), text.size(), "s.txt");
    }
    // Walks the compiled chain in script order and gives nullptr when the type does not occur.
    // Execute dereferences the result unchecked, so the compiled lines must hold a command of the
    // requested type.
    Command* FirstOf(int type) const {
        for (Command* c = script_->First(); c; c = c->Next())
            if (c->type == type)
                return c;
        return nullptr;
    }
    // Runs one command straight through the story dispatch, without the script's own run loop. The
    // returned command is where the script would go on: a label's command after a jump, or the
    // next command in the chain.
    Command* Execute(int type) { return ExecuteStoryCommand(*FirstOf(type)); }
    // The script error the first command of type leaves with.
    TextScript::ScriptError2 ErrorOf(int type) {
        // Any other exception type passes through and fails the test by itself. Ending without an
        // exception is recorded as a failure, and the empty error returned then lets the caller's
        // comparisons go on.
        try {
            Execute(type);
        } catch (const TextScript::ScriptError2& e) {
            return e;
        }
        ADD_FAILURE() << "no error";
        return {};
    }
    // 2 x 2 pictures in folders, grey unless a colour is given.
    void Pictures(const std::vector<std::string>& names, const Colours& colours = {}) {
        std::map<std::string, std::string> files;
        // The old folder goes first, so a picture left by an earlier call cannot satisfy a lookup
        // that this call means to fail, such as the test that leaves out select/SEL_C_1.
        std::filesystem::remove_all(nbtest::TempDir() / "data");
        for (const std::string& n : names) {
            auto c = colours.find(n);
            files[n + ".png"] = SolidPng(2, 2, c == colours.end() ? 0x808080FF : c->second);
        }
        // Names such as select/selbg hold a subfolder, which has to exist before the files are
        // written.
        for (const auto& [n, b] : files)
            std::filesystem::create_directories((nbtest::TempDir() / "data" / n).parent_path());
        MakeScriptFolder(files);
    }
    // The frame step draws the scene once a frame, then runs f.
    void OnFrame(std::function<void(int)> f) {
        // Because the draw comes before f, a probe in f sees what the command had set up by the
        // end of the previous frame, while a cursor or key that f sets counts for the current one.
        // f is copied into the hook, but locals it captures by reference must outlive the command.
        // Assigning a fresh FakeServices drops the hook, so call this after the reset.
        fake_.onFrame = [this, f](int frame) {
            Draw();
            if (f)
                f(frame);
        };
    }
    void Draw() {
        scene_.Tick();
        scene_.Render(nullptr);
    }
    // A pixel of the drawn screen as {r, g, b}.
    std::vector<int> ScreenRgb(int x, int y) const {
        // The surface stores blue first, so the bytes are read back in reverse to give red, green,
        // blue.
        const uint8_t* p = scene_.MainScreen()->BackBuffer()->PixelAddress(x, y);
        return {p[2], p[1], p[0]};
    }
    static std::vector<int> ShownRgb(int x, int y) {
        const uint8_t* p = State().ShownPicture->PixelAddress(x, y);
        return {p[2], p[1], p[0]};
    }
    // Pixels of the drawn screen in the band of choice line i (the layer's
    // 720 columns) that are red, and that are white.
    std::pair<int, int> LineColours(int i) const {
        int red = 0, white = 0;
        for (int y = 152 + 42 * i; y < 184 + 42 * i; ++y)
            for (int x = 40; x < 760; ++x) {
                std::vector<int> p = ScreenRgb(x, y);
                red += p[0] > 200 && p[1] < 80 && p[2] < 80;
                white += p[0] > 230 && p[1] > 230 && p[2] > 230;
            }
        return {red, white};
    }
    // Nodes under the MainScreen beyond the play's own scene.
    int ExtraNodes() const { return MainScreenNodeCount() - baseNodes_; }

    // Members are destroyed in reverse order, so the script goes first and the scene last.
    MainScene scene_;
    SurfaceRef system_;
    int baseNodes_ = 0;
    std::unique_ptr<GameScript> script_;
};

// Three choices of 10, 26 and 1 full-width characters, each with a label of its own. The middle
// one takes 52 bytes at two bytes a character and is the line wider than the text layer.
const std::vector<std::u8string> ThreeChoices = {
    u8".SEL L0 あいうえおかきくけこ", u8".SEL L1 あいうえおかきくけこさしすせそたちつてとなにぬねのは",
    u8".SEL L2 さ", u8"", u8".LAB L0", u8"「0」", u8"", u8".LAB L1", u8"「1」", u8"", u8".LAB L2", u8"「2」"};

// One run of five frames covers hovering, leaving, moving straight between lines and the click.
// Each frame moves the cursor and also records the screen left by the frame before, so the
// recorded colours lag the cursor by one frame.
TEST_F(StoryTest, ChoiceRecoloursTheHoveredLineAndJumpsOnALeftClick) {
    Compile(ThreeChoices);
    // A dark blue picture makes the frame's blending measurable: red and green can come from the
    // frame alone, while blue must mix both.
    State().ShownPicture->Fill(nullptr, 0x0000A0, 255);
    std::vector<std::array<std::pair<int, int>, 2>> colours;
    std::vector<std::map<int, bool>> menus;
    std::vector<int> frame;
    OnFrame([&](int f) {
        // Nothing, line 0, line 1 (the 52-byte line), nowhere, line 1.
        static const int ys[] = {0, LineY(0), LineY(1), 10, LineY(1)};
        fake_.cursorX = f <= 4 ? 400 : -10;
        fake_.cursorY = ys[std::min(f - 1, 4)];
        if (f == 5)
            fake_.cursorX = -12; // on the wide line, left of the layer
        if (f == 2)
            frame = ScreenRgb(120, 160);
        if (f > 1)
            colours.push_back({LineColours(0), LineColours(1)});
        menus.push_back(fake_.menu);
    });
    fake_.pressedAt = {{1, InputMouseRight}, {2, InputDecide}, {3, 0x20}, {5, InputMouseLeft}};
    Command* target = Execute(TextScript::CmdSel);
    EXPECT_EQ(target, script_->FindLabel("L1"));
    // An assertion that stops the test here, since the lambdas below index the entries without a
    // check.
    ASSERT_EQ(colours.size(), 4u);
    // Each entry is the screen as the previous frame left it: {red, white}
    // pixels of lines 0 and 1.
    auto red = [&](size_t f, size_t line) { return colours[f][line].first; };
    auto white = [&](size_t f, size_t line) { return colours[f][line].second; };
    for (size_t line : {0u, 1u}) {
        EXPECT_EQ(red(0, line), 0);
        EXPECT_GT(white(0, line), 50);
        EXPECT_EQ(red(3, line), 0) << "leaving every line restores white";
        EXPECT_GT(white(3, line), 50);
    }
    EXPECT_GT(red(1, 0), 50);
    EXPECT_EQ(white(1, 0), 0);
    EXPECT_EQ(red(1, 1), 0);
    // From line 0 to line 1 in one frame: both recoloured.
    EXPECT_EQ(red(2, 0), 0);
    EXPECT_GT(white(2, 0), 50);
    EXPECT_GT(red(2, 1), 50);
    // The frame at level 128 with its source's opacity over the picture.
    ASSERT_EQ(frame.size(), 3u);
    // Grey 224 at level 128 gives 224 * 128 / 255, about 112. Blue adds what is left of the
    // picture, 160 * 127 / 255 or about 80, which makes 192. The tolerance of 2 absorbs rounding
    // in the blend.
    EXPECT_NEAR(frame[0], 112, 2);
    EXPECT_NEAR(frame[1], 112, 2);
    EXPECT_NEAR(frame[2], 192, 2);
    EXPECT_EQ(fake_.frame, 5);
    // The first frame already sees both menu entries enabled, so they are switched on before the
    // wait begins, and both are off again once a line is taken.
    EXPECT_TRUE(menus[0][40010]);
    EXPECT_TRUE(menus[0][40013]);
    EXPECT_FALSE(fake_.menu[40010]);
    EXPECT_FALSE(fake_.menu[40013]);
    EXPECT_EQ(fake_.published["wait"], "choice 3");
    EXPECT_EQ(ExtraNodes(), 0);
    EXPECT_TRUE(State().PlayMessageWindow->IsShown()) << "the window stays under the choice";
}

// Measures the frame for one, two and three choices, then runs the over-wide line through repeated
// hovering and leaving. Labels L1 and L2 are never defined here, so the test also relies on a
// label being looked up for the clicked line alone.
TEST_F(StoryTest, ChoiceFramesByCountAndALongLineHoveredAndLeft) {
    // The frame's height: the frame's grey reaches (120, 148 + h - 1) and
    // not the row below.
    for (int n = 1; n <= 3; ++n) {
        std::vector<std::u8string> lines;
        for (int i = 0; i < n; ++i)
            lines.push_back(u8".SEL L" + std::u8string(1, static_cast<char8_t>('0' + i)) + u8" い");
        lines.insert(lines.end(), {u8"", u8".LAB L0", u8"「0」"});
        // The reset restarts the frame counter and clears keys, hook and published values, so each
        // round counts from frame 1. The sound pointer is cleared with them and has to be set
        // again.
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        std::vector<int> inside, below;
        OnFrame([&](int f) {
            // Frame 1 has put the choice on the screen, so both rows can be read in frame 2. The
            // same step then moves the cursor and clicks, which ends the round.
            if (f == 2) {
                inside = ScreenRgb(120, 148 + ChoiceFrameHeight(n) - 1);
                below = ScreenRgb(120, 148 + ChoiceFrameHeight(n));
                fake_.cursorX = 400;
                fake_.cursorY = LineY(0);
                fake_.pressedAt[f] = InputMouseLeft;
            }
        });
        Compile(lines);
        EXPECT_EQ(Execute(TextScript::CmdSel), script_->FindLabel("L0"));
        // Over a black picture the grey frame gives 112 in all three channels, and the row just
        // below must still be pure black. Together the two probes pin the height to the pixel.
        EXPECT_NEAR(inside[0], 112, 2) << n;
        EXPECT_EQ(below, (std::vector<int>{0, 0, 0})) << n;
        EXPECT_EQ(fake_.published["wait"], "choice " + std::to_string(n));
    }
    // A 52-byte line hovered and left again: its erase stays on the layer
    // (checked by the sanitizers).
    fake_ = FakeServices{};
    fake_.sound = &sound_;
    OnFrame([&](int f) {
        // Odd frames hover the line and even frames leave it, so the text is recoloured and
        // restored three times before the click in frame 7, an odd frame, lands on it.
        fake_.cursorX = f % 2 ? -12 : 400;
        fake_.cursorY = f % 2 ? LineY(0) : 10;
        if (f == 7)
            fake_.pressedAt[f] = InputMouseLeft;
    });
    Compile({u8".SEL L0 あいうえおかきくけこさしすせそたちつてとなにぬねのは", u8"", u8".LAB L0", u8"「0」"});
    EXPECT_EQ(Execute(TextScript::CmdSel), script_->FindLabel("L0"));
    EXPECT_EQ(fake_.frame, 7);
}

// With TextSkip2 set, a choice ends one mode: skip if it is on, otherwise auto. The second row has
// both on (skip 2, auto 1) and keeps auto, while the third has auto alone and loses it. With
// TextSkip2 at 0 both modes survive the choice.
TEST_F(StoryTest, ChoiceEndsSkipOrAutoOnlyWithTextSkip2) {
    struct Row {
        int textSkip2, skip, autoMode, skipAfter, autoAfter;
    } rows[] = {{1, 1, 0, 0, 0}, {1, 2, 1, 0, 1}, {1, 0, 1, 0, 0}, {0, 1, 0, 1, 0}, {0, 0, 1, 0, 1}};
    for (const Row& r : rows) {
        g_Settings.Block.TextSkip2 = static_cast<uint8_t>(r.textSkip2);
        State().SkipMode = r.skip;
        State().AutoMode = r.autoMode;
        GameMessageWindow* window = State().PlayMessageWindow;
        // The modes are written directly into the state, so the buttons are brought into line by
        // hand. Otherwise the level checks at the end could pass or fail on a button that never
        // matched its mode.
        window->SetButtonLevel(SkipButton, r.skip ? ButtonLevelLit : ButtonLevelNormal);
        window->SetButtonLevel(AutoButton, r.autoMode ? ButtonLevelLit : ButtonLevelNormal);
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        fake_.cursorX = 400;
        fake_.cursorY = LineY(2);
        // The click comes in frame 4, after some frames with skip or auto running, to show that
        // neither mode takes a choice on its own.
        fake_.pressedAt = {{4, InputMouseLeft}};
        Compile(ThreeChoices);
        EXPECT_EQ(Execute(TextScript::CmdSel), script_->FindLabel("L2"));
        EXPECT_EQ(fake_.frame, 4) << "the choice waits for its click";
        EXPECT_EQ(State().SkipMode, r.skipAfter);
        EXPECT_EQ(State().AutoMode, r.autoAfter);
        EXPECT_EQ(window->Button(SkipButton)->Params().level, r.skipAfter ? ButtonLevelLit : ButtonLevelNormal);
        EXPECT_EQ(window->Button(AutoButton)->Params().level, r.autoAfter ? ButtonLevelLit : ButtonLevelNormal);
    }
}

// Covers an error found after the click, a label that does not exist, and one found before the
// choice is shown, a fourth SEL in a row. Both carry the line of the group's first SEL.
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
    EXPECT_EQ(ExtraNodes(), 0);

    // The window is hidden first so that the check at the end can tell whether the refused choice
    // opened it again.
    State().PlayMessageWindow->Hide();
    Compile({u8".SEL A い", u8".SEL B ろ", u8".SEL C は", u8".SEL D に", u8"", u8".LAB A", u8"「a」"});
    e = ErrorOf(TextScript::CmdSel);
    EXPECT_EQ(e.line, static_cast<int>(FirstOf(TextScript::CmdSel)->line));
    EXPECT_EQ(std::string(e.text), Cp(u8"SEL: 選択肢は３つまでです。[4]"));
    // The counter was not reset after the first half, whose click came in frame 1. A value still
    // at 1 means the second command failed before it stepped a frame.
    EXPECT_EQ(fake_.frame, 1) << "nothing was shown";
    EXPECT_FALSE(State().PlayMessageWindow->IsShown());
    EXPECT_FALSE(fake_.menu[40013]);
}

// Three runs: an exception thrown from the frame step, a debug jump with the debug level on, and
// the same pending jump with the level off.
TEST_F(StoryTest, ChoicePassesAMenuRequestAndTakesTheDebugJump) {
    Compile(ThreeChoices);
    OnFrame([](int f) {
        if (f == 3)
            throw ScriptException{LoadRequest};
    });
    // The request must come out of the command unchanged, with its code intact, and the command's
    // own nodes must be gone by then. The menu entry is left as it was, unlike after a normal
    // choice.
    try {
        Execute(TextScript::CmdSel);
        ADD_FAILURE();
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.code, LoadRequest);
    }
    EXPECT_EQ(ExtraNodes(), 0) << "the frame and the text layer went";
    EXPECT_TRUE(fake_.menu[40013]) << "left enabled for the play loop";

    fake_ = FakeServices{};
    fake_.sound = &sound_;
    fake_.debugLevel = 1;
    fake_.cursorX = 400;
    fake_.cursorY = LineY(0);
    fake_.pressedAt = {{2, InputMouseLeft}};
    Compile(ThreeChoices);
    std::snprintf(script_->DebugJumpLabel, sizeof script_->DebugJumpLabel, "L2");
    script_->DebugJumpPending = 1;
    // White and 0 are starting values the jump has to change, so the black picture and the slow
    // fade checked below cannot be left over from before.
    State().ShownPicture->Fill(nullptr, 0xFFFFFF, 255);
    State().TransitionBits = 0;
    EXPECT_EQ(Execute(TextScript::CmdSel), script_->FindLabel("L2"));
    EXPECT_EQ(script_->DebugJumpPending, 0);
    // The page break's jump: the picture black, the next fade slow.
    EXPECT_EQ(ShownRgb(400, 300), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(State().TransitionBits, SlowTransition);

    // Without the debug level the choice's own label.
    fake_.debugLevel = 0;
    // The frame counter runs on from the previous choice, so the click is placed relative to it.
    // The same script is used again, and the flag staying at 1 shows that the jump is ignored and
    // not consumed when the debug level is 0.
    fake_.pressedAt = {{fake_.frame + 1, InputMouseLeft}};
    Install();
    script_->DebugJumpPending = 1;
    EXPECT_EQ(Execute(TextScript::CmdSel), script_->FindLabel("L0"));
    EXPECT_EQ(script_->DebugJumpPending, 1);
}

// keys 0 to 19 by default to DEF; 1 to 6 to their own labels; block #1
// to ONE2 from turn 2, block #6 to SIX2 always.
std::string BranchTable() {
    // Twenty lines give the default label for each key, in order from 0. Entries of the array
    // without an initialiser are null and become DEF. The blocks after them override a key: with
    // TURN at 0, key 1 leads to K1, and with TURN at 1 the condition TURN >= 1 holds and it leads
    // to ONE2. Block #6 has no condition, so SIX2 replaces K6.
    std::string iv;
    const char* labels[20] = {"DEF", "K1", "K2", "K3", "K4", "K5", "K6"};
    for (int i = 0; i < 20; ++i)
        iv += std::string(labels[i] ? labels[i] : "DEF") + "\r\n";
    iv += "#1\r\nONE2\r\nTURN >= 1\r\n#6\r\nSIX2\r\n";
    return iv;
}

// Each label the branch table can name exists here with a message of its own, so a wrong key shows
// up as a wrong label and not as a lookup error.
const std::vector<std::u8string> TurnScript = {
    u8".SSL X",  u8"",       u8".LAB DEF", u8"「d」",   u8"", u8".LAB K1", u8"「1」", u8"", u8".LAB K2",
    u8"「2」",   u8"",       u8".LAB K3",  u8"「3」",   u8"", u8".LAB K4", u8"「4」", u8"", u8".LAB K5",
    u8"「5」",   u8"",       u8".LAB K6",  u8"「6」",   u8"", u8".LAB ONE2", u8"「12」", u8"", u8".LAB SIX2",
    u8"「62」"};

// The backdrop of the card, the backdrop of the panels, and two pictures for each of the six
// panels: _0 for the plain state and _1 for the hovered one.
std::vector<std::string> SelectPictures() {
    std::vector<std::string> names = {"turnbg", "select/selbg"};
    for (const char* p : {"A", "B", "C", "D", "AB", "CD"}) {
        names.push_back(std::string("select/SEL_") + p + "_0");
        names.push_back(std::string("select/SEL_") + p + "_1");
    }
    return names;
}

// The picture fade to black: 129 levels and the black frame.
constexpr int FadeFrames = 130;

// Picture colours of the turn select, 0xRRGGBBAA.
const Colours SelectColours = {
    {"turnbg", 0xC8C8C8FF},          {"select/selbg", 0x006000FF},    {"select/SEL_A_0", 0x800000FF},
    {"select/SEL_A_1", 0xFF0000FF},  {"select/SEL_B_0", 0x008000FF},  {"select/SEL_B_1", 0x00FF00FF},
    {"select/SEL_CD_0", 0x008080FF}, {"select/SEL_CD_1", 0x00FFFFFF},
};

// Tests for a prefix, since the published text goes on with the panel set, as in "panels AB C D".
bool IsPanelsWait(const std::string& wait) { return wait.rfind("panels", 0) == 0; }

// Setting A010 or B010 merges the first two panels into AB, and C010 or D010 merges the last two
// into CD. Panels A to D give keys 1 to 4, AB gives 5 and CD gives 6. With A010 at 1, a click at x
// = 300 falls on AB and leads to K5, while x = 450 is still panel C and leads to K3.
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
        SCOPED_TRACE(r.label);
        Pictures(SelectPictures(), SelectColours);
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        fake_.cursorX = r.clickX;
        fake_.cursorY = 300;
        fake_.frameBudget = 5000;
        std::map<int, int> levels;
        int panelFrame = -1;
        std::vector<int> underCard, card, besideCard;
        bool pictureHidden = false, menusDuring = false;
        // The hook is set directly instead of through OnFrame, so the scene is drawn just once,
        // for the probe of the card at full level. The level counts come from the node itself and
        // need no drawing.
        fake_.onFrame = [&](int f) {
            if (SpriteNode* c = Nodes().card) {
                // Counts how many frames were seen at each level. The checks at the end read the
                // whole course of the fade from this histogram.
                levels[c->Params().level]++;
                underCard = ShownRgb(1, 1);
                pictureHidden = !State().PictureSprite->IsShown();
                if (c->Params().level == 255 && card.empty()) {
                    Draw();
                    card = ScreenRgb(1, 1); // the 2 x 2 card at (0, 0)
                    besideCard = ScreenRgb(100, 100);
                }
            }
            if (panelFrame < 0 && IsPanelsWait(fake_.published["wait"])) {
                panelFrame = f;
                menusDuring = fake_.menu[40010] && fake_.menu[40013];
            }
            // With the panels first seen in frame f, the click lands in frame f + 2. Until then
            // panelFrame is -1 and this sets frame 1, which lies in the fade to black, before the
            // card is up.
            fake_.pressedAt[panelFrame + 2] = InputMouseLeft;
        };
        Compile(TurnScript, BranchTable());
        // A pending picture, a white BackPicture, an open window and text on the page give the
        // command something to clear. Without them the checks after the jump would hold for a
        // command that left all of this alone.
        State().TransitionBits = PicturePending;
        State().BackPicture->Fill(nullptr, 0xFFFFFF, 255);
        State().PlayMessageWindow->Show();
        State().TextOnPage = 1;
        TextScript::SetVariable("TURN", r.turn);
        TextScript::SetVariable("A010", r.a);
        TextScript::SetVariable("B010", r.b);
        TextScript::SetVariable("C010", r.c);
        TextScript::SetVariable("D010", r.d);
        EXPECT_EQ(Execute(TextScript::CmdSsl), script_->FindLabel(r.label));
        EXPECT_EQ(fake_.published["wait"], std::string("panels ") + r.set);
        EXPECT_EQ(underCard, (std::vector<int>{0, 0x60, 0})) << "the background in the hidden picture";
        EXPECT_TRUE(pictureHidden);
        ASSERT_EQ(card.size(), 3u);
        for (int v : card)
            EXPECT_NEAR(v, 0xC8, 1) << "the card at level 255";
        // The picture sprite is hidden while the card is up, so the screen around the 2 x 2 card
        // is black and not the green of the panel backdrop already loaded beneath.
        EXPECT_EQ(besideCard, (std::vector<int>{0, 0, 0}));
        // The end: black, shown, nothing of the screen left.
        EXPECT_EQ(ShownRgb(1, 1), (std::vector<int>{0, 0, 0}));
        EXPECT_EQ(ShownRgb(799, 599), (std::vector<int>{0, 0, 0}));
        EXPECT_TRUE(State().PictureSprite->IsShown());
        EXPECT_EQ(ExtraNodes(), 0);
        EXPECT_FALSE(State().PlayMessageWindow->IsShown());
        EXPECT_EQ(State().TextOnPage, 0);
        // A composed picture is lost: BackPicture black, still pending.
        EXPECT_EQ(State().TransitionBits, SlowTransition | PicturePending);
        const uint8_t* back = State().BackPicture->PixelAddress(400, 300);
        EXPECT_EQ((std::vector<int>{back[2], back[1], back[0]}), (std::vector<int>{0, 0, 0}));
        EXPECT_TRUE(menusDuring);
        EXPECT_FALSE(fake_.menu[40010]);
        EXPECT_FALSE(fake_.menu[40013]);
        // 18 levels in (0 to 255), 18 out; 255 and 0 twice.
        EXPECT_EQ(levels.size(), 18u);
        EXPECT_EQ(levels[15], 2);
        EXPECT_EQ(levels[255], 2 + 125) << "the 2000 ms at the top";
    }
}

// Finds the frame in which the panel wait starts and compares it with the sum of the parts before
// it. Without input that is 148 + 125 + 18 + 32 + 1 = 324. A click cuts the card's pause to one
// frame and gives 200. The held key cuts the blank pause as well and gives 169.
TEST_F(StoryTest, TurnSelectPausesEndOnAClickOrAHeldSkipKey) {
    // The fade to black, 18 in, 2000 ms (125 frames at 16 ms), 18 out,
    // 500 ms (32 frames), then the panel wait's first frame.
    constexpr int In = FadeFrames + 18;
    struct Row {
        std::map<int, uint32_t> pressed, held;
        int panelFrame;
    } rows[] = {{{}, {}, In + 125 + 18 + 32 + 1},
                {{{In + 1, InputMouseLeft}}, {}, In + 1 + 18 + 32 + 1},
                {{}, {{In + 1, 0x10000}}, In + 1 + 18 + 1 + 1}};
    for (const Row& r : rows) {
        Pictures(SelectPictures(), SelectColours);
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        fake_.pressedAt = r.pressed;
        fake_.heldAt = r.held;
        int panelFrame = -1;
        fake_.onFrame = [&](int f) {
            if (panelFrame < 0 && IsPanelsWait(fake_.published["wait"])) {
                panelFrame = f;
                // Leaving by an exception ends the test at the measured frame and at the same time
                // checks that the panels clear up when a load request interrupts them.
                throw ScriptException{LoadRequest};
            }
        };
        Compile(TurnScript, BranchTable());
        EXPECT_THROW(Execute(TextScript::CmdSsl), ScriptException);
        EXPECT_EQ(panelFrame, r.panelFrame);
        // The panels went, and the picture came back black and shown.
        EXPECT_EQ(ExtraNodes(), 0);
        EXPECT_TRUE(State().PictureSprite->IsShown());
        EXPECT_EQ(ShownRgb(1, 1), (std::vector<int>{0, 0, 0}));
        EXPECT_TRUE(fake_.menu[40013]);
    }
}

// First follows the panel pictures as the cursor moves from A to B, then checks that an exception
// during the card and a missing picture both leave no node behind.
TEST_F(StoryTest, TurnSelectHoverSwapsPicturesAndFailuresClearUp) {
    Pictures(SelectPictures(), SelectColours);
    std::vector<std::pair<std::vector<int>, std::vector<int>>> panels; // A, B
    int panelFrame = -1;
    fake_.onFrame = [&](int f) {
        if (panelFrame < 0 && IsPanelsWait(fake_.published["wait"]))
            panelFrame = f;
        if (panelFrame > 0) {
            Draw();
            // The two points lie on the 2 x 2 pictures of panels A and B. The cursor at y = 300 is
            // far below them and still hovers, so a panel's hit area must not depend on the size
            // of its picture.
            panels.push_back({ScreenRgb(36, 197), ScreenRgb(222, 197)});
            // The cursor starts on A and goes to B one frame later. As the draw comes first, entry
            // 0 shows no hover, entry 1 shows A lit and entry 2 shows B lit with A plain again.
            // The right click in the fourth frame must be ignored, and the left click in the fifth
            // takes B.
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
    ASSERT_GE(panels.size(), 3u);
    EXPECT_EQ(panels[0].first, (std::vector<int>{0x80, 0, 0}));
    EXPECT_EQ(panels[1].first, (std::vector<int>{0xFF, 0, 0})) << "A hovered";
    EXPECT_EQ(panels[1].second, (std::vector<int>{0, 0x80, 0}));
    EXPECT_EQ(panels[2].first, (std::vector<int>{0x80, 0, 0}));
    EXPECT_EQ(panels[2].second, (std::vector<int>{0, 0xFF, 0})) << "B hovered";
    EXPECT_EQ(ExtraNodes(), 0);

    // A card-time exception and a missing panel picture leave nothing up.
    fake_ = FakeServices{};
    fake_.sound = &sound_;
    OnFrame([](int f) {
        // The fade to black takes the first 130 frames and the card needs 18 more to reach full
        // level, so frame 140 falls while the card is fading in.
        if (f == 140)
            throw ScriptException{BackToTitle};
    });
    Compile(TurnScript, BranchTable());
    EXPECT_THROW(Execute(TextScript::CmdSsl), ScriptException);
    EXPECT_EQ(ExtraNodes(), 0);
    EXPECT_EQ(Nodes().card, nullptr);

    std::vector<std::string> names = SelectPictures();
    // Only the hovered picture of C is left out, and C is never hovered in this run. The expected
    // error therefore means that both states of a panel are loaded up front.
    names.erase(std::find(names.begin(), names.end(), "select/SEL_C_1"));
    Pictures(names, SelectColours);
    fake_ = FakeServices{};
    fake_.sound = &sound_;
    Compile(TurnScript, BranchTable());
    try {
        Execute(TextScript::CmdSsl);
        ADD_FAILURE();
    } catch (const ExceptionHandle& e) {
        EXPECT_NE(std::string(e.message).find("file not found 'select/SEL_C_1'"), std::string::npos) << e.message;
    }
    EXPECT_EQ(ExtraNodes(), 0);
    EXPECT_TRUE(State().PictureSprite->IsShown());
    EXPECT_EQ(ShownRgb(1, 1), (std::vector<int>{0, 0, 0}));
}

// The label is centred on the 800 x 600 screen: a width of 128 gives x = (800 - 128) / 2 = 336,
// and its height of 32 gives y = (600 - 32) / 2 = 284. The largest int is included to check that
// the width and position still hold for it.
TEST_F(StoryTest, TurnLabelCanvasIsSizedCentredAndLeftBlank) {
    struct Row {
        int turn;
        int w, x;
    } rows[] = {{0, 128, 336}, {99, 144, 328}, {2147483647, 256, 272}};
    for (const Row& r : rows) {
        Pictures(SelectPictures(), SelectColours);
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        int w = 0, h = 0;
        Rect at{};
        int opaque = 0;
        fake_.onFrame = [&](int) {
            if (TextLayer* label = Nodes().turnLabel) {
                w = label->Canvas().GetWidth();
                h = label->Canvas().GetAbsHeight();
                label->GetPositionRect(&at);
                // Despite its name, opaque counts the pixels whose fourth byte is not 255, so a
                // total of 0 means the whole canvas still has one uniform value there.
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        opaque += label->Canvas().PixelAddress(x, y)[3] != 255;
                // Leaving at the first frame that has the label means the pixels are counted once.
                // It also checks that the label goes away with the exception.
                throw ScriptException{BackToTitle};
            }
        };
        Compile(TurnScript, BranchTable());
        TextScript::SetVariable("TURN", r.turn);
        EXPECT_THROW(Execute(TextScript::CmdSsl), ScriptException);
        EXPECT_EQ(w, r.w) << r.turn;
        EXPECT_EQ(h, 32);
        EXPECT_EQ(at.left, r.x);
        EXPECT_EQ(at.top, 284);
        EXPECT_EQ(opaque, 0) << "nothing is printed into the label";
        EXPECT_EQ(ExtraNodes(), 0);
    }
}

std::vector<std::string> EndingPictures() {
    std::vector<std::string> names;
    for (int i = 2; i <= 8; ++i)
        names.push_back("ed0" + std::to_string(i));
    return names;
}

// Picture ed0i in grey 30 i.
Colours EndingColours() {
    Colours c;
    for (int i = 2; i <= 8; ++i)
        c["ed0" + std::to_string(i)] = 0x1E1E1E00u * static_cast<uint32_t>(i) | 0xFF;
    return c;
}

// The number of the ending picture on the sprite (0: none), from its grey.
int EndingShown() {
    SpriteNode* s = Nodes().ending;
    if (!s || !s->GetSurface())
        return 0;
    // Undoes EndingColours: picture 5 has a red byte of 150, and 150 / 30 is 5. The division
    // rounds down, so the colour must survive loading exactly; a value of 149 would read as
    // picture 4.
    return s->GetSurface()->PixelAddress(0, 0)[2] / 30;
}

TEST_F(StoryTest, End1DrawsTheCurtainAndWaitsThreeSecondsWhateverTheInput) {
    // A left click in every seventh frame runs through both the curtain and the wait. The exact
    // frame count at the end then shows that none of them shortened anything.
    std::map<int, uint32_t> clicks;
    for (int f = 1; f < 400; f += 7)
        clicks[f] = InputMouseLeft;
    fake_.pressedAt = clicks;
    std::vector<int> levels;
    std::vector<int> during;
    LayerGroup* layer = State().PlayLayers[WindowLayer];
    // The curtain has no handle of its own in the tests, so it is recognised as a canvas that has
    // taken this node's place as the layer's last child.
    Node* window = layer->LastChild();
    fake_.onFrame = [&](int) {
        auto* curtain = dynamic_cast<CanvasNode*>(layer->LastChild());
        if (curtain && layer->LastChild() != window)
            levels.push_back(curtain->Params().level);
        if (fake_.published["wait"] == "end1" && during.empty()) {
            Draw();
            during = ScreenRgb(400, 300);
        }
    };
    State().ShownPicture->Fill(nullptr, 0xFFFFFF, 255);
    State().PlayMessageWindow->Show();
    State().TextOnPage = 1;
    Compile({u8".END1"});
    try {
        Execute(TextScript::CmdEnd1);
        ADD_FAILURE();
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.code, BackToTitle);
    }
    // Each entry is the level the previous frame set.
    ASSERT_GE(levels.size(), 52u);
    EXPECT_EQ(levels[0], 0);
    EXPECT_EQ(levels[1], 5);
    EXPECT_EQ(levels[51], 255);
    EXPECT_EQ(during, (std::vector<int>{0, 0, 0}));
    // 52 curtain frames, one more, then 3000 ms at 16 ms a frame.
    EXPECT_EQ(fake_.frame, 52 + 1 + 188);
    EXPECT_NE(layer->LastChild(), window) << "the curtain stays until the teardown";
    EXPECT_EQ(ExtraNodes(), 1);
    EXPECT_FALSE(State().PlayMessageWindow->IsShown());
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
        // The curtain stays up after an ending, so each row rebuilds the play scene. Otherwise the
        // curtains would add up and the count of one extra node would fail from the second row on.
        TearDownPlayScene();
        BuildPlayScene();
        MakeScriptFolder({});
        Pictures(EndingPictures(), EndingColours());
        g_Settings.Block.EnableBgm = static_cast<uint8_t>(r.enableBgm);
        g_Settings.Block.BgmVolume = 100;
        sound_.calls.clear();
        sound_.startedAt.clear();
        // An entry for channel 0 marks the music as playing. The row without it expects neither
        // volume calls nor a stop.
        if (r.playing)
            sound_.startedAt[0] = 0;
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        fake_.frameBudget = 20000;
        std::vector<int> shown;
        std::map<int, std::vector<int>> probes;
        fake_.onFrame = [&](int f) {
            headless_->Advance(16);
            int i = EndingShown();
            if (i && (shown.empty() || shown.back() != i))
                shown.push_back(i);
            // A click ends a picture's wait at once.
            if (fake_.published["wait"].rfind("ending", 0) == 0) {
                // The number in the published wait has to match the picture on the sprite, so the
                // probe is taken once the fade in is over and the grey is at its full 30 * i. Each
                // picture is probed once, before the click ends its wait.
                if (fake_.published["wait"] == "ending " + std::to_string(i) && !probes.count(i)) {
                    Draw();
                    probes.emplace(i, ScreenRgb(1, 1)); // the 2 x 2 picture
                }
                fake_.pressedAt[f] = InputMouseLeft;
            }
        };
        Compile({u8".END2 X"});
        EXPECT_THROW(Execute(TextScript::CmdEnd2), ScriptException);
        EXPECT_EQ(shown, (std::vector<int>{2, 3, 4, 5, 6, 7, 8}));
        for (const auto& [i, rgb] : probes)
            for (int v : rgb)
                EXPECT_NEAR(v, 30 * i, 1) << i;
        EXPECT_EQ(probes.size(), 7u);
        EXPECT_TRUE(State().SeenPictureList.empty());
        EXPECT_EQ(Nodes().ending, nullptr);
        EXPECT_EQ(ExtraNodes(), 1) << "only the curtain";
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
        // With the music switched off in the settings the fade still makes its 40 calls, but
        // starts at -10000 and so is silent throughout. In both cases the last call is at -10000,
        // and the channel is stopped.
        if (r.volumeCalls) {
            EXPECT_EQ(volumes.front(), r.firstVolume);
            EXPECT_EQ(volumes.back(), -10000);
        }
    }
}

// Measures how long the first and last pictures stay, then interrupts the sequence with a load
// request and with a missing file.
TEST_F(StoryTest, EndingFramesAndFailures) {
    Pictures(EndingPictures(), EndingColours());
    // No input: each picture 17 + 17 fade frames and its wait.
    std::map<int, int> frames;
    fake_.frameBudget = 20000;
    fake_.onFrame = [&](int) { frames[EndingShown()]++; };
    Compile({u8".END"});
    EXPECT_THROW(Execute(TextScript::CmdEnd), ScriptException);
    // The frames are counted while the picture is on the sprite: 17 in, the wait, and 17 out. 5000
    // / 16 is 312.5 and rounds up to 313, which makes 347; the last picture gets 1250 and makes
    // 1284.
    EXPECT_EQ(frames[2], 17 + 313 + 17); // 5000 ms at 16 ms
    EXPECT_EQ(frames[8], 17 + 1250 + 17); // 20000 ms

    // A load during picture 4 passes on and leaves no sprite.
    TearDownPlayScene();
    BuildPlayScene();
    fake_ = FakeServices{};
    fake_.sound = &sound_;
    OnFrame([&](int) {
        if (EndingShown() == 4)
            throw ScriptException{LoadRequest};
    });
    Compile({u8".END"});
    try {
        Execute(TextScript::CmdEnd);
        ADD_FAILURE();
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.code, LoadRequest);
    }
    EXPECT_EQ(Nodes().ending, nullptr);
    EXPECT_EQ(ExtraNodes(), 1) << "only the curtain";

    // A missing picture is the loader's error.
    TearDownPlayScene();
    BuildPlayScene();
    std::vector<std::string> names = EndingPictures();
    // Index 3 of a list that starts at ed02 is ed05. Three pictures are therefore shown before the
    // error, so the clean-up is checked with the sequence already under way.
    names.erase(names.begin() + 3);
    Pictures(names, EndingColours());
    fake_ = FakeServices{};
    fake_.sound = &sound_;
    Compile({u8".END"});
    try {
        Execute(TextScript::CmdEnd);
        ADD_FAILURE();
    } catch (const ExceptionHandle& e) {
        EXPECT_NE(std::string(e.message).find("file not found 'ed05'"), std::string::npos) << e.message;
    }
    EXPECT_EQ(Nodes().ending, nullptr);
    EXPECT_EQ(ExtraNodes(), 1);
}

// Each flash is visible for 7 frames, so 3 gives 21. The argument may also be a variable: N is 2
// and gives 14, while M is -1 and gives none. Even without a flash the picture ends up white and
// the next transition slow.
TEST_F(StoryTest, FlashCountsAndTheWhitePicture) {
    struct Row {
        std::u8string word;
        int shownFrames;
    } rows[] = {{u8"0", 0}, {u8"M", 0}, {u8"1", 7}, {u8"3", 7 * 3}, {u8"N", 7 * 2}};
    for (const Row& r : rows) {
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        int shown = 0, white = 0;
        OnFrame([&](int) {
            bool flash = Nodes().flash && Nodes().flash->IsShown();
            shown += flash;
            // The second point lies low on the screen, where the message window is open. White at
            // both points means the flash covers the window as well as the picture.
            white += flash && ScreenRgb(400, 300) == std::vector<int>{255, 255, 255} &&
                     ScreenRgb(10, 590) == std::vector<int>{255, 255, 255};
        });
        State().TransitionBits = 0;
        State().ShownPicture->Fill(nullptr, 0x000000, 255);
        State().PlayMessageWindow->Show();
        Compile({u8".PST N = 2", u8".PST M = 0", u8".FLS " + r.word, u8"「a」"});
        // The .PST lines are compiled but not executed here, as Execute runs just the FLS command.
        // The values come from these two calls.
        TextScript::SetVariable("N", 2);
        TextScript::SetVariable("M", -1);
        Command* next = Execute(TextScript::CmdFls);
        EXPECT_EQ(next, FirstOf(TextScript::CmdFls)->Next());
        const char* word = reinterpret_cast<const char*>(r.word.c_str());
        // Frames after a flash's show drew it, over the window too.
        EXPECT_EQ(shown, r.shownFrames) << word;
        EXPECT_EQ(white, r.shownFrames) << word;
        EXPECT_EQ(ShownRgb(10, 590), (std::vector<int>{255, 255, 255}));
        Draw();
        EXPECT_EQ(ScreenRgb(10, 300), (std::vector<int>{255, 255, 255})) << "the picture is white";
        EXPECT_EQ(Nodes().flash, nullptr);
        EXPECT_EQ(ExtraNodes(), 0);
        EXPECT_EQ(State().TransitionBits, SlowTransition);
        EXPECT_EQ(State().StateBlocks[BackgroundBlock].kind, 0);
    }
    // An exception mid-flash takes the canvas with it and leaves the
    // picture as it was.
    fake_ = FakeServices{};
    fake_.sound = &sound_;
    OnFrame([](int f) {
        if (f == 3)
            throw ScriptException{BackToTitle};
    });
    State().ShownPicture->Fill(nullptr, 0x000000, 255);
    Compile({u8".FLS 3"});
    EXPECT_THROW(Execute(TextScript::CmdFls), ScriptException);
    EXPECT_EQ(Nodes().flash, nullptr);
    EXPECT_EQ(ExtraNodes(), 0);
    // The picture is still black after an exception in the first flash, so it is turned white once
    // the flashes are done and not before them.
    EXPECT_EQ(ShownRgb(10, 590), (std::vector<int>{0, 0, 0}));
}

TEST_F(StoryTest, SceneFlagsAndWindowClose) {
    Compile({u8".SFS scene1", u8".SFS SCENE1", u8".SFS scene1", u8".SFS other", u8".TOF", u8"「a」"});
    for (Command* c = script_->First(); c && c->type == TextScript::CmdSfs; c = c->Next())
        ExecuteStoryCommand(*c);
    // The names are stored in upper case, so scene1 and SCENE1 are the same flag, and a repeated
    // flag is not added again. The order is that of first use.
    EXPECT_EQ(script_->SceneFlagList, (std::vector<std::string>{"SCENE1", "OTHER"}));

    // The fading close: the frame's level falls by 2 a frame to 0.
    GameMessageWindow* window = State().PlayMessageWindow;
    // This kind of window closes over several frames, which lets the hook record the falling
    // level. It is set back to 0 before the window is opened again at the end.
    window->animationKind = 1;
    window->Show();
    int level = window->Frame()->Params().level;
    std::vector<int> levels;
    fake_.onFrame = [&](int) { levels.push_back(window->Frame()->Params().level); };
    State().TextOnPage = 1;
    EXPECT_EQ(Execute(TextScript::CmdTof), FirstOf(TextScript::CmdTof)->Next());
    EXPECT_FALSE(window->IsShown());
    EXPECT_EQ(State().TextOnPage, 0);
    ASSERT_GE(levels.size(), 2u);
    // One frame for each level, the last 0 included. A level of 128 gives 128, 126 and so on down
    // to 0, which is 65 frames; an odd level such as 127 steps from 1 to 0 and also gives 65.
    EXPECT_EQ(static_cast<int>(levels.size()), (level + 1) / 2 + 1);
    EXPECT_EQ(levels[0], level);
    EXPECT_EQ(levels[1], level - 2);
    EXPECT_EQ(window->Frame()->Params().level, level) << "its level back for the next open";
    EXPECT_EQ(FreeACTCount(), ActPoolSize) << "the close task went";
    // Hidden: only TextOnPage.
    int frames = fake_.frame;
    State().TextOnPage = 1;
    Execute(TextScript::CmdTof);
    // With the window already hidden the command must not step a single frame, yet it still has to
    // clear TextOnPage.
    EXPECT_EQ(fake_.frame, frames);
    EXPECT_EQ(State().TextOnPage, 0);
    // The next MESSAGE opens the window again.
    window->animationKind = 0;
    FirstOf(TextScript::CmdMessage)->Execute();
    EXPECT_TRUE(window->IsShown());
    EXPECT_EQ(State().TextOnPage, 1);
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
    // Story types go to the story dispatch and all others to the base class, so a script that
    // mixes messages, labels and story commands can run from start to end.
    Command* Execute() override { return IsStoryCommand(type) ? ExecuteStoryCommand(*this) : GameCommand::Execute(); }
};

class BoundScript : public GameScript {
public:
    // The compiler asks the script for its commands, so overriding this factory is enough to have
    // each one built as a BoundCommand with the line being compiled.
    Command* NewCommand() override { return new BoundCommand(this, static_cast<uint32_t>(Line())); }
};

// Runs whole scripts through their own loop, where StoryTest executes single commands. What counts
// here is the loop's result and how exceptions from a command are turned into it.
class StoryRunTest : public PlayTest {
protected:
    // A left click every frame: pages turn and choices are taken at once.
    int Run(const std::vector<std::u8string>& lines) {
        // The clicks go into the current fake_, so a reset has to come before this call. They stop
        // after frame 399.
        for (int f = 1; f < 400; ++f)
            fake_.pressedAt[f] = InputMouseLeft;
        Install();
        std::string text = ScriptText(lines);
        script_ = std::make_unique<BoundScript>();
        script_->Compile(text.data(), text.size(), "r.txt");
        // In these tests the result is 0 when the script reaches its end, 1 for a return to the
        // title and 2 for a load request.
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
    // The loop reports a script error to the debug output with the script's name and line, and
    // then leaves with an ExceptionHandle. script_ is set before the run starts, so it can still
    // be searched for the SEL afterwards.
    EXPECT_THROW(Run({u8"「a」", u8"", u8".SEL NOWHERE い"}), ExceptionHandle);
    EXPECT_TRUE(DebugHas("Runtime Error")) << "no runtime error line";
    EXPECT_TRUE(DebugHas(Cp(u8"ラベルが見つかりません。[NOWHERE]")));
    const Command* sel = script_->First();
    while (sel->type != TextScript::CmdSel)
        sel = sel->Next();
    EXPECT_TRUE(DebugHas("r.txt(" + std::to_string(sel->line) + "): Runtime Error"));
}

// Unlike in StoryTest, no play scene is built beforehand: the run sets up its own and must take
// down all of it, including the curtain that an ending leaves for the teardown.
TEST_F(StoryRunTest, RunsUnderTheMainScreenLeaveNoNode) {
    MainScene scene;
    State().MainScreen = scene.MainScreen();
    struct Row {
        const char* name;
        std::vector<std::u8string> lines;
        int throwAt; // a load request at that frame (0: none)
        int result;
    } rows[] = {
        {"a load during a choice", {u8".SEL A い", u8"", u8".LAB A", u8"「a」"}, 3, 2},
        {"a load during the panels", {u8".SSL X", u8"", u8".LAB A", u8"「a」"}, 300, 2},
        {"a load during a flash", {u8".FLS 5", u8"「a」"}, 3, 2},
        {"a load during the ending pictures", {u8".END"}, 280, 2},
        {"END1's curtain", {u8"「a」", u8"", u8".END1"}, 0, 1},
    };
    std::map<std::string, std::string> files;
    // Of the ending pictures just ed02 and ed03 exist, so the load in that row must come before
    // ed04 is asked for.
    for (const char* n : {"turnbg", "select/selbg", "select/SEL_A_0", "select/SEL_A_1", "select/SEL_B_0",
                          "select/SEL_B_1", "select/SEL_C_0", "select/SEL_C_1", "select/SEL_D_0", "select/SEL_D_1",
                          "ed02", "ed03"})
        files[n + std::string(".png")] = SolidPng(2, 2, 0x808080FF);
    // The select subfolder has to exist before the files named under it are written.
    std::filesystem::create_directories(nbtest::TempDir() / "data" / "select");
    MakeScriptFolder(files);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        fake_.frameBudget = 5000;
        fake_.onFrame = [&](int f) {
            scene.Tick();
            // The scene ticks in each frame but is rendered in every eighth, since these runs
            // check nodes and results and not pixels.
            if (f % 8 == 0)
                scene.Render(nullptr);
            // Frames count from 1, so a throwAt of 0 never matches and that row runs to its own
            // end.
            if (f == r.throwAt)
                throw ScriptException{LoadRequest};
        };
        // Below the 600 rows of the screen, so the constant clicks hit neither a choice nor a
        // panel and the waits last until the load request. They do still shorten the waits that
        // any click ends.
        fake_.cursorX = 700;
        fake_.cursorY = 700;
        EXPECT_EQ(Run(r.lines), r.result);
        EXPECT_EQ(MainScreenNodeCount(), 1) << "only the screen";
    }
    // The state must not keep a pointer to the screen of the local scene, which is destroyed when
    // the test returns.
    State().MainScreen = nullptr;
}

} // namespace
} // namespace gametest
