// The game's own prompts, drawn as sprites over the scene: the yes/no box,
// the timed one-line notice and the four manual pages. Each runs its own
// frames on our stack; a request thrown by a frame (back to the title, a
// load) unwinds through it with its nodes destroyed and its pictures
// released.
#pragma once

#include <cstddef>
#include <string>

#include "shell/misc.hpp"

namespace Game {

// Layer x of a line centred at 16 pixels a byte: (45 - bytes) * 8, never
// below 0 (a longer line starts at the left edge).
int CentredX(size_t bytes);

// The yes/no box's answers on the screen.
inline constexpr Rect ConfirmYesRect{304, 190, 368, 230};
inline constexpr Rect ConfirmNoRect{400, 190, 496, 230};

// 1 for "はい", 0 for "いいえ". Only a left click on an answer ends it.
int ConfirmBox(const std::string& questionCp932);

// Shows text for ms milliseconds once every key is released, or until a
// click, decide or cancel.
void ShowNotice(const std::string& textCp932, int ms);

// The manual's buttons.
enum ManualButton : int { ManualPrevious = 0, ManualNext = 1, ManualClose = 2 };
inline constexpr int ManualPages = 4;
struct ManualButtonLayout {
    int x, y;       // screen position of the 50 x 50 image
    Rect hit; // 48 x 48
    int normalX, normalY, hoverX, hoverY; // sources on "title/rm_parts"
};
const ManualButtonLayout& ManualButtonAt(int index);

// The four pages "title/rm_base1" to "title/rm_base4" with previous, next
// and close; the pages wrap both ways and a right click closes.
void ShowManual();

} // namespace Game
