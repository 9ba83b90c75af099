// The play's scene under a real MainScreen: the node table and its
// teardown, the fades frame by frame, typing into the window, the window's
// colour on screen, and the reader's wait drawn (buttons, cursor, hidden
// window, the font change).
#include <cstring>

#include <algorithm>

#include "dxdraw/main_scene.hpp"
#include "dxdraw/surface.hpp"
#include "dxdraw/text_layer.hpp"
#include "platform/clock.hpp"
#include "play_test_support.hpp"
#include "script/game_script.hpp"
#include "script/pictures.hpp"
#include "script/play_commands.hpp"
#include "script/play_scene.hpp"
#include "textscript/engine_state.hpp"

namespace gametest {
namespace {

using namespace Game;
using TextScript::Command;

// B, G, R, T.
std::vector<int> Px(const Surface* s, int x, int y) {
    const uint8_t* p = s->PixelAddress(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// Compares blue, green and red and leaves T out. A failed size assertion ends just this helper,
// not the calling test, but it keeps the loop from reading past the end of a short vector.
void ExpectNear(const std::vector<int>& got, const std::vector<int>& want, int tolerance, const char* what) {
    ASSERT_GE(got.size(), 3u);
    ASSERT_GE(want.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << what << " channel " << i;
}

// Puts a real MainScene under the play state and drives it with the fake host's frames. The
// constructor sets up the SYSTEM sheet, the state's pointers and the frame callback; a test then
// compiles a script or builds the scene itself, and watches single frames through each_. A test
// that calls BuildPlayScene also tears the scene down, while GameScript::Run does both on its own.
class SceneTest : public PlayTest {
protected:
    SceneTest() {
        // The SYSTEM sheet as the sample lays it out: the frame white, the
        // buttons in colours, the cursor white.
        system_.surface = CreateSurface(32);
        system_->Create(800, 808);
        system_->Fill(nullptr, 0, 0);
        // Fill takes an opacity, whereas byte 3 of a stored pixel is T: an area filled with 255
        // reads back as T 0.
        Rect frame = MessageFrameSource;
        system_->Fill(&frame, 0xFFFFFF, 255);
        const uint32_t colours[5] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};
        for (int i = 0; i < 5; ++i) {
            // The five buttons are stacked 24 pixels apart: button 0 covers rows 288 to 311 and
            // button 4 rows 384 to 407. The cursor's picture starts right below, at row 408.
            Rect r{752, 288 + 24 * i, 800, 312 + 24 * i};
            system_->Fill(&r, colours[i], 255);
        }
        Rect cursor{752, 408, 776, 432};
        system_->Fill(&cursor, 0xFFFFFF, 255);
        // The state gets plain pointers into members of this fixture, so both objects must outlive
        // their use through State().
        State().SystemPicture = system_.get();
        State().MainScreen = scene_.MainScreen();
        InstallScene();
    }
    // The body runs before scene_ is destroyed, so the state does not keep a pointer to a screen
    // that is gone.
    ~SceneTest() override { State().MainScreen = nullptr; }

    // Every frame draws the screen and moves the clock 16 ms, then each_.
    void InstallScene() {
        fake_.sound = &sound_;
        // render_ and each_ are looked up anew in each frame, so a test can change them after this
        // call. each_ comes last and therefore sees a frame that is already drawn; whatever it
        // changes takes effect in the next one.
        fake_.onFrame = [this](int f) {
            headless_->Advance(16);
            if (render_)
                scene_.Render(nullptr);
            if (each_)
                each_(f);
        };
        Install();
    }
    // The previous GameScript is destroyed here, so Command pointers have to be fetched after this
    // call and not kept across it.
    void Compile(const std::vector<std::u8string>& lines) {
        std::string text = ScriptText(lines);
        script_ = std::make_unique<GameScript>();
        script_->Compile(text.data(), text.size(), "s.txt");
    }
    Command* FirstOfType(int type) {
        for (Command* c = script_->First(); c; c = c->Next())
            if (c->type == type)
                return c;
        return nullptr;
    }
    const Surface* Screen() { return scene_.MainScreen()->BackBuffer(); }
    // The fade sprite above PictureSprite, or null.
    SpriteNode* FadeSpriteNode() {
        // A fade puts its temporary sprite behind PictureSprite as the layer's last child. If
        // PictureSprite itself comes last, no such fade is running.
        Node* last = State().PlayLayers[PictureLayer]->LastChild();
        return last == State().PictureSprite ? nullptr : dynamic_cast<SpriteNode*>(last);
    }
    TextLayer* Text() { return State().PlayMessageWindow->Text(); }
    // Returns a copy, so the pixels of one scene can still be compared after it has been torn down
    // and another one built.
    std::vector<uint8_t> TextPixels() {
        const Surface& c = Text()->Canvas();
        return std::vector<uint8_t>(c.Pixels(), c.Pixels() + c.PixelBytes());
    }

    MainScene scene_;
    SurfaceRef system_;
    std::function<void(int)> each_;
    bool render_ = true;
    std::unique_ptr<GameScript> script_;
};

TEST_F(SceneTest, TheSceneTableIsBuiltAndTornDownTwice) {
    const int before = MainScreenNodeCount();
    GameState& g = State();
    // The second pass starts from the pointers that the first teardown has set to null, and must
    // reach the same node count again.
    for (int pass = 0; pass < 2; ++pass) {
        g_Settings.Block.BaseColor[3] = 160;
        BuildPlayScene();
        NodeGroup* screen = g.MainScreen;
        ASSERT_EQ(screen->FirstChild(), g.PlayRootLayer);
        EXPECT_EQ(g.PlayRootLayer->NextSibling(), g.TopLayer);
        // The 24 layers in index order; only the first and the last hold nodes.
        Node* layer = g.PlayRootLayer->FirstChild();
        for (int i = 0; i < PlayLayerCount; ++i, layer = layer->NextSibling()) {
            ASSERT_EQ(layer, g.PlayLayers[static_cast<size_t>(i)]) << i;
            if (i != PictureLayer && i != WindowLayer) {
                EXPECT_EQ(g.PlayLayers[static_cast<size_t>(i)]->FirstChild(), nullptr) << i;
            }
        }
        // After PlayLayerCount steps the sibling chain must be at its end, so there is no further
        // layer behind the last one in the table.
        EXPECT_EQ(layer, nullptr);
        ASSERT_EQ(g.PlayLayers[PictureLayer]->FirstChild(), g.PictureSprite);
        EXPECT_EQ(g.PictureSprite->GetSurface(), g.ShownPicture);
        EXPECT_EQ(g.PictureSprite->Params().mode, 0u);
        EXPECT_NE(g.BackPicture, g.ShownPicture);
        for (Surface* s : {g.ShownPicture, g.BackPicture}) {
            EXPECT_EQ(s->GetWidth(), 800);
            EXPECT_EQ(s->GetAbsHeight(), 600);
            // The far corner shows that the fill reached the whole 800 x 600 surface.
            EXPECT_EQ(Px(s, 799, 599), (std::vector<int>{0, 0, 0, 0})) << "opaque black";
        }
        EXPECT_EQ(g.TransitionBits, SlowTransition);
        ASSERT_EQ(g.TopLayer->FirstChild(), g.BlackCanvas);
        EXPECT_EQ(g.BlackCanvas->NextSibling(), g.WhiteCanvas);
        EXPECT_FALSE(g.BlackCanvas->IsShown());
        EXPECT_FALSE(g.WhiteCanvas->IsShown());
        EXPECT_EQ(Px(&g.BlackCanvas->Canvas(), 5, 5), (std::vector<int>{0, 0, 0, 0}));
        EXPECT_EQ(Px(&g.WhiteCanvas->Canvas(), 5, 5), (std::vector<int>{255, 255, 255, 0}));

        GameMessageWindow* w = g.PlayMessageWindow;
        ASSERT_EQ(g.PlayLayers[WindowLayer]->FirstChild(), w);
        EXPECT_FALSE(w->IsShown());
        EXPECT_EQ(w->Position()[0], 0.0f);
        EXPECT_EQ(w->Position()[1], 400.0f);
        EXPECT_EQ(w->charWaitMs, 10);
        int size[2];
        w->Text()->GetCharSize(size);
        EXPECT_EQ(size[0], 32);
        EXPECT_EQ(size[1], 35);
        // The text area is what the 800 x 200 window leaves inside its margins: 736 x 140 pixels.
        EXPECT_EQ(w->Text()->GetWidth(), 800 - 24 - 40);
        EXPECT_EQ(w->Text()->GetHeight(), 200 - 44 - 16);
        EXPECT_EQ(w->Frame()->Params().level, 160);
        for (int i = 0; i < MessageButtonCount; ++i) {
            SpriteNode* b = w->Button(i);
            ASSERT_TRUE(b) << i;
            EXPECT_EQ(b->Parent(), w);
            EXPECT_EQ(b->Position()[0], 752.0f);
            // A button's position is relative to the window, which sits at y 400, while
            // ButtonRects holds screen coordinates. Button 2 is at 40 + 48 = 88 in the window,
            // covers 488 to 511 on the screen, and takes its picture from row 336 of the sheet.
            EXPECT_EQ(b->Position()[1], static_cast<float>(40 + 24 * i));
            EXPECT_EQ(b->Params().level, ButtonLevelNormal);
            EXPECT_EQ(b->Params().mode, MakeMode(OpAlpha, 0, SelectSourceFlag));
            EXPECT_EQ(b->Part().source.top, 288 + 24 * i);
            EXPECT_EQ(b->GetSurface(), g.SystemPicture);
            const Rect& r = w->ButtonRects()[i];
            EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
                      (std::vector<int>{752, 440 + 24 * i, 800, 464 + 24 * i}));
        }
        // Root, 24 layers, the sprite, the window (frame, text, 5 buttons),
        // the top layer and its two canvases.
        EXPECT_EQ(MainScreenNodeCount(), before + 1 + 24 + 1 + 8 + 1 + 2);

        TearDownPlayScene();
        EXPECT_EQ(MainScreenNodeCount(), before) << pass;
        EXPECT_EQ(g.PlayRootLayer, nullptr);
        EXPECT_EQ(g.TopLayer, nullptr);
        EXPECT_EQ(g.PictureSprite, nullptr);
        EXPECT_EQ(g.BlackCanvas, nullptr);
        EXPECT_EQ(g.WhiteCanvas, nullptr);
        EXPECT_EQ(g.PlayMessageWindow, nullptr);
        EXPECT_EQ(g.ShownPicture, nullptr);
        EXPECT_EQ(g.BackPicture, nullptr);
        for (LayerGroup* l : g.PlayLayers)
            EXPECT_EQ(l, nullptr);
    }
}

TEST_F(SceneTest, EveryRunTearsItsSceneDownAndOnlyTheNormalEndRunsAFrame) {
    const int before = MainScreenNodeCount();
    struct Row {
        const char* what;
        std::vector<std::u8string> lines;
        // Marks the scripts that must leave Run with an ExceptionHandle.
        bool throws;
        // An exact count where it is fixed. -1 stands for a run that waits for the reader; there
        // the largest node count seen is checked instead.
        int frames; // after the run
    } rows[] = {
        {"no text", {u8".PST A = 1"}, false, 1},
        {"text and a break", {u8"「あ」", u8"", u8".PST A = 1"}, false, -1},
        {"a runtime error", {u8".JMP NOWHERE"}, true, 0},
    };
    for (const Row& r : rows) {
        for (int pass = 0; pass < 2; ++pass) {
            fake_.frame = 0;
            fake_.pressedAt.clear();
            // A left click in each of the frames 1 to 49, so that a wait for the reader ends
            // whenever it begins.
            for (int f = 1; f < 50; ++f)
                fake_.pressedAt[f] = InputMouseLeft;
            // Starts below any possible count. The maximum over all frames catches the scene at
            // its fullest, although it is gone again when Run returns.
            int shownDuring = -1;
            each_ = [&](int) { shownDuring = std::max(shownDuring, MainScreenNodeCount()); };
            Compile(r.lines);
            bool threw = false;
            try {
                script_->Run(-1);
            } catch (const ExceptionHandle&) {
                threw = true;
            }
            EXPECT_EQ(threw, r.throws) << r.what;
            EXPECT_EQ(MainScreenNodeCount(), before) << r.what << pass;
            EXPECT_EQ(State().PlayMessageWindow, nullptr) << r.what;
            EXPECT_EQ(State().ShownPicture, nullptr) << r.what;
            if (r.frames >= 0) {
                EXPECT_EQ(fake_.frame, r.frames) << r.what;
            } else {
                // 37 is the number of nodes that BuildPlayScene adds: the root, 24 layers, the
                // sprite, 8 for the window, and 3 for the top layer with its canvases. The cursor
                // of the waiting reader is one more.
                EXPECT_EQ(shownDuring, before + 37 + 1) << r.what << ": the scene and the reader's cursor";
            }
        }
    }
}

TEST_F(SceneTest, FadesCountTheirFramesAndLevels) {
    // Lists the levels of a fade with both ends included and the last step clamped. From 0 to 255
    // by 2 this gives 0, 2, ... 254 and then 255, which is 129 levels; by 16 it gives 0 to 240 and
    // then 255, which is 17.
    auto levels = [](int from, int to, int step) {
        std::vector<int> out;
        for (int l = from;; l = step > 0 ? std::min(l + step, to) : std::max(l + step, to)) {
            out.push_back(l);
            if (l == to)
                break;
        }
        return out;
    };
    std::vector<int> up2 = levels(0, 255, 2), up16 = levels(0, 255, 16), down2 = levels(255, 0, -2);
    ASSERT_EQ(up2.size(), 129u);
    ASSERT_EQ(up16.size(), 17u);
    ASSERT_EQ(down2.size(), 129u);
    render_ = false; // levels only
    struct Row {
        const char* what;
        int bits;
        int displaySpeed;
        int skipMode;
        void (*fade)();
        // Chooses where the level is read: from PictureSprite's own parameters, or from the
        // temporary sprite that shows BackPicture.
        bool pictureSprite; // FadeToBlack fades PictureSprite itself
        // An empty list means that the picture changes with no fade frames at all, as with display
        // speed 1 or in skip mode.
        std::vector<int> levels;
        uint32_t shown; // ShownPicture afterwards, 0xRRGGBB
    } rows[] = {
        {"slow fade-in", PicturePending | SlowTransition, 0, 0, TransitionIn, false, up2, 0xFF0000},
        {"fast fade-in", PicturePending, 0, 0, TransitionIn, false, up16, 0xFF0000},
        {"display speed 1", PicturePending | SlowTransition, 1, 0, TransitionIn, false, {}, 0xFF0000},
        {"skip mode", PicturePending, 0, 1, TransitionIn, false, {}, 0xFF0000},
        {"to black", 0, 0, 0, FadeToBlack, true, down2, 0x000000},
        {"to white", 0, 0, 0, FadeToWhite, false, up2, 0xFFFFFF},
    };
    for (const Row& r : rows) {
        BuildPlayScene();
        State().BackPicture->Fill(nullptr, 0xFF0000, 255);
        State().TransitionBits = r.bits;
        g_Settings.Block.DisplaySpeed = static_cast<uint8_t>(r.displaySpeed);
        State().SkipMode = r.skipMode;
        std::vector<int> seen;
        int framesAfter = 0;
        fake_.frame = 0;
        // A frame counts as part of the fade while a level can be read from the fading sprite, and
        // otherwise as a plain frame. PictureSprite is judged by its mode, since it stays in the
        // scene after the fade and just goes back to mode 0.
        each_ = [&](int) {
            int level = -1;
            if (r.pictureSprite) {
                const BltParams& p = State().PictureSprite->Params();
                level = p.mode == MakeMode(OpAlpha, 0, 0) ? p.level : -1;
            } else if (SpriteNode* s = FadeSpriteNode()) {
                EXPECT_EQ(s->GetSurface(), State().BackPicture);
                level = s->Params().level;
            }
            if (level >= 0)
                seen.push_back(level);
            else
                ++framesAfter;
        };
        r.fade();
        EXPECT_EQ(seen, r.levels) << r.what;
        EXPECT_EQ(framesAfter, 1) << r.what << ": one frame of the plain picture";
        EXPECT_EQ(FadeSpriteNode(), nullptr) << r.what;
        EXPECT_EQ(State().PictureSprite->Params().mode, 0u) << r.what;
        // The expected colour is written as 0xRRGGBB, and the pixel as B, G, R, T: 0xFF0000
        // becomes 0, 0, 255, 0.
        uint32_t c = r.shown;
        EXPECT_EQ(Px(State().ShownPicture, 400, 300),
                  (std::vector<int>{int(c & 0xFF), int((c >> 8) & 0xFF), int(c >> 16), 0}))
            << r.what;
        // A fade-in uses up the pending bits. The fades to black and to white start from 0 here
        // and leave SlowTransition set for the transition after them.
        if (r.fade == TransitionIn) {
            EXPECT_EQ(State().TransitionBits, 0) << r.what;
        } else {
            EXPECT_EQ(State().TransitionBits, SlowTransition) << r.what;
        }
        TearDownPlayScene();
    }
    // Nothing pending: no frame, the bits stay.
    BuildPlayScene();
    // SlowTransition without PicturePending gives TransitionIn nothing to show, so it must return
    // before it asks for a frame.
    fake_.frame = 0;
    State().TransitionBits = SlowTransition;
    TransitionIn();
    EXPECT_EQ(fake_.frame, 0);
    EXPECT_EQ(State().TransitionBits, SlowTransition);
    TearDownPlayScene();
}

TEST_F(SceneTest, AnExceptionInAFadeLeavesNoTemporarySprite) {
    for (bool white : {false, true}) {
        BuildPlayScene();
        State().BackPicture->Fill(nullptr, 0xFF0000, 255);
        // Without SlowTransition the fade-in has 17 levels, so an exception in frame 5, at level
        // 64, lands in the middle of it.
        State().TransitionBits = PicturePending;
        fake_.frame = 0;
        each_ = [](int f) {
            if (f == 5)
                throw ScriptException{LoadRequest};
        };
        try {
            if (white)
                FadeToWhite();
            else
                TransitionIn();
            ADD_FAILURE() << "no exception";
        } catch (const ScriptException& e) {
            EXPECT_EQ(e.code, LoadRequest);
        }
        EXPECT_EQ(FadeSpriteNode(), nullptr) << white;
        EXPECT_EQ(fake_.frame, 5) << "no frame after the one that threw";
        // The fade-in copies the picture before it passes the exception on;
        // the white fade leaves the shown picture as it was.
        EXPECT_EQ(Px(State().ShownPicture, 10, 10),
                  white ? (std::vector<int>{0, 0, 0, 0}) : (std::vector<int>{0, 0, 255, 0}));
        // Removes the throwing callback before the teardown and before the next round installs its
        // own.
        each_ = nullptr;
        TearDownPlayScene();
    }
}

TEST_F(SceneTest, TypingWaitsPerCharacterByMessageWait) {
    std::vector<uint32_t> waits;
    // Takes the place of the real wait: it records the time asked for, moves the fake clock by it
    // and returns 0, so typing goes on to the last character.
    TextGlobal().hooks.waitInput = [&](uint32_t ms, int) -> uint32_t {
        waits.push_back(ms);
        headless_->Advance(ms);
        return 0;
    };
    std::vector<uint8_t> typed;
    struct Row {
        int messageWait;
        int skipMode;
        uint32_t perChar;
    } rows[] = {{0, 0, 0}, {50, 0, 5}, {200, 0, 20}, {400, 0, 40}, {400, 1, 0}};
    // The wait per character is a tenth of MessageWait, 200 giving 20 ms. The last row has the
    // longest wait, but skip mode brings it down to none.
    for (const Row& r : rows) {
        State().MessageWait = r.messageWait;
        State().SkipMode = r.skipMode;
        waits.clear();
        BuildPlayScene();
        Compile({u8"「あいう」"});
        Command* message = FirstOfType(TextScript::CmdMessage);
        ASSERT_TRUE(message);
        // The font bit must not retype in skip mode: no callback runs.
        if (r.skipMode)
            State().SettingsChanged = 0;
        const uint32_t start = plat::NowMs();
        EXPECT_EQ(message->Execute(), message->Next());
        EXPECT_TRUE(State().PlayMessageWindow->IsShown());
        // The message has five characters, brackets included. With no wait per character the hook
        // must not be called at all, so the expected list is empty rather than five zeros.
        EXPECT_EQ(waits, std::vector<uint32_t>(r.perChar ? 5 : 0, r.perChar)) << r.messageWait;
        // At MessageWait 200 this is 16 + 5 * 20 = 116 ms: one frame of 16 ms for the clear and
        // five waits.
        EXPECT_EQ(plat::NowMs() - start, 16 + 5 * r.perChar) << "the clear's frame and the waits";
        EXPECT_EQ(State().TextOnPage, 1);
        if (typed.empty())
            typed = TextPixels();
        else
            EXPECT_EQ(TextPixels(), typed) << "the same pixels at every speed";
        // Not all bytes may be 0. Without this check, the comparison between speeds would also
        // hold for canvases that stayed empty.
        EXPECT_NE(std::count(typed.begin(), typed.end(), 0), static_cast<long>(typed.size())) << "text drawn";
        TearDownPlayScene();
    }
}

TEST_F(SceneTest, AFontChangeWhileTypingRetypesTheMessage) {
    State().MessageWait = 200;
    int calls = 0;
    int abortAt = -1;
    // A clean typing in the new face for the pixels.
    std::strcpy(g_Settings.Block.FontName, "Sans");
    BuildPlayScene();
    Compile({u8"「あいう」"});
    Command* message = FirstOfType(TextScript::CmdMessage);
    // Clears the font bit, so this reference typing is not interrupted and restarted.
    State().SettingsChanged = 0;
    TextGlobal().hooks.waitInput = [](uint32_t, int) -> uint32_t { return 0; };
    message->Execute();
    std::vector<uint8_t> clean = TextPixels();
    TearDownPlayScene();
    // The reference run has added an entry to the backlog and set the new face. Both are undone,
    // so the run below starts in the old face and its backlog can be counted from zero.
    State().BackLogList.clear();
    g_Settings.Reset();

    TextGlobal().hooks.waitInput = [&](uint32_t, int) -> uint32_t {
        ++calls;
        if (calls == 2) {
            // The dialog's new face and the font bit, seen after glyph 3.
            std::strcpy(g_Settings.Block.FontName, "Sans");
            State().SettingsChanged |= ChangedFont;
        }
        if (calls == abortAt)
            throw ScriptException{LoadRequest};
        return 0;
    };
    BuildPlayScene();
    message->Execute();
    EXPECT_EQ(calls, 2 + 5) << "two waits, the abort at glyph 3, then all five";
    EXPECT_EQ(State().SettingsChanged & ChangedFont, 0);
    EXPECT_EQ(TextGlobal().fontTemplate.Face(), "Sans") << "the font was made again";
    // Typing the message a second time must not log it a second time.
    EXPECT_EQ(State().BackLogList.size(), 1u);
    EXPECT_EQ(TextPixels(), clean) << "typed once from the first glyph, in the new face";
    TearDownPlayScene();

    // A load request while typing leaves with its code; the entry stays.
    calls = 0;
    abortAt = 3;
    State().SettingsChanged = 0;
    BuildPlayScene();
    // Set to 0 so that the check after the exception proves that the aborted message marked the
    // page as having text.
    State().TextOnPage = 0;
    try {
        message->Execute();
        ADD_FAILURE() << "no exception";
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.code, LoadRequest);
    }
    EXPECT_EQ(State().TextOnPage, 1);
    EXPECT_EQ(State().BackLogList.size(), 2u);
    TearDownPlayScene();
}

TEST_F(SceneTest, TheWindowColourOnScreen) {
    // BaseColor holds red, green, blue and the frame's level, in this order. The pixel check below
    // sees the same colour as 240, 64, 64, with blue first.
    g_Settings.Block.BaseColor[0] = 64;
    g_Settings.Block.BaseColor[1] = 64;
    g_Settings.Block.BaseColor[2] = 240;
    g_Settings.Block.BaseColor[3] = 160;
    BuildPlayScene();
    State().ShownPicture->Fill(nullptr, 0x0000A0, 255); // B 160
    // The fill went straight to the surface, so the sprite that shows it is marked as changed
    // before the screen is rendered.
    State().PictureSprite->AddChangeBits(ChangeContent);
    State().PlayMessageWindow->Show();
    EXPECT_EQ(Px(&State().PlayMessageWindow->Frame()->Canvas(), 400, 190), (std::vector<int>{240, 64, 64, 0}));
    scene_.Render(nullptr);
    ExpectNear(Px(Screen(), 400, 300), {160, 0, 0}, 0, "above the window");
    // 160 / 256 of the frame over 96 / 256 of the picture.
    ExpectNear(Px(Screen(), 400, 590), {240 * 160 / 256 + 160 * 96 / 256, 64 * 160 / 256, 64 * 160 / 256}, 2,
               "the frame");
    // Button 0 (red) at level 128 over the frame.
    const std::vector<int> under = Px(Screen(), 740, 450);
    ExpectNear(Px(Screen(), 760, 450), {under[0] / 2, under[1] / 2, 255 / 2 + under[2] / 2}, 2,
               "button 0 over the frame");

    // A new colour from the settings.
    g_Settings.Block.BaseColor[0] = 255;
    g_Settings.Block.BaseColor[2] = 0;
    g_Settings.Block.BaseColor[3] = 255;
    // At level 255 the frame hides nearly all of the blue picture below, so the new colour is
    // expected to within 1.
    ApplyMessageWindowColor(&g_Settings.Block);
    scene_.Render(nullptr);
    ExpectNear(Px(Screen(), 400, 590), {0, 64, 255}, 1, "the new frame");
    TearDownPlayScene();
}

TEST_F(SceneTest, TheReadersWaitDrawsItsCursorAndButtons) {
    ButtonRect b2 = MessageButtonRect(AutoButton), b4 = MessageButtonRect(QuickLoadButton);
    // What is kept of one frame. The window and its cursor can be gone by the end of the run, so
    // each_ copies these values instead of keeping pointers.
    struct Seen {
        std::vector<int> levels;
        bool cursor;
        bool cursorShown;
        bool window;
    };
    std::map<int, Seen> seen;
    each_ = [&](int f) {
        if (f == 4) {
            fake_.cursorX = b2.left + 2;
            fake_.cursorY = b2.top + 2;
        } else if (f == 7) {
            fake_.cursorX = b4.left + 2;
            fake_.cursorY = b4.top + 2;
        } else if (f == 10) {
            fake_.cursorX = fake_.cursorY = 0;
        }
        // There is no window in a frame without a scene, and such a frame is not recorded.
        GameMessageWindow* w = State().PlayMessageWindow;
        if (!w)
            return;
        Seen s;
        for (int i = 0; i < MessageButtonCount; ++i)
            s.levels.push_back(w->Button(i)->Params().level);
        s.cursor = w->Cursor() != nullptr;
        s.cursorShown = s.cursor && w->Cursor()->IsShown();
        s.window = w->IsShown();
        seen[f] = s;
    };
    // The right button at 40 hides the window; the click at 44 shows it;
    // the click at 48 turns the page.
    fake_.pressedAt = {{40, InputMouseRight}, {44, InputMouseLeft}, {48, InputMouseLeft}};
    InstallScene();
    Compile({u8"「あ」", u8"", u8".PST A = 1"});
    script_->Run(-1);
    // Hover is seen in the frame after the pointer moved onto a button.
    EXPECT_EQ(seen[3].levels, (std::vector<int>{128, 128, 128, 128, 128}));
    // The pointer moves at the end of frame 4, after that frame was drawn, so button 2 lights up
    // in frame 5. Moving on in frame 7 lights button 4 in frame 8, and leaving in frame 10 shows
    // in frame 11.
    EXPECT_EQ(seen[5].levels, (std::vector<int>{128, 128, 255, 128, 128}));
    EXPECT_EQ(seen[8].levels, (std::vector<int>{128, 128, 128, 128, 255}));
    EXPECT_EQ(seen[11].levels, (std::vector<int>{128, 128, 128, 128, 128}));
    // The cursor from the first frame of the wait, blinking every 200 ms
    // (16 ms a frame, the timer started after frame 1): hidden by frame
    // 14, shown again by frame 27 (seen in the frame after).
    EXPECT_TRUE(seen[2].cursor);
    // 200 ms at 16 ms a frame is 12.5, so the timer needs 13 frames: from frame 1 it is due in
    // frame 14 and then in frame 27. each_ sees the change one frame later, in 15 and in 28.
    EXPECT_TRUE(seen[14].cursorShown);
    EXPECT_FALSE(seen[15].cursorShown);
    EXPECT_FALSE(seen[27].cursorShown);
    EXPECT_TRUE(seen[28].cursorShown);
    EXPECT_TRUE(seen[39].window);
    EXPECT_FALSE(seen[41].window);
    EXPECT_FALSE(seen[43].window);
    EXPECT_TRUE(seen[45].window);
    // The voice stop's frame still shows the cursor; then it is gone.
    EXPECT_TRUE(seen[49].cursor);
    EXPECT_FALSE(seen[50].cursor);
    // The command behind the page break has run, so the click at 48 did end the wait.
    EXPECT_EQ(TextScript::ValueOf("A", 0), 1);
}

TEST_F(SceneTest, HiddenButtonsModeLevelsAndTheFontChangeInTheWait) {
    // TextSkip1 on an unread page hides the skip button; a replay hides the
    // quick save.
    g_Settings.Block.TextSkip1 = 1;
    State().ReplayMode = 1;
    std::vector<bool> shown;
    std::vector<uint8_t> before, after;
    each_ = [&](int f) {
        GameMessageWindow* w = State().PlayMessageWindow;
        // The cursor exists while the reader's wait runs, so frames outside the wait are passed
        // over.
        if (!w || !w->Cursor())
            return;
        // The buttons are read once, in the first frame of the wait.
        if (shown.empty())
            for (int i = 0; i < MessageButtonCount; ++i)
                shown.push_back(w->Button(i)->IsShown());
        if (f == 4) {
            // Copied before the bit is set, in the old face. Frame 6 comes two frames later, when
            // the wait has had the time to print the text again.
            before = TextPixels();
            // The dialog's new face and the font bit.
            std::strcpy(g_Settings.Block.FontName, "Sans");
            State().SettingsChanged |= ChangedFont;
        } else if (f == 6) {
            after = TextPixels();
            EXPECT_EQ(TextGlobal().fontTemplate.Face(), "Sans");
            EXPECT_EQ(State().SettingsChanged & ChangedFont, 0);
        }
    };
    // Ends the wait after the copy of frame 6 has been taken.
    fake_.pressedAt = {{8, InputMouseLeft}};
    InstallScene();
    Compile({u8"「あいうえお」", u8"", u8".PST A = 1"});
    BuildPlayScene();
    Command* pb = FirstOfType(TextScript::PageBreak);
    FirstOfType(TextScript::CmdMessage)->Execute();
    pb->Execute();
    // Buttons 1 and 3, the skip and the quick save, are the hidden ones.
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false, true}));
    EXPECT_FALSE(before.empty());
    EXPECT_FALSE(after.empty());
    EXPECT_NE(std::count(after.begin(), after.end(), 0), static_cast<long>(after.size()))
        << "the last backlog text printed again";
    EXPECT_NE(after, before) << "in the new face";

    // The skip and auto buttons light while their modes let a page pass.
    g_Settings.Block.TextSkip1 = 0;
    State().ReplayMode = 0;
    each_ = nullptr;
    fake_.pressedAt.clear();
    for (auto [skip, autoMode] : {std::pair{1, 0}, std::pair{0, 1}}) {
        // No message is executed in this part, so the mark that the page has text is set by hand
        // before each page break.
        State().TextOnPage = 1;
        State().SkipMode = skip;
        State().AutoMode = autoMode;
        // No click is planned any more, so Execute returns just because the skip or the auto mode
        // lets the page pass. Level 255 marks the button of that mode, 128 the other.
        pb->Execute();
        EXPECT_EQ(State().PlayMessageWindow->Button(SkipButton)->Params().level, skip ? 255 : 128);
        EXPECT_EQ(State().PlayMessageWindow->Button(AutoButton)->Params().level, autoMode ? 255 : 128);
    }
    TearDownPlayScene();
}

TEST_F(SceneTest, TheDebugJumpShowsBlackThroughThePictureSprite) {
    fake_.debugLevel = 1;
    InstallScene();
    Compile({u8"////", u8"", u8".PST A = 1", u8"", u8".LAB TARGET", u8".PST B = 1"});
    // The jump is set up by hand: the label's name and the pending mark, which the page break
    // picks up.
    std::strcpy(script_->DebugJumpLabel, "TARGET");
    script_->DebugJumpPending = 1;
    BuildPlayScene();
    // Starts from a red picture and a sprite left in alpha mode, so both the black picture and the
    // return to mode 0 must come from the jump.
    State().ShownPicture->Fill(nullptr, 0xFF0000, 255);
    State().PictureSprite->Params().mode = MakeMode(OpAlpha, 0, 0);
    State().TransitionBits = 0;
    Command* pb = FirstOfType(TextScript::PageBreak);
    // The page break returns the labelled command in place of its own successor, which passes over
    // the assignment to A.
    EXPECT_EQ(pb->Execute(), script_->FindLabel("TARGET"));
    EXPECT_EQ(Px(State().ShownPicture, 1, 1), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(State().PictureSprite->Params().mode, 0u);
    EXPECT_EQ(State().TransitionBits, SlowTransition);
    ExpectNear(Px(Screen(), 100, 100), {0, 0, 0}, 0, "the screen");
    TearDownPlayScene();
}

} // namespace
} // namespace gametest

namespace gametest {
namespace {

TEST_F(SceneTest, HostCallbackClosesTheWindowAtOnce) {
    BuildPlayScene();
    GameMessageWindow* w = State().PlayMessageWindow;
    w->Show();
    w->animationKind = 1; // a fade would take frames
    fake_.frame = 0;
    // A script with nothing compiled is enough, since the callback works on the window in State().
    GameScript script;
    EXPECT_EQ(script.HostCallback(0x5000, nullptr), 1);
    EXPECT_FALSE(w->IsShown());
    // The window closes without its animation, but the setting itself must be unchanged for the
    // next time.
    EXPECT_EQ(w->animationKind, 1);
    EXPECT_EQ(fake_.frame, 0);
    TearDownPlayScene();
}

} // namespace
} // namespace gametest

namespace gametest {
namespace {

// The remembered colour is a COLORREF: red stays red in the skip-mode print
// and in the typing alike.
TEST_F(SceneTest, ARememberedRedPrintsRedAtEverySpeed) {
    std::vector<uint8_t> first;
    // Both ways of printing, typed and in skip mode, have to give identical pixels, not merely the
    // same colour.
    for (int skip : {0, 1}) {
        State().SkipMode = skip;
        BuildPlayScene();
        // COLORREF keeps red in its lowest byte, while a canvas pixel starts with blue. Taken over
        // without swapping, this value would come out as blue.
        Text()->SetTextColor(0x000000FF); // COLORREF red
        Compile({u8"「あいう」"});
        FirstOfType(TextScript::CmdMessage)->Execute();
        EXPECT_EQ(State().TextColor, 0x000000FFu);
        std::vector<uint8_t> px = TextPixels();
        bool red = false, blue = false;
        // Steps through the canvas four bytes at a time, with blue at i and red at i + 2. The
        // limits 160 and 64 find strongly coloured pixels and leave out the blended edges of the
        // glyphs.
        for (size_t i = 0; i + 3 < px.size(); i += 4) {
            red = red || (px[i + 2] > 160 && px[i] < 64);
            blue = blue || (px[i] > 160 && px[i + 2] < 64);
        }
        EXPECT_TRUE(red) << skip;
        EXPECT_FALSE(blue) << skip;
        if (first.empty())
            first = px;
        else
            EXPECT_EQ(px, first);
        TearDownPlayScene();
    }
}

} // namespace
} // namespace gametest
