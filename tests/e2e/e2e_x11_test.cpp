// nuberaki01 on the GTK back end under a display, playing a copy of the
// packed sample game: the window found by its class, its client area read
// back from the server, a second start and the F12 ending.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the command through the shell and returns all it prints to standard output. fgets hands
// over at most 255 characters at a time, so longer lines are joined here. The closing newline is
// kept for callers to trim, and a failed popen gives the same empty string as a silent command.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
}

// SetUp builds a private game folder, Start launches the copy in it, and ReachTitle learns where
// the window lies. MoveTo, ClickAt and ServerPixel add the offsets that ReachTitle stores, so they
// mean client coordinates only after it has returned true.
class WindowRun : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        // These must be settled before gtk_init_check, because GDK picks its back end there. The
        // forked game inherits them too.
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("NUBERAKI_PLATFORM");
        // The test process needs its own display connection, since it reads pixels off the root
        // window itself.
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        dir_ = nbtest::TempDir() / "game";
        fs::create_directories(dir_);
        // "-packed" is joined to NB_SAMPLE_DIR by literal concatenation, so that macro has to
        // expand to a string literal.
        for (const char* name : {"system.saf", "script.saf", "sound.saf"})
            fs::copy_file(fs::path(NB_SAMPLE_DIR "-packed") / name, dir_ / name);
        fs::copy_file(NB_PROGRAM, dir_ / "nuberaki01");
        // The comment line and the CRLF endings are bait: the menu test checks that they are still
        // at the head of the file after the game has written its settings.
        nbtest::WriteBytes(dir_ / "nuberaki01.ini", "; kept\r\n[NUBERAKI01]\r\nFullScreen=0\r\n");
    }

    // Returns the child's pid, which the caller passes to Wait to collect its exit status. The
    // variables are set after the fork, so each run has its own log and the test's environment
    // stays as it was.
    pid_t Start(const fs::path& log) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("NUBERAKI_DEBUG_LOG", log.c_str(), 1);
            setenv("NUBERAKI_TRACE", "1", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("NUBERAKI_DUMP_ON_EXIT", (nbtest::TempDir() / "exit.png").c_str(), 1);
            const std::string program = (dir_ / "nuberaki01").string();
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit keeps the child from running the test program's
            // exit handlers or flushing its copied buffers, and Wait then reports 127.
            _exit(127);
        }
        return pid;
    }
    // Blocks until the child ends. Death by a signal gives -1, which no exit code (0 to 255) can
    // equal.
    static int Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Polls before it sleeps, so a condition that already holds costs nothing. The default 200
    // tries of 50 ms make about 10 seconds, and the 600 used for slower steps about 30, plus the
    // time done() itself takes.
    template <typename F>
    static bool Until(F done, int tries = 200) {
        for (int i = 0; i < tries; ++i) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Waits for the window and the logo, reads where the client area sits
    // on the server, clicks the logo away and waits for the title.
    bool ReachTitle(const fs::path& log) {
        // The window and the log line can appear in either order, so both are asked for on each
        // try. wid_ is refreshed every time and keeps the id from the last one.
        if (!Until([&] {
                wid_ = Output("xdotool search --onlyvisible --class nuberaki01 2>/dev/null | head -1");
                return !wid_.empty() && fs::exists(log) &&
                       nbtest::ReadBytes(log).find("trace: logo") != std::string::npos;
            }))
            return false;
        // The id is pasted into later shell commands, where a leftover newline would end the
        // command early.
        wid_.erase(wid_.find_last_not_of("\n") + 1);
        const std::string text = nbtest::ReadBytes(log);
        // The game logs where its 800x600 client area starts inside the window. Any other client
        // size fails the match, and so fails here.
        const size_t at = text.find("window: client 800x600 at ");
        if (at == std::string::npos ||
            std::sscanf(text.c_str() + at, "window: client 800x600 at %d,%d", &ox_, &oy_) != 2)
            return false;
        // With --shell the tool prints lines such as X=100 and Y=50, which give the window's place
        // on the screen.
        geometry_ = Output("xdotool getwindowgeometry --shell " + wid_);
        if (std::sscanf(geometry_.c_str() + geometry_.find("X="), "X=%d", &x_) != 1 ||
            std::sscanf(geometry_.c_str() + geometry_.find("Y="), "Y=%d", &y_) != 1)
            return false;
        ClickAt(400, 300);
        if (!Until([&] { return nbtest::ReadBytes(log).find("trace: title") != std::string::npos; }, 600))
            return false;
        // The trace line tells that the title was reached, not that its picture is on the screen,
        // hence the short wait before anyone reads pixels.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return true;
    }
    // Screen position is window origin plus client offset plus client point: with x_ = 100, ox_ =
    // 5 and cx = 400 the pointer goes to 505.
    void MoveTo(int cx, int cy) {
        std::system(("xdotool mousemove " + std::to_string(x_ + ox_ + cx) + " " + std::to_string(y_ + oy_ + cy))
                        .c_str());
    }
    // The pointer rests for 0.2 seconds before the button goes down, so the move and the click
    // arrive as separate steps.
    void ClickAt(int cx, int cy) {
        std::system(("xdotool mousemove " + std::to_string(x_ + ox_ + cx) + " " + std::to_string(y_ + oy_ + cy) +
                     " sleep 0.2 click 1")
                        .c_str());
    }
    // The client area's pixel on the server as 0xRRGGBB.
    uint32_t ServerPixel(int cx, int cy) {
        // Reading from the root window gives what is really on the screen, so another window lying
        // on top would be read instead.
        GdkPixbuf* p = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x_ + ox_ + cx, y_ + oy_ + cy, 1, 1);
        // The failure value has its top byte set, so it never equals a 0xRRGGBB colour and the
        // comparison fails visibly.
        if (!p)
            return 0xFFFFFFFFu;
        const guchar* c = gdk_pixbuf_get_pixels(p);
        // Bytes 0x20, 0x20, 0x60 become 0x202060.
        const uint32_t rgb = static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
        g_object_unref(p);
        return rgb;
    }

    fs::path dir_;
    std::string wid_;
    std::string geometry_;
    // x_ and y_ are the window's origin from xdotool, ox_ and oy_ the client area's offset from
    // the game's log. They stay zero in a test that skips ReachTitle.
    int x_ = 0, y_ = 0, ox_ = 0, oy_ = 0;
};

TEST_F(WindowRun, TheWindowShowsTheFirstPageAndF12EndsIt) {
    const fs::path log = nbtest::TempDir() / "first.log";
    const pid_t first = Start(log);
    ASSERT_TRUE(ReachTitle(log));
    const std::string& wid = wid_;
    const std::string geometry = geometry_;
    const int x = x_, y = y_, ox = ox_, oy = oy_;
    // This is the middle of button 1, which spans 472..719 across and 352..391 down by the layout
    // checked in the title test.
    ClickAt(596, 372);
    // The reader waits on the first page with text: nothing moves but the cursor.
    ASSERT_TRUE(Until([&] { return nbtest::ReadBytes(log).find("trace: page 2 wait=1") != std::string::npos; }, 600))
        << nbtest::ReadBytes(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // A second start ends at once and opens nothing.
    const fs::path secondLog = nbtest::TempDir() / "second.log";
    // The first game is still running from the same folder here, which is what the second start
    // has to notice. Wait also proves that it ends by itself.
    EXPECT_EQ(Wait(Start(secondLog)), 0);
    EXPECT_EQ(nbtest::ReadBytes(secondLog).find("window:"), std::string::npos);

    // Taken while the game still runs, as the client area is gone from the screen once F12 has
    // ended it.
    GdkPixbuf* shown = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + ox, y + oy, 800, 600);
    ASSERT_NE(shown, nullptr);

    // The key goes to whichever window has the focus, so the game is focused first.
    std::system(("xdotool windowfocus --sync " + wid + " >/dev/null 2>&1; xdotool key F12").c_str());
    // The ini file and the exit picture are read below, so the process must have ended before
    // them.
    EXPECT_EQ(Wait(first), 0);
    EXPECT_NE(nbtest::ReadBytes(dir_ / "nuberaki01.ini").find("MessageSkip="), std::string::npos);

    GError* error = nullptr;
    GdkPixbuf* dumped = gdk_pixbuf_new_from_file((nbtest::TempDir() / "exit.png").c_str(), &error);
    ASSERT_NE(dumped, nullptr) << (error ? error->message : "");
    // The exit picture is dumped after the play's scene went: only its size.
    EXPECT_EQ(gdk_pixbuf_get_width(dumped), 800);
    EXPECT_EQ(gdk_pixbuf_get_height(dumped), 600);
    // On the server: the first page's background blue (0, 0, 160) within
    // the JPEG's error, and the half-transparent window's frame below.
    const int sc = gdk_pixbuf_get_n_channels(shown);
    // Rows are reached by the row stride, not by width times channels, because a pixbuf may pad
    // its rows.
    auto pixel = [&](int x, int y) { return gdk_pixbuf_get_pixels(shown) + y * gdk_pixbuf_get_rowstride(shown) + x * sc; };
    EXPECT_LE(pixel(50, 50)[0], 3);
    EXPECT_LE(pixel(50, 50)[1], 3);
    EXPECT_NEAR(pixel(50, 50)[2], 160, 3);
    EXPECT_NE(pixel(10, 590)[0], pixel(50, 50)[0]);
    g_object_unref(shown);
    g_object_unref(dumped);
}

// Goes through the menu straight from the logo without ReachTitle, so it works out the window
// position in locals and measures the menu click from the window's corner, not from the client
// area.
TEST_F(WindowRun, ExitFromTheMenuAsksAndEnds) {
    const fs::path log = nbtest::TempDir() / "run.log";
    const pid_t pid = Start(log);
    std::string wid;
    ASSERT_TRUE(Until([&] {
        wid = Output("xdotool search --onlyvisible --class nuberaki01 2>/dev/null | head -1");
        return !wid.empty() && fs::exists(log) && nbtest::ReadBytes(log).find("trace: logo") != std::string::npos;
    }));
    wid.erase(wid.find_last_not_of("\n") + 1);
    const std::string geometry = Output("xdotool getwindowgeometry --shell " + wid);
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(geometry.c_str() + geometry.find("X="), "X=%d", &x), 1);
    ASSERT_EQ(std::sscanf(geometry.c_str() + geometry.find("Y="), "Y=%d", &y), 1);
    // システム, then its last item (終了), answered いいえ, then はい.
    const std::string open = "xdotool mousemove " + std::to_string(x + 25) + " " + std::to_string(y + 10) +
                             " click 1 sleep 0.5 key Up Return sleep 1 ";
    // Looks for the complete log line including the answer. The log only grows, but the "No" line
    // cannot satisfy the later search for "Yes".
    auto boxes = [&](const char* answer) {
        const std::string text = nbtest::ReadBytes(log);
        return text.find("MessageBox (game window) [終了] \"終了してもよろしいですか？\" style 0x141 -> " +
                         std::string(answer) + "\n") != std::string::npos;
    };
    std::system((open + "key alt+n").c_str());
    EXPECT_TRUE(Until([&] { return boxes("No"); }));
    // With WNOHANG a result of 0 means that the child is still running, so the refusal did not end
    // the game.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "ended after No";
    std::system((open + "key alt+y").c_str());
    EXPECT_TRUE(Until([&] { return boxes("Yes"); }));
    EXPECT_EQ(Wait(pid), 0);
    const std::string ini = nbtest::ReadBytes(dir_ / "nuberaki01.ini");
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(ini.rfind("; kept\r\n[NUBERAKI01]\r\n", 0), 0u);
    EXPECT_NE(ini.find("MessageSkip="), std::string::npos);
}

TEST_F(WindowRun, TheTitleShowsItsButtonsAndTheHover) {
    const fs::path log = nbtest::TempDir() / "title.log";
    const pid_t pid = Start(log);
    ASSERT_TRUE(ReachTitle(log)) << nbtest::ReadBytes(log);
    EXPECT_NE(nbtest::ReadBytes(log).find("Sound: "), std::string::npos) << "the dummy driver opened";
    // Parks the pointer left of the buttons, which begin at x = 472, so none shows its hover
    // colour during the first readings.
    MoveTo(100, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Each button's white marker at its top-left, its normal colour inside.
    EXPECT_EQ(ServerPixel(0, 0), 0xFFFFFFu) << "the background's marker";
    EXPECT_EQ(ServerPixel(300, 200), 0x202060u) << "the background";
    for (int i = 0; i < 6; ++i) {
        // Only red changes from button to button: button 2 has 40 + 60 = 100, giving 0x643CA0. The
        // two points read below are just inside the marker and at the opposite corner of a 248x40
        // button.
        const uint32_t normal = static_cast<uint32_t>(40 + 30 * i) << 16 | 60u << 8 | 160u;
        EXPECT_EQ(ServerPixel(472, 304 + 48 * i), 0xFFFFFFu) << "marker " << i;
        EXPECT_EQ(ServerPixel(473, 305 + 48 * i), normal) << "button " << i;
        EXPECT_EQ(ServerPixel(719, 343 + 48 * i), normal) << "button " << i;
    }
    // The pointer over button 2: its hover colour, the others unchanged.
    MoveTo(596, 420);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Red and green stay at 100 and 60 while blue rises from 160 to 230.
    EXPECT_EQ(ServerPixel(473, 401), 0x643CE6u) << "button 2 hovered";
    EXPECT_EQ(ServerPixel(473, 353), 0x463CA0u) << "button 1 normal";
    std::system(("xdotool windowfocus --sync " + wid_ + " >/dev/null 2>&1; xdotool key F12").c_str());
    EXPECT_EQ(Wait(pid), 0);
}

} // namespace

namespace {

// The quick-load question on the real window: the yes/no box drawn over
// the first page, its "はい" red under the pointer, "いいえ" answering it.
TEST_F(WindowRun, TheYesNoBoxOverTheFirstPage) {
    const fs::path log = nbtest::TempDir() / "box.log";
    const pid_t pid = Start(log);
    ASSERT_TRUE(ReachTitle(log)) << nbtest::ReadBytes(log);
    ClickAt(596, 372);
    ASSERT_TRUE(Until([&] { return nbtest::ReadBytes(log).find("trace: page 2 wait=1") != std::string::npos; }, 600))
        << nbtest::ReadBytes(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Each call returns a new pixbuf, which is released at the end of the test.
    auto grab = [&] { return gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x_ + ox_, y_ + oy_, 800, 600); };
    GdkPixbuf* before = grab();
    ASSERT_NE(before, nullptr);
    // The quick-load button, then the pointer over "はい".
    ClickAt(770, 550);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    MoveTo(320, 210);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    GdkPixbuf* box = grab();
    ASSERT_NE(box, nullptr);
    const fs::path shot = nbtest::TempDir() / "yes_no.png";
    EXPECT_TRUE(gdk_pixbuf_save(box, shot.c_str(), "png", nullptr, nullptr));
    // Setting NB_KEEP_SHOTS to an existing folder keeps the picture for a look by eye.
    if (const char* keep = std::getenv("NB_KEEP_SHOTS"))
        fs::copy_file(shot, fs::path(keep) / shot.filename(), fs::copy_options::overwrite_existing);
    // Answers "いいえ", so the game goes on and F12 is still needed to end it.
    ClickAt(450, 210);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::system(("xdotool windowfocus --sync " + wid_ + " >/dev/null 2>&1; xdotool key F12").c_str());
    EXPECT_EQ(Wait(pid), 0);

    // Where "はい" is printed (304..368, 194..226): changed, and red ink.
    const int n = gdk_pixbuf_get_n_channels(box), stride = gdk_pixbuf_get_rowstride(box);
    // Each comparison adds 0 or 1, so these count pixels out of 64 x 32 = 2048. The low limits
    // below ask for some printed strokes, not for an exact glyph shape.
    int changed = 0, red = 0;
    for (int py = 194; py < 226; ++py)
        for (int px = 304; px < 368; ++px) {
            const guchar* a = gdk_pixbuf_get_pixels(before) + py * stride + px * n;
            const guchar* b = gdk_pixbuf_get_pixels(box) + py * stride + px * n;
            changed += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
            red += b[0] > 200 && b[1] < 60 && b[2] < 60;
        }
    EXPECT_GT(changed, 20);
    EXPECT_GT(red, 5);
    EXPECT_EQ(nbtest::ReadBytes(log).find("Exception Error:"), std::string::npos) << nbtest::ReadBytes(log);
    g_object_unref(before);
    g_object_unref(box);
}

} // namespace
