/*
 * Keeps a sprite's picture on the screen in step with its node, one drawn frame at a time.
 * CollectDirtyRects reports the area shown last, works out newRect_ and reports that too; Render
 * blits at newRect_, and FramePresented makes it the oldRect_ of the next frame. The order
 * matters: Render computes no position itself, and changeBits_ must last until the frame has been
 * presented. CanvasNode sends a surface of its own down the same path and ties the node's life to
 * that surface's count.
 */
#include "dxdraw/sprite.hpp"

#include "dxdraw/rect_ops.hpp"
#include "dxdraw/screen.hpp"

ImagePart WholeSurfacePart(const Surface& s)
{
    const int w = s.GetWidth();
    const int h = s.GetAbsHeight();
    ImagePart part;
    part.width = static_cast<int16_t>(w);
    part.height = static_cast<int16_t>(h);
    part.source = Rect{0, 0, w, h};
    return part;
}

// ---- SpriteNode

SpriteNode::SpriteNode(Surface* s, const ImagePart* part, uint32_t mode) : surface_(s)
{
    if (part)
        part_ = *part;
    else if (s)
        part_ = WholeSurfacePart(*s);
    params_.mode = mode;
    params_.level = 32;
    SetPosition(0, 0);
}

void SpriteNode::SetSurface(Surface* s)
{
    if (ownsSurface_ && surface_)
        surface_->Release();
    surface_ = s;
    // With this bit set, AddChanged lists the whole rectangle instead of only the surface's dirty
    // pixels.
    AddChangeBits(ChangeContent);
    ownsSurface_ = 0;
}

void SpriteNode::SetImagePart(const ImagePart* part)
{
    if (part) {
        part_ = *part;
    } else {
        if (!surface_)
            return;
        part_ = WholeSurfacePart(*surface_);
    }
    OnMessage(MarkChanged, ChangeContent, 0);
}

void SpriteNode::GetImagePart(ImagePart* out) const
{
    if (out)
        *out = part_;
}

void SpriteNode::ComputeScreenRect(Screen* /*screen*/, Rect* out)
{
    if (!out || !IsShown())
        return;
    int16_t p[2];
    world_->TransformToPoint16(position_, p);
    const int x = static_cast<int16_t>(p[0] - part_.originX);
    const int y = static_cast<int16_t>(p[1] - part_.originY);
    *out = Rect{x, y, x + part_.width, y + part_.height};
}

void SpriteNode::Render(RenderContext* ctx)
{
    if (!IsShown() || !surface_ || !ctx || !ctx->target)
        return;
    // The blit still gets the full position and source, with r only as its clip, so a partly
    // redrawn sprite keeps its pixels aligned.
    const Rect r = IntersectRects(newRect_, ctx->clip);
    if (RectIsEmpty(r))
        return;
    ctx->target->Blt(newRect_.left, newRect_.top, surface_, &part_.source, &r, &params_);
}

void SpriteNode::AddChanged(DirtyRectList* list, const Rect& r)
{
    if (RectIsEmpty(r) || !changeBits_ || !list)
        return;
    // Equality, not a bit test: another change bit means the whole rectangle is needed. Surface
    // pixels move to the screen by the part's offset: r.left 100, source.left 10 and d.left 14
    // give 104.
    if (changeBits_ == ChangeSurfacePixels && surface_) {
        const Rect d = IntersectRects(part_.source, surface_->Dirty());
        if (RectIsEmpty(d))
            return;
        const int left = r.left - part_.source.left + d.left;
        const int top = r.top - part_.source.top + d.top;
        const Rect area{left, top, left + RectWidth(d), top + RectHeight(d)};
        list->Add(&area);
        return;
    }
    list->Add(&r);
}

int SpriteNode::OnMessage(uint32_t type, intptr_t p1, intptr_t p2)
{
    switch (type) {
    case CollectDirtyRects: {
        auto* list = reinterpret_cast<DirtyRectList*>(p2);
        if (surface_ && !RectIsEmpty(surface_->Dirty()))
            changeBits_ |= ChangeSurfacePixels;
        // Goes in before newRect_ is replaced, so that what a moved or hidden sprite uncovers is
        // redrawn.
        AddChanged(list, oldRect_);
        ResetTransform();
        // ComputeScreenRect leaves its output alone for a hidden sprite; emptied first, the
        // rectangle is then skipped by AddChanged.
        newRect_ = Rect{0, 0, 0, 0};
        SpriteNode::ComputeScreenRect(reinterpret_cast<Screen*>(p1), &newRect_);
        AddChanged(list, newRect_);
        return 1;
    }
    case FramePresented:
        oldRect_ = newRect_;
        changeBits_ = 0;
        if (surface_)
            surface_->ClearDirty();
        return 1;
    // A hit leaves the point relative to the sprite's corner: position 100, origin 10 and x 95
    // give 5. A miss puts the caller's point back.
    case HitTest: {
        if (!IsShown() || !surface_ || !p1)
            return 0;
        int* point = reinterpret_cast<int*>(p1);
        const int saved[2] = {point[0], point[1]};
        point[0] = TruncateToInt(static_cast<float>(saved[0]) -
                                 (position_[0] - static_cast<float>(part_.originX)));
        point[1] = TruncateToInt(static_cast<float>(saved[1]) -
                                 (position_[1] - static_cast<float>(part_.originY)));
        Rect r{0, 0, 0, 0};
        SpriteNode::ComputeScreenRect(nullptr, &r);
        if (point[0] >= 0 && point[0] <= RectWidth(r) - 1 && point[1] >= 0 &&
            point[1] <= RectHeight(r) - 1) {
            if (p2)
                *reinterpret_cast<Node**>(p2) = this;
            return 1;
        }
        point[0] = saved[0];
        point[1] = saved[1];
        return 0;
    }
    default:
        return DrawableNode::OnMessage(type, p1, p2);
    }
}

// ---- CanvasNode

CanvasNode::CanvasNode(int w, int h) : SpriteNode(nullptr, nullptr, 0), canvas_(*this)
{
    // canvas_ is constructed after the SpriteNode base, so the base gets null and the part and
    // surface are filled in here.
    canvas_.Create(w, h);
    canvas_.Fill(nullptr, 0, 0);
    part_.width = static_cast<int16_t>(w);
    part_.height = static_cast<int16_t>(h);
    part_.source = Rect{0, 0, w, h};
    surface_ = &canvas_;
    canvas_.AddDirtyRect(nullptr);
}

int CanvasNode::ReleaseCanvas()
{
    ownsSurface_ = 0;
    // From a count of 2, the first call detaches the node and returns 1; the second finds 1 and
    // destroys the node.
    if (canvas_.RefCount() <= 1) {
        // Qualified: the virtual Destroy of a canvas is this function.
        Node::Destroy();
        return 0;
    }
    Node::Detach();
    // Above 1 the base count only drops; it never reaches the delete that
    // would free a member.
    return canvas_.Surface32::Release();
}

int CanvasNode::Destroy()
{
    ReleaseCanvas();
    return 0;
}
