// Textured triangles and quadrilaterals: affine mapping row by row, 16.16
// fixed-point texture coordinates along each span, one plain-kernel call
// per pixel.
//
// Row conventions: the triangle draws the rows top.y .. bottom.y - 1 (its
// bottom row never), the quadrilateral every segment's rows inclusive of
// both ends, so its last row is drawn and a row through an inner vertex is
// drawn twice (seen only with blending ops).
#include "dxdraw/textured_shapes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "dxdraw/rect_ops.hpp"

void EdgeStepper::SetUp(int ax0, int ay0, int ax1, int ay1)
{
    x0 = ax0, y0 = ay0, x1 = ax1, y1 = ay1;
    flags = (x0 == x1 ? Vertical : 0) | (y0 == y1 ? Horizontal : 0);
    if (!(flags & Vertical))
        dydx = double(y1 - y0) / (x1 - x0);
    if (!(flags & Horizontal))
        dxdy = double(x1 - x0) / (y1 - y0);
}

int EdgeStepper::XAt(int y) const
{
    if (dydx == 0)
        return x0;
    return static_cast<int>((y - y0) * dxdy + x0);
}

namespace {

bool WithinRows(const EdgeStepper& e, int y)
{
    return y >= std::min(e.y0, e.y1) && y <= std::max(e.y0, e.y1);
}

// What every pixel of one drawing needs.
struct ShapeJob {
    Surface& target;
    Surface& texture;
    Surface* rule;  // ops 5 and 6 only
    BlendKernel kernel;
    BltParams prepared;
    Rect clip;  // within the target

    // The texel (and rule pixel) at (u >> 16, v >> 16) over destination
    // pixel (x, y); a texel outside its surface is not drawn.
    void Pixel(int x, int y, int64_t u, int64_t v) const
    {
        const int64_t tx = u >> 16, ty = v >> 16;
        if (tx < 0 || ty < 0 || tx >= texture.GetWidth() || ty >= texture.GetAbsHeight())
            return;
        const void* mask = nullptr;
        if (rule) {
            if (tx >= rule->GetWidth() || ty >= rule->GetAbsHeight())
                return;
            mask = rule->PixelAddress(int(tx), int(ty));
        }
        kernel(target.PixelAddress(x, y), texture.PixelAddress(int(tx), int(ty)), mask, 1,
               &prepared, 0, 0, 0, 1);
    }

    // Row y between edge a (texture edge ta) and edge b (tb). Rows outside
    // either edge (a vertex list that is not a convex shape) are not drawn.
    void Span(int y, const EdgeStepper& a, const EdgeStepper& b, const EdgeStepper& ta,
              const EdgeStepper& tb) const
    {
        if (y < clip.top || y >= clip.bottom || !WithinRows(a, y) || !WithinRows(b, y))
            return;
        const int xa = a.XAt(y), xb = b.XAt(y);
        // t0 + (t1 - t0) * (y - e.y0) / (e.y1 - e.y0), in that order.
        auto along = [y](int t0, int t1, const EdgeStepper& e) {
            return t0 + double(t1 - t0) * (y - e.y0) / (e.y1 - e.y0);
        };
        const double ua = static_cast<float>(along(ta.x0, ta.x1, a));
        const double va = along(ta.y0, ta.y1, a);
        const double ub = along(tb.x0, tb.x1, b);
        const double vb = static_cast<float>(along(tb.y0, tb.y1, b));
        int64_t du = -1, dv = -1;
        if (xa != xb) {
            du = static_cast<int64_t>((ub - ua) * 65536 / (xb - xa));
            dv = static_cast<int64_t>((vb - va) * 65536 / (xb - xa));
        }
        int64_t u = static_cast<int64_t>(ua * 65536), v = static_cast<int64_t>(va * 65536);
        const int step = xa <= xb ? 1 : -1;
        if (step < 0)
            du = -du, dv = -dv;
        // Straight to the first pixel inside the clip; the coordinates
        // advance as if every pixel before it had been drawn.
        const int first = step > 0 ? std::max(xa, clip.left) : std::min(xa, clip.right - 1);
        const int last = step > 0 ? std::min(xb, clip.right - 1) : std::max(xb, clip.left);
        if ((last - first) * step < 0)
            return;
        const int64_t skipped = int64_t{first - xa} * step;
        u += skipped * du;
        v += skipped * dv;
        for (int x = first;; x += step, u += du, v += dv) {
            Pixel(x, y, u, v);
            if (x == last)
                break;
        }
    }
};

// Nothing when the drawing cannot run: empty slot, missing or mismatched
// texture or rule image.
std::optional<ShapeJob> MakeJob(Surface& target, int depth, Surface* texture, const Rect* clip,
                                const BltParams* params)
{
    const BltParams prepared = depth == 16 ? PrepareParams16(params) : PrepareParams32(params);
    const BlendKernel kernel =
        depth == 16 ? PixelKernel16(prepared.mode) : PixelKernel32(prepared.mode);
    if (!kernel || !texture || texture->Depth() != depth || !texture->HasPixels() ||
        !target.HasPixels())
        return std::nullopt;
    Surface* rule = nullptr;
    const uint32_t op = OpOf(prepared.mode);
    if (op == OpRuleFade || op == OpRuleCut) {
        rule = prepared.maskSurface;
        if (!rule || rule->Depth() != depth || !rule->HasPixels())
            return std::nullopt;
    }
    const Rect area = IntersectRects(clip ? *clip : target.Clip(), target.Bounds());
    return ShapeJob{target, *texture, rule, kernel, prepared, area};
}

template <size_t N>
void MarkBoundingBox(Surface& target, const Vertex* dst, const Rect& clip)
{
    Rect box{dst[0].x, dst[0].y, dst[0].x, dst[0].y};
    for (size_t i = 1; i < N; ++i) {
        box.left = std::min<int>(box.left, dst[i].x);
        box.top = std::min<int>(box.top, dst[i].y);
        box.right = std::max<int>(box.right, dst[i].x);
        box.bottom = std::max<int>(box.bottom, dst[i].y);
    }
    box.right += 1;
    box.bottom += 1;
    const Rect dirty = IntersectRects(box, clip);
    if (!IsEmptyRect(dirty))
        target.AddDirtyRect(&dirty);
}

} // namespace

int DrawTexturedTriangle(Surface& target, int depth, const Vertex dst[3], Surface* texture,
                         const Vertex tex[3], const Rect* clip, const BltParams* params)
{
    const std::optional<ShapeJob> made =
        dst && tex ? MakeJob(target, depth, texture, clip, params) : std::nullopt;
    if (!made)
        return 0;
    const ShapeJob& job = *made;
    const Rect& area = job.clip;
    // Top, middle, bottom; a tie keeps the earlier vertex first.
    std::array<int, 3> order{0, 1, 2};
    std::stable_sort(order.begin(), order.end(),
                     [dst](int a, int b) { return dst[a].y < dst[b].y; });
    const auto [top, middle, bottom] = order;
    EdgeStepper b, tb;
    b.SetUp(dst[top], dst[bottom]);
    tb.SetUp(tex[top], tex[bottom]);
    for (auto [from, to] : {std::pair{top, middle}, {middle, bottom}}) {
        EdgeStepper a, ta;
        a.SetUp(dst[from], dst[to]);
        ta.SetUp(tex[from], tex[to]);
        if (a.IsHorizontal() || b.IsHorizontal())
            continue;
        for (int y = std::max(a.y0, area.top); y < std::min(a.y1, area.bottom); ++y)
            job.Span(y, a, b, ta, tb);
    }
    MarkBoundingBox<3>(target, dst, area);
    return 1;
}

int DrawTexturedQuad(Surface& target, int depth, const Vertex dst[4], Surface* texture,
                     const Vertex tex[4], const Rect* clip, const BltParams* params)
{
    const std::optional<ShapeJob> made =
        dst && tex ? MakeJob(target, depth, texture, clip, params) : std::nullopt;
    if (!made)
        return 0;
    const ShapeJob& job = *made;
    const Rect& area = job.clip;
    int t = 0;
    for (int i = 1; i < 4; ++i)
        if (dst[i].y < dst[t].y)
            t = i;
    // Walker A goes around by +1, walker B by -1.
    int a = t, aNext = (t + 1) % 4, b = t, bNext = (t + 3) % 4;
    int row = dst[t].y;
    for (int segment = 0; segment < 3; ++segment) {
        EdgeStepper ea, eb, ta, tb;
        ea.SetUp(dst[a], dst[aNext]);
        eb.SetUp(dst[b], dst[bNext]);
        ta.SetUp(tex[a], tex[aNext]);
        tb.SetUp(tex[b], tex[bNext]);
        const int end = std::min(dst[aNext].y, dst[bNext].y);
        if (!ea.IsHorizontal() && !eb.IsHorizontal())
            for (int y = std::max(row, area.top); y <= std::min(end, area.bottom - 1); ++y)
                job.Span(y, ea, eb, ta, tb);
        if (dst[aNext].y <= dst[bNext].y) {
            a = aNext;
            aNext = (a + 1) % 4;
            row = dst[a].y;
        } else {
            b = bNext;
            bNext = (b + 3) % 4;
            row = dst[b].y;
        }
    }
    MarkBoundingBox<4>(target, dst, area);
    return 1;
}

int Surface16::DrawTexturedQuad(const Vertex dst[4], Surface* texture, const Vertex tex[4],
                                const Rect* clip, const BltParams* params)
{
    return ::DrawTexturedQuad(*this, 16, dst, texture, tex, clip, params);
}

int Surface16::DrawTexturedTriangle(const Vertex dst[3], Surface* texture, const Vertex tex[3],
                                    const Rect* clip, const BltParams* params)
{
    return ::DrawTexturedTriangle(*this, 16, dst, texture, tex, clip, params);
}

int Surface32::DrawTexturedQuad(const Vertex dst[4], Surface* texture, const Vertex tex[4],
                                const Rect* clip, const BltParams* params)
{
    return ::DrawTexturedQuad(*this, 32, dst, texture, tex, clip, params);
}

int Surface32::DrawTexturedTriangle(const Vertex dst[3], Surface* texture, const Vertex tex[3],
                                    const Rect* clip, const BltParams* params)
{
    return ::DrawTexturedTriangle(*this, 32, dst, texture, tex, clip, params);
}
