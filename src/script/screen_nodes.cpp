/*
 * Holds the nodes a screen creates in one list and links each under State().MainScreen when there
 * is one, so that clearing the list destroys what the screen added. Free helpers beside it cut
 * rectangles out of a picture sheet, compare them with the sheet's size, and read the cursor and
 * the polled input.
 */
#include "script/screen_nodes.hpp"

#include <algorithm>

#include "dxdraw/node.hpp"
#include "dxdraw/sprite.hpp"
#include "dxdraw/surface.hpp"
#include "script/game_state.hpp"
#include "script/play_services.hpp"
#include "shell/input.hpp"

namespace Game {

void ScreenNodes::Attach(Node* node) {
    if (!node)
        return;
    nodes_.push_back(node);
    if (NodeGroup* parent = State().MainScreen)
        parent->AddChild(node);
}

SpriteNode* ScreenNodes::AddSprite(Surface* sheet, const ImagePart* part, uint32_t mode, int x, int y) {
    auto* sprite = new SpriteNode(sheet, part, mode);
    Add(sprite);
    sprite->SetPosition(static_cast<float>(x), static_cast<float>(y));
    return sprite;
}

void ScreenNodes::Clear() {
    while (!nodes_.empty()) {
        // The pointer leaves the list before Destroy runs, so the list never holds a node that is
        // already destroyed.
        Node* node = nodes_.back();
        nodes_.pop_back();
        node->Destroy();
    }
}

ImagePart SheetPart(int left, int top, int w, int h) {
    ImagePart part;
    part.width = static_cast<int16_t>(w);
    part.height = static_cast<int16_t>(h);
    part.source = Rect{left, top, left + w, top + h};
    return part;
}

bool CheckSheetParts(const char* picture, const Surface* sheet, const std::vector<ImagePart>& parts) {
    if (!sheet)
        return true;
    // Collects the farthest edges over all parts: parts ending at x 100 and 260 need a sheet 260
    // wide.
    int w = 0, h = 0;
    for (const ImagePart& p : parts) {
        w = std::max(w, p.source.right);
        h = std::max(h, p.source.bottom);
    }
    if (w <= sheet->GetWidth() && h <= sheet->GetAbsHeight())
        return true;
    DebugPrintf("screen: the picture '%s' is %d x %d; its parts need %d x %d\n", picture, sheet->GetWidth(),
                sheet->GetAbsHeight(), std::max(w, sheet->GetWidth()), std::max(h, sheet->GetAbsHeight()));
    return false;
}

void ScreenCursor(int& x, int& y) {
    x = y = -1;
    if (Services().CursorPosition)
        Services().CursorPosition(x, y);
}

uint32_t RepeatedKeys() { return g_Input.RepeatKeys; }
int WheelMoved() { return g_Input.WheelDelta; }

} // namespace Game
