/*
 * Builds the node tree a play runs on, takes it down again and runs the picture fades over it.
 * BuildPlayScene leaves raw pointers in State(); the fades, the window colouring and the teardown
 * find them there and test them for null, so a scene that is only partly there can still be
 * handled. BackPicture holds the incoming picture: a temporary sprite raises it over
 * PictureSprite, then CopyBackToShown and ShowShownPicture settle the result. Fade steps go
 * through Frame(), which may throw, so each fade decides what state it leaves before the exception
 * travels on.
 */
#include "script/play_scene.hpp"

#include <algorithm>
#include <optional>

#include "blend/blend.hpp"
#include "dxdraw/surface.hpp"
#include "script/game_state.hpp"
#include "script/pictures.hpp"
#include "script/play_commands.hpp"
#include "script/play_services.hpp"
#include "script/screen_nodes.hpp"
#include "shell/exception.hpp"
#include "shell/settings.hpp"

namespace Game {

namespace {

constexpr uint32_t ButtonMode = MakeMode(OpAlpha, 0, SelectSourceFlag);
constexpr uint32_t CursorMode = MakeMode(OpCopy, 0, SelectSourceFlag);
constexpr uint32_t FadeMode = MakeMode(OpAlpha, 0, 0);

template <class T>
T* Attach(NodeGroup* parent, NodePtr<T> node) {
    // The NodePtr gives the node up only after the parent has accepted it, so a failed attach
    // still destroys the node during unwinding.
    if (!parent || !parent->AddChild(node.get()))
        RaiseException("script/scr_gui", 0, ErrorExit, "play: a scene node could not be attached");
    return node.release();
}

void Changed(SpriteNode* s) {
    if (s)
        s->AddChangeBits(ChangeContent);
}

} // namespace

// The sheet rows step by 24: button 0 is cut at y 288 and button 4 at 288 + 96 = 384, so the strip
// ends at 408, where the cursor part starts.
ImagePart MessageButtonPart(int i) { return SheetPart(752, 288 + 24 * i, 48, 24); }

ImagePart ReaderCursorPart() { return SheetPart(752, 408, 24, 24); }

GameMessageWindow::GameMessageWindow(int w, int h, int left, int right, int top, int bottom)
    : MessageWindow(w, h, left, right, top, bottom, 0) {
    Surface* sheet = State().SystemPicture;
    for (int i = 0; i < MessageButtonCount; ++i) {
        ImagePart part = MessageButtonPart(i);
        NodePtr<SpriteNode> button(new SpriteNode(sheet, &part, ButtonMode));
        button->Params().level = ButtonLevelNormal;
        button->AddChangeBits(ChangeContent);
        // A button the window refuses stays null in buttons_ and is destroyed by its NodePtr at
        // the end of the pass. That is why the other methods test the entry before using it.
        if (AddChild(button.get()))
            buttons_[static_cast<size_t>(i)] = button.release();
        if (buttons_[static_cast<size_t>(i)])
            buttons_[static_cast<size_t>(i)]->SetPosition(752.0f, static_cast<float>(40 + 24 * i));
        // The rectangle is stored even if the button was not attached, so the index into
        // ButtonRects() stays the button number.
        ButtonRect r = MessageButtonRect(i);
        rects_[static_cast<size_t>(i)] = Rect{r.left, r.top, r.right, r.bottom};
    }
}

void GameMessageWindow::SetButtonLevel(int i, int level) {
    if (i < 0 || i >= MessageButtonCount)
        return;
    SpriteNode* b = buttons_[static_cast<size_t>(i)];
    if (!b)
        return;
    b->Params().level = static_cast<int16_t>(level);
    Changed(b);
}

void GameMessageWindow::ShowButton(int i, bool shown) {
    if (i < 0 || i >= MessageButtonCount)
        return;
    if (SpriteNode* b = buttons_[static_cast<size_t>(i)]) {
        if (shown)
            b->Show();
        else
            b->Hide();
    }
}

SpriteNode* GameMessageWindow::AddCursor() {
    // Clearing the old cursor first also makes the return value right on failure: cursor_ is then
    // null, not a pointer to the previous cursor.
    RemoveCursor();
    ImagePart part = ReaderCursorPart();
    NodePtr<SpriteNode> cursor(new SpriteNode(State().SystemPicture, &part, CursorMode));
    cursor->SetPosition(752.0f, 160.0f);
    cursor->AddChangeBits(ChangeContent);
    if (AddChild(cursor.get()))
        cursor_ = cursor.release();
    return cursor_;
}

void GameMessageWindow::RemoveCursor() {
    if (!cursor_)
        return;
    SpriteNode* c = cursor_;
    // The member is cleared before Destroy(), so cursor_ at no time points to a destroyed node.
    cursor_ = nullptr;
    c->Destroy();
}

// Pointers go into State() as soon as their nodes exist or are attached, so the handler at the end
// can find whatever was built. Pointers not reached yet must already be null, which the previous
// TearDownPlayScene sees to.
void BuildPlayScene() {
    GameState& g = State();
    try {
        g.PlayRootLayer = new LayerGroup;
        g.PlayRootLayer->SetPosition(0, 0);
        if (g.MainScreen && !g.MainScreen->AddChild(g.PlayRootLayer))
            RaiseException("script/scr_gui", 0, ErrorExit, "play: a scene node could not be attached");
        // The loop variable is a reference to the array entry, so the assignment below fills
        // PlayLayers itself.
        for (LayerGroup*& layer : g.PlayLayers) {
            NodePtr<LayerGroup> l(new LayerGroup);
            l->SetPosition(0, 0);
            layer = Attach(g.PlayRootLayer, std::move(l));
        }
        g.TopLayer = new LayerGroup;
        g.TopLayer->SetPosition(0, 0);
        if (g.MainScreen && !g.MainScreen->AddChild(g.TopLayer))
            RaiseException("script/scr_gui", 0, ErrorExit, "play: a scene node could not be attached");

        g.ShownPicture = CreatePlayPicture();
        g.PictureSprite = Attach(g.PlayLayers[PictureLayer], NodePtr<SpriteNode>(new SpriteNode(g.ShownPicture, nullptr, 0)));
        Changed(g.PictureSprite);
        g.BackPicture = CreatePlayPicture();
        g.TransitionBits = SlowTransition;

        // Each pass pairs the address of a State() pointer with its colour. The canvases are
        // filled opaque once here and hidden, and the pointer is written only after the attach
        // succeeded.
        for (auto [canvas, rgb] : {std::pair{&g.BlackCanvas, 0x000000u}, std::pair{&g.WhiteCanvas, 0xFFFFFFu}}) {
            NodePtr<CanvasNode> c(new CanvasNode(PictureWidth, PictureHeight));
            c->Canvas().Fill(nullptr, rgb, 255);
            c->Hide();
            *canvas = Attach(g.TopLayer, std::move(c));
        }

        NodePtr<GameMessageWindow> window(new GameMessageWindow(800, 200, 24, 40, 44, 16));
        window->SetPosition(static_cast<float>(MessageWindowX), static_cast<float>(MessageWindowY));
        window->Text()->SetFont(32, 3, g_Settings.Block.FontName);
        window->Hide();
        window->charWaitMs = 10;
        g.PlayMessageWindow = Attach(g.PlayLayers[WindowLayer], std::move(window));
        ApplyMessageWindowColor(&g_Settings.Block);
    } catch (...) {
        // The teardown copes with any stage of the build because it tests each pointer. Rethrowing
        // afterwards lets the caller learn of the failure with no half-built scene left in
        // State().
        TearDownPlayScene();
        throw;
    }
}

// May be called again after a finished teardown: the pointers are null by then and each step is
// skipped.
void TearDownPlayScene() {
    GameState& g = State();
    if (g.PlayMessageWindow)
        g.PlayMessageWindow->Destroy();
    g.PlayMessageWindow = nullptr;
    for (CanvasNode** c : {&g.BlackCanvas, &g.WhiteCanvas}) {
        // Only the canvas contents are released here; the nodes themselves are children of
        // TopLayer.
        if (*c)
            (*c)->Canvas().Release();
        *c = nullptr;
    }
    if (g.BackPicture)
        g.BackPicture->Release();
    g.BackPicture = nullptr;
    if (g.ShownPicture)
        g.ShownPicture->Release();
    g.ShownPicture = nullptr;
    if (g.PictureSprite) {
        g.PictureSprite->SetSurface(nullptr);
        g.PictureSprite->Destroy();
    }
    g.PictureSprite = nullptr;
    if (g.TopLayer)
        g.TopLayer->Destroy();
    g.TopLayer = nullptr;
    if (g.PlayRootLayer)
        g.PlayRootLayer->Destroy();
    g.PlayRootLayer = nullptr;
    // The layers are children of PlayRootLayer, so their entries are only cleared, not destroyed
    // one by one.
    g.PlayLayers.fill(nullptr);
}

void ApplyMessageWindowColor(const SettingsBlock* s) {
    GameMessageWindow* window = State().PlayMessageWindow;
    if (!window || !s || !window->Frame())
        return;
    CanvasNode& frame = *window->Frame();
    // The black fill is what remains of the frame when there is no SystemPicture to draw over it.
    frame.Canvas().Fill(nullptr, 0x000000, 255);
    BltParams params;
    params.mode = MakeMode(OpCopy, 0, SelectColorKey);
    // Packs the colour as 0xAARRGGBB: a BaseColor of 0x20, 0x40, 0x80 gives 0xFF204080. The top
    // byte is all ones so that the AND leaves the sheet's own opacity alone; BaseColor[3] takes
    // effect below, as the level of the whole frame node.
    params.color = 0xFF000000u | uint32_t(s->BaseColor[0]) << 16 | uint32_t(s->BaseColor[1]) << 8 | s->BaseColor[2];
    if (State().SystemPicture)
        frame.Canvas().Blt(0, 0, State().SystemPicture, &MessageFrameSource, nullptr, &params);
    frame.Params().mode = MakeMode(OpAlpha, 0, SelectSourceFlag);
    frame.Params().level = s->BaseColor[3];
    frame.AddChangeBits(ChangeContent);
}

namespace {

// s drawn with OpAlpha from level from by step (up to 255 or down to 0),
// one frame a level, until a frame at the end level was drawn.
void RunFade(SpriteNode* s, int from, int step) {
    const int end = step > 0 ? 255 : 0;
    // The exit test is for equality, so min and max must bring an overshoot back to the end. From
    // 0 by 2 the levels run 0, 2 to 254, then 256 becomes 255, which makes 129 frames; by 16 they
    // run 0 to 240, then 255, which makes 17. The step must not be 0, or a fade from any level
    // above 0 would not end.
    for (int level = from;; level = step > 0 ? std::min(level + step, end) : std::max(level + step, end)) {
        // Without a sprite the frames still run, so the fade takes the same number of them.
        if (s) {
            s->Params().mode = FadeMode;
            s->Params().level = static_cast<int16_t>(level);
            Changed(s);
        }
        Frame();
        if (level == end)
            break;
    }
}

// A sprite on BackPicture above PictureSprite for the length of a fade.
class FadeSprite {
public:
    // Without BackPicture or the picture layer sprite_ stays null, and Rise then only spends its
    // frames.
    FadeSprite() {
        GameState& g = State();
        if (g.BackPicture && g.PlayLayers[PictureLayer])
            sprite_ = Attach(g.PlayLayers[PictureLayer], NodePtr<SpriteNode>(new SpriteNode(g.BackPicture, nullptr, FadeMode)));
    }
    ~FadeSprite() { Remove(); }
    FadeSprite(const FadeSprite&) = delete;
    FadeSprite& operator=(const FadeSprite&) = delete;

    void Remove() {
        if (sprite_)
            sprite_->Destroy();
        sprite_ = nullptr;
    }
    // Rises from 0 by step to 255. A frame's ScriptException is returned.
    std::optional<ScriptException> Rise(int step) {
        // Returning the exception lets the caller put the pictures in order before it throws.
        // Other exception types pass straight through, and the destructor removes the sprite.
        try {
            RunFade(sprite_, 0, step);
        } catch (const ScriptException& e) {
            return e;
        }
        return std::nullopt;
    }

private:
    SpriteNode* sprite_ = nullptr;
};

bool InstantPictures() { return g_Settings.Block.DisplaySpeed == 1 || State().SkipMode != 0; }

void ShowShownPicture() {
    SpriteNode* s = State().PictureSprite;
    if (!s)
        return;
    // Mode 0 undoes the FadeMode that RunFade leaves on PictureSprite, for example after
    // FadeToBlack.
    s->Params().mode = 0;
    s->Show();
    Changed(s);
}

} // namespace

// Does nothing unless PicturePending is set. The bits are cleared only after the closing Frame(),
// so an exception on the way leaves them as they were.
void TransitionIn() {
    GameState& g = State();
    if (!(g.TransitionBits & PicturePending))
        return;
    std::optional<ScriptException> caught;
    {
        std::optional<FadeSprite> fade;
        if (!InstantPictures()) {
            fade.emplace();
            // A slow transition takes 129 frames, the other one 17.
            caught = fade->Rise((g.TransitionBits & SlowTransition) ? 2 : 16);
        }
        // The new picture is put in place while the fade sprite still covers the old one, and also
        // when a frame threw, so the change is complete before the exception goes on.
        CopyBackToShown();
        ShowShownPicture();
    }
    if (caught)
        throw *caught;
    Frame();
    g.TransitionBits = 0;
}

void FadeToBlack() {
    GameState& g = State();
    // The bit stays set after the fade, so unless something clears it first, the next TransitionIn
    // uses the slow step too.
    g.TransitionBits |= SlowTransition;
    if (g.PictureSprite)
        RunFade(g.PictureSprite, 255, -2);
    ShowPlainPicture(0x000000);
    Frame();
}

void FadeToWhite() {
    GameState& g = State();
    g.TransitionBits |= SlowTransition;
    // This overwrites whatever BackPicture held, and it stays white even when a frame throws
    // during the fade.
    if (g.BackPicture)
        g.BackPicture->Fill(nullptr, 0xFFFFFF, 255);
    std::optional<ScriptException> caught;
    {
        // The block ends the sprite's life before the rethrow. Unlike in TransitionIn, an
        // exception here skips the copy, so the fade does not change the shown picture.
        FadeSprite fade;
        caught = fade.Rise(2);
    }
    if (caught)
        throw *caught;
    CopyBackToShown();
    ShowShownPicture();
    Frame();
}

int MainScreenNodeCount() {
    NodeGroup* screen = State().MainScreen;
    if (!screen)
        return 0;
    int n = 0;
    // The address of n travels in the message's integer word, and the count is collected through
    // it during the call.
    screen->OnMessage(CountNodes, reinterpret_cast<intptr_t>(&n), 0);
    return n;
}

} // namespace Game
