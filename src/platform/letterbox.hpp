// The virtual display mode's geometry: the 800 x 600 picture scaled to fit
// a drawing area with its aspect kept, centred between black bars. In
// window mode the area is 800 x 600 and the mapping is the identity.
#pragma once

#include "platform/geometry.hpp"

namespace plat {

constexpr int PictureWidth = 800;
constexpr int PictureHeight = 600;

struct Letterbox {
    double scale = 1.0; // min(W / 800, H / 600)
    int x = 0;          // floor((W - 800 s) / 2)
    int y = 0;          // floor((H - 600 s) / 2)
    // A whole scale draws with the nearest pixel, any other bilinearly.
    bool nearest = true;

    bool Identity() const { return scale == 1.0 && x == 0 && y == 0; }
};

// For an area of width x height; an empty area gives the identity.
Letterbox FitPicture(int width, int height);
// Area coordinates to picture coordinates, by floor: a point in a bar
// lands outside 0..799 x 0..599.
Point PictureFromArea(const Letterbox& box, Point area);
// The area pixels that show picture rectangle r, rounded outward, plus one
// pixel on each side for the filter (none for the identity).
Rect AreaRectOfPicture(const Letterbox& box, const Rect& r);

// The game window's current letterbox, read by the pointer mapping
// (SetWindowToPicture(&LetterboxWindowToPicture)).
struct LetterboxState {
    Letterbox current;
    void Reset() { current = Letterbox(); }
};
LetterboxState& CurrentLetterbox();
Point LetterboxWindowToPicture(Point window);

} // namespace plat
