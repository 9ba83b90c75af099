// The play's scene: the layers under the MainScreen, the sprite that shows
// ShownPicture, the two colour canvases and the game's message window with
// its five buttons. Each GameScript::Run builds it and tears it down; the
// node pointers live in State() (null outside a run).
#pragma once

#include <array>

#include "dxdraw/message_window.hpp"
#include "dxdraw/sprite.hpp"
#include "dxdraw/transform.hpp"

struct SettingsBlock;

namespace Game {

inline constexpr int PlayLayerCount = 24;
inline constexpr int PictureLayer = 0; // PictureSprite and the fade sprites
inline constexpr int WindowLayer = 23; // the message window
inline constexpr int MessageButtonCount = 5;

// The window of the play: 800 x 200 at (0, 400), text inset 24, 40, 44, 16.
inline constexpr int MessageWindowX = 0;
inline constexpr int MessageWindowY = 400;

enum MessageButton : int {
    BacklogButton = 0,
    SkipButton = 1,
    AutoButton = 2,
    QuickSaveButton = 3,
    QuickLoadButton = 4,
};

// Button levels: normal, and while hovered or while its mode is on.
inline constexpr int ButtonLevelNormal = 128;
inline constexpr int ButtonLevelLit = 255;

// The SYSTEM sheet's parts of the window: the buttons (48 x 24 at
// (752, 288 + 24 i)), the reader's cursor (24 x 24 at (752, 408)) and the
// frame ((0, 40) to (800, 240)).
ImagePart MessageButtonPart(int i);
ImagePart ReaderCursorPart();
inline constexpr Rect MessageFrameSource{0, 40, 800, 240};

class GameMessageWindow : public MessageWindow {
public:
    // The MessageWindow (not anti-aliased), then the five buttons on the
    // SYSTEM sheet (State().SystemPicture; none drawn without it) at
    // (752, 40 + 24 i), OpAlpha with the source's opacity at level 128.
    GameMessageWindow(int w, int h, int left, int right, int top, int bottom);

    SpriteNode* Button(int i) const { return buttons_[static_cast<size_t>(i)]; }
    // Screen rectangles, the window at (0, 400).
    const Rect* ButtonRects() const { return rects_.data(); }
    // Sets a button's level and marks it changed.
    void SetButtonLevel(int i, int level);
    void ShowButton(int i, bool shown);

    // The reader's cursor at (752, 160); AddCursor replaces one still there.
    SpriteNode* AddCursor();
    void RemoveCursor();
    SpriteNode* Cursor() const { return cursor_; }

protected:
    ~GameMessageWindow() override = default;

private:
    std::array<SpriteNode*, MessageButtonCount> buttons_{}; // children
    std::array<Rect, MessageButtonCount> rects_{};
    SpriteNode* cursor_ = nullptr; // a child while the reader waits
};

// Builds the scene into State() (under State().MainScreen when set, else
// free-standing), in the order: root layer, the 24 layers, top layer,
// ShownPicture and PictureSprite, BackPicture, the canvases, the window
// (font 32 / 3 / FontName, hidden, 10 ms character wait), its colour. A
// failure part-way tears down what was built.
void BuildPlayScene();
// Window, canvases, BackPicture, ShownPicture, PictureSprite, TopLayer,
// PlayRootLayer; every pointer null afterwards. Runs no frame.
void TearDownPlayScene();

// The frame of the play's window from the SYSTEM sheet, its colour ANDed
// with BaseColor, drawn at level A. Nothing without the window.
void ApplyMessageWindowColor(const SettingsBlock* s);

// PictureSprite from 255 down to 0 (129 frames), then black. A frame's
// exception leaves the sprite faded (the teardown removes it).
void FadeToBlack();
// A white sprite from 0 up to 255 (129 frames) over the picture, then
// white. A frame's exception leaves after the sprite went.
void FadeToWhite();
// (TransitionIn and ShowPlainPicture: play_commands.hpp, pictures.hpp.)

// The count of nodes under the MainScreen, itself included (0 without one).
int MainScreenNodeCount();

} // namespace Game
