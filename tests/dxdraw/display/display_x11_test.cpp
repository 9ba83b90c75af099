// The virtual display mode on a real X display (run under xvfb-run). The
// window-manager part starts openbox on a display of its own; on a shared
// display it skips.
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dxdraw/display_device.hpp"
#include "platform/gtk/gtk_display_backend.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "platform/letterbox.hpp"
#include "platform/text.hpp"
#include "platform/window.hpp"
#include "support/glib_loop.hpp"

namespace {

using nbtest::RunUntil;

// The GTK back end with its boxes recorded instead of shown.
class QuietGtkPlatform : public plat::GtkPlatform {
public:
    // Records the text and answers OK at once, so an error box can't stall a run that has nobody
    // to click it. The tests expect the list to stay empty.
    plat::BoxAnswer MessageBox(const plat::BoxOwner&, std::string_view text, std::string_view,
                               unsigned) override {
        boxes.emplace_back(text);
        return plat::AnswerOk;
    }
    std::vector<std::string> boxes;
};

class DisplayFullScreen : public testing::Test {
protected:
    void SetUp() override {
        // A skip here bypasses the test body but not TearDown, which then meets null pointers and
        // a wm_ of 0.
        if (!nbtest::UseX11Display())
            GTEST_SKIP() << "no display";
        scoped_ = std::make_unique<plat::ScopedPlatform>(std::make_unique<QuietGtkPlatform>());
        // The cast holds because the platform installed on the line above is a QuietGtkPlatform;
        // scoped_ keeps the ownership.
        platform_ = static_cast<QuietGtkPlatform*>(&scoped_->Get());
        platform_->Init();
        DisplayGlobals().Reset();
    }
    void TearDown() override {
        // The device was given the window's bare pointer in Init, so it goes before the window,
        // and the window before the platform.
        device_.reset();
        window_.reset();
        scoped_.reset();
        // The guard matters: kill with pid 0 would signal the test's whole process group.
        if (wm_ > 0) {
            kill(wm_, SIGTERM);
            waitpid(wm_, nullptr, 0);
        }
    }

    void Open() {
        window_ = plat::CreateGameWindow(plat::Sjis(u8"ぬべらき１"), nullptr, nullptr);
        gtk_ = static_cast<plat::GtkGameWindow*>(window_.get());
        // Mapping happens in the main loop, so the loop has to run before there are pixels or
        // sizes to read.
        ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_mapped(gtk_->DrawingArea()); }));
        // Left half red, right half green.
        std::vector<uint32_t> pic(800 * 600);
        // Columns 0 to 399 are red and 400 to 799 green, so a sample in each half tells whether
        // the picture is placed and scaled correctly.
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                pic[y * 800 + x] = x < 400 ? 0xFF0000u : 0x00FF00u;
        window_->Present().PresentRect({0, 0, 800, 600},
                                       reinterpret_cast<const uint8_t*>(pic.data()), 800 * 4);
        device_ = std::make_unique<DisplayDevice>();
    }

    int AreaWidth() const { return gtk_widget_get_allocated_width(gtk_->DrawingArea()); }
    int AreaHeight() const { return gtk_widget_get_allocated_height(gtk_->DrawingArea()); }

    // Reads back one pixel of what the window shows, as 0x00RRGGBB like the test picture. The
    // failure value 0xFFFFFFFF has its top byte set, so it can't match a real colour.
    uint32_t PixelAt(int x, int y) {
        GdkPixbuf* pb = gdk_pixbuf_get_from_window(gtk_widget_get_window(gtk_->DrawingArea()), x, y,
                                                   1, 1);
        if (!pb)
            return 0xFFFFFFFFu;
        const guchar* p = gdk_pixbuf_read_pixels(pb);
        uint32_t v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        g_object_unref(pb);
        return v;
    }

    // Starts openbox on this display; false when it is not there or never
    // takes over.
    bool StartWindowManager() {
        gchar* argv[] = {const_cast<gchar*>("openbox"), nullptr};
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &wm_,
                           &error)) {
            g_clear_error(&error);
            // Leaves TearDown nothing to signal.
            wm_ = 0;
            return false;
        }
        GdkScreen* screen = gdk_screen_get_default();
        // A successful spawn only means the process began. The window manager is in charge once it
        // announces full-screen support, so wait for that. On a timeout wm_ stays set and TearDown
        // still ends the process.
        return RunUntil([&] {
            return gdk_x11_screen_supports_net_wm_hint(
                screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
        }, 1000);
    }

    std::unique_ptr<plat::ScopedPlatform> scoped_;
    QuietGtkPlatform* platform_ = nullptr;
    std::unique_ptr<plat::GameWindow> window_;
    plat::GtkGameWindow* gtk_ = nullptr;
    std::unique_ptr<DisplayDevice> device_;
    GPid wm_ = 0;
};

TEST_F(DisplayFullScreen, InitInWindowModeListsOneMode) {
    Open();
    // Asks for 24 bits, yet the one mode listed has 32, and the display depth follows the mode.
    ASSERT_EQ(device_->Init(window_.get(), 800, 600, 24, 0, 0, 0), 0);
    EXPECT_EQ(device_->Windowed(), 1);
    EXPECT_TRUE(platform_->boxes.empty());
    ASSERT_EQ(DisplayGlobals().modeCount, 1);
    EXPECT_EQ(DisplayGlobals().modes[0], plat::GtkDisplayBackend::TheMode());
    EXPECT_EQ(DisplayGlobals().modes[0].bits, 32);
    EXPECT_EQ(DisplayGlobals().displayDepth, 32);
    EXPECT_EQ(DisplayGlobals().is555, 0);
    EXPECT_EQ(device_->Client(), (plat::Rect{0, 0, 800, 600}));
    EXPECT_EQ(AreaWidth(), 800);
}

// Without a window manager nothing goes full screen: the picture stays 1:1
// while the device records full screen.
TEST_F(DisplayFullScreen, WithoutWindowManagerThePictureStaysOneToOne) {
    if (std::getenv("NB_OWN_DISPLAY"))
        GTEST_SKIP() << "a window manager may run on this display";
    Open();
    ASSERT_EQ(device_->Init(window_.get(), 800, 600, 24, 0, 0, 0), 0);
    device_->SwitchMode(1);
    EXPECT_EQ(device_->Windowed(), 0);
    // The condition is never true, so this just runs the loop up to its limit. No change is
    // expected, hence there is no event to wait for.
    RunUntil([] { return false; }, 20);
    EXPECT_TRUE(platform_->boxes.empty());
    EXPECT_TRUE(plat::FitPicture(AreaWidth(), AreaHeight()).Identity() || AreaWidth() > 800);
    device_->SwitchMode(0);
    EXPECT_EQ(device_->Windowed(), 1);
    // The window gets its size back through the main loop, so the size is polled and not read
    // once.
    EXPECT_TRUE(RunUntil([&] { return AreaWidth() == 800 && AreaHeight() == 600; }));
}

TEST_F(DisplayFullScreen, WithWindowManagerScaledBetweenBlackBars) {
    if (!std::getenv("NB_OWN_DISPLAY"))
        GTEST_SKIP() << "no window manager here (its own xvfb-run runs this part)";
    // Comes before Open so that the window is managed from the moment it is mapped.
    if (!StartWindowManager())
        GTEST_SKIP() << "openbox did not start";
    Open();
    // The window manager has framed and placed the window.
    RunUntil([] { return false; }, 20);
    ASSERT_EQ(device_->Init(window_.get(), 800, 600, 24, 0, 0, 0), 0);
    int x0 = 0, y0 = 0;
    // Kept to check at the end that leaving full screen puts the window back where it was.
    gtk_window_get_position(GTK_WINDOW(gtk_->Toplevel()), &x0, &y0);

    device_->SwitchMode(1);
    EXPECT_EQ(device_->Windowed(), 0);
    GdkRectangle mon;
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &mon);
    // The device records full screen at once, but the window manager resizes the window later.
    ASSERT_TRUE(RunUntil([&] { return AreaWidth() == mon.width && AreaHeight() == mon.height; },
                         1000))
        << AreaWidth() << "x" << AreaHeight();
    const plat::Letterbox box = plat::FitPicture(mon.width, mon.height);
    // Size of the scaled picture. On a 1280 x 720 monitor the scale is 1.2, giving 960 x 720 at x
    // 160; the samples below then fall at x 400 (red) and x 880 (green), both at y 360.
    const int pw = static_cast<int>(800 * box.scale), ph = static_cast<int>(600 * box.scale);
    // Picture: the halves' middles; bars: the middle of one bar.
    ASSERT_TRUE(RunUntil([&] {
        return PixelAt(box.x + pw / 4, box.y + ph / 2) == 0xFF0000u &&
               PixelAt(box.x + pw * 3 / 4, box.y + ph / 2) == 0x00FF00u;
    }));
    // Slightly inside two opposite corners: the picture must fill its computed rectangle, while
    // rounding at the very edge doesn't count.
    EXPECT_EQ(PixelAt(box.x + 2, box.y + 2), 0xFF0000u);
    EXPECT_EQ(PixelAt(box.x + pw - 3, box.y + ph - 3), 0x00FF00u);
    // Which bars exist depends on the monitor's shape; a 4:3 monitor has none and skips both
    // checks. At 1280 x 1024 the bars are 32 high and the rows sampled are 16 and 1007.
    if (box.y > 0) {
        EXPECT_EQ(PixelAt(mon.width / 2, box.y / 2), 0u);
        EXPECT_EQ(PixelAt(mon.width / 2, mon.height - 1 - box.y / 2), 0u);
    }
    if (box.x > 0) {
        EXPECT_EQ(PixelAt(box.x / 2, mon.height / 2), 0u);
        EXPECT_EQ(PixelAt(mon.width - 1 - box.x / 2, mon.height / 2), 0u);
    }
    // The pointer maps back into the picture.
    EXPECT_EQ(plat::WindowToPicture({box.x, box.y}), (plat::Point{0, 0}));

    device_->SwitchMode(0);
    EXPECT_EQ(device_->Windowed(), 1);
    // Size and position may come back at different moments, so both are polled together.
    ASSERT_TRUE(RunUntil([&] {
        int x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(gtk_->Toplevel()), &x, &y);
        return AreaWidth() == 800 && AreaHeight() == 600 && x == x0 && y == y0;
    }, 1000)) << AreaWidth() << "x" << AreaHeight();
    EXPECT_TRUE(platform_->boxes.empty());
    // Back in window mode the mapping must be the identity again, with no offset or scale left
    // over.
    EXPECT_TRUE(plat::WindowToPicture({5, 7}) == (plat::Point{5, 7}));
}

} // namespace
