// mksaf and safcat, used the way a new user would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "archive_fixtures.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

// Goes through the shell, so the callers' quotes and redirections work. Anything but a normal exit
// becomes -1, which matches none of the codes 0, 1 and 2 that the tests expect.
int RunCommand(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In C++20 a u8 literal is made of char8_t and does not convert to std::string; the bytes are
// taken over unchanged as UTF-8.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Single quotes keep spaces and backslashes from the shell. The path itself must not contain a
// single quote.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

} // namespace

TEST(Tools, MksafAndSafcatRoundTrip) {
    const fs::path dir = nbtest::TempDir();
    // The flat folder serves version 3 and the tree the later versions; both hold the same
    // contents, so one set of checks fits both.
    nbtest::WriteBytes(dir / "flat" / "Title.OGG", "ogg bytes");
    nbtest::WriteBytes(dir / "flat" / "ReadMe.TXT", std::string(3000, 'r'));
    // In Shift-JIS the second byte of 表 is 0x5C, the code of the backslash, so code that splits
    // such a name byte by byte would cut it in the middle.
    nbtest::WriteBytes(dir / "flat" / u8"表示.png", "png bytes");
    nbtest::WriteBytes(dir / "tree" / "BGM" / "Title.OGG", "ogg bytes");
    nbtest::WriteBytes(dir / "tree" / "ReadMe.TXT", std::string(3000, 'r'));
    nbtest::WriteBytes(dir / "tree" / "Pic" / u8"表示.png", "png bytes");
    for (int version = 3; version <= 6; ++version) {
        for (bool scramble : {false, true}) {
            SCOPED_TRACE(std::to_string(version) + (scramble ? " scrambled" : ""));
            // Each version and scramble setting gets an archive of its own, for example v3.saf and
            // v3s.saf, so a run cannot read the result of the one before.
            const fs::path out = dir / ("v" + std::to_string(version) + (scramble ? "s" : "") + ".saf");
            const fs::path src = dir / (version == 3 ? "flat" : "tree");
            // The pattern is quoted so that mksaf receives it as written and the shell does not
            // expand it. Both branches of the scramble choice end in a space, which separates the
            // options from the output path.
            ASSERT_EQ(RunCommand(std::string(NB_MKSAF) + " -v " + std::to_string(version) + " -z '*.TXT'" +
                          (scramble ? " --scramble " : " ") + Quote(out) + " " + Quote(src)),
                      0);
            // Each pair is the name asked for and the file on disk. The queries differ from the
            // files in case, and those with a folder use a backslash, so an exact match of names
            // would find none of them.
            const std::vector<std::pair<std::string, std::string>> members =
                version == 3 ? std::vector<std::pair<std::string, std::string>>{{"title.ogg", "Title.OGG"},
                                                                                 {"README.txt", "ReadMe.TXT"},
                                                                                 {U8(u8"表示.PNG"), U8(u8"表示.png")}}
                             : std::vector<std::pair<std::string, std::string>>{
                                   {"bgm\\TITLE.ogg", "BGM/Title.OGG"},
                                   {"readme.txt", "ReadMe.TXT"},
                                   {U8(u8"PIC\\表示.png"), U8(u8"Pic/表示.png")}};
            for (const auto& [query, file] : members) {
                const fs::path got = dir / "got.bin";
                // The shell empties got.bin before safcat starts, so bytes of an earlier member
                // cannot make a failed read look right.
                ASSERT_EQ(RunCommand(std::string(NB_SAFCAT) + " " + Quote(out) + " '" + query + "' > " + Quote(got)), 0)
                    << query;
                EXPECT_EQ(nbtest::ReadBytes(got), nbtest::ReadBytes(src / fs::path(file))) << query;
            }
            const fs::path extracted = dir / "x.txt";
            // The same member again, but written by safcat itself through -x instead of the
            // shell's redirection.
            ASSERT_EQ(RunCommand(std::string(NB_SAFCAT) + " " + Quote(out) + " README.TXT -x " + Quote(extracted)), 0);
            EXPECT_EQ(nbtest::ReadBytes(extracted), std::string(3000, 'r'));
        }
    }
    // The folder itself through a folder archive.
    const fs::path got = dir / "got.bin";
    // The first argument is a directory here, yet case and separator in the member name are
    // treated as they are for an archive.
    ASSERT_EQ(RunCommand(std::string(NB_SAFCAT) + " " + Quote(dir / "tree") + " 'bgm\\title.ogg' > " + Quote(got)), 0);
    EXPECT_EQ(nbtest::ReadBytes(got), "ogg bytes");
}

TEST(Tools, SafcatReportsDamageAndMissingMembers) {
    const fs::path dir = nbtest::TempDir();
    // The content must be long enough that a cut at 3000 bytes falls inside the stored member;
    // 5000 bytes packed without -z give that.
    nbtest::WriteBytes(dir / "src" / "a.txt", std::string(5000, 'a'));
    const fs::path archive = dir / "a.saf";
    ASSERT_EQ(RunCommand(std::string(NB_MKSAF) + " -v 6 " + Quote(archive) + " " + Quote(dir / "src")), 0);
    std::string bytes = nbtest::ReadBytes(archive);
    // Two kinds of damage: 20 bytes are too few for the archive to open at all, while 3000 bytes
    // still open and fail only when the member is read.
    nbtest::WriteBytes(dir / "cut.saf", bytes.substr(0, 20));
    nbtest::WriteBytes(dir / "short.saf", bytes.substr(0, 3000));
    const fs::path err = dir / "err.txt";
    // Every 2> starts err.txt afresh, so each search below sees the messages of the latest command
    // alone.
    EXPECT_EQ(RunCommand(std::string(NB_SAFCAT) + " " + Quote(dir / "cut.saf") + " a.txt 2> " + Quote(err)), 1);
    EXPECT_NE(nbtest::ReadBytes(err).find("cannot open"), std::string::npos);
    // Standard output is dropped because safcat may have written part of the member before the
    // read failed.
    EXPECT_EQ(RunCommand(std::string(NB_SAFCAT) + " " + Quote(dir / "short.saf") + " a.txt 2> " + Quote(err) + " >/dev/null"),
              1);
    EXPECT_NE(nbtest::ReadBytes(err).find("File read error 'a.txt'."), std::string::npos);
    // The undamaged archive is used here, so the only reason to fail is the name.
    EXPECT_EQ(RunCommand(std::string(NB_SAFCAT) + " " + Quote(archive) + " b.txt 2> " + Quote(err)), 1);
    EXPECT_NE(nbtest::ReadBytes(err).find("File not found 'b.txt'."), std::string::npos);
    // A source folder that does not exist also ends in exit code 1.
    EXPECT_EQ(RunCommand(std::string(NB_MKSAF) + " -v 4 " + Quote(dir / "b.saf") + " " + Quote(dir / "missing") + " 2> " +
                  Quote(err)),
              1);
}

TEST(Tools, MksafRefusesWhatTheFormatCannotHold) {
    const fs::path dir = nbtest::TempDir();
    // The name has 14 characters with its extension: version 4 refuses it and version 5 takes it.
    nbtest::WriteBytes(dir / "long" / "a_name_of_13.x", "x");
    // The folder name is the problem here, not the file: version 5 refuses the kana folder and
    // version 6 takes it.
    nbtest::WriteBytes(dir / "kana" / u8"表" / "a.txt", "x");
    EXPECT_EQ(RunCommand(std::string(NB_MKSAF) + " -v 4 " + Quote(dir / "l.saf") + " " + Quote(dir / "long") + " 2>/dev/null"),
              1);
    EXPECT_EQ(RunCommand(std::string(NB_MKSAF) + " -v 5 " + Quote(dir / "l.saf") + " " + Quote(dir / "long")), 0);
    EXPECT_EQ(RunCommand(std::string(NB_MKSAF) + " -v 5 " + Quote(dir / "k.saf") + " " + Quote(dir / "kana") + " 2>/dev/null"),
              1);
    EXPECT_EQ(RunCommand(std::string(NB_MKSAF) + " -v 6 " + Quote(dir / "k.saf") + " " + Quote(dir / "kana")), 0);
    // An unknown version number gives exit code 2, which tells a wrong command line from input
    // that the format cannot hold, where the code is 1.
    EXPECT_EQ(RunCommand(std::string(NB_MKSAF) + " -v 7 " + Quote(dir / "k.saf") + " " + Quote(dir / "kana") + " 2>/dev/null"),
              2);
}
