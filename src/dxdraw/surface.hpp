// Software surfaces: a Dib with a reference count, a clipping rectangle and
// a dirty rectangle. Surface32 pixels are B, G, R, T (T = 255 - opacity);
// Surface16 pixels are X1R5G5B5 with bit 15 set = transparent. Surface::Blt
// is the one road from one surface to another: it clips, prepares a private
// copy of the caller's BltParams and runs one kernel of the blend tables
// over the whole rectangle (twice for an odd width with the SIMD forms).
#pragma once

#include <cstdint>

#include "blend/blend.hpp"
#include "dxdraw/dib.hpp"
#include "dxdraw/image_part.hpp"
#include "shell/misc.hpp"

// The kernel tables the surfaces dispatch into. Tests put recording tables
// in and Reset() brings the real ones back.
struct DxDrawState {
    const KernelTable* kernels32 = &Kernels32;
    const KernelTable* kernels32Simd = &Kernels32Mmx;
    const KernelTable* kernels16 = &Kernels16;
    const KernelTable* kernels16Simd = &Kernels16Mmx;
    void (*emptyMmxState)() = EmptyMmxState;
    void Reset() { *this = DxDrawState{}; }
};
DxDrawState& DxDraw();

// A corner of a textured shape: destination or texture pixel coordinates.
struct Vertex {
    int16_t x;
    int16_t y;
};

class Surface : public Dib {
public:
    ~Surface() override = default;

    // clip := (0, 0, width, |height|), then Dib::Create.
    int Create(int width, int height) override;

    void AddRef() { ++refCount_; }
    // A count of 0 answers 0 and does nothing; at 0 the surface destroys
    // itself. Returns the new count.
    virtual int Release();
    uint32_t RefCount() const { return refCount_; }

    // 0: this surface, one more reference. 1: a new surface of the same
    // depth and size, all zero. 2: a new surface sized like r (null: the
    // whole surface) holding a copy of r. Other kinds, or no pixels: null.
    virtual Surface* Clone(int kind, const Rect* r);

    // Draws the srcRect part of src (null: the default below) with its
    // top-left corner at (x, y), clipped to clip (null: this surface's clip
    // rectangle; a caller's clip is cut to this surface). The source
    // rectangle is cut to the source (and to a rule image), moving the
    // destination with it. 0: null source or one of another depth, no
    // pixels on either side, an empty kernel slot, a rule op without a rule
    // image of this depth. 1 otherwise; the dirty rectangle grows by what
    // was drawn.
    virtual int Blt(int x, int y, Surface* src, const Rect* srcRect, const Rect* clip,
                    const BltParams* params) = 0;
    // Blt at (x - origin x, y - origin y) of the part's source rectangle.
    virtual int BltPart(int x, int y, Surface* src, const ImagePart* part, const Rect* clip,
                        const BltParams* params);
    // Affine-mapped shapes of a texture of this depth, one kernel call per
    // pixel through the plain table (textured_shapes.cpp); clip null: this
    // surface's clip. 0 for an empty slot, a missing texture or rule image
    // or one of another depth, with nothing drawn; else 1 and the shape's
    // bounding box is dirty. The base surface draws nothing and answers 0.
    virtual int DrawTexturedQuad(const Vertex dst[4], Surface* texture, const Vertex tex[4],
                                 const Rect* clip, const BltParams* params);
    virtual int DrawTexturedTriangle(const Vertex dst[3], Surface* texture, const Vertex tex[3],
                                     const Rect* clip, const BltParams* params);
    // Scales the srcRect part of src (null: all of it) to dst's size at
    // dst's top-left corner. Only Surface32 draws.
    virtual void StretchBlt(const Rect* dst, Surface* src, const Rect* srcRect);
    // Fill of (x, y, x + w, y + h).
    virtual void FillArea(int x, int y, int w, int h, uint32_t colour, int alpha);
    // Fills r (null: the whole surface), cut to the surface. Surface32:
    // colour 0xRRGGBB with T = 255 - (alpha & 0xff). Surface16: colour is a
    // pixel; alpha & 0xff zero makes it transparent, else opaque.
    virtual void Fill(const Rect* r, uint32_t colour, int alpha) = 0;
    // Changes only the transparency inside r (null: the whole surface), cut
    // to the surface.
    virtual void SetTransparency(const Rect* r, int opacity) = 0;

    // dirty := union(dirty, r) cut to clip; null: the whole surface.
    void AddDirtyRect(const Rect* r);
    const Rect& Dirty() const { return dirty_; }
    void ClearDirty() { dirty_ = Rect{0, 0, 0, 0}; }
    const Rect& Clip() const { return clip_; }
    Rect Bounds() const { return Rect{0, 0, GetWidth(), GetAbsHeight()}; }

protected:
    explicit Surface(int bitsPerPixel) : Dib(bitsPerPixel) {}

    // Steps 1-4 and 6-9 of a blit; the depth gives the default source
    // rectangle and runs the kernel. Prepared: the private parameter copy.
    struct BltJob {
        uint8_t* dst;
        const uint8_t* src;
        const uint8_t* mask;
        int width, height;
        int dstPitch, srcPitch, maskPitch;
    };
    int BltCommon(int x, int y, Surface* src, const Rect& srcRect, const Rect* clip,
                  const BltParams& prepared, bool ruleOp, bool slotFilled,
                  BlitOutcome (*run)(const BltParams&, const BltJob&));
    // A caller's rectangle cut to this surface; null means the whole of it.
    Rect AreaOf(const Rect* r) const;
    void MarkFilled(const Rect* r, const Rect& area);

private:
    uint32_t refCount_ = 1;
    Rect clip_{0, 0, 0, 0};
    Rect dirty_{0, 0, 0, 0};
};

class Surface16 : public Surface {
public:
    Surface16() : Surface(16) {}
    int Blt(int x, int y, Surface* src, const Rect* srcRect, const Rect* clip,
            const BltParams* params) override;
    void Fill(const Rect* r, uint32_t colour, int alpha) override;
    void SetTransparency(const Rect* r, int opacity) override;
    int DrawTexturedQuad(const Vertex dst[4], Surface* texture, const Vertex tex[4],
                         const Rect* clip, const BltParams* params) override;
    int DrawTexturedTriangle(const Vertex dst[3], Surface* texture, const Vertex tex[3],
                             const Rect* clip, const BltParams* params) override;
};

class Surface32 : public Surface {
public:
    static constexpr uint32_t GlyphBufferSize = 4096;

    Surface32();
    int Blt(int x, int y, Surface* src, const Rect* srcRect, const Rect* clip,
            const BltParams* params) override;
    void StretchBlt(const Rect* dst, Surface* src, const Rect* srcRect) override;
    void Fill(const Rect* r, uint32_t colour, int alpha) override;
    void SetTransparency(const Rect* r, int opacity) override;
    int DrawTexturedQuad(const Vertex dst[4], Surface* texture, const Vertex tex[4],
                         const Rect* clip, const BltParams* params) override;
    int DrawTexturedTriangle(const Vertex dst[3], Surface* texture, const Vertex tex[3],
                             const Rect* clip, const BltParams* params) override;

    // Scratch target of the grey-level glyph path.
    uint8_t* GlyphBuffer() { return glyphBuffer_.get(); }

private:
    std::unique_ptr<uint8_t[]> glyphBuffer_;
};

// 16 → Surface16, 32 → Surface32, else null; no pixels yet.
Surface* CreateSurface(int bitsPerPixel);

// Releases a surface reference when the guard ends.
struct SurfaceRef {
    Surface* surface = nullptr;
    explicit SurfaceRef(Surface* s = nullptr) : surface(s) {}
    ~SurfaceRef()
    {
        if (surface)
            surface->Release();
    }
    SurfaceRef(const SurfaceRef&) = delete;
    SurfaceRef& operator=(const SurfaceRef&) = delete;
    Surface* operator->() const { return surface; }
    Surface* get() const { return surface; }
    Surface* release()
    {
        Surface* s = surface;
        surface = nullptr;
        return s;
    }
};
