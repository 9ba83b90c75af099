// Copies a rectangle of a 32-bit surface to a present target.
#pragma once

#include "shell/misc.hpp"

namespace plat {
class PresentTarget;
}
class Surface;

// r is cut to the surface; rows go through the surface's own (negative,
// bottom-up) pitch. Nothing for a surface without pixels or of another
// depth.
void PresentSurface(plat::PresentTarget& target, const Rect& r, Surface& surface);
