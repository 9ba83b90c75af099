/*
 * Pins the bytes of the save and system images in memory: records are written, the bytes are read
 * at fixed offsets, and the image is parsed again. The byte helpers work without the writer or the
 * parser, so a layout error shared by both still shows. Golden fills its record through the script
 * engine's variables, which are shared state, so the SaveImage fixture resets the engine around
 * each test. The parser tests overwrite bytes of a minimal image or append list tails to it and
 * compare what survives. The last tests build images from text descriptions through mksave, a
 * second writer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/text.hpp"
#include "script/savedata.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/variables.hpp"

namespace {

using Game::SaveRecord;
using Game::SystemRecord;
using Bytes = std::vector<uint8_t>;

// Puts the value together byte by byte, lowest byte first, so the result does not depend on the
// host's byte order. There is no bounds check: the caller must know that four bytes exist at the
// offset, as GoldenLayout does after its size assertion.
uint32_t U32At(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t U16At(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
std::string StrAt(const Bytes& b, size_t at, size_t n) { return std::string(b.begin() + at, b.begin() + at + n); }
// The range is half open: ZerosIn(b, 76, 100) looks at bytes 76 to 99.
bool ZerosIn(const Bytes& b, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (b[i] != 0)
            return false;
    return true;
}
void PutU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Adds a text as the lists store it, closing NUL included. Passing false leaves the NUL out, which
// imitates a text cut off by the end of the file.
void Append(Bytes& b, std::string_view s, bool nul = true) {
    b.insert(b.end(), s.begin(), s.end());
    if (nul)
        b.push_back(0);
}
void AppendU32(Bytes& b, uint32_t v) {
    b.resize(b.size() + 4);
    PutU32(b, b.size() - 4, v);
}

// Pixels bottom row first: the lower half blue, the upper half red, T 0.
std::vector<uint8_t> RedOverBlue() {
    // The vector starts zero-filled, so the two bytes not set below, green and T, stay 0.
    std::vector<uint8_t> px(Game::ThumbnailPixelBytes);
    for (int y = 0; y < Game::ThumbnailHeight; ++y) {
        // With 105 rows, 105 / 2 is 52: rows 0 to 51 are blue and rows 52 to 104 are red.
        bool bottomHalf = y < Game::ThumbnailHeight / 2;
        for (int x = 0; x < Game::ThumbnailWidth; ++x) {
            uint8_t* p = px.data() + static_cast<size_t>(y) * Game::ThumbnailRowBytes + x * 4;
            p[0] = bottomHalf ? 255 : 0;
            p[2] = bottomHalf ? 0 : 255;
        }
    }
    return px;
}

// Variables and their snapshot live in one engine shared by the process. The reset before a test
// removes leftovers of earlier ones, and the reset after it protects the tests that follow.
class SaveImage : public testing::Test {
protected:
    void SetUp() override { TextScript::ResetEngineStateForTest(); }
    void TearDown() override { TextScript::ResetEngineStateForTest(); }

    // The golden save: Thursday 2024-02-29 13:05:09.123, page 42.
    SaveRecord Golden() {
        TextScript::SetVariable("A", 1);
        TextScript::SetVariable("Zed", -5);
        // The snapshot has to be taken between the two writes of A. The record is built from it,
        // so A is saved as 1 although the live value is 7 by then.
        TextScript::SnapshotVariables();
        TextScript::SetVariable("A", 7); // after the page began: not saved
        SaveRecord r;
        r.header.comment = plat::Sjis(u8"テスト");
        // The order is that of SYSTEMTIME: year, month, day of week, day, then the time. The 4 is
        // therefore Thursday and the 29 the day of the month.
        r.header.time = {2024, 2, 4, 29, 13, 5, 9, 123};
        r.page = 42;
        r.thumbnail = RedOverBlue();
        // Each block takes 32 bytes in the image, a kind byte and a 31-byte name. The last one is
        // unused: kind 0 and no name.
        r.blocks = {{{2, "bg31020"}, {1, "CHL01"}, {1, "BGM03"}, {2, "SE05"}, {0, ""}}};
        r.variables = Game::VariablesForSave(TextScript::Engine().snapshot);
        return r;
    }
};

TEST_F(SaveImage, GoldenLayout) {
    Bytes b = Game::WriteSaveImage(Golden());
    // The fixed part is 65796 bytes. Behind it come one byte for the empty backlog, Zed with its
    // NUL and value (4 + 4), A with its NUL and value (2 + 4), and one byte ending the variables:
    // 65812 in all. This is an assertion because the reads below do not check their offsets.
    ASSERT_EQ(b.size(), 65796u + 1 + (4 + 4) + (2 + 4) + 1);
    struct Field {
        size_t at;
        uint32_t value;
        int width;
    };
    const Field fields[] = {
        {0, 0, 4},                                              // reserved
        {40, 2024, 2},  {42, 2, 2},   {44, 4, 2},   {46, 29, 2}, // SYSTEMTIME
        {48, 13, 2},    {50, 5, 2},   {52, 9, 2},   {54, 123, 2},
        {56, 42, 4},                                              // page
        {60, 40, 4},    {64, 140, 4}, {68, 105, 4}, {72, 1, 2},  // BITMAPINFOHEADER
        {74, 32, 2},    {76, 0, 4},   {80, 0, 4},   {96, 0, 4},
        {65636, 2, 1},  {65668, 1, 1}, {65700, 1, 1}, {65732, 2, 1}, {65764, 0, 1}, // kinds
        {65796, 0, 1},                                            // empty backlog
        {65801, static_cast<uint32_t>(-5), 4},                    // Zed's value
        {65807, 1, 4},                                            // A's value
        {65811, 0, 1},                                            // end of variables
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.at);
        // Each field must be read at its own width: four bytes at offset 40 would mix the year
        // with the month at 42.
        uint32_t v = f.width == 4 ? U32At(b, f.at) : f.width == 2 ? U16At(b, f.at) : b[f.at];
        EXPECT_EQ(v, f.value);
    }
    // The text takes six bytes in CP932, so 30 zeros fill up the 36-byte field.
    EXPECT_EQ(StrAt(b, 4, 36), plat::Sjis(u8"テスト") + std::string(30, '\0'));
    EXPECT_TRUE(ZerosIn(b, 76, 100));
    // The pixels end at 100 + 140 * 105 * 4 = 58900. The thumbnail block goes on to 65636, and
    // what is left of it must be zero.
    EXPECT_TRUE(ZerosIn(b, 58900, 65636));
    EXPECT_EQ(StrAt(b, 65637, 31), "bg31020" + std::string(24, '\0'));
    EXPECT_EQ(StrAt(b, 65669, 31), "CHL01" + std::string(26, '\0'));
    // The explicit length keeps the NUL in the expected string. Without it the string would end
    // before the NUL and could not match the six bytes read.
    EXPECT_EQ(StrAt(b, 65701, 6), std::string("BGM03\0", 6));
    EXPECT_EQ(StrAt(b, 65733, 5), std::string("SE05\0", 5));
    EXPECT_TRUE(ZerosIn(b, 65765, 65796));
    // Zed (0x3FB72D51) before A (0x9F49F478): the snapshot's walk order.
    EXPECT_EQ(StrAt(b, 65797, 4), std::string("Zed\0", 4));
    EXPECT_EQ(StrAt(b, 65805, 2), std::string("A\0", 2));
    // The thumbnail as given: blue (the bottom row) first, red in the last row, T 0.
    EXPECT_EQ(StrAt(b, 100, 4), std::string("\xFF\0\0\0", 4));
    EXPECT_EQ(StrAt(b, 58900 - 4, 4), std::string("\0\0\xFF\0", 4));
}

TEST_F(SaveImage, RoundTripAndPreview) {
    SaveRecord r = Golden();
    r.backLog = {"one", "two"};
    Bytes b = Game::WriteSaveImage(r);
    Game::ParseNotes notes;
    auto parsed = Game::ParseSaveImage(b, &notes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, r);
    EXPECT_TRUE(notes.empty());
    // The list header parses from the first 56 bytes alone, before the page and the thumbnail.
    EXPECT_EQ(Game::ParseSaveListHeader(std::span(b).first(56)), r.header);

    // The preview is top-down, byte 3 ignored: red on top, blue below.
    b[100 + 3] = 0x77;
    auto preview = Game::PreviewFromThumbnail(std::span(b).subspan(Game::ThumbnailBlockOffset));
    ASSERT_TRUE(preview);
    // Preview values are 0xRRGGBB, while the stored bytes begin with blue. The front value comes
    // from the last stored row and the back value from the first.
    EXPECT_EQ((*preview)[0], 0xFF0000u);
    EXPECT_EQ(preview->back(), 0x0000FFu);
    // Any other header is no thumbnail: grey in the dialog, none in the record.
    for (size_t at : {60u, 64u, 68u, 72u, 74u}) {
        Bytes bad = b;
        bad[at] ^= 1;
        EXPECT_FALSE(Game::PreviewFromThumbnail(std::span(bad).subspan(Game::ThumbnailBlockOffset))) << at;
        EXPECT_TRUE(Game::ParseSaveImage(bad)->thumbnail.empty());
    }
    // A record without one writes a zero block.
    r.thumbnail.clear();
    Bytes none = Game::WriteSaveImage(r);
    EXPECT_TRUE(ZerosIn(none, 60, 65636));
}

TEST_F(SaveImage, CommentPatchTouchesOnlyItsField) {
    Bytes b = Game::WriteSaveImage(Golden());
    Bytes patched = b;
    ASSERT_TRUE(Game::PatchSaveComment(patched, "a new comment"));
    for (size_t i = 0; i < b.size(); ++i) {
        if (i < 4 || i >= 40) {
            ASSERT_EQ(patched[i], b[i]) << i;
        }
    }
    EXPECT_EQ(StrAt(patched, 4, 36), "a new comment" + std::string(23, '\0'));
    // Cut to 35 bytes at a whole character, the NUL kept.
    std::string long40;
    // Twenty characters of two bytes make 40 bytes. The field has room for 35 and a NUL, but 35
    // would split the 18th character, so 17 characters (34 bytes) stay and two NULs follow.
    for (int i = 0; i < 20; ++i)
        long40 += plat::Sjis(u8"あ");
    ASSERT_TRUE(Game::PatchSaveComment(patched, long40));
    EXPECT_EQ(StrAt(patched, 4, 36), long40.substr(0, 34) + std::string(2, '\0'));
    // One byte short of the 56-byte header: the patch must refuse and leave the buffer as it was.
    Bytes tiny(55);
    EXPECT_FALSE(Game::PatchSaveComment(tiny, "x"));
    EXPECT_EQ(tiny, Bytes(55));
}

// Hand-made images with the blocks and lists built here.
Bytes BaseImage() {
    Bytes b(Game::SaveMinimumBytes, 0);
    b[65636] = 1; // white background, no name needed
    return b;
}

TEST(SaveParser, DamagedAndCraftedFiles) {
    // Too short: damaged.
    EXPECT_FALSE(Game::ParseSaveImage(Bytes(10, 0)));
    // 65700 bytes hold the header, the thumbnail and two of the five blocks, so the image is still
    // incomplete.
    EXPECT_FALSE(Game::ParseSaveImage(Bytes(65700, 0)));
    EXPECT_FALSE(Game::ParseSaveListHeader(Bytes(55, 0)));

    // Exactly the header and blocks: every list ends at end of file.
    auto bare = Game::ParseSaveImage(BaseImage());
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->backLog.empty() && bare->variables.empty());
    EXPECT_EQ(bare->blocks[0].kind, 1);

    // Forced NULs: comment at 35, block names at 30.
    Bytes b = BaseImage();
    // Both fields are filled to the last byte with no NUL. The parser gives up that last byte, so
    // 35 of 36 comment bytes and 30 of 31 name bytes are left.
    std::memset(b.data() + 4, 'c', 36);
    b[65636] = 2;
    std::memset(b.data() + 65637, 'n', 31);
    auto forced = Game::ParseSaveImage(b);
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->header.comment, std::string(35, 'c'));
    EXPECT_EQ(forced->blocks[0].name, std::string(30, 'n'));
    EXPECT_EQ(forced->blocks[0].kind, 2);

    // A name that could climb out of its folder, or is empty where used.
    b = BaseImage();
    // Block i starts at 65636 + 32 * i, so the bytes set here belong to blocks 2, 3 and 4. A
    // refused block falls back to kind 0 and adds a note while the rest of the save loads. Block 4
    // has kind 0 from the start, so its name comes through unjudged and the notes stay at two.
    b[65700] = 1;
    std::memcpy(b.data() + 65701, "../../x", 7);
    b[65732] = 2; // SE1 looping with no name
    b[65764] = 0; // unused SE2: its name is not looked at
    std::memcpy(b.data() + 65765, "/etc", 4);
    Game::ParseNotes notes;
    auto crafted = Game::ParseSaveImage(b, &notes);
    ASSERT_TRUE(crafted);
    EXPECT_EQ(crafted->blocks[2].kind, 0);
    EXPECT_EQ(crafted->blocks[3].kind, 0);
    EXPECT_EQ(crafted->blocks[4].name, "/etc");
    EXPECT_EQ(notes.size(), 2u);
}

TEST(SaveParser, ListsAtTheirLimits) {
    // The tail is appended to BaseImage, right where the backlog begins; the variables follow the
    // backlog's end mark.
    struct Case {
        const char* what;
        Bytes tail;
        std::vector<std::string> backLog;
        std::vector<std::pair<std::string, int32_t>> variables;
    };
    std::string wide; // 1500 bytes of double-byte characters
    for (int i = 0; i < 750; ++i)
        wide += plat::Sjis(u8"あ");
    std::vector<Case> cases;
    {
        Case c{"two texts, one variable", {}, {"first", "second"}, {{"X", 3}}};
        Append(c.tail, "first");
        Append(c.tail, "second");
        // A lone NUL, that is an empty text, ends the backlog. The one further down, an empty
        // name, ends the variables.
        c.tail.push_back(0);
        Append(c.tail, "X");
        AppendU32(c.tail, 3);
        c.tail.push_back(0);
        cases.push_back(c);
    }
    {
        Case c{"a text cut by end of file", {}, {"kept"}, {}};
        Append(c.tail, "kept");
        Append(c.tail, "cut", false);
        cases.push_back(c);
    }
    {
        Case c{"a 5000-byte text ends the list", {}, {"before"}, {}};
        Append(c.tail, "before");
        // A text this long stops the reading altogether: the end mark and the variable X behind it
        // are not picked up, but the text before it is kept.
        Append(c.tail, std::string(5000, 'x'));
        c.tail.push_back(0);
        Append(c.tail, "X");
        AppendU32(c.tail, 3);
        cases.push_back(c);
    }
    {
        // Unlike the 5000-byte text, one of 1500 bytes is shortened and kept. The 1022 bytes left
        // are 511 whole characters.
        Case c{"a long text cut at a character", {}, {wide.substr(0, 1022)}, {}};
        Append(c.tail, wide);
        c.tail.push_back(0);
        cases.push_back(c);
    }
    {
        Case c{"a name without its value", {}, {}, {{"A", 1}}};
        c.tail.push_back(0);
        Append(c.tail, "A");
        AppendU32(c.tail, 1);
        Append(c.tail, "B");
        // One byte stands where the value needs four, so B is dropped and A stays.
        c.tail.push_back(7);
        cases.push_back(c);
    }
    {
        Case c{"a text of a lone lead byte is dropped", {}, {"a"}, {{"V", 2}}};
        // With its lone lead byte removed this text is empty, yet it must not count as the end of
        // the list: the text and the variable behind it are still read.
        Append(c.tail, "\x83");
        Append(c.tail, "a");
        c.tail.push_back(0);
        Append(c.tail, "V");
        AppendU32(c.tail, 2);
        cases.push_back(c);
    }
    {
        Case c{"the newest 60 texts", {}, {}, {}};
        for (int i = 0; i < 70; ++i) {
            Append(c.tail, "t" + std::to_string(i));
            // Of t0 to t69 the ten oldest are dropped, which leaves t10 to t69 in file order.
            if (i >= 10)
                c.backLog.push_back("t" + std::to_string(i));
        }
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = BaseImage();
        b.insert(b.end(), c.tail.begin(), c.tail.end());
        auto r = Game::ParseSaveImage(b);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->backLog, c.backLog);
        EXPECT_EQ(r->variables, c.variables);
    }
}

TEST(SystemImage, FirstStartAndRoundTrip) {
    SystemRecord first;
    first.heroFirst = plat::Sjis(u8"山田");
    first.heroLast = plat::Sjis(u8"太郎");
    Bytes b = Game::WriteSystemImage(first);
    // Four bytes for the slot, 64 for each hero name and 2048 for the read pages make 2180; the
    // two empty lists add one end byte each.
    ASSERT_EQ(b.size(), 2182u);
    EXPECT_EQ(U32At(b, 0), 0xFFFFFFFFu);
    EXPECT_EQ(StrAt(b, 4, 5), plat::Sjis(u8"山田") + std::string(1, '\0'));
    EXPECT_TRUE(ZerosIn(b, 8, 68));
    EXPECT_EQ(StrAt(b, 68, 4), plat::Sjis(u8"太郎"));
    EXPECT_TRUE(ZerosIn(b, 72, 2182));

    SystemRecord full = first;
    // 98 is the highest slot that survives parsing; 99 comes back as -1, as the next test shows.
    full.lastSavedSlot = 98;
    full.readPages[0] = 0x80;
    full.readPages[2047] = 0x01; // the prologue mark
    full.sceneFlags = {"SCENE01", std::string(200, 'F')};
    full.seenPictures = {"BG1", "CH2"};
    auto parsed = Game::ParseSystemImage(Game::WriteSystemImage(full));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, full);
}

TEST(SystemImage, DamagedAndCraftedFiles) {
    EXPECT_FALSE(Game::ParseSystemImage(Bytes(100, 0)));
    // One byte less than the 2180 bytes of the fixed part.
    EXPECT_FALSE(Game::ParseSystemImage(Bytes(2179, 0)));
    Bytes b = Game::WriteSystemImage(SystemRecord{});
    for (int32_t slot : {500, -2, 99, INT32_MIN}) {
        PutU32(b, 0, static_cast<uint32_t>(slot));
        EXPECT_EQ(Game::ParseSystemImage(b)->lastSavedSlot, -1) << slot;
    }
    PutU32(b, 0, 0);
    EXPECT_EQ(Game::ParseSystemImage(b)->lastSavedSlot, 0);

    // A hero name filling its field, ending in a lead byte: 63 bytes, no
    // lone lead byte.
    std::memset(b.data() + 4, 'a', 63);
    b[4 + 63] = 0x82;
    std::memset(b.data() + 68, 'b', 64);
    auto r = Game::ParseSystemImage(b);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->heroFirst, std::string(63, 'a'));
    EXPECT_EQ(r->heroLast, std::string(63, 'b'));
    // Cut to 63 bytes, this name would end in 0x82, the first half of its last character, so the
    // cut goes back to 62 bytes.
    std::string name = plat::Sjis(u8"あ") + std::string(60, 'a') + "\x82\xA0"; // 64 bytes
    std::memcpy(b.data() + 4, name.data(), 64);
    EXPECT_EQ(Game::ParseSystemImage(b)->heroFirst, name.substr(0, 63 - 1));

    // Lists in file order; a name cut by end of file is dropped, and the
    // picture list needs the flag list's end.
    b.resize(2180);
    Append(b, "F1");
    Append(b, "F1");
    b.push_back(0);
    Append(b, "P1");
    Append(b, "P2", false);
    r = Game::ParseSystemImage(b);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sceneFlags, (std::vector<std::string>{"F1", "F1"}));
    EXPECT_EQ(r->seenPictures, (std::vector<std::string>{"P1"}));
}

// Thirty characters pass and 31 fail, in step with the 31-byte name field and its NUL. Path
// separators, a space and double-byte text are refused.
TEST(SavedNames, IdentifierRule) {
    struct Case {
        std::string name;
        bool ok;
    };
    const Case cases[] = {{"BGM03", true},        {"bg_31@x", true},   {std::string(30, 'a'), true},
                          {"", false},            {std::string(31, 'a'), false},
                          {"../x", false},        {"/etc/passwd", false}, {"a b", false},
                          {"a\\b", false},        {plat::Sjis(u8"背景"), false}};
    for (const Case& c : cases)
        EXPECT_EQ(Game::IsSavedNameValid(c.name), c.ok) << c.name;
    // The arguments are the block and its kind. For block 0, kinds 2 and 3 carry a name while 0
    // and 1 do not, which is why BaseImage can use kind 1 with an empty name.
    EXPECT_TRUE(Game::SavedKindUsesName(0, 2) && Game::SavedKindUsesName(0, 3));
    EXPECT_FALSE(Game::SavedKindUsesName(0, 1) || Game::SavedKindUsesName(0, 0));
    EXPECT_TRUE(Game::SavedKindUsesName(3, 2) && !Game::SavedKindUsesName(4, 0));
}

} // namespace

#include "mksave/mksave.hpp"

namespace {

// A bad description is recorded as a failure here, with mksave's message, and empty bytes go back.
// Without that check, a broken description in a case that expects a refusal could pass unnoticed.
Bytes Mksave(const std::string& description) {
    std::string error;
    auto bytes = mksave::Build(description, &error);
    EXPECT_TRUE(bytes) << error;
    return bytes.value_or(Bytes{});
}

// The golden file from a second writer gives the same bytes.
TEST_F(SaveImage, SecondWriterAgrees) {
    SaveRecord r = Golden();
    r.thumbnail.assign(Game::ThumbnailPixelBytes, 0);
    // The description below gives the thumbnail as one colour, so the two-colour picture is
    // replaced by a uniform green, byte 1 of each pixel.
    for (size_t i = 0; i < r.thumbnail.size(); i += 4)
        r.thumbnail[i + 1] = 0x80; // green
    Bytes ours = Game::WriteSaveImage(r);
    // The raw string keeps the backslashes, so the comment's bytes are decoded by mksave and not
    // by the compiler. The variables must stand in the snapshot's walk order, Zed first, because
    // the comparison is byte for byte. Block 4 is left out and has to come out like Golden's empty
    // block.
    Bytes theirs = Mksave(R"(save
comment "\x83\x65\x83\x58\x83\x67"
time 2024 2 4 29 13 5 9 123
page 42
thumbnail 0x008000
block 0 2 "bg31020"
block 1 1 "CHL01"
block 2 1 "BGM03"
block 3 2 "SE05"
end          # the empty backlog
var "Zed" -5
var "A" 1
end
)");
    EXPECT_EQ(ours, theirs);
}

TEST(SaveParser, HandMadeFiles) {
    auto two = Game::ParseSaveImage(Mksave(R"(save
block 0 3 "CHR01"
backlog "first text"
backlog "\x82\xA0"
end
var "X" 0x7FFFFFFF
end
)"));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->backLog, (std::vector<std::string>{"first text", "\x82\xA0"}));
    EXPECT_EQ(two->variables, (std::vector<std::pair<std::string, int32_t>>{{"X", 0x7FFFFFFF}}));
    EXPECT_EQ(two->blocks[0], (Game::SavedBlock{3, "CHR01"}));

    struct Case {
        const char* what;
        const char* description;
        bool accepted;
    };
    // A cut at 65780 falls inside the last block, which covers 65764 to 65795, while 65796 is
    // exactly the fixed part. A bad name does not make the file unreadable, so the last two cases
    // are accepted.
    const Case cases[] = {
        {"10 bytes", "save\ntruncate 10", false},
        {"ending inside the blocks", "save\nblock 4 1 \"SE02\"\ntruncate 65780", false},
        {"ending after the blocks", "save\ntruncate 65796", true},
        {"a name with no NUL", "save\nblock 2 1 \"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\"", true},
        {"a crafted BGM name", "save\nblock 2 1 \"../../x\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = Game::ParseSaveImage(Mksave(c.description));
        ASSERT_EQ(r.has_value(), c.accepted);
        if (r && r->blocks[2].kind != 0) {
            EXPECT_TRUE(Game::IsSavedNameValid(r->blocks[2].name));
        }
    }
    auto cut = Game::ParseSaveImage(Mksave("save\nblock 2 1 \"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\""));
    EXPECT_EQ(cut->blocks[2].name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    EXPECT_EQ(Game::ParseSaveImage(Mksave("save\nblock 2 1 \"../../x\""))->blocks[2].kind, 0);

    // Page 16383 is 2047 * 8 + 7, the last bit of the last byte. It is stored as 0x01, so that bit
    // is the lowest of its byte. Slot 500 is out of range and becomes -1.
    auto sys = Game::ParseSystemImage(Mksave("system\nslot 500\nhero1 \"A\"\nread 16383\nflag \"F\"\nend\npicture \"P\"\nend"));
    ASSERT_TRUE(sys);
    EXPECT_EQ(sys->lastSavedSlot, -1);
    EXPECT_EQ(sys->heroFirst, "A");
    EXPECT_EQ(sys->readPages[2047], 0x01);
    EXPECT_EQ(sys->sceneFlags, std::vector<std::string>{"F"});
    EXPECT_EQ(sys->seenPictures, std::vector<std::string>{"P"});
    EXPECT_FALSE(Game::ParseSystemImage(Mksave("system\ntruncate 100")));
}

} // namespace
