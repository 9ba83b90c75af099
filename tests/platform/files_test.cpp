/*
 * Checks the file layer against real files under the current directory: finding paths whatever
 * their letter case, replacing a file as a whole, and renaming without overwriting. The failure
 * tests set a fault through FailNextWrite or the process-wide Seams(), make the call, then read
 * the disk to see that the old contents are still there. An injected write, rename or remove error
 * is used up by the first call it hits, so a later call must succeed. Where debug lines are
 * inspected, a headless platform has to be installed first, as it collects them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/files.hpp"
#include "platform/headless/headless_platform.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

class Resolver : public testing::Test {
protected:
    void SetUp() override {
        nbtest::WriteBytes("game/bgm/Title.OGG", "ogg");
        nbtest::WriteBytes(reinterpret_cast<const char*>(u8"game/表示.png"), "png");
        fs::create_directories("game/se");
    }
};

TEST_F(Resolver, FindsAnyLetterCaseAndBackslashes) {
    // Paths come in as CP932. In 95 5C the second byte equals a backslash, so separators have to
    // be told apart by character; splitting by byte would cut 表 in half. The result is the name as
    // stored on disk, in UTF-8.
    struct Case {
        const char* path;
        const char* found;
    } cases[] = {
        {"game/bgm/Title.OGG", "game/bgm/Title.OGG"},
        {"GAME\\BGM\\TITLE.OGG", "game/bgm/Title.OGG"},
        {"game\\.\\bgm\\title.ogg", "game/bgm/Title.OGG"},
        {"game/\x95\x5C\x8E\xA6.PNG", reinterpret_cast<const char*>(u8"game/表示.png")},
        {"Game/SE", "game/se"},
    };
    for (const auto& c : cases) {
        auto found = plat::FindFile(c.path);
        ASSERT_TRUE(found) << c.path;
        EXPECT_EQ(found->string(), c.found) << c.path;
    }
    EXPECT_FALSE(plat::FindFile("game/bgm/missing.ogg"));
    EXPECT_FALSE(plat::FindFile(""));
}

TEST_F(Resolver, TakesParentFoldersLiterally) {
    nbtest::ScopedCurrentDir inside("game/se");
    auto found = plat::FindFile("../BGM/title.ogg");
    ASSERT_TRUE(found);
    EXPECT_TRUE(plat::IsRegularFile(*found));
    EXPECT_EQ(plat::ReadFile(*found), (std::vector<uint8_t>{'o', 'g', 'g'}));
}

TEST_F(Resolver, MembersNeverClimbOutOfTheirFolder) {
    EXPECT_TRUE(plat::ResolveMember("game", "BGM\\title.ogg"));
    EXPECT_TRUE(plat::ResolveMember("game", "\x95\x5C\x8E\xA6.png"));
    // bgm/../bgm/Title.OGG would end at an existing file inside the folder and is refused all the
    // same. se exists too, but is a folder, not a file.
    const char* refused[] = {"../x", "/etc/hostname", "bgm/../bgm/Title.OGG", "se", "", "C:\\x",
                             "bgm/missing.ogg"};
    for (const char* name : refused)
        EXPECT_FALSE(plat::ResolveMember("game", name)) << name;
}

TEST_F(Resolver, SeesFilesCreatedLater) {
    // The miss must not be remembered: the same lookup has to succeed once the file exists, even
    // under another letter case.
    EXPECT_FALSE(plat::FindFile("game/se/Click.ogg"));
    nbtest::WriteBytes("game/se/click.OGG", "x");
    EXPECT_TRUE(plat::FindFile("game/se/Click.ogg"));
}

TEST(Files, FolderAndReadBasics) {
    EXPECT_TRUE(plat::MakeDir("save"));
    EXPECT_TRUE(plat::MakeDir("save")); // already there
    EXPECT_TRUE(plat::IsDirectory("save"));
    EXPECT_FALSE(plat::IsRegularFile("save"));
    EXPECT_FALSE(plat::ReadFile("save"));
    EXPECT_FALSE(plat::ReadFile("missing"));
    nbtest::WriteBytes("empty", "");
    auto empty = plat::ReadFile("empty");
    // An empty file gives a value holding zero bytes; a folder or a missing file gives no value.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(Files, ExecutablePathComesFromTheBackEnd) {
    plat::ScopedPlatform scoped(std::make_unique<plat::HeadlessPlatform>());
    // Unset, it is the real program file.
    EXPECT_EQ(plat::ExecutablePath().filename(), "test_platform");
    static_cast<plat::HeadlessPlatform&>(scoped.Get()).SetExecutablePath("/opt/game/nuberaki01");
    EXPECT_EQ(plat::ExecutablePath(), fs::path("/opt/game/nuberaki01"));
}

// True if the folder holds exactly this one entry: another name fails at once and an empty folder
// fails on the count. The write tests use it to see that no temporary file stays behind.
bool OnlyFileIn(const fs::path& folder, const std::string& name) {
    int count = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        ++count;
        if (e.path().filename() != name)
            return false;
    }
    return count == 1;
}

TEST(AtomicWrite, FailureAtAnyStepKeepsTheOldFile) {
    plat::ScopedPlatform scoped(std::make_unique<plat::HeadlessPlatform>());
    auto& headless = static_cast<plat::HeadlessPlatform&>(scoped.Get());
    fs::create_directories("d");
    nbtest::WriteBytes("d/save.dat", "old contents");
    const plat::WriteFailStep steps[] = {plat::WriteFailStep::Write, plat::WriteFailStep::Fsync,
                                         plat::WriteFailStep::Rename};
    for (auto step : steps) {
        plat::FailNextWrite(step);
        EXPECT_FALSE(plat::WriteFileAtomic("d/save.dat", std::vector<uint8_t>{'n', 'e', 'w'}));
        EXPECT_EQ(nbtest::ReadBytes("d/save.dat"), "old contents");
        EXPECT_TRUE(OnlyFileIn("d", "save.dat"));
    }
    // Each failed write logs one line, so index 2 belongs to Rename, the last of steps; reordering
    // steps would break the next check.
    ASSERT_EQ(headless.DebugLines().size(), 3u);
    EXPECT_NE(headless.DebugLines()[2].find("rename failed"), std::string::npos);
    // The seam is spent: the next write goes through.
    EXPECT_TRUE(plat::WriteFileAtomic("d/save.dat", std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(nbtest::ReadBytes("d/save.dat"), "new");
    EXPECT_TRUE(OnlyFileIn("d", "save.dat"));
}

// Renaming a new file onto settings.ini itself would turn the link into a plain file, so the write
// has to go to the link's target. The new file also has to take over the old one's mode, 0640.
TEST(AtomicWrite, FollowsASymlinkAndKeepsModes) {
    fs::create_directories("real");
    nbtest::WriteBytes("real/settings.ini", "a");
    chmod("real/settings.ini", 0640);
    fs::create_symlink("real/settings.ini", "settings.ini");
    EXPECT_TRUE(plat::WriteFileAtomic("settings.ini", std::vector<uint8_t>{'b'}));
    EXPECT_TRUE(fs::is_symlink("settings.ini"));
    EXPECT_EQ(nbtest::ReadBytes("real/settings.ini"), "b");
    EXPECT_EQ(fs::status("real/settings.ini").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(plat::WriteFileAtomic("no/such/folder/x", std::vector<uint8_t>{'b'}));
}

} // namespace

namespace {

class FileSeamsTest : public testing::Test {
protected:
    // Seams() lasts for the whole process; resetting on both sides keeps a fault that was never
    // used up from reaching the next test.
    void SetUp() override { plat::Seams().Reset(); }
    void TearDown() override { plat::Seams().Reset(); }
};

TEST_F(FileSeamsTest, RenameNeverReplaces) {
    // Each way: renameat2, link + unlink, test-then-rename.
    for (int fallback : {0, 1, 2}) {
        SCOPED_TRACE(fallback);
        fs::remove_all("s");
        nbtest::WriteBytes("s/a.dat", "a");
        nbtest::WriteBytes("s/B.DAT", "b");
        plat::Seams().renameFallback = fallback;
        // Linux would accept b.dat beside B.DAT, but here names that differ only in case count as
        // the same file.
        EXPECT_EQ(plat::RenameNoReplace("s/a.dat", "s/b.dat"), plat::RenameResult::TargetExists);
        EXPECT_EQ(plat::RenameNoReplace("s/a.dat", "s/B.DAT"), plat::RenameResult::TargetExists);
        EXPECT_EQ(plat::RenameNoReplace("s/none.dat", "s/c.dat"), plat::RenameResult::SourceMissing);
        EXPECT_EQ(nbtest::ReadBytes("s/B.DAT"), "b");
        EXPECT_EQ(plat::RenameNoReplace("s/a.dat", "s/c.dat"), plat::RenameResult::Ok);
        EXPECT_FALSE(fs::exists("s/a.dat"));
        EXPECT_EQ(nbtest::ReadBytes("s/c.dat"), "a");
        // A case change of the file itself is no clash.
        EXPECT_EQ(plat::RenameNoReplace("s/c.dat", "s/C.dat"), plat::RenameResult::Ok);
        EXPECT_EQ(nbtest::ReadBytes("s/C.dat"), "a");
    }
}

TEST_F(FileSeamsTest, RenameAndRemoveFaultsStrikeOnce) {
    nbtest::WriteBytes("s/a.dat", "a");
    nbtest::WriteBytes("s/b.dat", "b");
    plat::Seams().failRenameFrom = fs::path("s/a.dat");
    plat::Seams().failRemove = fs::path("s/b.dat");
    // This rename passes the armed rename fault by, as it starts from another path. The next one
    // is hit although written s/./a.dat, so paths are not compared as plain text.
    EXPECT_EQ(plat::RenameNoReplace("s/b.dat", "s/c.dat"), plat::RenameResult::Ok);
    EXPECT_EQ(plat::RenameNoReplace("s/./a.dat", "s/d.dat"), plat::RenameResult::Error);
    EXPECT_TRUE(fs::exists("s/a.dat"));
    EXPECT_EQ(plat::RenameNoReplace("s/a.dat", "s/d.dat"), plat::RenameResult::Ok);
    // b.dat moved to c.dat above, so it is made again. The first removal meets the fault, the
    // second deletes, the third finds nothing.
    nbtest::WriteBytes("s/b.dat", "b");
    EXPECT_FALSE(plat::RemoveFile("s/b.dat"));
    EXPECT_TRUE(fs::exists("s/b.dat"));
    EXPECT_TRUE(plat::RemoveFile("s/b.dat"));
    EXPECT_FALSE(plat::RemoveFile("s/b.dat"));
    EXPECT_FALSE(plat::RemoveFile("s")); // a folder stays
    EXPECT_TRUE(fs::is_directory("s"));
}

TEST_F(FileSeamsTest, LocalTimeIsTheFixedClockOrTheRealOne) {
    plat::LocalDateTime fixed{2024, 2, 4, 29, 13, 5, 9, 123};
    plat::Seams().fixedTime = fixed;
    EXPECT_EQ(plat::LocalTime(), fixed);
    plat::Seams().fixedTime.reset();
    plat::LocalDateTime now = plat::LocalTime();
    EXPECT_GE(now.year, 2024);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.dayOfWeek >= 0 && now.dayOfWeek <= 6 && now.ms >= 0 && now.ms <= 999);
}

TEST_F(FileSeamsTest, WriteFailsAtAByteWithItsErrno) {
    plat::ScopedPlatform scoped(std::make_unique<plat::HeadlessPlatform>());
    auto& headless = static_cast<plat::HeadlessPlatform&>(scoped.Get());
    fs::create_directories("d");
    nbtest::WriteBytes("d/save.dat", "old");
    std::vector<uint8_t> big(5000, 'x');
    plat::Seams().failAtByte = 1000;
    EXPECT_FALSE(plat::WriteFileAtomic("d/save.dat", big));
    EXPECT_EQ(nbtest::ReadBytes("d/save.dat"), "old");
    EXPECT_TRUE(OnlyFileIn("d", "save.dat"));
    ASSERT_EQ(headless.DebugLines().size(), 1u);
    EXPECT_NE(headless.DebugLines()[0].find(std::strerror(ENOSPC)), std::string::npos);
    EXPECT_TRUE(plat::WriteFileAtomic("d/save.dat", big));
    EXPECT_EQ(nbtest::ReadBytes("d/save.dat").size(), 5000u);
}

// The child dies inside the write; the old file is whole.
TEST_F(FileSeamsTest, KilledWriterLeavesTheOldFile) {
    fs::create_directories("d");
    nbtest::WriteBytes("d/save.dat", "old");
    // Kill points in the 5000 bytes: before the first, partway, one short of the end, and, for
    // nullopt, after the fsync with the data written but the old file not yet replaced.
    const std::optional<size_t> kills[] = {0, 1000, 4999, std::nullopt};
    for (auto kill : kills) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (kill)
                plat::Seams().killAtByte = *kill;
            else
                plat::Seams().killAfterFsync = true;
            std::vector<uint8_t> big(5000, 'x');
            plat::WriteFileAtomic("d/save.dat", big);
            // Reached only if the kill did not happen; the parent then sees a normal exit and
            // fails. _exit also keeps the child from running the rest of the test program.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(nbtest::ReadBytes("d/save.dat"), "old");
    }
}

} // namespace
