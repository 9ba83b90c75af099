// The screen presents the golden scene into the real game window: the X
// server's pixels equal the front image and the golden, and a moved sprite
// updates both of its areas and nothing else.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>

#include "dxdraw/support/scene_support.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "platform/text.hpp"
#include "platform/window.hpp"
#include "support/test_support.hpp"

using namespace scenetest;

namespace {

template <class Pred>
bool RunUntil(Pred pred, int rounds = 400)
{
    for (int i = 0; i < rounds; ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (pred())
            return true;
        g_usleep(5000);
    }
    return false;
}

plat::FrontImage ReadBack(GtkWidget* area)
{
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gtk_widget_get_window(area), 0, 0, 800, 600);
    if (!pb)
        return {};
    plat::FrontImage image{800, 600, std::vector<uint32_t>(800 * 600)};
    const int stride = gdk_pixbuf_get_rowstride(pb);
    const int channels = gdk_pixbuf_get_n_channels(pb);
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const guchar* p = px + y * stride + x * channels;
            image.pixels[static_cast<size_t>(y) * 800 + x] =
                (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        }
    g_object_unref(pb);
    return image;
}

class ScenePresentX11 : public SceneTest {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        setenv("GDK_BACKEND", "x11", 1);
        setenv("GDK_SCALE", "1", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        unsetenv("WAYLAND_DISPLAY");
        scoped_ = std::make_unique<plat::ScopedPlatform>(std::make_unique<plat::GtkPlatform>());
        static_cast<plat::GtkPlatform&>(scoped_->Get()).Init();
        window_ = plat::CreateGameWindow(plat::Sjis(u8"ぬべらき１"), nullptr, nullptr);
        gtk_ = static_cast<plat::GtkGameWindow*>(window_.get());
        ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(gtk_->DrawingArea()) != 0; }));
        InitKernelSelection();
        SetUseMmx(0);
    }
    void TearDown() override
    {
        window_.reset();
        scoped_.reset();
    }

    std::unique_ptr<plat::ScopedPlatform> scoped_;
    std::unique_ptr<plat::GameWindow> window_;
    plat::GtkGameWindow* gtk_ = nullptr;
};

bool Inside(const Rect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

TEST_F(ScenePresentX11, PresentsTheGoldenSceneAndUpdatesOnlyWhatMoved)
{
    GoldenScene s(800, 600);
    RenderContext ctx;
    ctx.window = &window_->Present();
    s.screen->Render(&ctx);
    const plat::FrontImage front = window_->Present().Snapshot();
    EXPECT_TRUE(MatchesGolden(front, "dxdraw/golden/SceneGolden_800x600.png"));
    ASSERT_TRUE(RunUntil([&] { return ReadBack(gtk_->DrawingArea()).pixels == front.pixels; }))
        << SameImage(ReadBack(gtk_->DrawingArea()), front).message();

    const Rect before = s.spriteA->NewRect();
    s.spriteA->SetPosition(300, 40);
    s.screen->Render(&ctx);
    const Rect after = s.spriteA->NewRect();
    const plat::FrontImage moved = window_->Present().Snapshot();
    ASSERT_TRUE(RunUntil([&] { return ReadBack(gtk_->DrawingArea()).pixels == moved.pixels; }))
        << SameImage(ReadBack(gtk_->DrawingArea()), moved).message();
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
