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

// What the story screens show, for the frame step and tests; the scene's
// nodes draw from it.
struct StoryScreen {
    // SEL
    int choiceLines = 0;
    std::array<uint32_t, MaxChoices> choiceColor{};
    // SSL
    bool cardShown = false;
    int cardLevel = 0;
    std::string turnLabel;
    bool selectionShown = false;
    std::vector<std::string> panelSurfaces;
    // Endings
    bool curtainShown = false; // stays until the play's teardown
    int curtainLevel = 0;
    std::string endingPicture;
    int endingLevel = 0;
    // FLS
    bool flashCanvas = false;
    bool flashShown = false;
    // The picture shown when a story command replaced it: "black", "white"
    // or empty.
    std::string shownPicture;
    bool windowShown = false;

    void Reset() { *this = StoryScreen{}; }
};
StoryScreen& Screen();

} // namespace Game
