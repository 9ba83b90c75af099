// The brand logo, the title screen and its two sub-menus: sprite screens
// on the MainScreen over the "title/title" sheet, driven by the mouse.
#pragma once

#include "dxdraw/image_part.hpp"
#include "shell/misc.hpp"

class Surface;
class SpriteNode;

namespace Game {

// "brand" faded in (+4 a frame), held 5 s, faded out (-4 a frame); a left
// click ends the fade-in and the hold at once, another the fade-out.
void ShowBrandLogo();

// The title: -1 when a request or another exception ended it (back to
// the title), 0 quit, 1 start (SkipPrologue set), slot + 2 load.
int TitleScreen();
// The settings sub-menu (system, sound, hero name, back).
void SettingsMenu(Surface* titlePicture);
// The extras sub-menu (CG album, scene replay, BGM mode, back); it hides
// and shows the title background itself.
void ExtrasMenu(Surface* titlePicture, SpriteNode* titleBackground);

// The buttons: 248 x 40, normal part at (column, top), hover part 288
// lower. Title buttons in column 0, settings in 256, extras in 512.
inline constexpr int TitleButtonCount = 6;
inline constexpr int SubMenuButtonCount = 4;
enum TitleButton : int { TitleManual, TitleStart, TitleLoad, TitleSettings, TitleExtras, TitleQuit };
Rect TitleButtonRect(int i);
ImagePart TitleButtonPart(int column, int i, bool hover);
// The sub-menus use the title's rows 0, 1, 2 and 5.
Rect SubMenuButtonRect(int i);
ImagePart SubMenuButtonPart(int column, int i, bool hover);

// The fade levels of the title: 0, 17, ..., 255 in, then 255 down to 0.
inline constexpr int TitleFadeStep = 17;

} // namespace Game
