/*
 * Runs a picture screen with four track buttons and a back button until the player leaves it. Each
 * pass of the loop shows a frame, matches the cursor against the button rectangles, swaps the lit
 * parts when the button under it changes, then acts on the mouse. The picture, the music guard and
 * the nodes are locals declared in that order, so every way out, an exception included, destroys
 * the nodes first, then stops the music, then releases the picture.
 */
#include <array>
#include <cstdio>

#include "dxdraw/sprite.hpp"
#include "dxdraw/surface.hpp"
#include "dxdraw/transform.hpp"
#include "script/extras.hpp"
#include "script/game_state.hpp"
#include "script/pictures.hpp"
#include "script/play_services.hpp"
#include "script/screen_nodes.hpp"
#include "script/sound_commands.hpp"
#include "script/trace.hpp"
#include "shell/input.hpp"

namespace Game {

namespace {

// Where the button lies on the screen, and the top left corner of its lit part in the sheet. The
// third track's part is cut from (0, 736) at 600 by 60 and drawn at (100, 330).
struct BgmButton {
    int x, y, w, h;
    int sourceLeft, sourceTop;
};

// Four tracks, then the back button.
constexpr std::array<BgmButton, 5> BgmButtons{{
    {100, 120, 600, 60, 0, 608},
    {100, 225, 600, 60, 0, 672},
    {100, 330, 600, 60, 0, 736},
    {100, 435, 600, 60, 0, 800},
    {721, 536, 48, 48, 608, 608},
}};
// Must stay the last index, as the loop turns each lower one into a track number.
constexpr int BgmBackButton = 4;

// Leaving silences the music and forgets its name, so that the next
// request of any track (the title's included) starts it again.
struct MusicStop {
    MusicStop() = default;
    ~MusicStop() {
        StopChannel(0);
        State().Channels[0].name.clear();
    }
    MusicStop(const MusicStop&) = delete;
    MusicStop& operator=(const MusicStop&) = delete;
};

} // namespace

void BgmMode() {
    PictureRef picture(LoadPicture(State().ScriptArchive, "title/bgm_mode", 0, 0));
    MusicStop music;
    ScreenNodes nodes;
    const ImagePart background = SheetPart(0, 0, 800, 600);
    nodes.AddSprite(picture.get(), &background, OpCopy, 0, 0);
    std::array<ImagePart, 5> parts{};
    std::array<SpriteNode*, 5> highlights{};
    std::array<Rect, 5> rects{};
    for (size_t i = 0; i < BgmButtons.size(); ++i) {
        const BgmButton& b = BgmButtons[i];
        parts[i] = SheetPart(b.sourceLeft, b.sourceTop, b.w, b.h);
        highlights[i] = nodes.AddSprite(picture.get(), &parts[i], OpCopy, b.x, b.y);
        highlights[i]->Hide();
        rects[i] = Rect{b.x, b.y, b.x + b.w, b.y + b.h};
    }
    std::vector<ImagePart> all(parts.begin(), parts.end());
    all.push_back(background);
    CheckSheetParts("title/bgm_mode", picture.get(), all);

    HoverTracker tracker;
    Publish("wait", "bgm_mode");
    for (;;) {
        Frame();
        int x, y;
        ScreenCursor(x, y);
        const int hit = tracker.Update(rects.data(), static_cast<int>(rects.size()), x, y, nullptr);
        if (tracker.changed) {
            // Both indices can be negative, for no button, and must not reach the array then.
            if (tracker.previous >= 0)
                highlights[static_cast<size_t>(tracker.previous)]->Hide();
            if (tracker.current >= 0)
                highlights[static_cast<size_t>(tracker.current)]->Show();
        }
        const uint32_t pressed = Pressed();
        if (pressed & InputMouseRight)
            break;
        if (!(pressed & InputMouseLeft) || hit < 0)
            continue;
        if (hit == BgmBackButton)
            break;
        // The second button has hit 1 and so asks for "BGM02".
        char name[16];
        std::snprintf(name, sizeof name, "BGM%02d", hit + 1);
        Trace("bgm_mode track %s", name);
        PlayBgmOrVoice(0, name, 0);
    }
}

} // namespace Game
