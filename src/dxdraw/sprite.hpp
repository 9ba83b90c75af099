// The drawable leaves that put pictures on the screen. SpriteNode shows one
// part of a borrowed surface (it takes no reference and releases none) with
// its own blit parameters; CanvasNode is a sprite over a 32-bit surface of
// its own, alive as long as that surface's reference count.
#pragma once

#include <cstdint>

#include "blend/blend.hpp"
#include "dxdraw/image_part.hpp"
#include "dxdraw/node.hpp"
#include "dxdraw/surface.hpp"

class SpriteNode : public DrawableNode {
public:
    // part when given, else the whole-surface part of s, else all zero;
    // params: mode, level 32, the rest 0.
    SpriteNode(Surface* s, const ImagePart* part, uint32_t mode);

    // Keeps the image part and marks ChangeContent.
    void SetSurface(Surface* s);
    // Null: the whole-surface part when a surface is held, else nothing.
    void SetImagePart(const ImagePart* part);
    void GetImagePart(ImagePart* out) const;
    Surface* GetSurface() const { return surface_; }
    const ImagePart& Part() const { return part_; }
    // Read at every blit; mark ChangeContent after changing them.
    BltParams& Params() { return params_; }

    // Hidden: out untouched. Else the position through the world matrix,
    // less the origin, sized by the part (16-bit coordinates).
    void ComputeScreenRect(Screen* screen, Rect* out) override;
    void Render(RenderContext* ctx) override;
    int OnMessage(uint32_t type, intptr_t p1, intptr_t p2) override;

protected:
    ~SpriteNode() override = default;

    Surface* surface_;
    ImagePart part_{};
    int ownsSurface_ = 0;
    BltParams params_{};

private:
    // Adds r to the list: whole, or only the surface's changed pixels when
    // they are the only change.
    void AddChanged(DirtyRectList* list, const Rect& r);
};

class CanvasNode : public SpriteNode {
public:
    // Transparent black and wholly dirty. A failed Create leaves a canvas
    // without pixels, which draws nothing.
    CanvasNode(int w, int h);

    Surface32& Canvas() { return canvas_; }
    // The canvas's Release: at a count of 1 or less the node is destroyed,
    // else it is detached and the count drops by one. Returns the count
    // left.
    int ReleaseCanvas();
    int Destroy() override;

protected:
    ~CanvasNode() override = default;

private:
    class CanvasSurface final : public Surface32 {
    public:
        explicit CanvasSurface(CanvasNode& owner) : owner_(owner) {}
        int Release() override { return owner_.ReleaseCanvas(); }

    private:
        CanvasNode& owner_;
    };
    CanvasSurface canvas_;
};

// The whole-surface part of s: (w, h, 0, 0, (0, 0, w, h), 0).
ImagePart WholeSurfacePart(const Surface& s);
