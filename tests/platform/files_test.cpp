#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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
    const char* refused[] = {"../x", "/etc/hostname", "bgm/../bgm/Title.OGG", "se", "", "C:\\x",
                             "bgm/missing.ogg"};
    for (const char* name : refused)
        EXPECT_FALSE(plat::ResolveMember("game", name)) << name;
}

TEST_F(Resolver, SeesFilesCreatedLater) {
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
    ASSERT_EQ(headless.DebugLines().size(), 3u);
    EXPECT_NE(headless.DebugLines()[2].find("rename failed"), std::string::npos);
    // The seam is spent: the next write goes through.
    EXPECT_TRUE(plat::WriteFileAtomic("d/save.dat", std::vector<uint8_t>{'n', 'e', 'w'}));
    EXPECT_EQ(nbtest::ReadBytes("d/save.dat"), "new");
    EXPECT_TRUE(OnlyFileIn("d", "save.dat"));
}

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
