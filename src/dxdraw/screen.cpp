/*
 * Keeps a screen's back buffer up to date by redrawing only the rectangles reported as changed.
 * Nodes report them through AddDirtyRect or when asked by CollectDirtyRects; RenderToDC then cuts
 * each one to the screen, clears it, draws the children under that clip and copies it to the
 * target. Render is the frame entry with frame skipping, while PaintNow draws at once. Both share
 * one dirty list, which Render empties after the frame.
 */
#include "dxdraw/screen.hpp"

#include "dxdraw/present_surface.hpp"
#include "dxdraw/rect_ops.hpp"
#include "dxdraw/sprite.hpp"
#include "dxdraw/surface.hpp"
#include "platform/present_target.hpp"

// ---- DirtyRectList

namespace {

bool Holds(const Rect& outer, const Rect& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// Sets the rendering flag and takes the back buffer's DC for one draw;
// both are given back on every exit.
class RenderScope {
public:
    explicit RenderScope(Surface* backBuffer) : backBuffer_(backBuffer), wasRendering_(Scene().rendering)
    {
        Scene().rendering = 1;
        backBuffer_->GetDC();
    }
    ~RenderScope()
    {
        backBuffer_->ReleaseDC();
        // Puts back the earlier value instead of 0, so the end of an inner scope does not clear
        // the flag of an outer one.
        Scene().rendering = wasRendering_;
    }
    RenderScope(const RenderScope&) = delete;
    RenderScope& operator=(const RenderScope&) = delete;

private:
    Surface* backBuffer_;
    int wasRendering_;
};

} // namespace

int DirtyRectList::Add(const Rect* r)
{
    if (count_ >= Capacity || !r)
        return count_;
    if (mode_ == 0) {
        // Mode 0 keeps one bounding rectangle in slot 0. Reset leaves that slot empty, so the
        // first union yields the new rectangle itself.
        items_[0] = UnionRects(items_[0], *r);
        count_ = 1;
        return 1;
    }
    for (int i = 0; i < count_; ++i) {
        if (Holds(items_[static_cast<size_t>(i)], *r))
            return count_;
    }
    for (int i = 0; i < count_; ++i) {
        // Rectangles covered by the new one are blanked, not removed, so the count never shrinks:
        // (0,0,10,10) followed by (0,0,20,20) leaves two slots, the first empty. RenderToDC skips
        // empty ones.
        if (Holds(*r, items_[static_cast<size_t>(i)]))
            items_[static_cast<size_t>(i)] = Rect{0, 0, 0, 0};
    }
    items_[static_cast<size_t>(count_)] = *r;
    return ++count_;
}

void DirtyRectList::Reset(int mode)
{
    mode_ = mode;
    count_ = 0;
    items_[0] = Rect{0, 0, 0, 0};
}

// ---- ScreenBase

ScreenBase::ScreenBase(Surface* cursorPicture, const ImagePart* cursorPart)
    : cursorPicture_(cursorPicture)
{
    if (cursorPicture) {
        cursorSprite_ = new SpriteNode(cursorPicture, cursorPart, 0);
        cursorSprite_->Params().mode = SourceWeightBit;
        Scene().noScreenCursor = 0;
    } else {
        Scene().noScreenCursor = 1;
    }
    SetPivot(0, 0, 0);
    position_[0] = position_[1] = 0;
    // During construction this call runs ScreenBase's own OnMessage, not an override in a derived
    // class.
    OnMessage(MarkChanged, ChangePosition, 0);
    dirtyList_.Reset(0);
}

ScreenBase::~ScreenBase()
{
    // The cursor sprite was never attached: its Destroy sends nothing up.
    if (cursorSprite_)
        cursorSprite_->Destroy();
}

int ScreenBase::OnMessage(uint32_t type, intptr_t p1, intptr_t p2)
{
    switch (type) {
    case AddDirtyRect:
        dirtyList_.Add(reinterpret_cast<const Rect*>(p1));
        return 1;
    case PaintNow: {
        // Refusing keeps a node that asks for painting while it is being drawn from starting a
        // second pass over the same list and buffer.
        if (Scene().rendering) {
            DebugPrintf("dxdraw: PaintNow refused inside a render\n");
            return 1;
        }
        dirtyList_.Add(reinterpret_cast<const Rect*>(p1));
        RenderToDC(reinterpret_cast<plat::PresentTarget*>(p2), 0, nullptr);
        return 1;
    }
    default:
        return LayerGroup::OnMessage(type, p1, p2);
    }
}

// ---- Screen

Screen::Screen(Surface* cursorPicture, const ImagePart* cursorPart)
    : ScreenBase(cursorPicture, cursorPart)
{
}

Screen::~Screen() { ReleaseBackBuffer(); }

void Screen::ReleaseBackBuffer()
{
    if (!backBuffer_)
        return;
    // Balances the GetDC that SetSize took for the buffer's whole life; the pair in RenderScope
    // nests inside it.
    backBuffer_->ReleaseDC();
    backBuffer_->Release();
    backBuffer_ = nullptr;
}

int Screen::SetSize(int width, int height)
{
    ReleaseBackBuffer();
    backBuffer_ = CreateSurface(32);
    if (backBuffer_) {
        backBuffer_->Create(width, height);
        backBuffer_->GetDC();
    }
    screenRect_ = Rect{0, 0, width, height};
    return 0;
}

Surface* Screen::CloneBackBuffer()
{
    return backBuffer_ ? backBuffer_->Clone(2, nullptr) : nullptr;
}

void Screen::Render(RenderContext* ctx)
{
    // With a reload of 2, one frame is drawn and the next two are skipped. Skipped frames leave
    // the dirty list alone, so changes keep gathering.
    if (skipCounter_ != 0) {
        --skipCounter_;
        return;
    }
    // A copy, so setting the target and clip does not alter the caller's context.
    RenderContext local = ctx ? *ctx : RenderContext{};
    local.target = backBuffer_;
    RenderToDC(local.window, 0, &local);
    OnMessage(FramePresented, 0, 0);
    ResetDirtyList();
    skipCounter_ = skipReload_;
}

void Screen::RenderToDC(plat::PresentTarget* target, int full, RenderContext* ctx)
{
    if (!backBuffer_)
        return;
    RenderContext local;
    if (!ctx) {
        local.target = backBuffer_;
        ctx = &local;
    }
    if (full) {
        ResetDirtyList();
        dirtyList_.Add(&screenRect_);
    }
    // The pointer travels as an integer, so a receiver must cast it back to exactly Screen*; a
    // base class pointer could hold a different address.
    OnMessage(CollectDirtyRects, reinterpret_cast<intptr_t>(static_cast<Screen*>(this)),
              reinterpret_cast<intptr_t>(&dirtyList_));

    RenderScope scope(backBuffer_);
    // The count is fixed here, so rectangles added while drawing are not part of this pass.
    const int n = dirtyList_.Count();
    for (int i = 0; i < n; ++i) {
        Rect& item = dirtyList_.Item(i);
        // On an 800 x 600 screen, (-10,0,50,40) becomes (0,0,50,40); one wholly outside becomes
        // empty and is skipped.
        item = IntersectRects(item, screenRect_);
        if (RectIsEmpty(item))
            continue;
        ctx->clip = item;
        backBuffer_->Fill(&item, 0, 0);
        // Virtually Render is this screen's frame entry; the drawing is the
        // transform group's.
        TransformGroup::Render(ctx);
        if (target)
            PresentSurface(*target, item, *backBuffer_);
    }
}
