// Hand-typed archives of every version, read by the reader and reproduced
// byte for byte by the writer. They keep the two from sharing a misreading.
#include <gtest/gtest.h>

#include "archive_fixtures.hpp"

using namespace archtest;

namespace {

// Version 3: header, then two 24-byte entries (12-byte name, sector,
// stored size, unpacked size).
const std::string kVersion3 = ARCH_BYTES("\x00\x03\x02\x00"
                                         "SUBMIT.WAV  "
                                         "\x01\x00\x00\x00"
                                         "\x04\x00\x00\x00"
                                         "\x00\x00\x00\x00"
                                         "CANCEL.WAV  "
                                         "\x02\x00\x00\x00"
                                         "\x03\x00\x00\x00"
                                         "\x00\x00\x00\x00");

// Version 4: root (blank name, first child 1, 2 children), bgm (bit 7 on
// its first byte, first child 3, 1 child), a.ogg at sector 1, x.ogg at 2.
const std::string kVersion4 = ARCH_BYTES("\x00\x04\x04\x00"
                                         "            "
                                         "\x01\x00\x00\x00"
                                         "\x00\x00\x00\x00"
                                         "\x02\x00\x00\x00"
                                         "\xE2"
                                         "gm         "
                                         "\x03\x00\x00\x00"
                                         "\x00\x00\x00\x00"
                                         "\x01\x00\x00\x00"
                                         "a.ogg       "
                                         "\x01\x00\x00\x00"
                                         "\x06\x00\x00\x00"
                                         "\x00\x00\x00\x00"
                                         "x.ogg       "
                                         "\x02\x00\x00\x00"
                                         "\x0A\x00\x00\x00"
                                         "\x00\x00\x00\x00");

// Version 5: the same tree with 20-byte names in 32-byte entries.
const std::string kVersion5 = ARCH_BYTES("\x00\x05\x04\x00"
                                         "                    "
                                         "\x01\x00\x00\x00"
                                         "\x00\x00\x00\x00"
                                         "\x02\x00\x00\x00"
                                         "\xE2"
                                         "gm                 "
                                         "\x03\x00\x00\x00"
                                         "\x00\x00\x00\x00"
                                         "\x01\x00\x00\x00"
                                         "a.ogg               "
                                         "\x01\x00\x00\x00"
                                         "\x06\x00\x00\x00"
                                         "\x00\x00\x00\x00"
                                         "x.ogg               "
                                         "\x02\x00\x00\x00"
                                         "\x0A\x00\x00\x00"
                                         "\x00\x00\x00\x00");

// Version 6: header with the 17-byte name table's size, 16-byte entries
// (name offset, sector or first child, stored size, unpacked size or
// child count), then the names; the root's name is empty at offset 0.
const std::string kVersion6 = ARCH_BYTES("\x00\x06\x04\x00"
                                         "\x11\x00\x00\x00"
                                         "\x00\x00\x00\x00"
                                         "\x01\x00\x00\x00"
                                         "\x00\x00\x00\x00"
                                         "\x02\x00\x00\x00"
                                         "\x01\x00\x00\x00"
                                         "\x03\x00\x00\x00"
                                         "\x00\x00\x00\x00"
                                         "\x01\x00\x00\x00"
                                         "\x05\x00\x00\x00"
                                         "\x01\x00\x00\x00"
                                         "\x06\x00\x00\x00"
                                         "\x00\x00\x00\x00"
                                         "\x0B\x00\x00\x00"
                                         "\x02\x00\x00\x00"
                                         "\x0A\x00\x00\x00"
                                         "\x00\x00\x00\x00"
                                         "\x00"
                                         "bgm\x00"
                                         "a.ogg\x00"
                                         "x.ogg\x00");

// Version 6 with bit 31 set on the name offset of bgm.
const std::string kVersion6Bit31 = ARCH_BYTES("\x00\x06\x04\x00"
                                              "\x11\x00\x00\x00"
                                              "\x00\x00\x00\x00"
                                              "\x01\x00\x00\x00"
                                              "\x00\x00\x00\x00"
                                              "\x02\x00\x00\x00"
                                              "\x01\x00\x00\x80"
                                              "\x03\x00\x00\x00"
                                              "\x00\x00\x00\x00"
                                              "\x01\x00\x00\x00"
                                              "\x05\x00\x00\x00"
                                              "\x01\x00\x00\x00"
                                              "\x06\x00\x00\x00"
                                              "\x00\x00\x00\x00"
                                              "\x0B\x00\x00\x00"
                                              "\x02\x00\x00\x00"
                                              "\x0A\x00\x00\x00"
                                              "\x00\x00\x00\x00"
                                              "\x00"
                                              "bgm\x00"
                                              "a.ogg\x00"
                                              "x.ogg\x00");

// One hand-typed tree together with the writer options that must reproduce it. The version and the
// bit 31 flag go to the writer alone; the reader has to work out the layout from the bytes.
struct Golden {
    const char* label;
    // Points to one of the constants above, which live as long as the program, so nothing is
    // copied or freed.
    const std::string* tables;
    int version;
    bool bit31;
};

// The first three rows describe the same tree. In the version 6 tables the names start at offsets
// 0, 1, 5 and 11, and the last one ends at 17, the stored table size. The fourth row changes bgm's
// offset from 1 to 0x80000001, so the reader has to drop bit 31 before it uses the offset.
const Golden kTrees[] = {
    {"v4", &kVersion4, 4, false},
    {"v5", &kVersion5, 5, false},
    {"v6", &kVersion6, 6, false},
    {"v6 bit 31", &kVersion6Bit31, 6, true},
};

// Places the member data behind the tables by sector number. The texts must keep their lengths, 6
// and 10 bytes, because the tables above state them as stored sizes 0x06 and 0x0A. The longest
// tables, version 5 with 4 + 4 * 32 = 132 bytes, end well before sector 1.
std::vector<uint8_t> TreeImage(const std::string& tables) {
    return Image(tables, {{1, "a-data"}, {2, "x-ogg-data"}});
}

// The list names bgm/x.ogg first, yet the tables put a.ogg at sector 1 and x.ogg at sector 2. Data
// therefore follows the order of the entries, in which the root's children come before the
// children of bgm. The writer has to arrive at that order by itself.
std::vector<saf::Member> TreeMembers() {
    return {{"bgm/x.ogg", ToVector("x-ogg-data"), false}, {"a.ogg", ToVector("a-data"), false}};
}

} // namespace

// Reads the typed bytes first and then writes the same members again. Reader and writer are each
// checked against the constant, not against each other, so an error made in both would still show.
TEST(Golden, Version3ReadsAndIsWrittenExactly) {
    std::vector<uint8_t> golden = Image(kVersion3, {{1, "sub!"}, {2, "can"}});
    ArchivePtr a = OpenBytes(golden);
    ASSERT_NE(a, nullptr);
    uint32_t count = 0;
    const ArchiveEntry* entries = a->GetDirectory(&count);
    ASSERT_EQ(count, 2u);
    // The name field is 12 bytes padded with spaces and has no terminator, so the length must be
    // given; "CANCEL.WAV" fills 10 of them.
    EXPECT_EQ(std::string(entries[1].name.data(), 12), "CANCEL.WAV  ");
    EXPECT_EQ(entries[1].sector, 2u);
    EXPECT_EQ(entries[1].storedSize, 3u);
    // The query is in lower case and without padding, so the lookup has to ignore letter case and
    // the trailing spaces of the field.
    EXPECT_EQ(ToString(LoadArchiveFile(a.get(), "submit.wav")), "sub!");
    EXPECT_EQ(ToString(LoadArchiveFile(a.get(), "CANCEL.WAV")), "can");

    saf::Options o;
    o.version = 3;
    // The comparison covers the whole file, including the gaps between tables and data. False in
    // the last field of a member keeps it unpacked, which matches the unpacked sizes of 0 in the
    // table.
    EXPECT_EQ(saf::WriteSaf({{"SUBMIT.WAV", ToVector("sub!"), false}, {"CANCEL.WAV", ToVector("can"), false}}, o),
              golden);
}

TEST(Golden, TreeVersionsReadAndAreWrittenExactly) {
    for (const Golden& g : kTrees) {
        SCOPED_TRACE(g.label);
        std::vector<uint8_t> golden = TreeImage(*g.tables);
        ArchivePtr a = OpenBytes(golden);
        ASSERT_NE(a, nullptr);
        uint32_t count = 0;
        const ArchiveEntry* entries = a->GetDirectory(&count);
        // Root, bgm, a.ogg and x.ogg: folders take up entries of their own, so the count is higher
        // than the number of files.
        ASSERT_EQ(count, 4u);
        // For a folder, the sector field holds the index of its first child and the unpacked size
        // holds the number of children. The root thus says that its children are entries 1 and 2;
        // neither number is a position or size of data.
        EXPECT_EQ(entries[0].sector, 1u);
        EXPECT_EQ(entries[0].unpackedSize, 2u);
        EXPECT_EQ(entries[3].storedSize, 10u);
        EXPECT_EQ(ToString(LoadArchiveFile(a.get(), "bgm/x.ogg")), "x-ogg-data");
        EXPECT_EQ(ToString(LoadArchiveFile(a.get(), "a.ogg")), "a-data");
        // Find returns the index of an entry. The root leads to entries 1 and 2, where bgm matches
        // at 1; its first child is 3 and its child count 1, so x.ogg is looked for at entry 3 and
        // found there.
        EXPECT_EQ(a->Find(entries, count, "bgm/x.ogg"), 3);
        EXPECT_EQ(a->Find(entries, count, "BGM\\X.OGG"), 3);
        // A name without a folder is compared with the root's children only, entries 1 and 2, so
        // the x.ogg inside bgm is not found.
        EXPECT_EQ(a->Find(entries, count, "x.ogg"), -1);

        saf::Options o;
        o.version = g.version;
        o.folderBit31 = g.bit31;
        // All rows share one member list, so the differences between the images come from the
        // version and the bit 31 option alone.
        EXPECT_EQ(saf::WriteSaf(TreeMembers(), o), golden);
    }
}

TEST(Golden, FolderBit7CanBeLeftClear) {
    saf::Options o;
    o.version = 4;
    o.folderBit7 = false;
    std::vector<uint8_t> bytes = saf::WriteSaf(TreeMembers(), o);
    std::vector<uint8_t> golden = TreeImage(kVersion4);
    // The header takes 4 bytes and the root entry 24, so byte 28 is the first byte of bgm's name.
    // It changes from 0xE2 to 0x62, the plain letter b; 0x62 with bit 7 set is 0xE2. Nothing else
    // in the image may differ.
    golden[4 + 24] = 'b';
    EXPECT_EQ(bytes, golden);
    // Kept: a folder whose bit 7 is clear is "found" as a final name.
    ArchivePtr a = OpenBytes(bytes);
    // Now the stored name equals the query, and nothing else in the lookup rules out a folder.
    // Callers therefore cannot take a result of 1 as proof that the name is a file.
    EXPECT_EQ(ArchiveFileExists(a.get(), "bgm"), 1);
}
