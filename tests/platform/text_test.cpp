/*
 * Checks the conversions between CP932 and UTF-8 and the helpers that cut, fold and compare CP932
 * text. The recurring hazard is that the second byte of a two-byte character can equal an ASCII
 * letter or a backslash, so the helpers have to step by character, not by byte. Strict conversions
 * return no value for text they can't map, while lenient ones put a replacement in its place.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text.hpp"

namespace {

std::vector<std::string> FixtureLines() {
    std::ifstream in(std::string(NB_PLATFORM_FIXTURES) + "/cp932_cases.bin", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    size_t start = 0;
    // Splitting on the newline byte can't cut a character, since CP932 trail bytes start at 0x40.
    // Text after the last newline is dropped.
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == '\n') {
            lines.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

TEST(Cp932, ConvertsTheFixtureTable) {
    const std::vector<std::string> expected = {
        "\\",                  // 0x5C stays a backslash
        "\xEF\xBD\x9E",        // 0x8160 -> U+FF5E
        "\xE2\x91\xA0",        // 0x8740 -> U+2460 (NEC row)
        reinterpret_cast<const char*>(u8"表示"),
        "A\xEF\xBF\xBD",       // a lone lead byte at the end
        reinterpret_cast<const char*>(u8"あい"),
        "~",
    };
    std::vector<std::string> lines = FixtureLines();
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(plat::ToUtf8(lines[i]), expected[i]) << "case " << i;
        if (i != 4) { // the replacement character has no CP932 form
            EXPECT_EQ(plat::ToCp932(expected[i]), lines[i]) << "case " << i;
        }
    }
}

TEST(Cp932, BadSequencesBecomeReplacementCharacters) {
    // 0x82 0x20: a lead byte with an impossible trail.
    EXPECT_EQ(plat::ToUtf8("\x82 x"), "\xEF\xBF\xBD x");
    EXPECT_FALSE(plat::ToUtf8Strict("\x82 x"));
    EXPECT_EQ(plat::ToUtf8Strict("abc"), "abc");
}

TEST(Cp932, StrictFailsWhereLenientReplaces) {
    EXPECT_FALSE(plat::ToCp932("\xE2\x82\xAC")); // the euro sign
    EXPECT_EQ(plat::ToCp932Lenient("a\xE2\x82\xAC" "b"), "a?b");
    EXPECT_EQ(plat::Sjis(u8"表示"), "\x95\x5C\x8E\xA6");
    // The cached literal is one object for the process.
    EXPECT_EQ(plat::SjisView(u8"終了").data(), plat::SjisView(u8"終了").data());
}

TEST(Cp932, CutNeverLeavesALoneLeadByte) {
    struct Case {
        // A cut that would fall inside 95 5C moves back to the start of that character: max 3
        // keeps 2 bytes. A lone lead byte at the end goes even when max is 10.
        std::string text;
        size_t max;
        std::string cut;
    } cases[] = {
        {"ab\x95\x5C" "c", 3, "ab"},
        {"ab\x95\x5C" "c", 4, "ab\x95\x5C"},
        {"ab\x95\x5C" "c", 10, "ab\x95\x5C" "c"},
        {"ab\x95", 10, "ab"},
        {"", 5, ""},
        {"abc", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::CutCp932(c.text, c.max), c.cut) << c.text << " / " << c.max;
}

TEST(Cp932, FoldingNeverTouchesTrailBytes) {
    // The 61 after 83 is a trail byte and stays, while the x behind it is folded.
    EXPECT_EQ(plat::FoldAsciiCp932("bgm/t\x83\x61x.ogg"), "BGM/T\x83\x61X.OGG");
    struct Case {
        std::string a, b;
        int sign;
    } cases[] = {
        {"title", "TITLE", 0},
        {"\x83\x41", "\x83\x61", -1}, // two different katakana
        {"\x83\x61", "\x83\x41", 1},
        {"a\x83\x61", "A\x83\x61", 0},
        {"ab", "abc", -1},
        {"B", "a", 1},
    };
    for (const auto& c : cases) {
        int r = plat::CompareFoldCp932(c.a, c.b);
        // Reduces r to -1, 0 or 1, as just its sign matters. "B" against "a" gives 1 because both
        // are folded first; the raw bytes 0x42 and 0x61 would give -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

} // namespace
