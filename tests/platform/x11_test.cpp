// The GTK back end on a real X display (run under xvfb-run).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/accelerators.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "platform/menu_model.hpp"
#include "platform/text.hpp"
#include "platform/window.hpp"
#include "support/test_support.hpp"

namespace {

using plat::Message;
using plat::MessageKind;

// Events from the X server arrive asynchronously: run the loop until pred
// holds, at most `rounds` times 5 ms.
template <class Pred>
bool RunUntil(Pred pred, int rounds = 400) {
    // The default of 400 rounds allows at least 2 seconds of sleep before giving up. The predicate
    // runs after the pending events are handled, so it sees their effects.
    for (int i = 0; i < rounds; ++i) {
        // FALSE means don't block: the loop ends as soon as nothing is pending.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (pred())
            return true;
        g_usleep(5000);
    }
    return false;
}

void Settle(int rounds = 10) {
    // The predicate fails on purpose, so the loop runs its full count: 10 rounds are at least 50
    // ms. Used where there is no condition to wait for, such as proving that something does not
    // happen.
    RunUntil([] { return false; }, rounds);
}

void Xdotool(const std::string& args) {
    // xdotool is another client of the X server, so requests still buffered here must be sent
    // before it acts.
    gdk_display_flush(gdk_display_get_default());
    std::string cmd = "xdotool " + args;
    // A fatal failure returns from this helper alone; the calling test carries on.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// Gives each test its own GTK platform and log path, and Open adds the window. Tests send real
// input with xdotool, run the GTK loop until it arrives, then look at the message queue through
// Drain or at the key state through Keys.
class GtkWindowTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        // Never a developer's Wayland desktop, and no accessibility bus.
        setenv("GDK_BACKEND", "x11", 1);
        // These variables have to be set before Init, because GTK reads them as it starts up.
        setenv("NO_AT_BRIDGE", "1", 1);
        unsetenv("WAYLAND_DISPLAY");
        log_ = nbtest::TempDir() / "debug.log";
        setenv("NUBERAKI_DEBUG_LOG", log_.c_str(), 1);
        scoped_ = std::make_unique<plat::ScopedPlatform>(std::make_unique<plat::GtkPlatform>());
        // Borrowed from scoped_, which owns the platform.
        platform_ = static_cast<plat::GtkPlatform*>(&scoped_->Get());
        platform_->Init();
    }

    // Called by each test rather than by SetUp, since the popup choice has to be made before the
    // window builds its menu bar.
    void Open(bool withDebugPopup = false) {
        if (!withDebugPopup)
            menu_.RemovePopup(2);
        window_ = plat::CreateGameWindow(plat::Sjis(u8"ぬべらき１"), &menu_, &keys_);
        gtk_ = static_cast<plat::GtkGameWindow*>(window_.get());
        // xdotool keys go to the focused window, so being mapped is not enough; the toplevel must
        // be active too.
        ASSERT_TRUE(RunUntil([&] {
            return gtk_widget_get_mapped(gtk_->DrawingArea()) &&
                   gtk_window_is_active(GTK_WINDOW(gtk_->Toplevel()));
        })) << "the window never got the focus";
        // Throws away the messages from start-up, so a test begins with an empty queue.
        Drain();
    }

    std::vector<Message> Drain() {
        // The plat:: is needed: a plain Drain would name this method. This call moves pending
        // events into the queue, which the loop below then empties.
        plat::Drain(false);
        std::vector<Message> out;
        while (auto m = plat::Pop())
            out.push_back(*m);
        return out;
    }

    std::array<uint8_t, 256> Keys() {
        std::array<uint8_t, 256> keys{};
        // A read uses up taps: a key pressed and released since the last read shows as 0x80 once
        // and as 0 the next time. Calling Keys() just to clear old taps is therefore useful.
        plat::ReadKeyboard(keys.data());
        return keys;
    }

    // Presses until the key shows in a read (the X round trip is async).
    bool KeyShows(const std::string& xkey, uint8_t dik) {
        Xdotool("key " + xkey);
        return RunUntil([&] {
            // Events have to be handled before the read, or the key state would not change. The
            // predicate reads the keyboard in each round, so on success the tap has been used up.
            plat::Drain(false);
            return Keys()[dik] == 0x80;
        }, 200);
    }

    void TearDown() override {
        // The window goes before the platform it was created by. Both also work when SetUp skipped
        // and the pointers are still null.
        window_.reset();
        scoped_.reset();
        unsetenv("NUBERAKI_DEBUG_LOG");
    }

    std::filesystem::path log_;
    // The window gets the addresses of menu_ and keys_, so they have to outlive it; TearDown
    // resets window_ while both still exist.
    plat::MenuModel menu_ = plat::MenuModel::Menu110();
    plat::Accelerators keys_ = plat::Accelerators::Table128();
    std::unique_ptr<plat::ScopedPlatform> scoped_;
    plat::GtkPlatform* platform_ = nullptr;
    std::unique_ptr<plat::GameWindow> window_;
    plat::GtkGameWindow* gtk_ = nullptr;
};

std::vector<std::string> PopupLabels(GtkWidget* bar) {
    std::vector<std::string> labels;
    GList* children = gtk_container_get_children(GTK_CONTAINER(bar));
    for (GList* l = children; l; l = l->next)
        labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)));
    // Frees the list cells alone. The widgets belong to the menu bar, and the labels were copied
    // into strings.
    g_list_free(children);
    return labels;
}

TEST_F(GtkWindowTest, ToplevelAreaAndPopups) {
    Open();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(gtk_->Toplevel())),
                 reinterpret_cast<const char*>(u8"ぬべらき１"));
    EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(gtk_->Toplevel())));
    EXPECT_EQ(gtk_widget_get_allocated_width(gtk_->DrawingArea()), 800);
    EXPECT_EQ(gtk_widget_get_allocated_height(gtk_->DrawingArea()), 600);
    // The menu bar takes space at the top, so the client area starts lower than the toplevel.
    EXPECT_GT(gtk_->ClientOffset().y, 0); // below the menu bar
    std::vector<std::string> want = {reinterpret_cast<const char*>(u8"システム"),
                                     reinterpret_cast<const char*>(u8"シナリオ")};
    EXPECT_EQ(PopupLabels(gtk_->MenuBar()), want);
    EXPECT_STREQ(gtk_menu_item_get_label(GTK_MENU_ITEM(gtk_->ItemWidget(40000))),
                 reinterpret_cast<const char*>(u8"終了(_X)"));
    EXPECT_EQ(g_get_prgname(), std::string("nuberaki01"));
    // Found by its class, as the whole-program tests find it.
    FILE* search = popen("xdotool search --class '^nuberaki01$'", "r");
    ASSERT_TRUE(search);
    char line[64] = {};
    // xdotool prints one window id per line; no output at all means no window has the class.
    bool found = fgets(line, sizeof line, search) != nullptr;
    pclose(search);
    EXPECT_TRUE(found);
    // Rebuilds the line the platform should have logged when the window opened, with the offset
    // GTK really gave.
    std::string offset = "window: client 800x600 at " + std::to_string(gtk_->ClientOffset().x) +
                         "," + std::to_string(gtk_->ClientOffset().y) + "\n";
    EXPECT_NE(nbtest::ReadBytes(log_).find(offset), std::string::npos);
}

TEST_F(GtkWindowTest, DebugPopupStaysWhenAsked) {
    Open(true);
    EXPECT_EQ(PopupLabels(gtk_->MenuBar()).size(), 3u);
    // Removing a popup from the model after the window is open must take its widgets away too, so
    // the lookup of one of its items gives null.
    menu_.RemovePopup(2);
    EXPECT_EQ(PopupLabels(gtk_->MenuBar()).size(), 2u);
    EXPECT_EQ(gtk_->ItemWidget(40013), nullptr);
}

TEST_F(GtkWindowTest, WidgetsFollowTheModelAndRadiosQueueOnlyUserChoices) {
    Open();
    menu_.SetEnabled(40003, false);
    EXPECT_FALSE(gtk_widget_get_sensitive(gtk_->ItemWidget(40003)));
    // Hiding and showing the bar must not bring a disabled item back to life, hence the second
    // check of 40003.
    gtk_->ShowMenuBar(false);
    EXPECT_FALSE(gtk_->MenuBarShown());
    gtk_->ShowMenuBar(true);
    EXPECT_TRUE(gtk_->MenuBarShown());
    EXPECT_FALSE(gtk_widget_get_sensitive(gtk_->ItemWidget(40003)));
    menu_.SetEnabled(40003, true);
    EXPECT_TRUE(gtk_widget_get_sensitive(gtk_->ItemWidget(40003)));

    Drain();
    // Marks 40018 within the group 40017 to 40020, which clears the mark of the others.
    menu_.CheckRadio(40017, 40020, 40018);
    auto* w18 = GTK_CHECK_MENU_ITEM(gtk_->ItemWidget(40018));
    auto* w19 = GTK_CHECK_MENU_ITEM(gtk_->ItemWidget(40019));
    EXPECT_TRUE(gtk_check_menu_item_get_active(w18));
    EXPECT_FALSE(gtk_check_menu_item_get_active(w19));
    EXPECT_TRUE(Drain().empty()); // the model's change queues nothing

    // A user's activation queues the command, checked or not, and moves no
    // mark by itself.
    gtk_menu_item_activate(GTK_MENU_ITEM(w18));
    // 40019 is not the marked item. GTK by itself would toggle a check item on activation, but
    // here the mark follows the model, which changes when the game handles the command.
    gtk_menu_item_activate(GTK_MENU_ITEM(w19));
    auto msgs = Drain();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].kind, MessageKind::Command);
    EXPECT_EQ(msgs[0].id, 40018);
    EXPECT_EQ(msgs[1].id, 40019);
    EXPECT_TRUE(gtk_check_menu_item_get_active(w18));
    EXPECT_FALSE(gtk_check_menu_item_get_active(w19));
    EXPECT_TRUE(menu_.IsChecked(40018));
    EXPECT_FALSE(menu_.IsChecked(40019));
}

TEST_F(GtkWindowTest, F10ThenDownOpensNoMenu) {
    Open();
    // In GTK F10 normally moves the focus to the menu bar, and Down would then open a popup. The
    // key has to reach the accelerator table instead.
    Xdotool("key F10");
    Xdotool("key Down");
    Settle(40);
    auto msgs = Drain();
    // Two signs of an open menu are checked: a selected item on the bar, and a mapped submenu.
    EXPECT_EQ(gtk_menu_shell_get_selected_item(GTK_MENU_SHELL(gtk_->MenuBar())), nullptr);
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_->MenuBar()));
    for (GList* l = children; l; l = l->next) {
        GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(l->data));
        EXPECT_FALSE(sub && gtk_widget_get_mapped(sub));
    }
    g_list_free(children);
    // F10 is accelerator 40002, which the menu model has enabled.
    bool sawF10 = false;
    for (auto& m : msgs)
        sawF10 |= m.kind == MessageKind::Command && m.id == 40002;
    EXPECT_TRUE(sawF10);
}

plat::FrontImage ReadBack(GtkWidget* area) {
    // Reads the pixels back from the window on the X server, not from the front image, so it shows
    // what was really drawn.
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gtk_widget_get_window(area), 0, 0, 800, 600);
    plat::FrontImage image{800, 600, std::vector<uint32_t>(800 * 600)};
    // An empty image compares unequal to the front image, so RunUntil simply tries again.
    if (!pb)
        return {};
    // Rows may be padded, so the step between them is the stride and not 800 * channels. An alpha
    // channel, if present, is skipped.
    int stride = gdk_pixbuf_get_rowstride(pb);
    int channels = gdk_pixbuf_get_n_channels(pb);
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const guchar* p = px + y * stride + x * channels;
            // The top byte stays 0, as in a Snapshot, so the two pixel vectors compare directly.
            image.pixels[y * 800 + x] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        }
    g_object_unref(pb);
    return image;
}

TEST_F(GtkWindowTest, TheServerShowsTheFrontImageAlsoAfterAnExpose) {
    Open();
    // Red grows with x and green with y, each reaching 255 at the far edge, so a shifted or
    // mirrored picture can't match.
    std::vector<uint32_t> pic(800 * 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            pic[y * 800 + x] = 0xFF000000u | ((x * 255 / 799) << 16) | ((y * 255 / 599) << 8) |
                               ((x ^ y) & 0xFF);
    // Bottom-up, as the back buffer is.
    window_->Present().PresentRect({0, 0, 800, 600},
                                   reinterpret_cast<const uint8_t*>(&pic[599 * 800]), -800 * 4);
    plat::FrontImage front = window_->Present().Snapshot();
    // The present started at the last row with a negative pitch, so row 0 on screen is row 599 of
    // pic.
    EXPECT_EQ(front.At(10, 0), pic[599 * 800 + 10] & 0xFFFFFF);
    ASSERT_TRUE(RunUntil([&] { return ReadBack(gtk_->DrawingArea()).pixels == front.pixels; }));

    // A larger window on top hides the game window. Once it is destroyed nothing is presented
    // again, so the picture has to come back from the stored front image.
    GtkWidget* cover = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(cover), 1280, 1024);
    gtk_window_move(GTK_WINDOW(cover), 0, 0);
    gtk_widget_show_all(cover);
    Settle(20);
    gtk_widget_destroy(cover);
    gtk_window_present(GTK_WINDOW(gtk_->Toplevel()));
    EXPECT_TRUE(RunUntil([&] { return ReadBack(gtk_->DrawingArea()).pixels == front.pixels; }));
}

TEST_F(GtkWindowTest, KeysGiveTheirDikCodes) {
    Open();
    // The pairs matter: Up is 0xC8 and keypad 8 is 0x48, Return is 0x1C and keypad Enter 0x9C. In
    // each pair the codes differ by 0x80.
    struct Case {
        const char* xkey;
        uint8_t dik;
    } cases[] = {
        {"Up", 0xC8},     {"KP_8", 0x48},       {"Return", 0x1C}, {"KP_Enter", 0x9C},
        {"Shift_L", 0x2A}, {"Shift_R", 0x36},   {"F12", 0x58},    {"Escape", 0x01},
        {"space", 0x39},  {"BackSpace", 0x0E},
    };
    for (const Case& c : cases) {
        // Uses up any tap left from before, so the next 0x80 belongs to this key.
        Keys();
        EXPECT_TRUE(KeyShows(c.xkey, c.dik)) << c.xkey;
        // The tap showed once; nothing else is down.
        auto after = Keys();
        for (int k = 0; k < 256; ++k)
            EXPECT_EQ(after[k], 0) << c.xkey << " left " << k << " down";
    }
    // Keypad 8 is the same key with NumLock on.
    Xdotool("key Num_Lock");
    Settle();
    Keys();
    EXPECT_TRUE(KeyShows("KP_8", 0x48));
    // NumLock is state of the X server and would outlast this test, so it is switched back.
    Xdotool("key Num_Lock");
    Settle();
    Drain();
}

TEST_F(GtkWindowTest, ATapBetweenTwoReadsStillShows) {
    Open();
    Keys();
    Xdotool("key Return");
    // Wait for the press and the release without reading the keyboard.
    std::vector<Message> msgs;
    ASSERT_TRUE(RunUntil([&] {
        // Collects across rounds because Drain empties the queue each time. Drain does not read
        // the keyboard, so the tap stays for the read below.
        for (auto& m : Drain())
            msgs.push_back(m);
        return !msgs.empty();
    }, 200));
    // Gives the release time to arrive, so the tap is over before the keyboard is read.
    Settle();
    ASSERT_EQ(msgs[0].kind, MessageKind::Char);
    EXPECT_EQ(msgs[0].byte, 0x0D);
    // 0x1C, the code of Return in the key test, sits from bit 16 up: the whole value is
    // 0x001C0001.
    EXPECT_EQ(msgs[0].keyData, (0x1Cu << 16) | 1u);
    // The first read reports the tap although the key is already up; the second finds nothing.
    EXPECT_EQ(Keys()[0x1C], 0x80);
    EXPECT_EQ(Keys()[0x1C], 0);
}

TEST_F(GtkWindowTest, PointerAndButtonsOnTheDrawingArea) {
    Open();
    int ox = 0, oy = 0;
    // xdotool moves in screen coordinates, so the area's origin is added to each client position.
    gdk_window_get_origin(gtk_widget_get_window(gtk_->DrawingArea()), &ox, &oy);
    Xdotool("mousemove " + std::to_string(ox + 120) + " " + std::to_string(oy + 80));
    ASSERT_TRUE(RunUntil([&] { return plat::GetPointerClientPos() == plat::Point{120, 80}; }));
    plat::MouseState m;
    // Clears movement and clicks that piled up before the click below.
    plat::ReadMouse(m);
    Xdotool("click 3");
    ASSERT_TRUE(RunUntil([&] {
        plat::ReadMouse(m);
        // X button 3, the right one, is index 1 here.
        return m.buttons[1] == 0x80;
    }, 200));
    plat::ReadMouse(m);
    EXPECT_EQ(m.buttons[1], 0); // the click showed once
    bool sawMove = false;
    for (auto& msg : Drain())
        sawMove |= msg.kind == MessageKind::MouseMove && msg.x == 120 && msg.y == 80;
    EXPECT_TRUE(sawMove);
    // One wheel notch away from the user, then two towards.
    plat::ReadMouse(m);
    Xdotool("click 4");
    ASSERT_TRUE(RunUntil([&] {
        plat::MouseState w;
        plat::ReadMouse(w);
        // A read returns the wheel movement since the last one, so reads are summed. What arrives
        // after the loop ends is caught in rest.
        m.wheel += w.wheel;
        return m.wheel != 0;
    }, 200));
    Settle();
    plat::MouseState rest;
    plat::ReadMouse(rest);
    // One notch counts 120, so two notches the other way give -240 below.
    EXPECT_EQ(m.wheel + rest.wheel, 120);
    Xdotool("click --repeat 2 5");
    Settle(40);
    plat::ReadMouse(m);
    EXPECT_EQ(m.wheel, -240);
    // A press on the menu bar is not on the drawing area.
    Xdotool("mousemove " + std::to_string(ox + 700) + " " + std::to_string(oy - 5));
    Settle();
    // oy - 5 is five pixels above the drawing area, on the menu bar.
    Xdotool("click 1");
    Settle(20);
    plat::ReadMouse(m);
    EXPECT_EQ(m.buttons[0], 0);
    Xdotool("key Escape"); // in case a menu opened
    Settle();
}

TEST_F(GtkWindowTest, HeldKeyReadsDownUntilReleased) {
    Open();
    Xdotool("keydown Return");
    ASSERT_TRUE(RunUntil([&] {
        plat::Drain(false);
        return Keys()[0x1C] == 0x80;
    }, 200));
    // Unlike a tap, a held key still shows on the second read.
    EXPECT_EQ(Keys()[0x1C], 0x80);
    Xdotool("keyup Return");
    ASSERT_TRUE(RunUntil([&] {
        plat::Drain(false);
        return Keys()[0x1C] == 0;
    }, 200));
    // Empties the queue of the characters the key produced.
    auto msgs = Drain();
    (void)msgs;
}

TEST_F(GtkWindowTest, FocusToAForeignToplevelClearsKeysAndDeactivates) {
    Open();
    Xdotool("keydown Shift_L");
    ASSERT_TRUE(RunUntil([&] {
        plat::Drain(false);
        return Keys()[0x2A] == 0x80;
    }, 200));
    Drain();
    // Made directly with GTK and not through the platform, so it stands for a window of another
    // program.
    GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_show_all(other);
    gtk_window_present(GTK_WINDOW(other));
    std::vector<Message> seen;
    bool deactivated = RunUntil([&] {
        for (auto& m : Drain())
            seen.push_back(m);
        // Looks through what has been collected so far, since the deactivation may arrive after
        // other messages.
        for (auto& m : seen)
            if (m.kind == MessageKind::ActivateApp && !m.active)
                return true;
        return false;
    });
    // Released before the checks, so that Shift does not stay down on the X server for later tests
    // whatever the result.
    Xdotool("keyup Shift_L");
    gtk_widget_destroy(other);
    EXPECT_TRUE(deactivated);
    EXPECT_FALSE(platform_->AppActive());
    uint8_t keys[256];
    // While the application is inactive a read reports Lost.
    EXPECT_EQ(plat::ReadKeyboard(keys), plat::ReadResult::Lost);
    gtk_window_present(GTK_WINDOW(gtk_->Toplevel()));
    EXPECT_TRUE(RunUntil([&] {
        Drain();
        return platform_->AppActive();
    }));
    // The release went to the other window, so Shift would stay down for good if losing the focus
    // did not clear the keys.
    EXPECT_EQ(Keys()[0x2A], 0); // released by the focus change
}

struct BoxProbe {
    GtkWindowTest* test;
    std::function<void()> whileOpen;
};

GtkWidget* FindBox() {
    // With several dialogs mapped the last one in the list wins; null means none is mapped. The
    // result is borrowed from GTK.
    GList* all = gtk_window_list_toplevels();
    GtkWidget* box = nullptr;
    for (GList* l = all; l; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
            box = GTK_WIDGET(l->data);
    g_list_free(all);
    return box;
}

// Runs fn once the box is mapped and focused (from inside its loop).
void WhenBoxOpens(std::function<void(GtkWidget*)> fn) {
    // Lives on the heap because the timer fires after WhenBoxOpens has returned. Both branches
    // that remove the timer delete it.
    struct Waiter {
        std::function<void(GtkWidget*)> fn;
        int ticks = 0;
    };
    auto* w = new Waiter{std::move(fn)};
    // Has to be called before MessageBox, which blocks; the box's own loop then runs this timer
    // every 10 ms.
    g_timeout_add(10, [](gpointer data) -> gboolean {
        auto* w = static_cast<Waiter*>(data);
        GtkWidget* box = FindBox();
        // A mapped box without focus is accepted after a while. Such a round counts twice, here
        // and at the check below, so a box unfocused from the start is taken on call 101, after
        // about 1 second.
        if (box && (gtk_window_is_active(GTK_WINDOW(box)) || ++w->ticks > 200)) {
            w->fn(box);
            delete w;
            return G_SOURCE_REMOVE;
        }
        // With no box at all, call 401 gives up after about 4 seconds and fn is not run.
        if (++w->ticks > 400) {
            delete w;
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }, w);
}

TEST_F(GtkWindowTest, CloseBoxReturnGivesNoAndCloseIsDroppedMeanwhile) {
    Open();
    bool stillActive = true;
    WhenBoxOpens([&](GtkWidget*) {
        // Asks the main window to close while the box is open; that request must be dropped, not
        // queued for later.
        gtk_window_close(GTK_WINDOW(gtk_->Toplevel()));
        // The focus is on the box and not on the game window, which must still count as the
        // application being active.
        platform_->CheckActivation();
        stillActive = platform_->AppActive();
        // BoxDefaultSecond makes No the default button, so Return answers No.
        std::system("xdotool key Return");
    });
    auto answer = plat::MessageBox(true, plat::Sjis(u8"終了してもよろしいですか？"),
                                   plat::Sjis(u8"終了"),
                                   plat::BoxYesNo | plat::BoxIconQuestion | plat::BoxDefaultSecond);
    EXPECT_EQ(answer, plat::AnswerNo);
    EXPECT_TRUE(stillActive); // the box is one of ours
    Settle();
    for (auto& m : Drain()) {
        // Checked after the box has closed, to catch a Close that was merely held back.
        EXPECT_NE(m.kind, MessageKind::Close);
        EXPECT_FALSE(m.kind == MessageKind::ActivateApp && !m.active);
    }
}

TEST_F(GtkWindowTest, AltYAnswersYesAndClosingGivesTheSafeAnswer) {
    Open();
    // The Y mnemonic picks Yes even though No is the default.
    WhenBoxOpens([](GtkWidget*) { std::system("xdotool key alt+y"); });
    EXPECT_EQ(plat::MessageBox(true, "q", "t", plat::BoxYesNo | plat::BoxDefaultSecond),
              plat::AnswerYes);
    // Closing the box chooses no button, so the safe answer comes back, which for this style is
    // Ignore.
    WhenBoxOpens([](GtkWidget* box) { gtk_window_close(GTK_WINDOW(box)); });
    EXPECT_EQ(plat::MessageBox(true, "q", "t", plat::BoxAbortRetryIgnore), plat::AnswerIgnore);
}

TEST_F(GtkWindowTest, SignalQueuesQuitAndClosesAnOpenBoxWithItsSafeAnswer) {
    Open();
    // Raised from inside the box's loop, so the box has to end by itself before MessageBox can
    // return.
    WhenBoxOpens([](GtkWidget*) { raise(SIGTERM); });
    // Yes is the default answer for this style, so No shows that the safe answer was used.
    EXPECT_EQ(plat::MessageBox(true, "q", "t", plat::BoxYesNo), plat::AnswerNo);
    bool quit = false;
    // The box is gone by now; the Quit message still has to come through the normal queue.
    RunUntil([&] {
        for (auto& msg : Drain())
            quit |= msg.kind == MessageKind::Quit;
        return quit;
    }, 100);
    EXPECT_TRUE(quit);
}

} // namespace
