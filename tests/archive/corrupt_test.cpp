// Damaged archives made with the raw writer: each gives null, not found or
// an ExceptionHandle, never a signal. Run under ASan and UBSan in CI.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/packed_archive.hpp"
#include "archive_fixtures.hpp"
#include "support/test_support.hpp"

using namespace archtest;

namespace {

// Null means the archive is refused on opening. With the other three it opens: NotFound fails the
// name lookup, ReadError finds an entry whose stored bytes cannot be read, and InflateError reads
// the bytes but cannot unpack them.
enum class Expect { Null, NotFound, ReadError, InflateError };

struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
    const char* query;
    Expect expect;
};

// In a folder entry the sector field is the index of the first child and the unpacked size is the
// number of children. The root's 1 and 2 cover entries 1 and 2, and the folder's 3 and 1 cover
// x.ogg. The high bit on a name's first byte marks a folder: 'b' is 0x62, and 0x62 + 0x80 = 0xE2.
saf::RawArchive V4Tree() {
    // root -> {bgm -> {x.ogg}, a.ogg}
    saf::RawArchive raw;
    raw.version = 4;
    raw.entries = {{"", 0, 1, 0, 2}, {"\xE2gm", 0, 3, 0, 1}, {"a.ogg", 0, 1, 6, 0}, {"x.ogg", 0, 2, 10, 0}};
    raw.blobs = {{1, ToVector("a-data")}, {2, ToVector("x-ogg-data")}};
    return raw;
}

saf::RawArchive V6Tree() {
    saf::RawArchive raw;
    raw.version = 6;
    // The same tree as V4Tree, but the second field now points into the name table: 0 is the empty
    // root name, 1 is bgm, 5 is a.ogg and 11 is x.ogg. The table is 17 bytes long.
    raw.entries = {{"", 0, 1, 0, 2}, {"", 1, 3, 0, 1}, {"", 5, 1, 6, 0}, {"", 11, 2, 10, 0}};
    // The literal is split after each \x00 because a hex escape takes in every hex digit that
    // follows, and the names start with letters such as b and a.
    raw.nameTable = ToVector(ARCH_BYTES("\x00"
                                        "bgm\x00"
                                        "a.ogg\x00"
                                        "x.ogg\x00"));
    raw.blobs = {{1, ToVector("a-data")}, {2, ToVector("x-ogg-data")}};
    return raw;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    {
        saf::RawArchive raw;
        // Sector 5 starts at byte 10240, while the only blob lies at sector 1.
        raw.entries = {{"A.WAV", 0, 5, 100, 0}};
        raw.blobs = {{1, ToVector("data")}};
        cases.push_back({"stored extent past the end", saf::WriteSafRaw(raw), "a.wav", Expect::ReadError});
        // Sector 0xFFFFFFFF times 2048 does not fit in 32 bits. Cut to 32 bits it is 0xFFFFF800,
        // and adding the size wraps once more, so the extent check needs wider arithmetic.
        raw.entries = {{"A.WAV", 0, 0xFFFFFFFF, 0xFFFFFFFF, 0}};
        cases.push_back({"extent at the largest sector", saf::WriteSafRaw(raw), "a.wav", Expect::ReadError});
        raw.entries = {{"A.WAV", 0, 1, 5000, 6000}};
        cases.push_back({"compressed extent past the end", saf::WriteSafRaw(raw), "a.wav", Expect::ReadError});
        // The four stored bytes are in range but are not a zlib stream. The huge unpacked size
        // must lead to the inflate error, not to a failed allocation.
        raw.entries = {{"A.WAV", 0, 1, 4, 0xFFFFFFFF}};
        cases.push_back({"unpacked size 0xFFFFFFFF", saf::WriteSafRaw(raw), "a.wav", Expect::InflateError});
        raw.entries = {{"A.WAV", 0, 1, 0, 10}};
        cases.push_back({"compressed member of 0 bytes", saf::WriteSafRaw(raw), "a.wav", Expect::InflateError});
    }
    {
        saf::RawArchive raw = V4Tree();
        // The root now claims children 1 to 50 of a tree with 4 entries. The lookup fails as a
        // whole, even though a.ogg itself is still within the table.
        raw.entries[0].unpackedSize = 50;
        cases.push_back({"child range past the entry count", saf::WriteSafRaw(raw), "a.ogg", Expect::NotFound});
        raw = V4Tree();
        // In 32 bits 0xFFFFFFFF + 2 is 1, which would pass a plain check of first + count against
        // the entry count.
        raw.entries[1].sector = 0xFFFFFFFF;
        raw.entries[1].unpackedSize = 2;
        cases.push_back({"child range wrapping 32 bits", saf::WriteSafRaw(raw), "bgm/x.ogg", Expect::NotFound});
        raw = V4Tree();
        // a.ogg has no folder bit on its name, so its unpacked size must not be taken as a number
        // of children.
        raw.entries[2].unpackedSize = 1000;
        cases.push_back({"file entry used as a folder", saf::WriteSafRaw(raw), "a.ogg/x.ogg", Expect::NotFound});
        raw = V4Tree();
        // A 4-byte header, two whole entries of 24 bytes and 5 bytes of the third: 57 bytes in
        // all.
        raw.cutLength = 4 + 24 * 2 + 5;
        cases.push_back({"directory cut short", saf::WriteSafRaw(raw), "a.ogg", Expect::Null});
        raw = V4Tree();
        raw.count = 60000;
        cases.push_back({"entry count larger than the file", saf::WriteSafRaw(raw), "a.ogg", Expect::Null});
        raw = V4Tree();
        raw.cutLength = 3;
        cases.push_back({"header cut short", saf::WriteSafRaw(raw), "a.ogg", Expect::Null});
    }
    {
        saf::RawArchive raw = V6Tree();
        // The valid offsets in the 17-byte table are 0 to 16, so 17 is the first one outside.
        raw.entries[2].nameOffset = 17;
        cases.push_back({"name offset at the table's end", saf::WriteSafRaw(raw), "a.ogg", Expect::NotFound});
        raw.entries[2].nameOffset = 0x7FFFFFFF;
        cases.push_back({"name offset far past the table", saf::WriteSafRaw(raw), "a.ogg", Expect::NotFound});
        raw = V6Tree();
        raw.nameTable = ToVector(ARCH_BYTES("\x00"
                                            "bgm\x00"
                                            "a.ogg"));
        // The shorter table has 10 bytes, which would leave the old offset 11 outside it. Offset 5
        // keeps this entry in range, so the missing NUL is the only damage.
        raw.entries[3].nameOffset = 5;
        cases.push_back({"name with no NUL", saf::WriteSafRaw(raw), "a.ogg", Expect::NotFound});
        raw = V6Tree();
        raw.cutLength = 8 + 64 + 10;
        cases.push_back({"name table cut short", saf::WriteSafRaw(raw), "a.ogg", Expect::Null});
        raw = V6Tree();
        // Adding the 8-byte header and 64 bytes of entries to this size wraps to 0x38 in 32 bits,
        // which would look like a small table.
        raw.nameTableSize = 0xFFFFFFF0;
        cases.push_back({"name table larger than the file", saf::WriteSafRaw(raw), "a.ogg", Expect::Null});
    }
    return cases;
}

} // namespace

// Runs each damaged archive through opening, mapping, extracting and loading, and checks the
// outcome its Expect value names. Null and NotFound cases leave the loop early, so the later
// checks apply to ReadError and InflateError only.
TEST(Corrupt, EveryCaseEndsCleanly) {
    int index = 0;
    for (Case& c : Cases()) {
        SCOPED_TRACE(c.label);
        ArchivePtr a = OpenBytes(c.bytes, "case" + std::to_string(index++) + ".saf");
        if (c.expect == Expect::Null) {
            EXPECT_EQ(a, nullptr);
            continue;
        }
        ASSERT_NE(a, nullptr);
        const auto out = nbtest::TempDir() / "out.bin";
        // In the inflate cases the stored extent is not what is wrong, so nothing is demanded of
        // Map there.
        if (c.expect != Expect::InflateError) {
            EXPECT_EQ(a->Map(c.query), nullptr);
        }
        EXPECT_NE(a->Extract(c.query, out.c_str()), ExtractDone);
        EXPECT_FALSE(std::filesystem::exists(out));
        if (c.expect == Expect::NotFound) {
            EXPECT_EQ(a->Select(c.query), 0);
            EXPECT_EQ(a->Extract(c.query, out.c_str()), ExtractNotFound);
            ExceptionHandle e = Caught([&] { LoadArchiveFile(a.get(), c.query); });
            EXPECT_EQ(std::string(e.message), "File not found '" + std::string(c.query) + "'.");
            continue;
        }
        // Extract has one code for both kinds; only the loaders' messages below tell a read error
        // from an inflate error.
        EXPECT_EQ(a->Extract(c.query, out.c_str()), ExtractUnpackFailed);
        for (bool text : {false, true}) {
            ExceptionHandle e = Caught([&] {
                if (text)
                    LoadArchiveText(a.get(), c.query);
                else
                    LoadArchiveFile(a.get(), c.query);
            });
            std::string message = e.message;
            if (c.expect == Expect::ReadError)
                EXPECT_EQ(message, "File read error '" + std::string(c.query) + "'.");
            else
                EXPECT_NE(message.find("::ReadDecode: inflate error '"), std::string::npos) << message;
        }
        // Starts at 99 so that the final 0 proves ReadEntry wrote the count on failure. It would
        // also stay 99 if the directory were empty.
        uint32_t got = 99;
        std::vector<uint8_t> small(16);
        uint32_t count = 0;
        const ArchiveEntry* entries = a->GetDirectory(&count);
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(a->ReadEntry(&entries[i], small.data(), 16, &got), nullptr);
        EXPECT_EQ(got, 0u);
    }
}

TEST(Corrupt, ArchiveOpenReportsDamageAndMissingFiles) {
    saf::RawArchive raw = V4Tree();
    // 20 bytes end inside the first entry, which runs from byte 4 to byte 28.
    raw.cutLength = 20;
    const std::string path = WriteTemp(saf::WriteSafRaw(raw));
    Archive* a = new Archive4();
    EXPECT_EQ(a->ArchiveOpen(path.c_str()), 0);
    EXPECT_EQ(a->GetHandle(), -1);
    // A damaged file gives 0, but a missing one raises. The same object is used for both, so a
    // failed open must leave it fit for another try.
    ExceptionHandle e = Caught([&] { a->ArchiveOpen("missing.saf"); });
    EXPECT_STREQ(e.message, "ArchiveOpen: File not found 'missing.saf'.");
    EXPECT_STREQ(e.source, "archive");
    EXPECT_EQ(a->Release(), 0);
}
