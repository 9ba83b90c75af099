// The real GTK save dialog opened by 40010 in the shell's frame step on a
// display: driven by the scripted actions through its widgets, shot and
// closed, with no frame run while it was open.
#include <gtk/gtk.h>

#include "dialog_frames.hpp"
#include "platform/gtk/gtk_dialog.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace savetest;

class GtkDialogFrames : public DialogFrames {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        // Both variables are set before Init, since GTK reads its environment while it starts up.
        // The display check above comes first, so a skipped test has created no platform, window
        // or roots.
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        gtk_ = std::make_unique<plat::ScopedPlatform>(std::make_unique<plat::GtkPlatform>());
        gtk_->Get().Init();
        gtk_->Get().SetPacingEnabled(false);
        Start();
    }
    // The window must go before the platform. Members of this class are destroyed before those of
    // its bases, so without this reset gtk_ would be gone while window_ was still alive.
    void TearDown() override { window_.reset(); }
    plat::GtkPlatform& Gtk() { return static_cast<plat::GtkPlatform&>(gtk_->Get()); }

    // Held by pointer so that the platform is only created in SetUp, once a display is known to
    // exist.
    std::unique_ptr<plat::ScopedPlatform> gtk_;
};

TEST_F(GtkDialogFrames, TheRealDialogRunsNoFrameAndLeavesNoKeyHeld) {
    std::vector<Moment> inDialog;
    bool transient = false;
    ShellServices s = fakes_.Make();
    s.OpenSaveLoadDialog = [&](int mode) {
        plat::GtkGameWindow* game = Gtk().Window();
        GtkWindow* parent = game && game->Toplevel() ? GTK_WINDOW(game->Toplevel()) : nullptr;
        Noting<plat::GtkDialogView> view(&inDialog, Game::SaveDialogId, "/nuberaki/dialogs/save_load.ui", parent);
        EXPECT_TRUE(view.Ok());
        // Has to be read here, because the view and its widgets end with this call.
        transient = parent && gtk_window_get_transient_for(GTK_WINDOW(view.Dialog())) == parent;
        return SaveOrLoad(view, mode);
    };
    int notices = 0;
    s.ShowNotice = [&](const char*, int) { ++notices; };
    ScopedServices scoped(s);
    // The actions are queued before the command is sent, as the dialog runs to its end inside one
    // StepFrame. The reference also lets the test check at the end that every action was used up.
    auto& q = plat::Dialogs().queued[Game::SaveDialogId];
    q.push_back({"select", {"1021", "4"}});
    q.push_back({"text", {"1023", reinterpret_cast<const char*>(u8"テスト")}});
    q.push_back({"shot", {(nbtest::TempDir() / "dialog.png").string()}});
    q.push_back({"click", {"1"}});

    StepFrame();
    StepFrame();
    // Taken after two whole frames. The dialog must see these same counters, and the two later
    // steps then add exactly 2.
    const Moment before = Now();
    SendCommand(40010);
    StepFrame(); // takes the command: the dialog runs inside it
    StepFrame();

    EXPECT_TRUE(transient);
    ASSERT_GE(inDialog.size(), 2u);
    for (const Moment& m : inDialog) {
        EXPECT_EQ(m.counters[0], before.counters[0]);
        EXPECT_EQ(m.counters[1], before.counters[1]);
        EXPECT_EQ(m.frame, inDialog.front().frame);
    }
    EXPECT_EQ(g_Shell.FrameCounters[0], before.counters[0] + 2);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(Game::ReadSaveHeader(5)->comment, plat::Sjis(u8"テスト"));
    // A PNG file starts with one non-ASCII byte, then the letters PNG, hence the three characters
    // from offset 1.
    EXPECT_EQ(nbtest::ReadBytes(nbtest::TempDir() / "dialog.png").substr(1, 3), "PNG");
    EXPECT_EQ(g_Input.HeldKeys, 0u);
    EXPECT_TRUE(q.empty());
}

} // namespace
