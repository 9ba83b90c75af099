// The backlog screen: the recent messages over the game screen, scrolled by
// the keys, the wheel, two arrow areas and a draggable knob, with a voice
// icon per entry that replays its voice.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "script/game_state.hpp"

namespace Game {

inline constexpr int BackLogLineBytes = 46;
inline constexpr int BackLogLineHeight = 24;
inline constexpr int BackLogVisibleLines = 25;
// The knob's top runs from 36 (first line) to 532 (last page).
inline constexpr int BackLogKnobTop = 36;
inline constexpr int BackLogKnobBottom = 532;

struct BackLogLine {
    std::string_view bytes; // into the entry's text; exactly what is printed
    bool blank = false;     // the blank line after each entry
};

// A voice icon's hit rectangle in the virtual text space (24 px a line).
struct BackLogHotSpot {
    int left, top, right, bottom;
    std::string voice;
};

struct BackLogLayout {
    std::vector<BackLogLine> lines;
    std::vector<BackLogHotSpot> hotSpots;
    int LineCount() const { return static_cast<int>(lines.size()); }
};

// Cuts every entry into lines: a line ends at a line feed (dropped) or when
// the next character would pass 46 bytes, so a double-byte character never
// splits; each entry ends with one blank line. The lines point into the
// entries, which must outlive the layout.
BackLogLayout LayoutBackLog(const std::deque<BackLogEntry>& entries);

// The first visible line when the screen opens: the last page.
int BackLogFirstTopLine(int lineCount);
// topLine / (L - 25) * 496 + 36 and its inverse for a dragged knob, in
// double and truncated; both need L > 25.
int BackLogKnobY(int topLine, int lineCount);
int BackLogDragTopLine(int knobY, int lineCount);

// Runs the screen over State().BackLogList until a right click or cancel;
// a ScriptException passes on after the clean-up.
void BackLog();

} // namespace Game
