// Compressed members, SeekSectors and Extract.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "archive_fixtures.hpp"
#include "support/test_support.hpp"

using namespace archtest;

namespace {

// Packs data as a zlib stream at level 9. compressBound gives the worst-case size, compress2 then
// replaces size with the real length, and the buffer is cut to that.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

// A version-3 archive whose one member "M.BIN" holds stream, said to unpack
// to unpacked bytes.
std::vector<uint8_t> RawCompressed(const std::vector<uint8_t>& stream, uint32_t unpacked) {
    saf::RawArchive raw;
    // The fields are name, name offset, sector, stored size and unpacked size. The stored size
    // follows the stream given, while unpacked is taken as stated, so the two can be made to
    // disagree.
    raw.entries = {{"M.BIN", 0, 1, static_cast<uint32_t>(stream.size()), unpacked}};
    raw.blobs = {{1, stream}};
    return saf::WriteSafRaw(raw);
}

// Indexed by version - 3. Versions 3 and 4 share a prefix because a version 4 archive reports its
// inflate errors under the Archive3 name.
const char* const kPrefix[] = {"Archive3", "Archive3", "Archive5", "Archive6"};

} // namespace

TEST(Compressed, MembersReadBackEqual) {
    const std::vector<uint8_t> text = SampleText();
    // Random bytes hardly shrink when packed, so this member still covers about 50 sectors of 2048
    // bytes, whereas the text packs well.
    const std::vector<uint8_t> random = RandomBytes(100 * 1024, 7);
    for (int version = 3; version <= 6; ++version) {
        SCOPED_TRACE(version);
        saf::Options o;
        o.version = version;
        ArchivePtr a = OpenWritten({{"text.txt", text, true}, {"noise.bin", random, true}}, o);
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->Select("text.txt"), 1);
        EXPECT_EQ(a->GetUnpackedSize(), text.size());
        // A stored size below 3072 shows that the member really was packed; a plain copy would
        // read back equal too.
        EXPECT_LT(a->GetStoredSize(), text.size());
        EXPECT_EQ(LoadArchiveFile(a.get(), "text.txt"), text);
        EXPECT_EQ(LoadArchiveFile(a.get(), "noise.bin"), random);
    }
}

TEST(Compressed, OggMembersStayPlain) {
    saf::Options o;
    ArchivePtr a = OpenWritten({{"X.OGG", SampleText(), true}}, o);
    ASSERT_EQ(a->Select("x.ogg"), 1);
    // An unpacked size of 0 marks a member stored plain. The writer ignores the request to
    // compress for this name, so the stored size is the full 3072.
    EXPECT_EQ(a->GetUnpackedSize(), 0u);
    EXPECT_EQ(a->GetStoredSize(), 3072u);
}

TEST(Compressed, DamagedStreamThrowsTheVersionsError) {
    for (int version = 3; version <= 6; ++version) {
        SCOPED_TRACE(version);
        saf::Options o;
        o.version = version;
        std::vector<uint8_t> bytes = saf::WriteSaf({{"text.txt", SampleText(), true}}, o);
        // Only the trailing Adler-32 value is hit. The packed data before it still inflates to the
        // whole text, so the error can come only from the final check.
        bytes.back() ^= 0x01; // the stream's checksum
        ArchivePtr a = OpenBytes(bytes);
        ASSERT_NE(a, nullptr);
        ExceptionHandle e = Caught([&] { LoadArchiveFile(a.get(), "text.txt"); });
        // For version 5 the index is 2, which gives "Archive5::ReadDecode: inflate error
        // 'incorrect data check'.".
        EXPECT_EQ(std::string(e.message),
                  std::string(kPrefix[version - 3]) + "::ReadDecode: inflate error 'incorrect data check'.");
        EXPECT_STREQ(e.source, "archive");
        // Extract reports the same damage as a return code instead of raising it, and must leave
        // no partly written output file.
        EXPECT_EQ(a->Extract("text.txt", (nbtest::TempDir() / "out.txt").c_str()), ExtractUnpackFailed);
        EXPECT_FALSE(std::filesystem::exists(nbtest::TempDir() / "out.txt"));
    }
}

TEST(Compressed, CutStreamThrowsInsteadOfAHalfBuffer) {
    std::vector<uint8_t> text = SampleText();
    std::vector<uint8_t> stream = Deflate(text);
    // A zlib stream ends in a 4-byte checksum, so dropping 10 bytes also removes the last 6 bytes
    // of packed data.
    stream.resize(stream.size() - 10);
    ArchivePtr a = OpenBytes(RawCompressed(stream, static_cast<uint32_t>(text.size())));
    ASSERT_NE(a, nullptr);
    ExceptionHandle e = Caught([&] { LoadArchiveFile(a.get(), "m.bin"); });
    // rfind with position 0 is a starts-with test. The zlib reason after the quote is left open,
    // as only the prefix matters here.
    EXPECT_EQ(std::string(e.message).rfind("Archive3::ReadDecode: inflate error '", 0), 0u) << e.message;
    EXPECT_EQ(a->Extract("m.bin", "out.bin"), ExtractUnpackFailed);
    EXPECT_FALSE(std::filesystem::exists("out.bin"));
}

// The entry promises 12 bytes but the stream ends properly after 5. That is no error: the result
// keeps the promised length and its last 7 bytes are zero.
TEST(Compressed, StreamEndingEarlyLeavesZeros) {
    std::vector<uint8_t> stream = Deflate(ToVector("short"));
    ArchivePtr a = OpenBytes(RawCompressed(stream, 12));
    std::vector<uint8_t> expected = ToVector("short");
    expected.resize(12, 0);
    EXPECT_EQ(LoadArchiveFile(a.get(), "M.BIN"), expected);
}

// The entry's unpacked size bounds the output. With 4 promised and 10 in the stream, reading gives
// "0123" and raises nothing, although the stream's end is not reached.
TEST(Compressed, StreamLongerThanTheBufferStopsThere) {
    std::vector<uint8_t> stream = Deflate(ToVector("0123456789"));
    ArchivePtr a = OpenBytes(RawCompressed(stream, 4));
    EXPECT_EQ(ToString(LoadArchiveFile(a.get(), "M.BIN")), "0123");
}

TEST(SeekSectors, MovesBySectorsFromTheMember) {
    saf::RawArchive raw;
    // The member covers sectors 10 to 12, which are bytes 20480 up to 26624 of the archive.
    raw.entries = {{"M.BIN", 0, 10, 3 * 2048, 0}};
    raw.blobs = {{10, RandomBytes(3 * 2048, 3)}};
    ArchivePtr a = OpenBytes(saf::WriteSafRaw(raw));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->SeekSectors(1, 0), 0); // nothing selected
    EXPECT_EQ(a->Tell(), 0u);

    struct Case {
        int n, origin, result;
        uint32_t position;
    };
    // Tell counts from the start of the archive, so one sector forward gives 11 * 2048 = 22528.
    // The call returns n itself, and a negative n may go in front of the member. Origin 2 with n =
    // 0 stays at the member's start, not at its end.
    const Case cases[] = {
        {1, 0, 1, 11 * 2048}, {-1, 1, -1, 9 * 2048}, {0, 2, 0, 10 * 2048}, {2, 1, 2, 12 * 2048}, {0, 0, 0, 10 * 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + "," + std::to_string(c.origin));
        // Selecting again puts the position back at the member's first byte, so no case depends on
        // the one before it.
        ASSERT_EQ(a->Select("m.bin"), 1);
        EXPECT_EQ(a->Tell(), 10u * 2048);
        EXPECT_EQ(a->SeekSectors(c.n, c.origin), c.result);
        EXPECT_EQ(a->Tell(), c.position);
    }
    // Reads follow the moved position.
    ASSERT_EQ(a->Select("m.bin"), 1);
    a->SeekSectors(2, 0);
    uint8_t byte = 0;
    ASSERT_EQ(a->Read(&byte, 1), 1);
    EXPECT_EQ(byte, raw.blobs[0].bytes[2 * 2048]);
}

TEST(Extract, WritesTheMemberAndKeepsThePosition) {
    const std::vector<uint8_t> text = SampleText();
    for (int version = 3; version <= 6; ++version) {
        SCOPED_TRACE(version);
        saf::Options o;
        o.version = version;
        ArchivePtr a = OpenWritten(
            {{"plain.txt", text, false}, {"packed.txt", text, true}, {"empty.txt", {}, false}}, o);
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->Select("plain.txt"), 1);
        // Taken while plain.txt is selected. The three extractions that follow, two of them of
        // other members, must bring the archive back to this position.
        const uint32_t position = a->Tell();
        const auto dir = nbtest::TempDir();
        EXPECT_EQ(a->Extract("plain.txt", (dir / "plain.out").c_str()), ExtractDone);
        // The upper-case query has to find the lower-case member in each of the four versions.
        EXPECT_EQ(a->Extract("PACKED.TXT", (dir / "packed.out").c_str()), ExtractDone);
        // An empty member counts as a success and still creates its file, with length 0.
        EXPECT_EQ(a->Extract("empty.txt", (dir / "empty.out").c_str()), ExtractDone);
        EXPECT_EQ(a->Tell(), position);
        EXPECT_EQ(ToVector(nbtest::ReadBytes(dir / "plain.out")), text);
        EXPECT_EQ(ToVector(nbtest::ReadBytes(dir / "packed.out")), text);
        EXPECT_TRUE(std::filesystem::exists(dir / "empty.out"));
        EXPECT_EQ(std::filesystem::file_size(dir / "empty.out"), 0u);
        EXPECT_EQ(a->Extract("none.txt", (dir / "none.out").c_str()), ExtractNotFound);
        // Extract does not create missing folders. An output path that cannot be opened has its
        // own code, apart from a member that is not found.
        EXPECT_EQ(a->Extract("plain.txt", (dir / "missing" / "x.out").c_str()), ExtractCannotCreate);
        EXPECT_FALSE(std::filesystem::exists(dir / "none.out"));
    }
}
