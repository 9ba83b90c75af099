// The pieces of the textured triangles and quadrilaterals: a straight
// destination or texture edge and the per-depth drawing state.
#pragma once

#include "dxdraw/surface.hpp"

// One edge from (x0, y0) to (x1, y1).
struct EdgeStepper {
    static constexpr int Vertical = 1;    // x0 = x1
    static constexpr int Horizontal = 2;  // y0 = y1

    double dydx = 0;  // unchanged (0 after Clear) for a vertical edge
    double dxdy = 0;  // unchanged for a horizontal edge
    int flags = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    void Clear() { *this = EdgeStepper{}; }
    void SetUp(int ax0, int ay0, int ax1, int ay1);
    void SetUp(const Vertex& a, const Vertex& b) { SetUp(a.x, a.y, b.x, b.y); }
    bool IsHorizontal() const { return (flags & Horizontal) != 0; }
    // x on row y, truncated toward zero; y within the edge's rows.
    int XAt(int y) const;
};

// The triangle and the quadrilateral for one depth (16 or 32).
int DrawTexturedTriangle(Surface& target, int depth, const Vertex dst[3], Surface* texture,
                         const Vertex tex[3], const Rect* clip, const BltParams* params);
int DrawTexturedQuad(Surface& target, int depth, const Vertex dst[4], Surface* texture,
                     const Vertex tex[4], const Rect* clip, const BltParams* params);
