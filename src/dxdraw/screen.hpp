// The screen: a layer group with a 32-bit back buffer that turns the scene
// graph into the game window's picture. On a drawn frame it collects the
// changed areas of its subtree, merges them into one rectangle, clears it
// in the bottom-up back buffer, draws the subtree clipped to it and
// presents it to the window's present target. Between drawn frames the
// frame-skip counter counts down and the changes accumulate.
#pragma once

#include <cstdint>
#include <vector>

#include "dxdraw/node.hpp"
#include "shell/misc.hpp"

namespace plat {
class PresentTarget;
}
class Surface;
class SpriteNode;
class DisplayDevice;
struct ImagePart;

// Passed down the tree by Render.
struct RenderContext {
    // The DirectDraw back buffer: no node reads it and it stays null.
    void* ddrawBackBuffer = nullptr;
    DisplayDevice* device = nullptr;
    // Where the drawables draw: the screen's back buffer.
    Surface* target = nullptr;
    // The game window's front image (null before the window exists).
    plat::PresentTarget* window = nullptr;
    // The dirty rectangle being drawn.
    Rect clip{0, 0, 0, 0};
};

// Changed screen areas of one drawn frame.
class DirtyRectList {
public:
    static constexpr int Capacity = 500;

    DirtyRectList() : items_(Capacity, Rect{0, 0, 0, 0}) {}

    // Union mode (0): everything merges into item 0 and the count becomes 1.
    // List mode: r is dropped when an item holds it; items that r holds are
    // emptied (still counted); r is appended. A full list drops r. Returns
    // the count.
    int Add(const Rect* r);
    void Reset(int mode);

    int Count() const { return count_; }
    int Mode() const { return mode_; }
    Rect& Item(int i) { return items_[static_cast<size_t>(i)]; }

private:
    int count_ = 0;
    std::vector<Rect> items_;
    int mode_ = 0;
};

class ScreenBase : public LayerGroup {
public:
    // Slot 9: the back buffer at this size.
    virtual int SetSize(int width, int height) = 0;
    // Slot 10: a new surface holding the whole current picture.
    virtual Surface* CloneBackBuffer() = 0;
    void Render(RenderContext* ctx) override = 0;

    // AddDirtyRect: into the list. PaintNow (rect, present target): draws
    // that area at once, whatever the counter says.
    int OnMessage(uint32_t type, intptr_t p1, intptr_t p2) override;

    // Frame skip: the screen draws when the counter is 0, then reloads it.
    int FrameSkipCounter() const { return skipCounter_; }
    int FrameSkipReload() const { return skipReload_; }
    void SetFrameSkip(int counter, int reload)
    {
        skipCounter_ = counter;
        skipReload_ = reload;
    }
    DirtyRectList& DirtyList() { return dirtyList_; }
    Surface* BackBuffer() const { return backBuffer_; }
    const Rect& ScreenRect() const { return screenRect_; }
    SpriteNode* CursorSprite() const { return cursorSprite_; }

protected:
    // The cursor sprite is made only when a cursor picture is given; it is
    // never attached or drawn.
    ScreenBase(Surface* cursorPicture, const ImagePart* cursorPart);
    ~ScreenBase() override;

    virtual void RenderToDC(plat::PresentTarget* target, int full, RenderContext* ctx) = 0;
    void ResetDirtyList() { dirtyList_.Reset(dirtyListMode_); }

    Surface* cursorPicture_;
    SpriteNode* cursorSprite_ = nullptr;
    int cursorX_ = 0;
    int cursorY_ = 0;
    DirtyRectList dirtyList_;
    int dirtyListMode_ = 0;
    int skipReload_ = 0;
    int skipCounter_ = 0;
    Surface* backBuffer_ = nullptr;
    Rect screenRect_{0, 0, 0, 0};
};

class Screen : public ScreenBase {
public:
    explicit Screen(Surface* cursorPicture = nullptr, const ImagePart* cursorPart = nullptr);

    // A 32-bit back buffer, its DC held for the screen's life; a second
    // call releases the first buffer and its DC. 0.
    int SetSize(int width, int height) override;
    Surface* CloneBackBuffer() override;
    // The per-frame entry: draws when the counter is 0 (then FramePresented,
    // the list emptied, the counter reloaded), else counts down.
    void Render(RenderContext* ctx) override;
    // Collects, then for each dirty rectangle inside the screen: clear,
    // draw the subtree clipped to it, present it to target (null: drawn
    // only). Nothing without a back buffer.
    void RenderToDC(plat::PresentTarget* target, int full, RenderContext* ctx) override;

protected:
    ~Screen() override;

private:
    void ReleaseBackBuffer();
};

// 1 while the screen has no cursor sprite; the window reads it.
inline int& NoScreenCursor() { return Scene().noScreenCursor; }
