/*
 * Runs the save file functions on real files below the working directory and checks what is left
 * on disk after a success, a failure or a kill. Faults are armed in plat::Seams(), which is shared
 * state, so the fixture resets it around each test and tests reset it again before they look at
 * the result. Marked makes saves that differ in comment, page, pixels and a variable, so a later
 * read can tell which save a file holds. Where the writer is to be killed, it runs in a forked
 * child and the parent inspects the files.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "platform/files.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/text.hpp"
#include "script/savefiles.hpp"
#include "support/test_support.hpp"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The page number also fills the thumbnail's bytes, cut to 8 bits, and the variable SCORE. Saves
// with different pages thus differ from the header to the tail, and a file mixed from two of them
// equals neither.
Game::SaveRecord Marked(const std::string& comment, uint32_t page = 1) {
    Game::SaveRecord r;
    r.header.comment = comment;
    r.page = page;
    r.thumbnail.assign(Game::ThumbnailPixelBytes, static_cast<uint8_t>(page));
    r.blocks[0] = {2, "BG11234"};
    r.variables = {{"SCORE", static_cast<int32_t>(page)}};
    return r;
}

std::string Slurp(const fs::path& p) { return nbtest::ReadBytes(p); }

// Only the named files (and no temporary) are in the folder.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted to make lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

class SaveFilesTest : public testing::Test {
protected:
    void SetUp() override {
        plat::Seams().Reset();
        Game::SaveFiles().Reset();
        fs::create_directories("save");
    }
    void TearDown() override { plat::Seams().Reset(); }

    plat::ScopedPlatform scoped_{std::make_unique<plat::HeadlessPlatform>()};
    // The cast holds because scoped_ is created with a HeadlessPlatform just above.
    plat::HeadlessPlatform& Headless() { return static_cast<plat::HeadlessPlatform&>(scoped_.Get()); }

    // The comment of every numbered save present.
    std::map<int, std::string> Ring() {
        // Slots without a readable header are left out, so comparing the whole map also shows that
        // no extra slot has appeared.
        std::map<int, std::string> out;
        for (int n = 1; n <= 99; ++n)
            if (auto h = Game::ReadSaveHeader(n))
                out[n] = h->comment;
        return out;
    }
};

TEST_F(SaveFilesTest, SlotFunctionsFindAnyLetterCase) {
    ASSERT_TRUE(Game::WriteSaveSlot(5, Marked("five")));
    EXPECT_TRUE(fs::exists("save/save05.dat"));
    fs::rename("save/save05.dat", "save/SAVE05.DAT");
    EXPECT_TRUE(Game::SaveSlotExists(5));
    EXPECT_EQ(Game::ReadSaveHeader(5)->comment, "five");
    // The write has to reuse the file found under its upper-case name; a second save05.dat beside
    // it would show up in the listing.
    ASSERT_TRUE(Game::WriteSaveSlot(5, Marked("again")));
    EXPECT_EQ(Listing("save"), std::vector<std::string>{"SAVE05.DAT"});
    EXPECT_EQ(Game::LoadSaveFile(5).record.header.comment, "again");
    ASSERT_TRUE(Game::ReadSaveThumbnail(5));
    EXPECT_EQ(Game::ReadSaveThumbnail(5)->size(), Game::ThumbnailBlockBytes);

    // A folder is no save; out-of-range numbers are none.
    fs::create_directories("save/save06.dat");
    EXPECT_FALSE(Game::SaveSlotExists(6));
    EXPECT_FALSE(Game::SaveSlotExists(0) || Game::SaveSlotExists(100));
    EXPECT_FALSE(Game::DeleteSave(6));
    EXPECT_TRUE(fs::is_directory("save/save06.dat"));
    EXPECT_TRUE(Game::DeleteSave(5));
    EXPECT_FALSE(Game::SaveSlotExists(5));
    EXPECT_FALSE(Game::DeleteSave(5));
}

TEST_F(SaveFilesTest, CommentChangesOnlyItsBytes) {
    ASSERT_TRUE(Game::WriteSaveSlot(3, Marked("old")));
    std::string before = Slurp("save/save03.dat");
    ASSERT_TRUE(Game::SetSaveComment(3, plat::Sjis(u8"新しい")));
    std::string after = Slurp("save/save03.dat");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        if (i < 4 || i >= 40) {
            ASSERT_EQ(after[i], before[i]) << i;
        }
    }
    EXPECT_EQ(Game::ReadSaveHeader(3)->comment, plat::Sjis(u8"新しい"));
    // Missing: nothing created. Damaged: left alone.
    EXPECT_FALSE(Game::SetSaveComment(4, "x"));
    EXPECT_FALSE(fs::exists("save/save04.dat"));
    nbtest::WriteBytes("save/save07.dat", std::string(1000, 'd'));
    EXPECT_FALSE(Game::SetSaveComment(7, "x"));
    EXPECT_EQ(Slurp("save/save07.dat"), std::string(1000, 'd'));
}

// A failing write, fsync or rename: false, the old file byte-identical,
// no temporary left.
TEST_F(SaveFilesTest, FaultsKeepTheOldFile) {
    ASSERT_TRUE(Game::WriteSaveSlot(2, Marked("old save")));
    Game::SystemRecord system;
    system.heroFirst = "old";
    ASSERT_TRUE(Game::WriteSystemFile(system));
    std::string oldSave = Slurp("save/save02.dat");
    std::string oldSystem = Slurp("save00.dat");
    struct Writer {
        const char* name;
        std::function<bool()> write;
    };
    const Writer writers[] = {
        {"WriteSave", [] { return Game::WriteSaveSlot(2, Marked("new save", 9)); }},
        {"SetSaveComment", [] { return Game::SetSaveComment(2, "new comment"); }},
        {"SaveSystemData", [] {
             Game::SystemRecord s;
             s.heroFirst = "new";
             return Game::WriteSystemFile(s);
         }},
    };
    using Fault = std::function<void()>;
    // Each writer meets each fault, nine rounds in all. Byte 1000 lies inside the 2182-byte system
    // file as well as inside a save, so the first fault strikes all three writers.
    const std::pair<const char*, Fault> faults[] = {
        {"ENOSPC at byte 1000", [] { plat::Seams().failAtByte = 1000; }},
        {"fsync", [] { plat::FailNextWrite(plat::WriteFailStep::Fsync); }},
        {"rename", [] { plat::FailNextWrite(plat::WriteFailStep::Rename); }},
    };
    for (const auto& w : writers) {
        for (const auto& [what, arm] : faults) {
            SCOPED_TRACE(std::string(w.name) + ", " + what);
            arm();
            EXPECT_FALSE(w.write());
            // Disarmed after each round, so a fault cannot carry over into the next one.
            plat::Seams().Reset();
            EXPECT_EQ(Slurp("save/save02.dat"), oldSave);
            EXPECT_EQ(Slurp("save00.dat"), oldSystem);
            EXPECT_EQ(Listing("save"), std::vector<std::string>{"save02.dat"});
        }
    }
    // This flag is kept in SaveFiles(), so the resets of the seams above do not touch it. The next
    // good write of the system file clears it.
    EXPECT_TRUE(Game::SaveFiles().systemWriteFailed);
    ASSERT_TRUE(Game::WriteSystemFile(system));
    EXPECT_FALSE(Game::SaveFiles().systemWriteFailed);
}

// Runs fn in a child; returns its wait status.
template <typename Fn>
int InChild(Fn fn) {
    pid_t pid = fork();
    if (pid == 0) {
        fn();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST_F(SaveFilesTest, AKilledOrLimitedSaverLeavesTheOldSave) {
    ASSERT_TRUE(Game::WriteSaveSlot(4, Marked("old")));
    std::string old = Slurp("save/save04.dat");
    // 0, 1000 and 65636 all lie within the file, whose fixed part alone is 65796 bytes. The empty
    // value selects the kill after the fsync, when the new data is complete but the old save must
    // still be in place.
    for (std::optional<size_t> at : {std::optional<size_t>(0), std::optional<size_t>(1000),
                                     std::optional<size_t>(65636), std::optional<size_t>()}) {
        SCOPED_TRACE(at ? std::to_string(*at) : "after fsync");
        int status = InChild([&] {
            if (at)
                plat::Seams().killAtByte = *at;
            else
                plat::Seams().killAfterFsync = true;
            Game::WriteSaveSlot(4, Marked("new", 8));
        });
        // Had the save returned, the child would have exited with 0, so the signal shows that the
        // kill really struck during the write.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_EQ(Slurp("save/save04.dat"), old);
    }
    // A real EFBIG: the file size limit below a save's size.
    int status = InChild([] {
        // SIGXFSZ ends a process by default. Ignored, it lets the write fail with EFBIG, which the
        // save must then report. The child exits with 0 when WriteSaveSlot returned false, as it
        // should with a limit below 65796 bytes.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{60000, 60000};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(Game::WriteSaveSlot(4, Marked("new", 8)) ? 1 : 0);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Slurp("save/save04.dat"), old);
}

// Saves in a loop, killed from outside at random moments: the file is
// always one of the two whole saves.
TEST_F(SaveFilesTest, KilledFromOutsideAtRandom) {
    Bytes a = Game::WriteSaveImage(Marked("a", 1));
    Bytes b = Game::WriteSaveImage(Marked("b", 2));
    // Written before the first child starts, so a child killed before its first save still leaves
    // a whole file behind.
    ASSERT_TRUE(Game::WriteSaveSlot(1, Marked("a", 1)));
    // The fixed seed repeats the same delays, 2000 to 21999 microseconds, though not the exact
    // point of the write at which a kill lands.
    std::mt19937 random(7);
    for (int round = 0; round < 8; ++round) {
        pid_t pid = fork();
        if (pid == 0) {
            for (uint32_t i = 0;; ++i)
                Game::WriteSaveSlot(1, Marked(i % 2 ? "b" : "a", i % 2 ? 2 : 1));
        }
        usleep(2000 + random() % 20000);
        kill(pid, SIGKILL);
        // Once the child has been waited for, nothing writes to the file any more while it is
        // compared.
        waitpid(pid, nullptr, 0);
        std::string now = Slurp("save/save01.dat");
        EXPECT_TRUE(now == std::string(a.begin(), a.end()) || now == std::string(b.begin(), b.end()))
            << "round " << round;
    }
}

TEST_F(SaveFilesTest, QuickSaveRing) {
    struct Case {
        const char* what;
        std::vector<int> present; // each marked "cNN"
        std::function<void()> fault;
        bool ok;
        std::map<int, std::string> after;
    };
    auto mark = [](int n) { return "c" + std::to_string(n); };
    std::map<int, std::string> full;
    // Quick saves take the numbers 91 to 99, newest first. Each one moves up by one, the old 99
    // goes, and the new save becomes 91; in a full ring 92 then holds c91 and 99 holds c98.
    for (int n = 92; n <= 99; ++n)
        full[n] = "c" + std::to_string(n - 1);
    full[91] = "new";
    std::map<int, std::string> all;
    for (int n = 91; n <= 99; ++n)
        all[n] = "c" + std::to_string(n);
    // The moves run from the top down. In the last case 95 has already become 96 when the move of
    // 93 fails, so 91 and 93 stay where they are and nothing is overwritten.
    const Case cases[] = {
        {"empty", {}, nullptr, true, {{91, "new"}}},
        {"full", {91, 92, 93, 94, 95, 96, 97, 98, 99}, nullptr, true, full},
        {"a gap", {91, 93}, nullptr, true, {{91, "new"}, {92, "c91"}, {94, "c93"}}},
        {"99 cannot be removed", {91, 92, 93, 94, 95, 96, 97, 98, 99},
         [] { plat::Seams().failRemove = fs::path("save/save99.dat"); }, false, all},
        {"a rename fails mid-ring", {91, 93, 95},
         [] { plat::Seams().failRenameFrom = fs::path("save/save93.dat"); }, false,
         {{91, "c91"}, {93, "c93"}, {96, "c95"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, free of the slots and the quick.dat of the one
        // before.
        fs::remove_all("save");
        fs::create_directories("save");
        for (int n : c.present)
            ASSERT_TRUE(Game::WriteSaveSlot(n, Marked(mark(n))));
        // Armed after the preparing writes, so that it strikes inside QuickSaveRecord.
        if (c.fault)
            c.fault();
        EXPECT_EQ(Game::QuickSaveRecord(Marked("new")), c.ok);
        plat::Seams().Reset();
        EXPECT_EQ(Ring(), c.after);
        if (!c.ok) {
            EXPECT_TRUE(fs::exists("save/quick.dat")); // the new save stays aside
        }
    }
    // A case variant of a target counts as existing: with "save94.dat" moved
    // on, "SAVE94.DAT" still blocks 93, and nothing is replaced.
    fs::remove_all("save");
    fs::create_directories("save");
    ASSERT_TRUE(Game::WriteSaveSlot(93, Marked("c93")));
    ASSERT_TRUE(Game::WriteSaveSlot(94, Marked("C94")));
    fs::rename("save/save94.dat", "save/SAVE94.DAT");
    // Written by path, since WriteSaveSlot would find SAVE94.DAT for slot 94 and write into that
    // file.
    ASSERT_TRUE(Game::WriteSaveFile("save/save94.dat", Marked("c94")));
    EXPECT_FALSE(Game::QuickSaveRecord(Marked("new")));
    EXPECT_EQ(Ring(), (std::map<int, std::string>{{93, "c93"}, {94, "C94"}, {95, "c94"}}));
}

TEST_F(SaveFilesTest, NewestQuickSave) {
    EXPECT_EQ(Game::FindQuickSave(), -1);
    ASSERT_TRUE(Game::WriteSaveSlot(95, Marked("q")));
    // The result is the file number less one, so 95 gives 94. The lowest number present is the
    // newest save: once 91 exists it wins over 95 and gives 90.
    EXPECT_EQ(Game::FindQuickSave(), 94);
    ASSERT_TRUE(Game::WriteSaveSlot(91, Marked("q")));
    EXPECT_EQ(Game::FindQuickSave(), 90);
}

TEST_F(SaveFilesTest, SystemFile) {
    EXPECT_EQ(Game::ReadSystemFile().result, Game::LoadResult::Missing);
    Game::SystemRecord r;
    r.lastSavedSlot = 4;
    r.sceneFlags = {"S1"};
    ASSERT_TRUE(Game::WriteSystemFile(r));
    auto read = Game::ReadSystemFile();
    ASSERT_EQ(read.result, Game::LoadResult::Ok);
    EXPECT_EQ(read.record, r);

    // Damaged: moved aside over an older .bad, with the box.
    nbtest::WriteBytes("save00.dat.bad", "older");
    nbtest::WriteBytes("save00.dat", std::string(100, 'x'));
    EXPECT_EQ(Game::ReadSystemFile().result, Game::LoadResult::Damaged);
    EXPECT_FALSE(fs::exists("save00.dat"));
    EXPECT_EQ(Slurp("save00.dat.bad"), std::string(100, 'x'));
    auto boxes = Headless().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].captionCp932, plat::Sjis(u8"エラー"));
    EXPECT_EQ(boxes[0].textCp932, plat::Sjis(u8"save00.dat が壊れています。save00.dat.bad に退避して続けます。"));
}

TEST_F(SaveFilesTest, LoadResults) {
    EXPECT_EQ(Game::LoadSaveFile(8).result, Game::LoadResult::Missing);
    nbtest::WriteBytes("save/save08.dat", std::string(1000, '\0'));
    EXPECT_EQ(Game::LoadSaveFile(8).result, Game::LoadResult::Damaged);
    Game::SaveRecord r = Marked("ok", 42);
    // The writer lets this name through. It is the load that refuses it, sets the kind to 0 and
    // leaves a line in the debug output.
    r.blocks[2] = {1, "../../x"};
    ASSERT_TRUE(Game::WriteSaveSlot(8, r));
    auto loaded = Game::LoadSaveFile(8);
    ASSERT_EQ(loaded.result, Game::LoadResult::Ok);
    EXPECT_EQ(loaded.record.page, 42u);
    EXPECT_EQ(loaded.record.blocks[2].kind, 0);
    bool noted = false;
    for (const auto& line : Headless().DebugLines())
        noted = noted || line.find("block 2 kind 1: name refused") != std::string::npos;
    EXPECT_TRUE(noted);
}

} // namespace
