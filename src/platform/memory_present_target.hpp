// A front image in memory: the test target and the headless back end's
// captured screen. Created black.
#pragma once

#include <vector>

#include "platform/present_target.hpp"

namespace plat {

class MemoryPresentTarget : public PresentTarget {
public:
    MemoryPresentTarget(int width = 800, int height = 600);

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void PresentRect(const Rect& r, const uint8_t* first, std::ptrdiff_t pitch) override;
    FrontImage Snapshot() const override;

    // The rectangles presented so far, clipped, in order.
    const std::vector<Rect>& PresentLog() const { return log_; }
    void ClearLog() { log_.clear(); }
    // The raw front image, 4 bytes a pixel, top row first, pitch 4 * width.
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    int width_;
    int height_;
    std::vector<uint8_t> bytes_;
    std::vector<Rect> log_;
};

} // namespace plat
