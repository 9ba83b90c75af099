// Where the screen presents its back buffer: a top-down 32-bit front image
// (bytes B, G, R, T in memory; the T byte is don't-care and every
// comparison masks it).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/geometry.hpp"

namespace plat {

// A copy of a front image: width * height pixels 0x00RRGGBB, top row first.
struct FrontImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

class PresentTarget {
public:
    virtual ~PresentTarget() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Copies rectangle r of a 32-bit picture into the front image. first is
    // the address of pixel (r.left, r.top) of the source, pitch the signed
    // byte distance to the row below (negative for a bottom-up buffer). r is
    // clipped to the image. Synchronous: the pixels are in the front image
    // when it returns.
    virtual void PresentRect(const Rect& r, const uint8_t* first, std::ptrdiff_t pitch) = 0;

    // The front image now, T bytes cleared.
    virtual FrontImage Snapshot() const = 0;
};

// Clips r to a width x height image and moves first to the clipped
// rectangle's first pixel. False when nothing is left.
inline bool ClipPresentRect(Rect& r, const uint8_t*& first, std::ptrdiff_t pitch, int width,
                            int height) {
    Rect c{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width),
           std::min(r.bottom, height)};
    if (c.Empty())
        return false;
    first += static_cast<std::ptrdiff_t>(c.top - r.top) * pitch +
             static_cast<std::ptrdiff_t>(c.left - r.left) * 4;
    r = c;
    return true;
}

} // namespace plat
