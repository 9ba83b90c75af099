// The screen presents the golden scene into the real game window: the X
// server's pixels equal the front image and the golden, and a moved sprite
// updates both of its areas and nothing else.
#include <gtest/gtest.h>

#include "dxdraw/x11/game_window_x11.hpp"

using namespace scenetest;

namespace {

using nbtest::RunUntil;
using ScenePresentX11 = GameWindowX11;

bool Inside(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

TEST_F(ScenePresentX11, PresentsTheGoldenSceneAndUpdatesOnlyWhatMoved)
{
    GoldenScene s(800, 600);
    RenderContext ctx;
    ctx.window = &window_->Present();
    s.screen->Render(&ctx);
    const plat::FrontImage front = window_->Present().Snapshot();
    EXPECT_TRUE(MatchesGolden(front, "dxdraw/golden/SceneGolden_800x600.png"));
    ASSERT_TRUE(RunUntil([&] { return ReadBack().pixels == front.pixels; }))
        << SameImage(ReadBack(), front).message();

    const Rect before = s.spriteA->NewRect();
    s.spriteA->SetPosition(300, 40);
    s.screen->Render(&ctx);
    const Rect after = s.spriteA->NewRect();
    const plat::FrontImage moved = window_->Present().Snapshot();
    ASSERT_TRUE(RunUntil([&] { return ReadBack().pixels == moved.pixels; }))
        << SameImage(ReadBack(), moved).message();
    int changedOld = 0, changedNew = 0, changedElsewhere = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            if (front.At(x, y) == moved.At(x, y))
                continue;
            if (Inside(before, x, y))
                ++changedOld;
            else if (Inside(after, x, y))
                ++changedNew;
            else
                ++changedElsewhere;
        }
    EXPECT_GT(changedOld, 0);
    EXPECT_GT(changedNew, 0);
    EXPECT_EQ(changedElsewhere, 0);
}

} // namespace
