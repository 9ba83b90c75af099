// Front images, PNG dumps and the single-instance lock.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/instance_lock.hpp"
#include "platform/memory_present_target.hpp"
#include "platform/png_writer.hpp"
#include "platform/window.hpp"
#include "support/test_support.hpp"

namespace {

// A w x h 32-bit picture whose pixel (x, y) is 0xTTRRGGBB with T = 0x5A.
std::vector<uint32_t> Picture(int w, int h) {
    // x starts at bit 12 and y fills bits 2 to 11, so up to 4096 x 1024 no two pixels share a
    // value. The low bit keeps a copied pixel apart from the 0 of an untouched one. Pixel (1, 1)
    // is 0x5A001005.
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[static_cast<size_t>(y) * w + x] = 0x5A000000u | (x << 12) | (y << 2) | 1u;
    return p;
}

// Snapshots hold 0 in the top byte, so the 0x5A has to go before a comparison.
uint32_t Rgb(uint32_t p) { return p & 0xFFFFFFu; }

TEST(MemoryPresentTarget, CopiesTopDownAndBottomUpRectanglesClipped) {
    const int W = 40, H = 30;
    auto pic = Picture(W, H);
    auto* base = reinterpret_cast<const uint8_t*>(pic.data());
    struct Case {
        plat::Rect r;
        bool bottomUp;
        // What should reach the target. The fourth case starts at row 25 of 24, which leaves top
        // 25 below bottom 24 and no pixel inside.
        plat::Rect clipped;
    } cases[] = {
        {{2, 3, 12, 9}, false, {2, 3, 12, 9}},
        {{2, 3, 12, 9}, true, {2, 3, 12, 9}},
        {{-5, -4, 6, 5}, false, {0, 0, 6, 5}},
        {{30, 25, 50, 40}, true, {30, 25, 32, 24 + 0}}, // fully clipped below (target 32x24)
        {{28, 20, 45, 29}, false, {28, 20, 32, 24}},
    };
    for (const Case& c : cases) {
        plat::MemoryPresentTarget target(32, 24);
        // The same pixels seen as a bottom-up buffer: row y lives at H-1-y.
        std::vector<uint32_t> flipped(pic.size());
        for (int y = 0; y < H; ++y)
            std::copy_n(pic.begin() + y * W, W, flipped.begin() + (H - 1 - y) * W);
        auto* fbase = reinterpret_cast<const uint8_t*>(flipped.data());
        const uint8_t* first;
        std::ptrdiff_t pitch;
        if (c.bottomUp) {
            // first addresses the rectangle's top left pixel in either layout. For top 3 and left
            // 2 that is row 26 of the flipped buffer, (26 * 40 + 2) * 4 = 4168 bytes in. The
            // negative pitch then steps to row 25, which holds picture row 4.
            first = fbase + (static_cast<std::ptrdiff_t>(H - 1 - c.r.top) * W + c.r.left) * 4;
            pitch = -W * 4;
        } else {
            first = base + (static_cast<std::ptrdiff_t>(c.r.top) * W + c.r.left) * 4;
            pitch = W * 4;
        }
        target.PresentRect(c.r, first, pitch);
        auto shot = target.Snapshot();
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                bool inside = x >= c.clipped.left && x < c.clipped.right && y >= c.clipped.top &&
                              y < c.clipped.bottom;
                // Pixels outside the clipped rectangle must still be 0, which catches writes
                // beyond it.
                uint32_t want = inside ? Rgb(pic[y * W + x]) : 0u;
                ASSERT_EQ(shot.At(x, y), want) << x << "," << y;
            }
        // A rectangle clipped to nothing leaves no log entry; otherwise the entry is the clipped
        // rectangle, not the one passed in.
        if (c.clipped.Empty())
            EXPECT_TRUE(target.PresentLog().empty());
        else
            EXPECT_EQ(target.PresentLog(), std::vector<plat::Rect>{c.clipped});
    }
}

TEST(PngDump, DecodesToTheFrontImageAndRepeatsByteForByte) {
    plat::ScopedPlatform scoped(std::make_unique<plat::HeadlessPlatform>());
    auto window = plat::CreateGameWindow("t", nullptr, nullptr);
    ASSERT_TRUE(window);
    auto pic = Picture(800, 600);
    window->Present().PresentRect({0, 0, 800, 600}, reinterpret_cast<const uint8_t*>(pic.data()),
                                  800 * 4);
    // The dump takes no window argument and works on the current game window, so the window must
    // exist and have its picture by now.
    ASSERT_TRUE(plat::DumpFrontImagePng("a.png"));
    ASSERT_TRUE(plat::DumpFrontImagePng("b.png"));
    std::string a = nbtest::ReadBytes("a.png"), b = nbtest::ReadBytes("b.png");
    EXPECT_EQ(a, b);
    auto decoded = plat::DecodePng(std::vector<uint8_t>(a.begin(), a.end()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 800);
    EXPECT_EQ(decoded->height, 600);
    EXPECT_EQ(decoded->pixels, window->Present().Snapshot().pixels);
    EXPECT_EQ(decoded->At(799, 599), Rgb(pic.back()));
    // No time chunk: the same pixels give the same bytes in any second.
    EXPECT_EQ(a.find("tIME"), std::string::npos);
}

TEST(PngDump, OnExitWhenTheWindowGoes) {
    plat::ScopedPlatform scoped(std::make_unique<plat::HeadlessPlatform>());
    std::string path = (nbtest::TempDir() / "exit.png").string();
    setenv("NUBERAKI_DUMP_ON_EXIT", path.c_str(), 1);
    {
        auto window = plat::CreateGameWindow("t", nullptr, nullptr);
        EXPECT_EQ(plat::CurrentGameWindow(), window.get());
        // Destroy clears the current window at once, while the object itself lives on to the
        // closing brace.
        window->Destroy();
        EXPECT_EQ(plat::CurrentGameWindow(), nullptr);
    }
    unsetenv("NUBERAKI_DUMP_ON_EXIT");
    EXPECT_TRUE(plat::IsRegularFile(path));
    EXPECT_FALSE(plat::DumpFrontImagePng("none.png")); // no window left
}

// Runs fn in a child process; its exit status. The child forgets the
// parent's lock descriptors (closing them does not unlock the parent's).
template <class Fn>
int InChild(Fn fn) {
    pid_t pid = fork();
    if (pid == 0) {
        // Must come before fn. The fork copies the parent's record of the locks it holds, and with
        // that record AcquireSingleInstance would answer true as for a lock already ours.
        plat::ReleaseInstanceLocks();
        // _exit skips the exit handlers and unwritten stdio buffers copied from the parent. An
        // exit status carries 8 bits, so fn should return 0 to 255.
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // -1 lies outside the exit status range, so a child killed by a signal can't pass for a 0 or a
    // 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstanceLock, SecondProcessIsRefusedOtherKeysPassAndDeathFreesIt) {
    plat::ScopedPlatform scoped(std::make_unique<plat::HeadlessPlatform>());
    // The pid keeps two test runs at the same time off each other's lock.
    std::string key = "locktest-" + std::to_string(getpid());
    setenv("NUBERAKI_INSTANCE_KEY", key.c_str(), 1);
    ASSERT_TRUE(plat::AcquireSingleInstance("NUBERAKI01"));
    EXPECT_TRUE(plat::AcquireSingleInstance("NUBERAKI01")); // already ours
    // The parent holds this lock, so the child reports 0. Another name under the same key is a
    // separate lock and gives 1.
    EXPECT_EQ(InChild([] { return plat::AcquireSingleInstance("NUBERAKI01") ? 1 : 0; }), 0);
    EXPECT_EQ(InChild([] { return plat::AcquireSingleInstance("OTHER") ? 1 : 0; }), 1);
    plat::ReleaseInstanceLocks();

    // A holder killed by SIGKILL leaves the lock free.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Forked by hand, since InChild waits for its child to end and this one has to stay alive
    // holding the lock.
    pid_t holder = fork();
    if (holder == 0) {
        char c = plat::AcquireSingleInstance("NUBERAKI01") ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    // Blocks until the holder has tried for the lock, so the attempt below can't run ahead of it.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(InChild([] { return plat::AcquireSingleInstance("NUBERAKI01") ? 1 : 0; }), 0);
    kill(holder, SIGKILL);
    // The wait makes sure the holder is gone and its descriptors are closed before the lock is
    // tried again.
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(plat::AcquireSingleInstance("NUBERAKI01"));
    plat::ReleaseInstanceLocks();
    unsetenv("NUBERAKI_INSTANCE_KEY");
}

TEST(InstanceLock, UntrustedFilesLetTheGameRun) {
    // A link to a missing target and a path in a missing directory both give Untrusted; a plain
    // new file gives Acquired.
    std::filesystem::create_symlink("/nonexistent-target", "link.lock");
    EXPECT_EQ(plat::LockInstanceFile("link.lock"), plat::LockResult::Untrusted);
    EXPECT_EQ(plat::LockInstanceFile("no/such/dir.lock"), plat::LockResult::Untrusted);
    EXPECT_EQ(plat::LockInstanceFile("own.lock"), plat::LockResult::Acquired);
    plat::ReleaseInstanceLocks();
}

TEST(InstanceLock, HeadlessKeysDifferPerProcessWithoutTheVariable) {
    unsetenv("NUBERAKI_INSTANCE_KEY");
    plat::HeadlessPlatform a;
    auto mine = a.InstanceLockPath("K");
    EXPECT_EQ(mine, a.InstanceLockPath("K"));
    // The child works out its own path and compares it with its copy of the parent's; 0 means they
    // differ.
    EXPECT_EQ(InChild([&] { return a.InstanceLockPath("K") == mine ? 1 : 0; }), 0);
}

} // namespace
