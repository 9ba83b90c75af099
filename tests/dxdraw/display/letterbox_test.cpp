/*
 * Checks how an 800 x 600 picture is fitted into an area of another size and how points are mapped
 * back. The first test takes each area size through FitPicture, then tries corners, bars and a
 * one-pixel rectangle against the result. The second sets the shared letterbox and the mapping
 * hook, asks through WindowToPicture, and clears both again.
 */
#include <gtest/gtest.h>

#include "platform/letterbox.hpp"
#include "platform/window.hpp"

namespace {

using plat::Point;
using plat::Rect;

TEST(WindowToPicture, LetterboxTable) {
    // The scale is the smaller of w/800 and h/600, and the rest is split into two bars. For 1280 x
    // 720 that is 1.2, a picture 960 wide and (1280 - 960) / 2 = 160 on each side.
    struct Row {
        int w, h;
        double scale;
        int x, y;
        bool nearest;
    } rows[] = {
        {800, 600, 1.0, 0, 0, true},     {1024, 768, 1.28, 0, 0, false},
        {1280, 720, 1.2, 160, 0, false}, {1280, 1024, 1.6, 0, 32, false},
        {1920, 1200, 2.0, 160, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.w * 10000 + r.h);
        const plat::Letterbox box = plat::FitPicture(r.w, r.h);
        EXPECT_DOUBLE_EQ(box.scale, r.scale);
        EXPECT_EQ(box.x, r.x);
        EXPECT_EQ(box.y, r.y);
        EXPECT_EQ(box.nearest, r.nearest);
        // The picture's corners land on its corners.
        EXPECT_EQ(plat::PictureFromArea(box, {r.x, r.y}), (Point{0, 0}));
        EXPECT_EQ(plat::PictureFromArea(box, {r.w - 1 - r.x, r.h - 1 - r.y}), (Point{799, 599}));
        // A point in a bar (or just outside the area) lands outside 0..799 x 0..599.
        const Point before = plat::PictureFromArea(box, {r.x - 1, r.y - 1});
        // Needs rounding down: at scale 1.2 one pixel left of the picture is -0.83, which
        // truncation would turn into column 0.
        EXPECT_LT(before.x, 0);
        EXPECT_LT(before.y, 0);
        const Point after = plat::PictureFromArea(box, {r.w - r.x, r.h - r.y});
        EXPECT_GT(after.x, 799);
        EXPECT_GT(after.y, 599);
        // A present's rectangle covers its picture pixels.
        if (box.Identity())
            continue;
        // At scale 1.2 with offset 160, picture column 100 covers area x 280 to 281.2. The checks
        // below thus need left at 280 or less and right at 282 or more.
        const Rect area = plat::AreaRectOfPicture(box, {100, 50, 101, 51});
        const Point first = plat::PictureFromArea(box, {area.left + 1, area.top + 1});
        EXPECT_LE(first.x, 100);
        EXPECT_LE(first.y, 50);
        const Point last = plat::PictureFromArea(box, {area.right - 2, area.bottom - 2});
        EXPECT_GE(last.x, 100);
        EXPECT_GE(last.y, 50);
    }
    EXPECT_EQ(plat::AreaRectOfPicture(plat::FitPicture(800, 600), {1, 2, 3, 4}),
              (Rect{1, 2, 3, 4}));
    // An empty area gives the identity, not a scale of zero.
    EXPECT_TRUE(plat::FitPicture(0, 0).Identity());
}

TEST(WindowToPicture, PointerFollowsTheCurrentLetterbox) {
    plat::CurrentLetterbox().current = plat::FitPicture(1280, 720);
    plat::SetWindowToPicture(&plat::LetterboxWindowToPicture);
    EXPECT_EQ(plat::WindowToPicture({160, 0}), (Point{0, 0}));
    // (640 - 160) / 1.2 = 400 and 360 / 1.2 = 300.
    EXPECT_EQ(plat::WindowToPicture({640, 360}), (Point{400, 300}));
    EXPECT_LT(plat::WindowToPicture({159, 10}).x, 0);
    // Hook and letterbox are global, so both are undone; without a hook points pass through
    // unchanged.
    plat::SetWindowToPicture(nullptr);
    plat::CurrentLetterbox().Reset();
    EXPECT_EQ(plat::WindowToPicture({159, 10}), (Point{159, 10}));
}

} // namespace
