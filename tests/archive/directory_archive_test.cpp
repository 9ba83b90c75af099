// DirectoryArchive over a temporary tree of loose files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "archive/directory_archive.hpp"
#include "archive_fixtures.hpp"
#include "support/test_support.hpp"

using namespace archtest;
namespace fs = std::filesystem;

namespace {

// The name is in Shift-JIS, while SetUp writes the file under its UTF-8 name, so a match needs a
// conversion between the two. The second byte, 0x5C, is also the code of the backslash: splitting
// the name byte by byte at separators would cut the first character in half.
const std::string kSjisName = ARCH_BYTES("\x95\x5C\x8E\xA6.png"); // 表示.png

class DirectoryArchiveTest : public ::testing::Test {
protected:
    // Builds the tree that the fixture's tests share in layout: a member with mixed letter case,
    // one with a non-ASCII name, an empty folder and a FIFO. A failed ASSERT here keeps the test
    // body from running, so the tests can use archive_ without a null check.
    void SetUp() override {
        root_ = nbtest::TempDir() / "data";
        nbtest::WriteBytes(root_ / "bgm" / "Title.OGG", "title-bytes");
        nbtest::WriteBytes(root_ / u8"表示.png", "picture");
        fs::create_directories(root_ / "se");
        // Opening a FIFO for reading normally blocks until a writer appears. An archive that tried
        // a plain open on it would hang the test instead of failing it.
        ASSERT_EQ(mkfifo((root_ / "fifo").c_str(), 0644), 0);
        archive_.reset(CreateDirectoryArchive(root_.c_str()));
    }

    fs::path root_;
    ArchivePtr archive_;
};

} // namespace

TEST_F(DirectoryArchiveTest, FindsAndRefusesMembers) {
    struct Case {
        std::string name;
        const char* content; // null: refused
    };
    // Two of the refused names would resolve to a file that exists: "../data/bgm/Title.OGG" leads
    // back into the root and "bgm/../bgm/Title.OGG" never leaves it. The rule is therefore about
    // ".." in the name, not about where the path ends up.
    const Case cases[] = {
        {"bgm/title.ogg", "title-bytes"},
        {"BGM\\TITLE.OGG", "title-bytes"},
        {kSjisName, "picture"},
        {"../x", nullptr},
        {"../data/bgm/Title.OGG", nullptr},
        {"bgm/../bgm/Title.OGG", nullptr},
        {"/etc/passwd", nullptr},
        {"se", nullptr},
        {"fifo", nullptr},
        {"missing.txt", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.content) {
            EXPECT_EQ(archive_->Select(c.name.c_str()), 0);
            EXPECT_EQ(archive_->GetHandle(), -1);
            EXPECT_EQ(ArchiveFileExists(archive_.get(), c.name.c_str()), 0);
            EXPECT_EQ(archive_->Map(c.name.c_str()), nullptr);
            continue;
        }
        ASSERT_EQ(archive_->Select(c.name.c_str()), 1);
        EXPECT_EQ(archive_->Tell(), 0u);
        EXPECT_EQ(archive_->GetStoredSize(), std::string(c.content).size());
        // Loose files are not packed, and an unpacked size of 0 says so; the stored size is then
        // the size to read.
        EXPECT_EQ(archive_->GetUnpackedSize(), 0u);
        EXPECT_EQ(ToString(LoadArchiveFile(archive_.get(), c.name.c_str())), c.content);
        EXPECT_EQ(archive_->GetHandle(), -1); // the loader ends its selection
    }
}

TEST_F(DirectoryArchiveTest, BehavesLikeAnArchiveWithoutADirectory) {
    // The counters start at nonzero values, so a zero afterwards proves that the call wrote it.
    uint32_t count = 7;
    EXPECT_EQ(GetArchiveDirectory(archive_.get(), &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(std::string(GetArchiveFolder(archive_.get())), root_.string());
    EXPECT_EQ(archive_->Find(nullptr, 0, "bgm/title.ogg"), -1);
    uint32_t got = 5;
    char buffer[32] = {};
    EXPECT_EQ(archive_->ReadByName("bgm/title.ogg", buffer, 0, &got), nullptr);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(archive_->ReadEntry(nullptr, buffer, 0, &got), nullptr); // nothing open

    ASSERT_EQ(archive_->Select("bgm/title.ogg"), 1);
    EXPECT_EQ(SelectArchiveFile(archive_.get(), "bgm/title.ogg"), 11u);
    // A size of 0 asks for the whole open member, here 11 bytes, which the 32-byte buffer can
    // hold.
    EXPECT_EQ(archive_->ReadEntry(nullptr, buffer, 0, &got), buffer);
    EXPECT_EQ(got, 11u);
    EXPECT_EQ(std::string(buffer, 11), "title-bytes");
    // A sector is 2048 bytes, so this puts the position past the end of the 11-byte file, which is
    // allowed.
    EXPECT_EQ(archive_->SeekSectors(1, 0), 1);
    EXPECT_EQ(archive_->Tell(), 2048u);
    EXPECT_EQ(archive_->SeekSectors(-1, 1), 0);
    EXPECT_EQ(archive_->SeekSectors(1, 2), 0);
    EXPECT_EQ(archive_->Tell(), 0u);

    // A missing member after an open one closes it.
    EXPECT_EQ(archive_->Select("missing.ogg"), 0);
    EXPECT_EQ(archive_->GetHandle(), -1);
    EXPECT_EQ(archive_->Tell(), 0u);
    EXPECT_EQ(archive_->GetStoredSize(), 0u);
    EXPECT_EQ(archive_->SeekSectors(1, 0), 0);
}

TEST_F(DirectoryArchiveTest, LoadsTextMapsAndExtracts) {
    uint64_t size = 0;
    std::vector<char> text = LoadArchiveText(archive_.get(), "BGM/Title.ogg", &size);
    // 11 bytes of text plus the terminating NUL, which is what lets the next line treat the data
    // as a C string.
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(std::string(text.data()), "title-bytes");

    auto view = archive_->Map(kSjisName.c_str());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view->Data()), view->Length()), "picture");

    const fs::path out = nbtest::TempDir() / "out.png";
    EXPECT_EQ(archive_->Extract(kSjisName.c_str(), out.c_str()), ExtractDone);
    EXPECT_EQ(nbtest::ReadBytes(out), "picture");
    EXPECT_EQ(archive_->Extract("none.png", out.c_str()), ExtractNotFound);
    EXPECT_EQ(archive_->Extract("fifo", out.c_str()), ExtractNotFound);
    // The member exists, so the failure comes from the target: its parent folder "no" was never
    // created.
    EXPECT_EQ(archive_->Extract(kSjisName.c_str(), (nbtest::TempDir() / "no" / "x").c_str()), ExtractCannotCreate);
}

TEST_F(DirectoryArchiveTest, FolderIsFoundRelativeAndInAnotherCase) {
    fs::create_directories(nbtest::TempDir() / "run");
    nbtest::ScopedCurrentDir cwd(nbtest::TempDir() / "run");
    // The current directory is "run", next to "data", so the folder has to be resolved through
    // ".." and with its letter case ignored. Here ".." is accepted, unlike in member names.
    ArchivePtr a(CreateDirectoryArchive("../DATA"));
    EXPECT_EQ(ToString(LoadArchiveFile(a.get(), "bgm\\title.ogg")), "title-bytes");
}

// A folder that does not exist still gives an object with a folder string, and lookups in it
// simply fail. A null path also gives an object, but its folder is null.
TEST(DirectoryArchive, MissingFolderIsAcceptedAndEmpty) {
    ArchivePtr a(CreateDirectoryArchive((nbtest::TempDir() / "nowhere").c_str()));
    ASSERT_NE(a, nullptr);
    EXPECT_NE(GetArchiveFolder(a.get()), nullptr);
    EXPECT_EQ(a->Select("a.txt"), 0);
    ArchivePtr unopened(CreateDirectoryArchive(nullptr));
    EXPECT_EQ(GetArchiveFolder(unopened.get()), nullptr);
    EXPECT_EQ(unopened->Select("a.txt"), 0);
}

TEST(DirectoryArchive, LongPathsWork) {
    fs::path deep = nbtest::TempDir();
    std::string member;
    for (int i = 0; i < 6; ++i) {
        std::string part = "folder_with_a_rather_long_name_" + std::to_string(i);
        member += part + "/";
    }
    member += "member.txt";
    // Guards the premise of the test. Each part with its slash has 33 characters, so the member
    // name alone has 6 * 33 + 10 = 208.
    ASSERT_GT((deep / member).string().size(), 136u);
    nbtest::WriteBytes(deep / member, "deep");
    ArchivePtr a(CreateDirectoryArchive(deep.c_str()));
    EXPECT_EQ(ToString(LoadArchiveFile(a.get(), member.c_str())), "deep");
}
