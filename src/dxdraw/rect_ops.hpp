// Rectangle arithmetic of the drawing code (right and bottom excluded).
// An empty operand of an intersection, and two empty operands of a union,
// give (0, 0, 0, 0).
#pragma once

#include <algorithm>

#include "shell/misc.hpp"

inline int RectWidth(const Rect& r) { return r.right - r.left; }
inline int RectHeight(const Rect& r) { return r.bottom - r.top; }
// RectIsEmpty, inline for the blit path.
inline bool IsEmptyRect(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

inline Rect IntersectRects(const Rect& a, const Rect& b)
{
    const Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    return IsEmptyRect(r) ? Rect{0, 0, 0, 0} : r;
}

inline Rect UnionRects(const Rect& a, const Rect& b)
{
    if (IsEmptyRect(a))
        return IsEmptyRect(b) ? Rect{0, 0, 0, 0} : b;
    if (IsEmptyRect(b))
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

inline bool operator==(const Rect& a, const Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
