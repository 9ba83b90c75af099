// What the game's sprite screens share: the nodes a screen hangs under the
// MainScreen (destroyed on every exit), parts of picture sheets, the check
// of those parts against their sheet, and the poll's words they read.
#pragma once

#include <cstdint>
#include <vector>

#include "dxdraw/image_part.hpp"
#include "shell/misc.hpp"

class Node;
class Surface;
class SpriteNode;

namespace Game {

// The nodes of one screen: each is linked under State().MainScreen (kept
// free-standing without one) and destroyed, last first, when the holder
// ends or Clear runs.
class ScreenNodes {
public:
    ScreenNodes() = default;
    ~ScreenNodes() { Clear(); }
    ScreenNodes(const ScreenNodes&) = delete;
    ScreenNodes& operator=(const ScreenNodes&) = delete;

    template <class T>
    T* Add(T* node) {
        Attach(node);
        return node;
    }
    // A sprite of part (null: the whole surface) at (x, y).
    SpriteNode* AddSprite(Surface* sheet, const ImagePart* part, uint32_t mode, int x, int y);
    void Clear();
    int Count() const { return static_cast<int>(nodes_.size()); }

private:
    void Attach(Node* node);
    std::vector<Node*> nodes_;
};

// A w x h part of a sheet from (left, top), origin (0, 0).
ImagePart SheetPart(int left, int top, int w, int h);
// One debug line naming the picture and the size it needs when a part
// lies outside the sheet; the blits clip, so the screen still shows.
// Returns false in that case.
bool CheckSheetParts(const char* picture, const Surface* sheet, const std::vector<ImagePart>& parts);

// The cursor (-1, -1 while unbound) and the poll's repeat and wheel words.
void ScreenCursor(int& x, int& y);
uint32_t RepeatedKeys();
int WheelMoved();

} // namespace Game
