/*
 * Sends the visible part of a 32-bit surface to a target; the pixel address is taken at the cut
 * corner, so it matches the rectangle passed with it.
 */
#include "dxdraw/present_surface.hpp"

#include "dxdraw/rect_ops.hpp"
#include "dxdraw/surface.hpp"
#include "platform/present_target.hpp"

void PresentSurface(plat::PresentTarget& target, const Rect& r, Surface& surface)
{
    if (!surface.HasPixels() || surface.GetBitsPerPixel() != 32)
        return;
    const Rect c = IntersectRects(r, surface.Bounds());
    if (RectIsEmpty(c))
        return;
    target.PresentRect(plat::Rect{c.left, c.top, c.right, c.bottom}, surface.PixelAddress(c.left, c.top),
                       surface.GetStride());
}
