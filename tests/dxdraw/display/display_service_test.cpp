// The device through the game window's handlers: Alt+Enter's toggle and
// the activation's lost-surface restore.
#include <gtest/gtest.h>

#include "display_test.hpp"
#include "dxdraw/ddutl.hpp"
#include "dxdraw/display_service.hpp"
#include "platform/accelerators.hpp"
#include "platform/menu_model.hpp"
#include "shell/globals.hpp"
#include "shell/window.hpp"

namespace {

// Puts a game window and a display service on top of the fake back end, so that a test works the
// device through the window's own handlers and reads the outcome from the fake, the shell globals
// and the menu bar.
class DisplayDeviceWindow : public displaytest::DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        g_Shell.Reset();
        SurfaceSlots().Reset();
        window_ = std::make_unique<GameWindow>();
        window_->accelerators = plat::Accelerators::Table128();
        window_->menu = plat::MenuModel::Menu110();
        window_->hasMenu = true;
        window_->Create("nuberaki", &window_->menu, &window_->accelerators);
        // The service gets a bare pointer to fake_, and the window a bare pointer to the service.
        // TearDown therefore goes window, service, then the base class, which drops the fake.
        display_ = CreateDisplayService(fake_.get());
        window_->display = display_.get();
    }
    void TearDown() override {
        window_.reset();
        display_.reset();
        // Tests leave `this` and a lambda over a local variable in these global slots, so they
        // must be cleared before the next test.
        SurfaceSlots().Reset();
        DisplayFixture::TearDown();
    }
    // Calls WindowProc directly, with no message queue between, so the effects can be checked as
    // soon as this returns.
    void Activate(bool active) {
        plat::Message m;
        m.kind = plat::MessageKind::ActivateApp;
        m.active = active;
        window_->WindowProc(m);
    }
    bool MenuShown() { return window_->Handle()->MenuBarShown(); }

    std::unique_ptr<GameWindow> window_;
    std::unique_ptr<ShellDisplay> display_;
};

TEST_F(DisplayDeviceWindow, ToggleBringsTheMenuBarBackAfterAFailure) {
    ASSERT_EQ(display_->Init(false, 0, 0), 0);
    EXPECT_EQ(DeviceOf(*display_).Width(), 800);
    // The switch fails on its way to exclusive mode. ToggleFullScreen still answers 1, but the
    // device stays windowed, one box is logged and the menu bar has to be showing.
    fake_->FailStep(plat::DisplayStep::CooperativeExclusive, -7);
    EXPECT_EQ(window_->ToggleFullScreen(), 1);
    EXPECT_TRUE(display_->Windowed());
    EXPECT_TRUE(MenuShown());
    EXPECT_EQ(Boxes().size(), 1u);
    fake_->ClearFailures();
    window_->ToggleFullScreen();
    EXPECT_FALSE(display_->Windowed());
    EXPECT_FALSE(MenuShown());
    window_->ToggleFullScreen();
    EXPECT_TRUE(display_->Windowed());
    EXPECT_TRUE(MenuShown());
    EXPECT_TRUE(fake_->ClipperHeld());
}

TEST_F(DisplayDeviceWindow, ActivationRestoresALostPrimaryOnce) {
    ASSERT_EQ(display_->Init(true, 0, 0), 0);
    int asked = 0;
    // Counts questions about slot surfaces. The count must stay 0: the primary is restored without
    // asking here.
    SurfaceSlots().isLost = [&](void*) {
        ++asked;
        return true;
    };
    ResetSurfaceSlots();
    fake_->SetLost(true);
    // Going inactive only marks the loss as pending; the restore waits for the activation that
    // follows.
    Activate(false);
    EXPECT_EQ(g_Shell.SurfaceLossPending, 1);
    EXPECT_EQ(DeviceOf(*display_).Inactive(), 1);
    Activate(true);
    EXPECT_EQ(g_Shell.SurfaceLossPending, 0);
    EXPECT_EQ(fake_->RestoreCount(), 1);
    EXPECT_FALSE(fake_->Lost());
    EXPECT_EQ(asked, 0);
    // Nothing lost: nothing pending, nothing restored.
    Activate(false);
    Activate(true);
    EXPECT_EQ(fake_->RestoreCount(), 1);
}

TEST_F(DisplayDeviceWindow, BoundServicesMakeTheRealDevice) {
    ShellServices s;
    BindDisplayServices(s);
    // A hand-filled slot gives the bound reset something to clear; kind 0 means empty again.
    SurfaceSlots().slots[3] = {1, this};
    s.ResetSurfaceSlots();
    EXPECT_EQ(SurfaceSlots().slots[3].kind, 0);
    auto device = s.CreateDisplayDevice();
    // The headless platform's fake: one 800 x 600 x 32 mode.
    ASSERT_EQ(device->Init(true, 0, 60), 0);
    EXPECT_FALSE(device->Windowed());
    EXPECT_EQ(DeviceOf(*device).Depth(), 32);
    EXPECT_EQ(DeviceOf(*device).Refresh(), 60);
}

} // namespace
