/*
 * Keeps the presented picture as packed 4-byte pixels that PresentRect overwrites row by row and
 * Snapshot repacks into integers.
 */
#include "platform/memory_present_target.hpp"

#include <cstring>

namespace plat {

// A negative size counts as 0 and leaves the buffer empty.
MemoryPresentTarget::MemoryPresentTarget(int width, int height)
    : width_(width > 0 ? width : 0), height_(height > 0 ? height : 0),
      bytes_(static_cast<size_t>(width_) * height_ * 4, 0) {}

void MemoryPresentTarget::PresentRect(const Rect& r, const uint8_t* first, std::ptrdiff_t pitch) {
    Rect c = r;
    if (!first || !ClipPresentRect(c, first, pitch, width_, height_))
        return;
    size_t rowBytes = static_cast<size_t>(c.Width()) * 4;
    for (int y = c.top; y < c.bottom; ++y) {
        // At width 800, row 2 and left 10 start at byte (2 * 800 + 10) * 4 = 6440.
        std::memcpy(bytes_.data() + (static_cast<size_t>(y) * width_ + c.left) * 4, first,
                    rowBytes);
        first += pitch;
    }
    log_.push_back(c);
}

FrontImage MemoryPresentTarget::Snapshot() const {
    FrontImage image{width_, height_, {}};
    image.pixels.resize(static_cast<size_t>(width_) * height_);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint8_t* p = bytes_.data() + i * 4;
        // The fourth byte is dropped: 10 20 30 FF becomes 0x302010.
        image.pixels[i] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
    return image;
}

} // namespace plat
