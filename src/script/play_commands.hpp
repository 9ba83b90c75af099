// The picture steps the commands and the restore of a play share, the
// reader's modes at a page break, and the message speeds.
#pragma once

#include <string_view>

namespace TextScript {
class Command;
}

namespace Game {

// Compose a code's pictures into BackPicture: each member is looked up
// (and recorded as seen) through the picture loader's lookup.
void PreloadLayeredPicture(std::string_view code);
void DrawCharacterLayers(std::string_view code, int kind);
// Shows a pending picture; clears both transition bits.
void TransitionIn();

// The per-character typing delay in ms: the window's 10 ms base times the
// MessageWait value in use, in percent (0, 5, 20, 40).
int CharacterWait();
// The per-character callback of the typing: throws ScriptException Abort
// while the settings' font bit is set, so that the message is typed again;
// a non-null argument is a bool set to true first.
void CheckFontChanged(void* fontAbort);

// The five buttons of the message window in screen coordinates (the window
// at (0, 400)): 0 backlog, 1 skip, 2 auto, 3 quick save, 4 quick load.
struct ButtonRect {
    int left, top, right, bottom;
};
ButtonRect MessageButtonRect(int i);
// The button under (x, y), or -1; hidden buttons (mask bit i clear) are
// not hit.
int MessageButtonAt(int x, int y, unsigned shownMask);

// The debug jump of the page break, SEL and SSL: when the debug level is not
// 0 and a jump is pending, the picture turns black and the run goes on at
// the label's page break (after c when the label is missing). Null when no
// jump is pending.
TextScript::Command* PendingDebugJump(TextScript::Command& c);

} // namespace Game
