/*
 * Runs the logo, the title and its sub-menus as nested loops that return only when a choice is
 * made or an exception passes through. A pass of a menu loop draws a frame, updates the hover and
 * then reads the buttons, so a click applies to the button just found under the pointer. All
 * buttons are parts of one sheet, and ButtonRow swaps a sprite's part rather than its picture.
 * TitleScreen owns that sheet, lends it to the sub-menus and turns script exceptions into its
 * return code.
 */
#include "script/title.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "blend/blend.hpp"
#include "dxdraw/sprite.hpp"
#include "dxdraw/transform.hpp"
#include "platform/text.hpp"
#include "script/extras.hpp"
#include "script/game_state.hpp"
#include "script/pictures.hpp"
#include "script/play_saves.hpp"
#include "script/play_services.hpp"
#include "script/screen_nodes.hpp"
#include "script/sound_commands.hpp"
#include "script/trace.hpp"
#include "shell/exception.hpp"
#include "shell/frame.hpp"
#include "shell/input.hpp"
#include "shell/services.hpp"

namespace Game {

namespace {

constexpr int ButtonWidth = 248;
constexpr int ButtonHeight = 40;
constexpr int ButtonX = 472;
constexpr int HoverOffset = 288;
constexpr int SettingsColumn = 256;
constexpr int ExtrasColumn = 512;
// Indexed by sub-menu button, giving the title row it takes; the last entry puts the back button
// on the title's bottom row.
constexpr int SubMenuRows[SubMenuButtonCount] = {0, 1, 2, 5};

// Sets a sprite's blend and level, marking it changed.
void SetBlend(SpriteNode* s, uint32_t mode, int level) {
    s->Params().mode = mode;
    s->Params().level = static_cast<int16_t>(level);
    s->AddChangeBits(ChangeContent);
}

void SetPart(SpriteNode* s, const ImagePart& part) { s->SetImagePart(&part); }

// The hover highlight of a row of buttons: the tracker's current item
// takes its hover part, the one it left its normal part.
class ButtonRow {
public:
    ButtonRow(std::vector<SpriteNode*> sprites, std::vector<Rect> rects, std::vector<ImagePart> normal,
              std::vector<ImagePart> hover)
        : sprites_(std::move(sprites)), rects_(std::move(rects)), normal_(std::move(normal)),
          hover_(std::move(hover)) {}

    // Every button normal and the tracker as new.
    void Reset() {
        // Both halves are needed: with only the tracker reset, a button highlighted earlier would
        // keep its hover part, as Update restores just the button the tracker remembers.
        for (size_t i = 0; i < sprites_.size(); ++i)
            SetPart(sprites_[i], normal_[i]);
        tracker_.Reset();
    }
    // One frame's hover update; the button under the pointer, or -1.
    int Update() {
        int x = 0, y = 0;
        ScreenCursor(x, y);
        const int hit = tracker_.Update(rects_.data(), static_cast<int>(rects_.size()), x, y, nullptr);
        // Parts are set only when the hover changes. Either side can be -1, when the pointer comes
        // from or goes to a place outside the buttons, and must not be used as an index.
        if (tracker_.changed) {
            if (tracker_.previous >= 0)
                SetPart(sprites_[static_cast<size_t>(tracker_.previous)], normal_[static_cast<size_t>(tracker_.previous)]);
            if (tracker_.current >= 0)
                SetPart(sprites_[static_cast<size_t>(tracker_.current)], hover_[static_cast<size_t>(tracker_.current)]);
        }
        return hit;
    }
    void Normal(int i) { SetPart(sprites_[static_cast<size_t>(i)], normal_[static_cast<size_t>(i)]); }
    void Show(bool shown) {
        for (SpriteNode* s : sprites_)
            shown ? s->Show() : s->Hide();
    }

private:
    std::vector<SpriteNode*> sprites_;
    std::vector<Rect> rects_;
    std::vector<ImagePart> normal_;
    std::vector<ImagePart> hover_;
    HoverTracker tracker_;
};

// A sub-menu's four buttons on the MainScreen.
struct SubMenu {
    ScreenNodes nodes;
    std::unique_ptr<ButtonRow> row;

    // The sheet is borrowed and must outlive the menu. Both sub-menus have the same button
    // positions; column only selects the pictures.
    SubMenu(Surface* sheet, int column) {
        std::vector<SpriteNode*> sprites;
        std::vector<Rect> rects;
        std::vector<ImagePart> normal, hover;
        for (int i = 0; i < SubMenuButtonCount; ++i) {
            normal.push_back(SubMenuButtonPart(column, i, false));
            hover.push_back(SubMenuButtonPart(column, i, true));
            const Rect r = SubMenuButtonRect(i);
            rects.push_back(r);
            sprites.push_back(nodes.AddSprite(sheet, &normal.back(), OpCopy, r.left, r.top));
        }
        row = std::make_unique<ButtonRow>(sprites, rects, normal, hover);
    }

    // One pass of the loop: the chosen button (a right click: back).
    int Choose(const char* name) {
        // The hover state is cleared on each entry, because the menu is entered again after every
        // dialog or screen it opens.
        row->Reset();
        Publish("wait", name);
        for (;;) {
            Frame();
            const int hit = row->Update();
            // The right button is tested first, so it wins over a left click in the same frame. It
            // returns 3, the index of the back button, and callers need no separate case for it.
            const uint32_t pressed = Pressed();
            if (pressed & InputMouseRight)
                return SubMenuButtonCount - 1;
            if ((pressed & InputMouseLeft) && hit >= 0)
                return hit;
        }
    }
};

// One fade of the logo from a level to another, the last step cut to it.
// Each step sets the level, draws a frame, then looks at the click: a left
// click sets the end level at once and ends the fade.
void FadeLogo(SpriteNode* logo, int from, int step, int end) {
    // The sign of step picks the clamp. From 0 by 4 the levels run 0, 4, ..., 252, then 256 is cut
    // to 255; from 255 by -4 they run down to 3, then -1 is cut to 0. That is 65 frames each way
    // without a click.
    for (int level = from;; level += step) {
        const int l = step > 0 ? std::min(level, end) : std::max(level, end);
        SetBlend(logo, OpAlpha, l);
        Frame();
        if ((Pressed() & InputMouseLeft) || l == end) {
            SetBlend(logo, OpAlpha, end);
            return;
        }
    }
}

// A load request becomes slot + 2, which keeps it clear of 0 (quit) and 1 (start): slot 0 gives 2.
// Without a LoadSlot service slot 0 is taken. Any other code gives -1.
int ResultOf(const ScriptException& e) {
    if (e.code == LoadRequest)
        return (Services().LoadSlot ? Services().LoadSlot() : 0) + 2;
    return -1;
}

} // namespace

// Rows are 48 apart and 40 high, so the 8 pixels between two buttons belong to neither. Row 0
// starts at 304 and row 5 covers 544 to 584.
Rect TitleButtonRect(int i) {
    const int top = 304 + 48 * i;
    return Rect{ButtonX, top, ButtonX + ButtonWidth, top + ButtonHeight};
}

// The hover offset is six rows of 48, so the hover parts follow directly below the normal ones:
// row 5 is at 848, its hover part at 1136.
ImagePart TitleButtonPart(int column, int i, bool hover) {
    return SheetPart(column, 608 + 48 * i + (hover ? HoverOffset : 0), ButtonWidth, ButtonHeight);
}

Rect SubMenuButtonRect(int i) { return TitleButtonRect(SubMenuRows[i]); }

ImagePart SubMenuButtonPart(int column, int i, bool hover) { return TitleButtonPart(column, SubMenuRows[i], hover); }

void ShowBrandLogo() {
    // Declared before the nodes, so that it is destroyed after the sprite that shows it.
    PictureRef brand(LoadPicture(State().ScriptArchive, "brand", 0, 0));
    ScreenNodes nodes;
    SpriteNode* logo = nodes.AddSprite(brand.get(), nullptr, OpAlpha, 0, 0);
    Publish("wait", "logo");
    Trace("logo");
    FadeLogo(logo, 0, 4, 255);
    // The click that ended the fade-in is still pressed: no hold then.
    WaitInputFor(5000, WaitOnClick);
    FadeLogo(logo, 255, -4, 0);
}

void SettingsMenu(Surface* titlePicture) {
    SubMenu menu(titlePicture, SettingsColumn);
    for (;;) {
        const int chosen = menu.Choose("settings");
        if (chosen == SubMenuButtonCount - 1)
            return;
        // The button loses its highlight and a frame is drawn before the dialog opens, so the
        // screen behind the dialog shows it normal.
        menu.row->Normal(chosen);
        Frame();
        // The leading :: takes the global shell services, not a Services of namespace Game. An
        // entry that is not set makes its button do nothing, and the menu goes on.
        ShellServices& shell = ::Services();
        if (chosen == 0 && shell.OpenSystemSettings)
            shell.OpenSystemSettings();
        else if (chosen == 1 && shell.OpenSoundSettings)
            shell.OpenSoundSettings();
        else if (chosen == 2 && shell.OpenHeroNameDialog)
            shell.OpenHeroNameDialog();
        menu.row->Show(true);
    }
}

void ExtrasMenu(Surface* titlePicture, SpriteNode* titleBackground) {
    SubMenu menu(titlePicture, ExtrasColumn);
    for (;;) {
        const int chosen = menu.Choose("extras");
        if (chosen == SubMenuButtonCount - 1)
            return;
        menu.row->Show(false);
        // The branches differ in what they leave up: the BGM mode keeps the background and stops
        // the title music first, while the album and the replay hide the background.
        if (chosen == 2) {
            // The title background stays behind the BGM mode.
            StopChannel(0);
            BgmMode();
            PlayBgmOrVoice(0, "BGM01", 0);
        } else {
            titleBackground->Hide();
            if (chosen == 0) {
                CgAlbum();
                // PlayBgmOrVoice lets a channel go on that already plays the name, so this
                // restarts the title music only if something else took the channel.
                PlayBgmOrVoice(0, "BGM01", 0);
            } else {
                SceneReplay();
            }
        }
        titleBackground->Show();
        menu.row->Show(true);
    }
}

// Fades the title in, repeats the menu until a button decides the result, then fades out.
// Exceptions in the first two stages are caught before the fade-out, so it runs for them too.
int TitleScreen() {
    GameState& g = State();
    PlayBgmOrVoice(0, "BGM01", 0);
    // Must stay above the guard below: locals go in reverse order, so the sprites are cleared
    // while their sheet still exists.
    PictureRef sheet(LoadPicture(g.ScriptArchive, "title/title", 0, 0));
    // Every exit: the seven sprites, the sheet, the music.
    struct CleanUp {
        ScreenNodes nodes;
        ~CleanUp() {
            nodes.Clear();
            StopChannel(0);
        }
    } screen;
    const ImagePart backgroundPart = SheetPart(0, 0, 800, 600);
    // Gathers 29 parts for the sheet check: the background, 12 for the title's buttons and 16 for
    // the sub-menus. The sub-menu parts are checked here, before either menu is opened.
    std::vector<ImagePart> normal, hover, checked{backgroundPart};
    std::vector<Rect> rects;
    std::vector<SpriteNode*> buttons;
    SpriteNode* background = screen.nodes.AddSprite(sheet.get(), &backgroundPart, OpBrightness, 0, 0);
    for (int i = 0; i < TitleButtonCount; ++i) {
        normal.push_back(TitleButtonPart(0, i, false));
        hover.push_back(TitleButtonPart(0, i, true));
        checked.push_back(normal.back());
        checked.push_back(hover.back());
        rects.push_back(TitleButtonRect(i));
        buttons.push_back(screen.nodes.AddSprite(sheet.get(), &normal.back(), OpBrightness, rects.back().left,
                                                 rects.back().top));
    }
    for (int column : {SettingsColumn, ExtrasColumn})
        for (int i = 0; i < SubMenuButtonCount; ++i) {
            checked.push_back(SubMenuButtonPart(column, i, false));
            checked.push_back(SubMenuButtonPart(column, i, true));
        }
    CheckSheetParts("title/title", sheet.get(), checked);
    std::vector<SpriteNode*> seven{background};
    seven.insert(seven.end(), buttons.begin(), buttons.end());
    auto setAll = [&seven](uint32_t mode, int level) {
        for (SpriteNode* s : seven)
            SetBlend(s, mode, level);
    };
    ButtonRow row(buttons, rects, normal, hover);

    int result = -1;
    try {
        // 255 is 15 steps of 17, so the fade takes 16 frames and lands exactly on full level.
        for (int level = 0; level <= 255; level += TitleFadeStep) {
            setAll(OpBrightness, level);
            Frame();
        }
        setAll(OpCopy, 0);
        // Only start, a load with a slot, and quit set chosen; the other buttons come back here
        // for a fresh hover state and a new wait.
        for (bool chosen = false; !chosen;) {
            row.Reset();
            Publish("wait", "title");
            Trace("title");
            int hit = -1;
            for (;;) {
                Frame();
                hit = row.Update();
                if ((Pressed() & InputMouseLeft) && hit >= 0)
                    break;
            }
            // The buttons were added in row order, so the hit index is also the TitleButton value.
            switch (hit) {
            case TitleManual:
                row.Show(false);
                if (::Services().ShowManual)
                    ::Services().ShowManual();
                row.Show(true);
                break;
            case TitleStart:
                g.SkipPrologue = 0;
                // The question is asked only when the lowest bit of the bitmap's last byte is set.
                // If it is clear, or no ConfirmBox is present, SkipPrologue stays 0.
                if (g.System.ReadPageBitmap[ReadPageBytes - 1] & 1) {
                    const int yes = Services().ConfirmBox
                                        ? Services().ConfirmBox(plat::Sjis(u8"プロローグをスキップしますか？"))
                                        : 0;
                    g.SkipPrologue = yes ? 1 : 0;
                }
                result = 1;
                chosen = true;
                break;
            case TitleLoad: {
                const int slot = OpenSaveLoadDialog(1);
                // A negative slot leaves the title up. Slot 3 returns 5.
                if (slot >= 0) {
                    result = slot + 2;
                    chosen = true;
                }
                break;
            }
            case TitleSettings:
                row.Show(false);
                SettingsMenu(sheet.get());
                row.Show(true);
                break;
            case TitleExtras:
                row.Show(false);
                ExtrasMenu(sheet.get(), background);
                row.Show(true);
                break;
            // Only TitleQuit reaches this, as hit lies in 0..5 and the other five have cases.
            default:
                result = 0;
                chosen = true;
                break;
            }
        }
    } catch (const ScriptException& e) {
        result = ResultOf(e);
    }
    // The fade-out runs frames, so a request can end it too; the guard
    // cleans up either way.
    try {
        for (int level = 255; level >= 0; level -= TitleFadeStep) {
            setAll(OpBrightness, level);
            Frame();
        }
    } catch (const ScriptException& e) {
        // Replaces the result already chosen: a load request during the fade after Start returns
        // slot + 2 instead of 1.
        result = ResultOf(e);
    }
    return result;
}

} // namespace Game
