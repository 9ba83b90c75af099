/*
 * Checks the small helpers and the error reporting of the shell. The helpers run over tables of
 * cases that concentrate on edges: half-open rectangles, double-byte characters in paths,
 * unaligned memory, empty files and numbers out of range. The error tests work through the
 * headless platform: a test scripts the answer to a message box first, calls the code, then reads
 * back the recorded boxes and debug lines. Text that is cut to a buffer recurs throughout, and it
 * must end on a whole character.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>

#include "platform/debug.hpp"
#include "shell/exception.hpp"
#include "shell/misc.hpp"
#include "shell_test.hpp"
#include "support/test_support.hpp"

namespace {

using UtilitiesTest = ShellTest;
using ErrorsTest = ShellTest;

std::string Repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

const std::string kHiragana = "\x82\xA0"; // one double-byte character

TEST_F(UtilitiesTest, RandomIsTheFixedSequence) {
    // No reset comes first, so these values also require that a test starts with the generator in
    // its initial state.
    EXPECT_EQ(Random(), 41);
    EXPECT_EQ(Random(), 18467);
    EXPECT_EQ(Random(), 6334);

    ResetRandom();
    int value = 0;
    for (int i = 0; i < 10000; ++i)
        value = Random();
    uint64_t seed = 1;
    int expected = 0;
    for (int i = 0; i < 10000; ++i) {
        // The same sequence worked out in 64 bits, where the product cannot overflow before the
        // modulo. From seed 1 the first step gives 2745024, and 2745024 / 65536 is 41, the first
        // value above.
        seed = (seed * 214013 + 2531011) % 4294967296ull;
        expected = static_cast<int>(seed / 65536 % 32768);
    }
    EXPECT_EQ(value, expected);
}

TEST_F(UtilitiesTest, FindRectAtExcludesRightAndBottomEdges) {
    const Rect rects[] = {{0, 0, 10, 10}, {5, 5, 20, 20}};
    struct Case {
        int x, y, index;
    };
    // Left and top edges belong to a rectangle, right and bottom do not. The point (10, 5) is
    // therefore outside the first and falls to the second, while (20, 20) is outside both.
    const Case cases[] = {
        {0, 0, 0},   {9, 9, 0},    {7, 7, 0},  // the overlap finds the first
        {10, 5, 1},  {10, 10, 1},  {19, 19, 1}, // right/bottom edge of the first
        {10, 0, -1}, {20, 20, -1}, {-1, 0, -1}, {5, 20, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindRectAt(rects, 2, c.x, c.y), c.index) << c.x << "," << c.y;
    // With a count of zero the array is not searched, even though the point lies in its first
    // entry.
    EXPECT_EQ(FindRectAt(rects, 0, 1, 1), -1);
}

TEST_F(UtilitiesTest, RectangleHelpers) {
    struct CenterCase {
        Rect r;
        Point center;
        bool empty;
    };
    // The centre is half the sum of opposite edges: -3 + 4 = 1 gives 0, and -5 gives -2. Zero
    // height is enough to make a rectangle empty, as in the third case.
    const CenterCase cases[] = {
        {{0, 0, 5, 5}, {2, 2}, false},
        {{0, 0, -5, -5}, {-2, -2}, true}, // truncates toward zero
        {{10, 20, 11, 20}, {10, 20}, true},
        {{-3, -3, 4, 4}, {0, 0}, false},
    };
    for (const CenterCase& c : cases) {
        const Point p = RectCenter(c.r);
        EXPECT_EQ(p.x, c.center.x);
        EXPECT_EQ(p.y, c.center.y);
        EXPECT_EQ(RectIsEmpty(c.r), c.empty);
    }

    Rect client{0, 0, 800, 600};
    // The size is kept and the middle moved: 512 - 400 = 112 on the left and 384 - 300 = 84 at the
    // top.
    CenterRectOn(client, 512, 384);
    EXPECT_EQ(client.left, 112);
    EXPECT_EQ(client.top, 84);
    EXPECT_EQ(client.right, 912);
    EXPECT_EQ(client.bottom, 684);

    Rect moved{10, 20, 30, 60};
    // Changes the rectangle in place and returns a reference to it. The size of 20 by 40 is kept,
    // so the right edge is -5 + 20 = 15 and the bottom 7 + 40 = 47.
    Rect& same = MoveRectTo(moved, -5, 7);
    EXPECT_EQ(&same, &moved);
    EXPECT_EQ(moved.left, -5);
    EXPECT_EQ(moved.top, 7);
    EXPECT_EQ(moved.right, 15);
    EXPECT_EQ(moved.bottom, 47);
}

TEST_F(UtilitiesTest, ReplacePathParts) {
    // A null part keeps what the path has, while an empty string removes it. Passing "" for both
    // name and ext therefore leaves the folder with its final separator.
    struct Case {
        std::string path;
        const char *drive, *dir, *name, *ext;
        std::string expected;
    };
    const std::string hyouji = "\x95\x5C\x8E\xA6"; // its first trail byte is 0x5C
    // An extension may come with or without its dot, and it replaces what follows the last dot of
    // the name; a dot in a folder name does not count. A new folder without a final separator gets
    // one in its own style, "/srv" a slash and "C:\\d" a backslash.
    const Case cases[] = {
        {"/opt/game/bin/nuberaki01", nullptr, nullptr, "", "", "/opt/game/bin/"},
        {"C:\\g\\x.exe", nullptr, nullptr, "", "", "C:\\g\\"},
        {"C:\\g\\x.exe", "", nullptr, nullptr, nullptr, "\\g\\x.exe"},
        {"a/b.txt", nullptr, nullptr, nullptr, ".png", "a/b.png"},
        {"a/b.txt", nullptr, nullptr, nullptr, "png", "a/b.png"},
        {"a/b.c.txt", nullptr, nullptr, nullptr, "", "a/b.c"},
        {"a.d/b", nullptr, nullptr, nullptr, ".x", "a.d/b.x"},
        {"/opt/game/x", nullptr, "/srv", nullptr, nullptr, "/srv/x"},
        {"x", nullptr, "C:\\d", nullptr, nullptr, "C:\\d\\x"},
        {"nuberaki01", nullptr, nullptr, "", "", ""},
        {"data/" + hyouji + ".png", nullptr, nullptr, "", "", "data/"},
        // 0x95 0x5C is one character, not a folder end.
        {"data/\x95\x5C", nullptr, nullptr, "", "", "data/"},
        {"C:\\" + hyouji + "\\a.txt", nullptr, nullptr, "", "", "C:\\" + hyouji + "\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplacePathParts(c.path, c.drive, c.dir, c.name, c.ext), c.expected) << c.path;
}

TEST_F(UtilitiesTest, SwapMemoryFromUnalignedStarts) {
    for (const uint32_t bytes : {0u, 3u, 7u, 8u}) {
        for (const size_t offset : {1u, 3u}) {
            unsigned char a[24], b[24];
            for (int i = 0; i < 24; ++i) {
                a[i] = static_cast<unsigned char>(i);
                b[i] = static_cast<unsigned char>(100 + i);
            }
            // The second block starts two bytes further in than the first, so a[i] must receive
            // the value from b[i + 2], which is 100 + i + 2.
            SwapMemory(a + offset, b + offset + 2, bytes);
            // The check covers the whole arrays, so a write before or behind the swapped bytes
            // shows up. With a length of 0 nothing may change.
            for (size_t i = 0; i < 24; ++i) {
                const bool inA = i >= offset && i < offset + bytes;
                const bool inB = i >= offset + 2 && i < offset + 2 + bytes;
                EXPECT_EQ(a[i], inA ? 100 + i + 2 : i) << bytes << " at " << i;
                EXPECT_EQ(b[i], inB ? i - 2 : 100 + i) << bytes << " at " << i;
            }
        }
    }
}

TEST_F(UtilitiesTest, LoadWholeFileAndFileExists) {
    nbtest::WriteBytes("empty.bin", "");
    // The explicit length keeps the zero byte inside the content; a plain literal would end at it.
    nbtest::WriteBytes("Data.BIN", std::string("a\0b", 3));
    std::filesystem::create_directory("folder");

    EXPECT_FALSE(LoadWholeFile("missing.bin"));
    EXPECT_FALSE(FileExists("missing.bin"));

    const auto empty = LoadWholeFile("empty.bin");
    // An empty file is a success with no bytes, distinct from the empty optional of a missing one.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_TRUE(FileExists("empty.bin"));

    // A folder is not a file for either function, although the name exists on disk.
    EXPECT_FALSE(LoadWholeFile("folder"));
    EXPECT_FALSE(FileExists("folder"));

    const auto data = LoadWholeFile("data.bin"); // found case-insensitively
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), std::string("a\0b", 3));
    EXPECT_TRUE(FileExists("DATA.bin"));
}

TEST_F(UtilitiesTest, AtoIIsSaturatedStrtol) {
    struct Case {
        const char* text;
        int value;
    };
    // Parsing skips leading blanks, takes one sign and stops at the first non-digit. "0x10" gives
    // 0 because reading is decimal, and "- 5" gives 0 because no digit follows the sign. Values
    // out of range stop at the limits of int.
    const Case cases[] = {
        {"42", 42},      {"  42abc", 42},          {"\t-7", -7},           {"+3", 3},
        {"abc", 0},      {"", 0},                  {"- 5", 0},             {"0x10", 0},
        {"2147483647", INT_MAX}, {"99999999999999999999", INT_MAX}, {"-2147483648", INT_MIN},
        {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AtoI(c.text), c.value) << c.text;
}

TEST_F(ErrorsTest, AssertTextWithAndWithoutNote) {
    struct Case {
        const char* note;
        std::string text;
    };
    const Case cases[] = {
        {nullptr, "Assert(p != 0);\nFile surface, line 12."},
        {"no picture", "Assert(p != 0);\nFile surface, line 12.  no picture"},
    };
    for (const Case& c : cases) {
        plat::HeadlessPlatform& headless = Headless();
        const size_t before = headless.Boxes().size();
        Assert("p != 0", "surface", 12, c.note);
        const auto boxes = headless.Boxes();
        // Exactly one new box is required before its text is read, so back() cannot be a box of an
        // earlier case.
        ASSERT_EQ(boxes.size(), before + 1);
        EXPECT_EQ(boxes.back().textCp932, c.text);
        EXPECT_EQ(boxes.back().captionCp932, "NUBERAKI01");
        EXPECT_EQ(boxes.back().style, unsigned(plat::BoxIconError | plat::BoxAbortRetryIgnore));
    }
}

TEST_F(ErrorsTest, AssertAnswers) {
    // Unscripted: the safe answer, Ignore.
    EXPECT_EQ(Assert("a", "misc", 1), 1);
    Headless().ScriptAnswer("NUBERAKI01", plat::AnswerIgnore);
    EXPECT_EQ(Assert("a", "misc", 1), 1);
    // Retry without a debugger goes on, and no signal is raised.
    ASSERT_FALSE(plat::DebuggerAttached());
    Headless().ScriptAnswer("NUBERAKI01", plat::AnswerRetry);
    // Retry returns 0 where Ignore returns 1; the caller tells the two apart by this value.
    EXPECT_EQ(Assert("a", "misc", 1), 0);

    Headless().ScriptAnswer("NUBERAKI01", plat::AnswerAbort);
    try {
        Assert("x < 4", "blend", 99, "range");
        FAIL() << "Abort must raise";
    } catch (const ExceptionHandle& e) {
        EXPECT_EQ(e.type, ErrorExit);
        // Source and line name the place that raises. The place of the failed condition, blend and
        // 99, is found in the message text alone.
        EXPECT_STREQ(e.source, "misc");
        EXPECT_EQ(e.line, 55);
        EXPECT_EQ(e.ptr, nullptr);
        EXPECT_EQ(e.message, Headless().Boxes().back().textCp932);
        EXPECT_STREQ(e.message, "Assert(x < 4);\nFile blend, line 99.  range");
    }
}

TEST_F(ErrorsTest, RecordsArePlainAndCutAtCharacterBoundaries) {
    // Neither record derives from std::exception, so a handler for that type does not catch them.
    // Code that must stop them has to name the record types.
    static_assert(!std::is_base_of_v<std::exception, ExceptionHandle>);
    static_assert(!std::is_base_of_v<std::exception, ScriptException>);
    static_assert(std::is_trivially_copyable_v<ExceptionHandle>);

    const std::string wide = Repeat(kHiragana, 300); // 600 bytes
    // The two prefixes shift the characters by one byte. Without a prefix the 255 byte limit falls
    // inside a character and 254 bytes remain; with "x" the text fills 1 + 127 * 2 = 255.
    for (const char* prefix : {"", "x"}) {
        ExceptionHandle rec{};
        ExceptionHandle dst{};
        rec.Clear();
        rec.SetSource("script/scr_gui", 812);
        // The text goes into rec as well as dst, and the result points to dst. The address of rec
        // is also passed as the free pointer, which is stored and compared, not followed.
        ExceptionHandle* result = FormatException(&rec, &dst, QuietExit, &rec, "%s%s", prefix, wide.c_str());
        EXPECT_EQ(result, &dst);
        const std::string message = dst.message;
        const std::string full = prefix + wide;
        EXPECT_LE(message.size(), 255u);
        EXPECT_GE(message.size(), 254u);
        EXPECT_TRUE(EndsOnCharBoundary(message));
        EXPECT_EQ(full.compare(0, message.size(), message), 0);
        // Compares the records in full, so the bytes behind the end of each string must match as
        // well.
        EXPECT_EQ(std::memcmp(&rec, &dst, sizeof rec), 0);
        EXPECT_STREQ(dst.source, "script/scr_gui");
        EXPECT_EQ(dst.line, 812);
        EXPECT_EQ(dst.type, QuietExit);
        EXPECT_EQ(dst.ptr, &rec);
    }

    ExceptionHandle rec{};
    rec.SetSource(("x" + wide).c_str(), 1);
    EXPECT_LE(std::strlen(rec.source), 255u);
    EXPECT_TRUE(EndsOnCharBoundary(rec.source));
    rec.Clear();
    EXPECT_STREQ(rec.source, "");
    EXPECT_STREQ(rec.message, "");
}

TEST_F(ErrorsTest, RaiseThrowsTheRecordByValue) {
    try {
        RaiseException("main", 499, QuietExit, "%s %d", "code", 7);
        FAIL();
    } catch (const ExceptionHandle& e) {
        EXPECT_STREQ(e.source, "main");
        EXPECT_EQ(e.line, 499);
        EXPECT_EQ(e.type, QuietExit);
        // This way of raising takes no pointer argument, so the field must arrive as null.
        EXPECT_EQ(e.ptr, nullptr);
        EXPECT_STREQ(e.message, "code 7");
    }
}

TEST_F(ErrorsTest, DebugPrintfAndMessageBoxFAreNotCutShort) {
    // Longer than the 255 bytes an exception record holds, so a shared short buffer would be
    // noticed.
    const std::string line = "script.txt(12): Runtime Error: " + std::string(300, 'r') + "\n";
    DebugPrintf("%s", line.c_str());
    bool found = false;
    // The search leaves out the final line feed, and it accepts text around the line.
    for (const std::string& l : Headless().DebugLines())
        found = found || l.find(line.substr(0, line.size() - 1)) != std::string::npos;
    EXPECT_TRUE(found);

    MessageBoxF(false, "Sound", "x%s", Repeat(kHiragana, 1000).c_str());
    const auto box = Headless().Boxes().back();
    EXPECT_EQ(box.captionCp932, "Sound");
    EXPECT_EQ(box.style, unsigned(plat::BoxOk));
    // The full text would be 2001 bytes. The box has its own limit of 1023, and 1 + 511 * 2 fills
    // it exactly.
    EXPECT_EQ(box.textCp932.size(), 1023u); // "x" and 511 characters
    EXPECT_TRUE(EndsOnCharBoundary(box.textCp932));
}

} // namespace
