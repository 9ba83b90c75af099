/*
 * Fits the picture into a drawing area and converts points and rectangles between the two; window
 * points go through the one shared CurrentLetterbox, so they follow whichever box was last stored
 * there.
 */
#include "platform/letterbox.hpp"

#include <algorithm>
#include <cmath>

namespace plat {

Letterbox FitPicture(int width, int height) {
    Letterbox box;
    if (width <= 0 || height <= 0)
        return box;
    // The smaller ratio lets both dimensions fit: 1600 x 1300 gives min(2, 2.17) = 2, x = 0, y =
    // 50, and nearest is true because 2 is whole.
    box.scale = std::min(static_cast<double>(width) / PictureWidth,
                         static_cast<double>(height) / PictureHeight);
    box.x = static_cast<int>(std::floor((width - PictureWidth * box.scale) / 2));
    box.y = static_cast<int>(std::floor((height - PictureHeight * box.scale) / 2));
    box.nearest = box.scale == std::floor(box.scale);
    return box;
}

Point PictureFromArea(const Letterbox& box, Point area) {
    if (box.Identity())
        return area;
    // A bare cast truncates toward zero, which would pull a point just left of the picture into
    // column 0.
    return {static_cast<int>(std::floor((area.x - box.x) / box.scale)),
            static_cast<int>(std::floor((area.y - box.y) / box.scale))};
}

Rect AreaRectOfPicture(const Letterbox& box, const Rect& r) {
    if (box.Identity())
        return r;
    const double s = box.scale;
    return {box.x + static_cast<int>(std::floor(r.left * s)) - 1,
            box.y + static_cast<int>(std::floor(r.top * s)) - 1,
            box.x + static_cast<int>(std::ceil(r.right * s)) + 1,
            box.y + static_cast<int>(std::ceil(r.bottom * s)) + 1};
}

LetterboxState& CurrentLetterbox() {
    static LetterboxState state;
    return state;
}

Point LetterboxWindowToPicture(Point window) {
    return PictureFromArea(CurrentLetterbox().current, window);
}

} // namespace plat
