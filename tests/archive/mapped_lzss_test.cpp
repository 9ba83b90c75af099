// MappedFile views and the LZSS decoder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "archive/lzss.hpp"
#include "archive/mapped_file.hpp"
#include "archive_fixtures.hpp"
#include "support/test_support.hpp"

using namespace archtest;

// A mapping has to start on a page boundary, so for offset g + 100 the view begins at an earlier
// page and the returned pointer is moved forward. Data and Length describe the requested range,
// not the larger mapped one.
TEST(MappedFile, MapsAnUnalignedRange) {
    const size_t g = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<uint8_t> bytes = RandomBytes(3 * g, 5);
    const std::string path = WriteTemp(bytes, "three_pages.bin");
    MappedFile file;
    ASSERT_EQ(file.Open(path.c_str(), 0), 1);
    EXPECT_EQ(file.FileSize(), 3 * g);
    const uint8_t* p = file.Map(g + 100, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(file.Data(), p);
    EXPECT_EQ(file.Length(), 10u);
    EXPECT_EQ(std::memcmp(p, bytes.data() + g + 100, 10), 0);
    // The whole last page, then a range one byte past the end.
    ASSERT_NE(file.Map(2 * g, static_cast<uint32_t>(g)), nullptr);
    EXPECT_EQ(file.Map(2 * g, static_cast<uint32_t>(g) + 1), nullptr);
    EXPECT_EQ(file.Map(5 * g, 1), nullptr);
    // An empty range is refused, so a null result does not always mean that the offset lies
    // outside the file.
    EXPECT_EQ(file.Map(0, 0), nullptr);
    EXPECT_EQ(file.Close(), 1);
    EXPECT_EQ(file.Map(0, 1), nullptr);
}

TEST(MappedFile, WritableMapGrowsTheFileWithZeros) {
    const auto path = nbtest::TempDir() / "grow.bin";
    MappedFile file;
    ASSERT_EQ(file.Open(path.c_str(), 1), 1);
    EXPECT_EQ(file.FileSize(), 0u);
    // The file is still empty, so Map has to extend it to offset plus length before the memory is
    // used. Touching a mapped page that lies wholly past the end of a file raises SIGBUS.
    uint8_t* p = file.Map(0, 500);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::filesystem::file_size(path), 500u);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(p[i], 0) << i;
    // The write goes through the mapping and must reach the file itself. It has to happen before
    // Close, after which p is no longer valid.
    p[499] = 'z';
    file.Close();
    std::string back = nbtest::ReadBytes(path);
    ASSERT_EQ(back.size(), 500u);
    EXPECT_EQ(back[499], 'z');
    EXPECT_EQ(back[0], '\0');
}

TEST(MappedFile, AttachKeepsTheCallersDescriptor) {
    const std::string path = WriteTemp(ToVector("abcdef"), "small.bin");
    MappedFile file;
    EXPECT_EQ(file.Attach(-1, 0), 0);
    // Mode 0 opens for reading and mode 1 for writing, creating the file if needed; other values
    // such as 2 are refused even when the file exists.
    EXPECT_EQ(file.Open(path.c_str(), 2), 0);
    EXPECT_EQ(file.Open((nbtest::TempDir() / "none.bin").c_str(), 0), 0);
    ASSERT_EQ(file.Open(path.c_str(), 0), 1);
    ASSERT_NE(file.Map(2, 3), nullptr);
    // Offset 2 with length 3 covers "cde". The view has no terminator, so the length is passed.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), 3), "cde");
}

TEST(WriteZeroBytes, WritesInPieces) {
    const auto path = nbtest::TempDir() / "zeros.bin";
    MappedFile file;
    ASSERT_EQ(file.Open(path.c_str(), 1), 1);
    // The file grows from 0 to 70010 bytes, the gap before the offset included: 32768 + 32768 +
    // 4474.
    ASSERT_NE(file.Map(70000, 10), nullptr); // three pieces of at most 32768
    file.Close();
    std::string back = nbtest::ReadBytes(path);
    EXPECT_EQ(back, std::string(70010, '\0'));
}

// Flag bits are used from the lowest up, 1 for a literal and 0 for a reference. In "overlapping
// reference" 0x03 gives the literals a and b, then EE F2 means position 0xFEE and length 2 + 3 =
// 5. The copy reads bytes it has just written, so "ab" grows by "ababa". Input that ends early
// keeps what was decoded so far.
TEST(Lzss, DecodesTheTable) {
    struct Case {
        const char* label;
        std::string src;
        size_t capacity;
        std::string out;
    };
    // A reference: position b0 | (b1 & 0xF0) << 4, length (b1 & 0x0F) + 3.
    const Case cases[] = {
        {"eight literals", ARCH_BYTES("\xFF"
                                      "abcdefgh"),
         64, "abcdefgh"},
        {"literals across two flag bytes", ARCH_BYTES("\xFF"
                                                      "abcdefgh"
                                                      "\x01"
                                                      "i"),
         64, "abcdefghi"},
        // "ab" at 0xFEE, 0xFEF; then 5 bytes from 0xFEE overlap the write.
        {"overlapping reference", ARCH_BYTES("\x03"
                                             "ab"
                                             "\xEE\xF2"),
         64, "ababab" "a"},
        {"reference into the zero window", ARCH_BYTES("\x00"
                                                      "\x00\x01"),
         64, std::string(4, '\0')},
        {"cut inside a reference", ARCH_BYTES("\x01"
                                              "a"
                                              "\xEE"),
         64, "a"},
        {"cut after a flag byte", ARCH_BYTES("\xFF"), 64, ""},
        {"capacity stop", ARCH_BYTES("\x03"
                                     "ab"
                                     "\xEE\xFF"),
         5, "ababa"},
        {"empty", "", 64, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Eight extra bytes of 0xCC follow the capacity. In "capacity stop" the reference asks for
        // 18 bytes but there is room for 3, and the byte after the capacity must stay as it was.
        std::vector<uint8_t> dst(c.capacity + 8, 0xCC);
        size_t n = LzssDecode(dst.data(), c.capacity, reinterpret_cast<const uint8_t*>(c.src.data()), c.src.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(dst.data()), n), c.out);
        EXPECT_EQ(dst[c.capacity], 0xCC);
    }
}

TEST(Lzss, WindowStartsClearOnEveryCall) {
    // Fill the window with "x" well past 0xFEE, then read the first bytes of
    // the window in a second call: they must be zero again.
    std::string fill(1, '\xFF');
    // One flag byte and eight literals fill window positions 0xFEE to 0xFF5 with x.
    fill += std::string(8, 'x');
    std::vector<uint8_t> dst(64);
    LzssDecode(dst.data(), dst.size(), reinterpret_cast<const uint8_t*>(fill.data()), fill.size());
    const std::string read = ARCH_BYTES("\x00"
                                        "\xEE\xF0");
    // EE F0 copies 3 bytes from 0xFEE. A window kept from the first call would give "xxx". The
    // output buffer still holds x as well, so the zeros must have been written by this call.
    size_t n = LzssDecode(dst.data(), dst.size(), reinterpret_cast<const uint8_t*>(read.data()), read.size());
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dst.data()), 3), std::string(3, '\0'));
}
