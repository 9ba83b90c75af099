// Fixture of the scene tests on a real display: the GTK platform and the
// game window, mapped, with the portable blend kernels.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>

#include "dxdraw/support/scene_support.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "platform/text.hpp"
#include "platform/window.hpp"
#include "support/glib_loop.hpp"
#include "support/x11_readback.hpp"

namespace scenetest {

class GameWindowX11 : public SceneTest {
protected:
    void SetUp() override
    {
        // Skipping leaves SetUp at once, but TearDown still runs. It then only resets empty
        // pointers.
        if (!nbtest::UseX11Display())
            GTEST_SKIP() << "no display";
        // Set before GTK starts, so that one window unit is one pixel and read-back images match
        // the front image in size.
        setenv("GDK_SCALE", "1", 1);
        scoped_ = std::make_unique<plat::ScopedPlatform>(std::make_unique<plat::GtkPlatform>());
        static_cast<plat::GtkPlatform&>(scoped_->Get()).Init();
        window_ = plat::CreateGameWindow(plat::Sjis(u8"ぬべらき１"), nullptr, nullptr);
        gtk_ = static_cast<plat::GtkGameWindow*>(window_.get());
        // The X server holds no readable content for a window before it is mapped, so the event
        // loop runs until it is.
        ASSERT_TRUE(nbtest::RunUntil([&] { return gtk_widget_get_mapped(gtk_->DrawingArea()) != 0; }));
        InitKernelSelection();
        SetUseMmx(0);
    }
    void TearDown() override
    {
        // The window was created through the platform, so it has to go first. gtk_ only borrows it
        // and dangles afterwards.
        window_.reset();
        scoped_.reset();
    }
    plat::FrontImage ReadBack() { return nbtest::ReadBack(gtk_->DrawingArea()); }

    std::unique_ptr<plat::ScopedPlatform> scoped_;
    std::unique_ptr<plat::GameWindow> window_;
    plat::GtkGameWindow* gtk_ = nullptr;
};

} // namespace scenetest
