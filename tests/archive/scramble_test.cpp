// The directory scramble of flag bit 0.
#include <gtest/gtest.h>

#include <algorithm>

#include "archive/saf_scramble.hpp"
#include "archive_fixtures.hpp"

using namespace archtest;

namespace {

// Names mix lower and upper case, and two of them have a folder, so lookups must cope with both.
// Version 3 gets FlatMembers instead.
std::vector<saf::Member> Members() {
    return {{"bgm/title.ogg", ToVector("title music"), false},
            {"se/click.ogg", ToVector("click"), false},
            {"script.txt", SampleText(), true},
            {"SUBMIT.WAV", ToVector("submit"), false}};
}

// The version 3 set: bare upper-case names with no folder part.
std::vector<saf::Member> FlatMembers() {
    return {{"TITLE.OGG", ToVector("title music"), false}, {"SCRIPT.TXT", SampleText(), true}};
}

// An empty text would count as found in any non-empty buffer, so callers pass a real name.
bool Contains(const std::vector<uint8_t>& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

} // namespace

// A round trip alone would still pass if the key function changed in both directions at once, so
// the values are fixed here. expected[0] belongs to offset 4, expected[15] to offset 19.
TEST(Scramble, KeyBytesArePinned) {
    // The format note lists these: the keys of archive offsets 4 to 19.
    const uint8_t expected[16] = {0xE6, 0x3E, 0xFE, 0xB4, 0x5D, 0x41, 0xF0, 0x6D,
                                  0x85, 0xB2, 0x8B, 0xC7, 0x0F, 0xC8, 0xAB, 0x4C};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(SafScrambleKey(4 + i), expected[i]) << "offset " << 4 + i;
}

TEST(Scramble, IsInvertibleAndNotTheIdentity) {
    std::vector<uint8_t> plain = RandomBytes(4096, 11);
    // From 0xFFFFFFF0 the 4096 bytes cross the 32-bit boundary after 16 bytes, and 1 << 40 lies
    // wholly above it, so an offset cut to 32 bits on one side only would show.
    for (uint64_t offset : {uint64_t{4}, uint64_t{8}, uint64_t{0xFFFFFFF0}, uint64_t{1} << 40}) {
        std::vector<uint8_t> bytes = plain;
        SafScramble(bytes, offset);
        size_t same = 0;
        for (size_t i = 0; i < bytes.size(); ++i)
            same += bytes[i] == plain[i];
        // A random key byte leaves a byte unchanged about once in 256, or 16 times in 4096; 64
        // leaves ample room above that.
        EXPECT_LT(same, 64u);
        SafDescramble(bytes, offset);
        EXPECT_EQ(bytes, plain);
    }
}

TEST(Scramble, ScrambledArchivesReadLikePlainOnes) {
    for (int version = 3; version <= 6; ++version) {
        SCOPED_TRACE(version);
        std::vector<saf::Member> members = version == 3 ? FlatMembers() : Members();
        saf::Options o;
        o.version = version;
        std::vector<uint8_t> plain = saf::WriteSaf(members, o);
        // Only this option differs between the two archives, so any difference in their bytes
        // comes from the scramble.
        o.scramble = true;
        std::vector<uint8_t> scrambled = saf::WriteSaf(members, o);
        EXPECT_EQ(scrambled[0], 1);
        EXPECT_NE(scrambled, plain);
        // Version 6: the name table is scrambled as well.
        const std::string name = version == 3 ? "TITLE.OGG" : "title.ogg";
        // Proves that the name is findable in the plain bytes; without it the next check could
        // pass for a name that is never stored in this form.
        EXPECT_TRUE(Contains(plain, name));
        EXPECT_FALSE(Contains(scrambled, name));
        ArchivePtr a = OpenBytes(scrambled);
        ASSERT_NE(a, nullptr);
        for (const auto& m : members)
            EXPECT_EQ(LoadArchiveFile(a.get(), m.name.c_str()), m.data) << m.name;
        if (version != 3) {
            // Stored as bgm/title.ogg, so the lookup has to ignore case and accept a backslash as
            // separator.
            EXPECT_EQ(ArchiveFileExists(a.get(), "BGM\\TITLE.OGG"), 1);
        }
    }
}

TEST(Scramble, FlagOnAPlainDirectoryFindsNothing) {
    for (int version = 3; version <= 6; ++version) {
        SCOPED_TRACE(version);
        std::vector<saf::Member> members = version == 3 ? FlatMembers() : Members();
        saf::Options o;
        o.version = version;
        std::vector<uint8_t> bytes = saf::WriteSaf(members, o);
        // Sets the flag but leaves the directory unscrambled, so the reader applies the key to
        // plain bytes and gets garbage.
        bytes[0] |= 1;
        ArchivePtr a = OpenBytes(bytes);
        if (!a)
            continue; // unscrambled garbage may look truncated: also fine
        for (const auto& m : members) {
            EXPECT_EQ(ArchiveFileExists(a.get(), m.name.c_str()), 0) << m.name;
            // Either a return or an ExceptionHandle is accepted here; any other exception type
            // fails the test.
            try {
                LoadArchiveFile(a.get(), m.name.c_str());
            } catch (const ExceptionHandle&) {
            }
        }
        uint32_t count = 0;
        const ArchiveEntry* entries = a->GetDirectory(&count);
        std::vector<uint8_t> buffer(1 << 16);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t got = 0;
            // The directory is garbage, so storedSize can be any value; entries above the buffer's
            // 65536 bytes are skipped because the read would not fit. The outcome of ReadEntry is
            // ignored, as the point is that it returns.
            if (entries[i].storedSize <= buffer.size())
                a->ReadEntry(&entries[i], buffer.data(), 0, &got);
        }
    }
}
