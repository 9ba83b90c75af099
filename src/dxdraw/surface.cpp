/*
 * Creates, fills, blits and scales 16-bit and 32-bit software surfaces. Each depth's Blt prepares
 * its parameters and finds the kernel slot; BltCommon then checks both surfaces, clips, and hands
 * a BltJob back to the depth's callback, which runs a kernel from the tables in DxDraw(). Drawing
 * that changes pixels ends by growing the dirty rectangle, which stays until ClearDirty. A surface
 * needs a successful Create first: without pixels, fills return early and blits answer 0.
 */
#include "dxdraw/surface.hpp"

#include <algorithm>
#include <climits>
#include <cstring>

#include "dxdraw/fill16.hpp"
#include "dxdraw/rect_ops.hpp"

DxDrawState& DxDraw()
{
    // Built on the first call and shared by all callers, so a table swapped here changes the blits
    // of every surface.
    static DxDrawState state;
    return state;
}

namespace {

// Keeps a far edge from wrapping: x and w of 2000000000 each add up to 4000000000, which becomes
// INT_MAX.
int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// Only the low four bits select the operation, so the bits above them don't affect the answer.
bool IsRuleOp(int index) { return (index & 0xf) == OpRuleFade || (index & 0xf) == OpRuleCut; }

bool SlotFilled32(int index)
{
    const DxDrawState& st = DxDraw();
    // The range test comes first so that a large index never reads past the tables. A plain kernel
    // is enough here even with MMX on, while the 16-bit test looks only at the table in use.
    return index < KernelSlots &&
           ((*st.kernels32)[index] || (UseMmx() && (*st.kernels32Simd)[index]));
}

bool SlotFilled16(int index)
{
    const DxDrawState& st = DxDraw();
    return index < KernelSlots && (UseMmx() ? *st.kernels16Simd : *st.kernels16)[index];
}

} // namespace

Surface* CreateSurface(int bitsPerPixel)
{
    if (bitsPerPixel == 16)
        return new Surface16;
    if (bitsPerPixel == 32)
        return new Surface32;
    return nullptr;
}

int Surface::Create(int width, int height)
{
    // A negative height still gives a positive clip: (640, -480) becomes (0, 0, 640, 480). On
    // failure the clip is emptied again.
    clip_ = Rect{0, 0, width, height < 0 ? -height : height};
    const int ok = Dib::Create(width, height);
    if (!ok)
        clip_ = Rect{0, 0, 0, 0};
    return ok;
}

int Surface::Release()
{
    // The count is unsigned; without this test a release at 0 would wrap it to a huge value. Since
    // the last release deletes the object, a surface that is a member of another object must
    // override Release, as the canvas does.
    if (refCount_ == 0)
        return 0;
    if (--refCount_ == 0) {
        delete this;
        return 0;
    }
    return static_cast<int>(refCount_);
}

Surface* Surface::Clone(int kind, const Rect* r)
{
    if (kind == 0) {
        AddRef();
        return this;
    }
    if ((kind != 1 && kind != 2) || !HasPixels())
        return nullptr;
    // The copy starts with a count of 1, which belongs to the caller. It is returned even when its
    // Create fails, so callers have to test HasPixels() as well as null.
    Surface* copy = CreateSurface(Depth());
    if (kind == 1) {
        copy->Create(GetWidth(), GetHeight());
        return copy;
    }
    const Rect area = r ? *r : Bounds();
    if (copy->Create(RectWidth(area), RectHeight(area)))
        copy->Blt(0, 0, this, &area, nullptr, nullptr);
    return copy;
}

int Surface::BltPart(int x, int y, Surface* src, const ImagePart* part, const Rect* clip,
                     const BltParams* params)
{
    if (!part)
        return 0;
    // Puts the part's origin at (x, y): with origin (8, 16), a call at (100, 100) draws the corner
    // at (92, 84).
    return Blt(x - part->originX, y - part->originY, src, &part->source, clip, params);
}

int Surface::DrawTexturedQuad(const Vertex*, Surface*, const Vertex*, const Rect*,
                              const BltParams*)
{
    return 0;
}

int Surface::DrawTexturedTriangle(const Vertex*, Surface*, const Vertex*, const Rect*,
                                  const BltParams*)
{
    return 0;
}

void Surface::StretchBlt(const Rect*, Surface*, const Rect*) {}

void Surface::FillArea(int x, int y, int w, int h, uint32_t colour, int alpha)
{
    const Rect r{x, y, ClampToInt(int64_t{x} + w), ClampToInt(int64_t{y} + h)};
    Fill(&r, colour, alpha);
}

void Surface::AddDirtyRect(const Rect* r)
{
    if (!r) {
        dirty_ = Rect{0, 0, GetWidth(), GetHeight()};
        return;
    }
    // One bounding box is kept, so pixels between two changes count as dirty too: (0, 0, 10, 10)
    // and (90, 90, 100, 100) become (0, 0, 100, 100).
    dirty_ = IntersectRects(UnionRects(dirty_, *r), clip_);
}

Rect Surface::AreaOf(const Rect* r) const
{
    return r ? IntersectRects(*r, Bounds()) : Bounds();
}

void Surface::MarkFilled(const Rect* r, const Rect& area)
{
    if (r)
        AddDirtyRect(&area);
    else
        AddDirtyRect(nullptr);
}

int Surface::BltCommon(int x, int y, Surface* src, const Rect& srcRect, const Rect* clip,
                       const BltParams& prepared, bool ruleOp, bool slotFilled,
                       BlitOutcome (*run)(const BltParams&, const BltJob&))
{
    if (!src || !HasPixels() || !src->HasPixels() || src->Depth() != Depth() || !slotFilled)
        return 0;
    // The source rectangle may only read the source, and the rule image
    // under it.
    Rect limit = src->Bounds();
    Surface* rule = nullptr;
    if (ruleOp) {
        rule = prepared.maskSurface;
        if (!rule || !rule->HasPixels() || rule->Depth() != Depth())
            return 0;
        // The rule image is read at the same coordinates as the source, so the rectangle must fit
        // inside both.
        limit = IntersectRects(limit, rule->Bounds());
    }
    const Rect s = IntersectRects(srcRect, limit);
    // Nothing left to draw is a success, here and after clipping; 0 is kept for blits that can't
    // be done.
    if (IsEmptyRect(s))
        return 1;
    // Cutting the source moves the destination by the same amount: a source left of -5 drawn at x
    // 100 starts at 105. The sums are 64-bit because x plus a width can pass the int range.
    const int64_t x0 = int64_t{x} + (s.left - srcRect.left);
    const int64_t y0 = int64_t{y} + (s.top - srcRect.top);
    // A caller's clip replaces clip_ rather than narrowing it, so it must be cut to the bounds to
    // keep the kernel inside the pixel buffer.
    const Rect target = clip ? IntersectRects(*clip, Bounds()) : clip_;
    const int64_t left = std::max<int64_t>(x0, target.left);
    const int64_t top = std::max<int64_t>(y0, target.top);
    const int64_t right = std::min<int64_t>(x0 + RectWidth(s), target.right);
    const int64_t bottom = std::min<int64_t>(y0 + RectHeight(s), target.bottom);
    if (right <= left || bottom <= top)
        return 1;
    const Rect d{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
                 static_cast<int>(bottom)};
    // Skips the source pixels that the target's edge cut off: with s.left 10, x0 -3 and left 0,
    // reading starts at 13.
    const int sx = s.left + static_cast<int>(left - x0);
    const int sy = s.top + static_cast<int>(top - y0);
    BltJob job{};
    job.dst = PixelAddress(d.left, d.top);
    job.src = src->PixelAddress(sx, sy);
    job.mask = rule ? rule->PixelAddress(sx, sy) : nullptr;
    job.width = RectWidth(d);
    job.height = RectHeight(d);
    job.dstPitch = GetStride();
    job.srcPitch = src->GetStride();
    job.maskPitch = rule ? rule->GetStride() : 0;
    // Only a drawn blit goes on to grow the dirty rectangle; a skipped one counts as success but
    // leaves it alone.
    switch (run(prepared, job)) {
    case BlitOutcome::NoKernel:
        return 0;
    case BlitOutcome::Skipped:
        return 1;
    case BlitOutcome::Drawn:
        break;
    }
    AddDirtyRect(&d);
    return 1;
}

int Surface16::Blt(int x, int y, Surface* src, const Rect* srcRect, const Rect* clip,
                   const BltParams* params)
{
    if (!src)
        return 0;
    const Rect s = srcRect ? *srcRect : Rect{0, 0, src->GetWidth(), src->GetHeight()};
    const BltParams prepared = PrepareParams16(params);
    // The slot comes from the prepared mode, not the caller's, so the check in BltCommon and the
    // kernel call work from the same parameters.
    const int index = KernelIndex(prepared.mode);
    // The lambda captures nothing, since BltCommon takes a plain function pointer; it fetches the
    // tables through DxDraw() instead.
    return BltCommon(x, y, src, s, clip, prepared, IsRuleOp(index), SlotFilled16(index),
                     [](const BltParams& p, const BltJob& j) {
                         const DxDrawState& st = DxDraw();
                         return RunKernel16(*st.kernels16, *st.kernels16Simd, UseMmx() != 0,
                                            st.emptyMmxState, p, j.dst, j.src, j.mask, j.width,
                                            j.dstPitch, j.srcPitch, j.maskPitch, j.height);
                     });
}

void Surface16::Fill(const Rect* r, uint32_t colour, int alpha)
{
    const Rect area = AreaOf(r);
    if (!HasPixels() || IsEmptyRect(area))
        return;
    // Only the low byte of alpha counts: colour 0x7fff gives 0x7fff with alpha 255, but 0xffff
    // with alpha 0 or 256.
    const auto value = static_cast<uint16_t>((alpha & 0xff) ? colour & 0x7fff : colour | 0x8000);
    RunFill16(reinterpret_cast<uint16_t*>(PixelAddress(area.left, area.top)), RectWidth(area),
              GetStride(), value, RectHeight(area));
    MarkFilled(r, area);
}

void Surface16::SetTransparency(const Rect* r, int opacity)
{
    const Rect area = AreaOf(r);
    if (!HasPixels() || IsEmptyRect(area))
        return;
    auto* p = reinterpret_cast<uint16_t*>(PixelAddress(area.left, area.top));
    // One bit can't hold partial opacity, so each nonzero low byte makes the pixels fully opaque.
    if ((opacity & 0xff) == 0)
        RunSetFlag16(p, RectWidth(area), GetStride(), RectHeight(area));
    else
        RunClearFlag16(p, RectWidth(area), GetStride(), RectHeight(area));
    MarkFilled(r, area);
}

// The empty parentheses zero the buffer, which lives as long as the surface.
Surface32::Surface32() : Surface(32), glyphBuffer_(new uint8_t[GlyphBufferSize]()) {}

int Surface32::Blt(int x, int y, Surface* src, const Rect* srcRect, const Rect* clip,
                   const BltParams* params)
{
    if (!src)
        return 0;
    const Rect s = srcRect ? *srcRect : src->Clip();
    const BltParams prepared = PrepareParams32(params);
    const int index = KernelIndex(prepared.mode);
    return BltCommon(x, y, src, s, clip, prepared, IsRuleOp(index), SlotFilled32(index),
                     [](const BltParams& p, const BltJob& j) {
                         const DxDrawState& st = DxDraw();
                         return RunKernel32(*st.kernels32, *st.kernels32Simd, UseMmx() != 0, p,
                                            j.dst, j.src, j.mask, j.width, j.dstPitch,
                                            j.srcPitch, j.maskPitch, j.height);
                     });
}

void Surface32::Fill(const Rect* r, uint32_t colour, int alpha)
{
    const Rect area = AreaOf(r);
    if (!HasPixels() || IsEmptyRect(area))
        return;
    // The top byte holds transparency, the reverse of alpha: colour 0x123456 gives 0x00123456 with
    // alpha 255, 0x7f123456 with 128 and 0xff123456 with 0.
    const uint32_t value = (colour & 0xffffffu) | (255u - (uint32_t(alpha) & 0xffu)) << 24;
    RunFill32(UseMmx() != 0, reinterpret_cast<uint32_t*>(PixelAddress(area.left, area.top)),
              RectWidth(area), GetStride(), value, RectHeight(area));
    MarkFilled(r, area);
}

void Surface32::SetTransparency(const Rect* r, int opacity)
{
    const Rect area = AreaOf(r);
    if (!HasPixels() || IsEmptyRect(area))
        return;
    SetTransparencyRect32(reinterpret_cast<uint32_t*>(PixelAddress(area.left, area.top)),
                          RectWidth(area), GetStride(), RectHeight(area),
                          255 - (opacity & 0xff));
    MarkFilled(r, area);
}

namespace {

// Sums 4-byte pixels channel by channel and stores the truncated mean.
struct ChannelSum {
    uint32_t c[4] = {0, 0, 0, 0};
    void Add(const uint8_t* p)
    {
        // The transparency byte is averaged like the colours, which aren't weighted by it.
        for (int i = 0; i < 4; ++i)
            c[i] += p[i];
    }
    void Store(uint8_t* p, uint32_t n) const
    {
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<uint8_t>(c[i] / n);
    }
};

// Source span [first, last) of destination position j when n source
// positions become m; enlarging picks one, shrinking at least one.
void SpanOf(int64_t j, int64_t n, int64_t m, int64_t& first, int64_t& last)
{
    // Shrinking 10 to 4 gives the spans 0-2, 2-5, 5-7 and 7-10, with no gap or overlap; enlarging
    // 2 to 4 picks 0, 0, 1, 1. The 64-bit product can't overflow for int sizes, and the last span
    // ends within n.
    first = j * n / m;
    last = n > m ? (j + 1) * n / m : first + 1;
    if (last <= first)
        last = first + 1;
}

} // namespace

void Surface32::StretchBlt(const Rect* dst, Surface* src, const Rect* srcRect)
{
    if (!dst || !src || !HasPixels() || !src->HasPixels() || src->Depth() != 32)
        return;
    // What remains after the cut is scaled to the whole of dst, so a source rectangle reaching
    // outside src is stretched more, not left partly blank.
    const Rect s = IntersectRects(srcRect ? *srcRect : src->Bounds(), src->Bounds());
    const int W = RectWidth(*dst), H = RectHeight(*dst);
    const int w = RectWidth(s), h = RectHeight(s);
    if (IsEmptyRect(s) || !PictureSizeAllowed(W, H))
        return;

    // First pass: rows are scaled to width W while the height stays h. An equal width needs only a
    // copy of the part, which also moves it to (0, 0) for the second pass.
    SurfaceRef wide(w == W ? src->Clone(2, &s) : new Surface32);
    if (w != W && wide->Create(W, h)) {
        for (int r = 0; r < h; ++r) {
            const uint8_t* in = src->PixelAddress(s.left, s.top + r);
            uint8_t* out = wide->PixelAddress(0, r);
            for (int j = 0; j < W; ++j) {
                int64_t first, last;
                SpanOf(j, w, W, first, last);
                ChannelSum sum;
                for (int64_t i = first; i < last; ++i)
                    sum.Add(in + 4 * i);
                sum.Store(out + 4 * j, static_cast<uint32_t>(last - first));
            }
        }
    }
    // Covers a null clone as well as a failed Create in either branch.
    if (!wide.get() || !wide->HasPixels())
        return;

    // Second pass: columns are scaled to height H. With equal heights tall is the same surface as
    // wide, and Clone(0) adds the reference that the second guard releases.
    SurfaceRef tall(h == H ? wide->Clone(0, nullptr) : new Surface32);
    if (h != H && tall->Create(W, H)) {
        for (int r = 0; r < H; ++r) {
            int64_t first, last;
            SpanOf(r, h, H, first, last);
            uint8_t* out = tall->PixelAddress(0, r);
            for (int j = 0; j < W; ++j) {
                ChannelSum sum;
                for (int64_t i = first; i < last; ++i)
                    sum.Add(wide->PixelAddress(j, static_cast<int>(i)));
                sum.Store(out + 4 * j, static_cast<uint32_t>(last - first));
            }
        }
    }
    // Going through Blt applies this surface's clip rectangle and marks only the drawn part dirty,
    // so the passes above needn't clip dst.
    if (tall->HasPixels())
        Blt(dst->left, dst->top, tall.get(), nullptr, nullptr, nullptr);
}
