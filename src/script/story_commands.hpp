// The commands that branch and end the story: choices (SEL), the turn-select
// screen (SSL), the endings (END, END1, END2), the flash (FLS), scene flags
// (SFS) and the message-window close (TOF).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CanvasNode;
class SpriteNode;
class TextLayer;

namespace TextScript {
class Command;
}

namespace Game {

// Runs one of the types above for c and returns the command to go on with;
// script errors leave with c's recorded line. Null for any other type.
TextScript::Command* ExecuteStoryCommand(TextScript::Command& c);
bool IsStoryCommand(int type);

struct HitRect {
    int left, top, right, bottom;
};
// The index of the first rectangle holding (x, y), right and bottom edges
// excluded, or -1.
int FindRectAt(const HitRect* rects, int n, int x, int y);

// Choice layout, screen coordinates.
inline constexpr int MaxChoices = 3;
inline constexpr int ChoiceLayerWidth = 720;
inline constexpr int ChoiceLayerX = 40;
inline constexpr int ChoiceLayerY = 152;
int ChoiceFrameHeight(int n);
struct ChoiceLine {
    int x, y, w; // in the text layer
    HitRect hit; // on the screen
};
// Line i of a text of bytes CP932 bytes (before name tags expand).
ChoiceLine ChoiceLineLayout(int i, size_t bytes);
// The part of a line's (x, y)-(x + w, y + 32) that lies on the layer.
HitRect ChoiceEraseRect(const ChoiceLine& line);

// Turn select.
struct Panel {
    const char* normal;
    const char* hovered;
    int x, y;
    HitRect hit;
    int result;
    const char* name;
};
// The panels for the set A010 or B010 (left) and C010 or D010 (right).
std::vector<const Panel*> PanelSet(bool left, bool right);
// "ターン%2d" with turn + 1, computed in 64 bits.
std::string TurnLabel(int turn);
// The label canvas: 16 px per byte, 32 high, centred at y 284.
HitRect TurnLabelCanvas(const std::string& label);

// Music fade of the last ending picture: the attenuations of the 40 steps
// from level v.
std::vector<int> MusicFadeAttenuations(int level);

// The nodes of the story screens while they are up (null otherwise), for
// the frame probes of tests. END1's curtain is not here: it stays in the
// play's top layer until the play's teardown.
struct StoryNodes {
    SpriteNode* choiceFrame = nullptr;
    TextLayer* choiceText = nullptr;
    SpriteNode* card = nullptr;
    TextLayer* turnLabel = nullptr;
    SpriteNode* selection = nullptr;
    std::array<SpriteNode*, 4> panels{};
    SpriteNode* ending = nullptr;
    CanvasNode* flash = nullptr;

    void Reset() { *this = StoryNodes{}; }
};
StoryNodes& Nodes();

} // namespace Game
