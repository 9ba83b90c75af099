// The game state: speed tables, read-page marks, state-block names, name
// tags, the backlog bound and the config text's character source.
#include <cstring>

#include "archive/defparse.hpp"
#include "play_test_support.hpp"
#include "script/name_tags.hpp"
#include "script/speed_tables.hpp"

namespace gametest {
namespace {

using namespace Game;

class StateTest : public PlayTest {};

TEST_F(StateTest, SpeedTablesRoundTripAndBoundTheirIndexes) {
    // Sets each index, compares the returned value with the table and reads the index back from
    // the stored value, which needs the values to be distinct.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(SetMessageWait(i), MessageWaitValues[i]);
        EXPECT_EQ(GetMessageWaitIndex(), i);
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(SetMessageSkip(i), MessageSkipValues[i]);
        EXPECT_EQ(GetMessageSkipIndex(), i);
    }
    // A value no index gives reads back as the default index.
    State().MessageWait = 123;
    // The getter looks the stored value up again, so 123, which is not in the table, falls back to
    // index 2.
    EXPECT_EQ(GetMessageWaitIndex(), 2);
    State().MessageSkip = 7;
    EXPECT_EQ(GetMessageSkipIndex(), 3);
    // An index outside the table uses the default, for the value and the mark.
    EXPECT_EQ(SetMessageWait(9), 200);
    EXPECT_EQ(MessageWaitMenuItem(9), 40018);
    // The lower end is bounded as well as the upper one. For the skip table 5 is the first index
    // past the end, as it has entries 0 to 4.
    EXPECT_EQ(SetMessageWait(-1), 200);
    EXPECT_EQ(SetMessageSkip(5), 600);
    // "遅い" keeps its index for the write-back.
    EXPECT_EQ(SetMessageWait(3), 400);
    EXPECT_EQ(MessageWaitMenuItem(3), 40017);
    EXPECT_EQ(GetMessageWaitIndex(), 3);
}

TEST_F(StateTest, ReadMarksSetOneBitAndIgnorePagesOutsideTheBitmap) {
    // A page lives in byte page / 8 under mask 0x80 >> (page % 8), highest bit first. Page 9 is
    // byte 1 with 0x80 >> 1 = 0x40, and 16383 is the last bit of byte 2047.
    struct Row {
        int page;
        int byte;
        uint8_t mask;
    } rows[] = {{0, 0, 0x80}, {9, 1, 0x40}, {16383, 2047, 0x01}};
    for (const Row& r : rows) {
        // A fresh bitmap for each row lets the whole byte be compared, so a stray second bit would
        // show.
        State().System = SystemData{};
        SetPageFlag(r.page);
        EXPECT_EQ(State().System.ReadPageBitmap[static_cast<size_t>(r.byte)], r.mask) << r.page;
        EXPECT_EQ(TestPageFlag(r.page), 1);
        // For the last row this asks for page 16384, one past the bitmap, which must read as
        // unmarked.
        EXPECT_EQ(TestPageFlag(r.page + 1), 0);
    }
    State().System = SystemData{};
    // The nearest pages outside on both sides: 2048 bytes of 8 bits hold pages 0 to 16383. Neither
    // call may change a byte.
    SetPageFlag(-1);
    SetPageFlag(16384);
    for (uint8_t b : State().System.ReadPageBitmap)
        ASSERT_EQ(b, 0);
    EXPECT_EQ(TestPageFlag(-1), 0);
    EXPECT_EQ(TestPageFlag(16384), 0);
}

TEST_F(StateTest, StateBlockNamesAreBoundedAndCheckedBeforeUse) {
    std::string longName(40, 'A');
    // The other record is written first, so an overrun of the 40-letter name into it would show.
    // The name is cut to 30 letters, which leaves room for the NUL in the 31-byte field.
    SetStateBlock(Se2Block, 2, "SE02");
    SetStateBlock(Se1Block, 1, longName);
    EXPECT_EQ(State().StateBlocks[Se1Block].Name(), std::string(30, 'A'));
    EXPECT_EQ(State().StateBlocks[Se2Block].Name(), "SE02") << "the neighbouring record stays intact";
    EXPECT_TRUE(DebugHas("will not restore"));

    // Copies raw bytes without forcing a terminator, so a completely filled field can be tested.
    // The min keeps the copy inside the field.
    auto check = [](const char* name, size_t n) {
        StateBlock b;
        std::memcpy(b.name, name, std::min(n, sizeof b.name));
        return IsValidStateName(b);
    };
    // Letters, digits, "_" and "@" pass. An empty name, a dot, a slash or a space is refused, and
    // so is a field without a NUL.
    EXPECT_TRUE(check("BGM03", 5));
    EXPECT_TRUE(check("bg_1@x", 6));
    EXPECT_FALSE(check("", 0));
    EXPECT_FALSE(check("../x", 4));
    EXPECT_FALSE(check("a b", 3));
    std::string full(31, 'B'); // 31 bytes, no NUL
    EXPECT_FALSE(check(full.data(), 31));

    // Only kinds that use a name are refused; black and white keep theirs.
    State().StateBlocks = {};
    // The background keeps kind 1 with an empty name, since that kind needs none. The music and
    // overlay names are bad, so those two are cleared and counted.
    State().StateBlocks[BackgroundBlock].kind = 1;
    State().StateBlocks[BgmBlock].kind = 1;
    std::memcpy(State().StateBlocks[BgmBlock].name, "../x", 4);
    std::memcpy(State().StateBlocks[OverlayBlock].name, full.data(), 31);
    State().StateBlocks[OverlayBlock].kind = 1;
    EXPECT_EQ(SanitizeStateBlocks(), 2);
    EXPECT_EQ(State().StateBlocks[BackgroundBlock].kind, 1);
    EXPECT_EQ(State().StateBlocks[BgmBlock].kind, 0);
    EXPECT_EQ(State().StateBlocks[OverlayBlock].kind, 0);
}

TEST_F(StateTest, NameTagsReplaceTheHeroNamesWithinTheBuffer) {
    std::strcpy(State().System.heroFirst, Cp(u8"山田").c_str());
    std::strcpy(State().System.heroLast, Cp(u8"太郎").c_str());
    // Only "#1" and "#2" are tags. In "##1" the first "#" is copied as it is and the second starts
    // the tag. Input ends at the first NUL even if the string is longer.
    struct Row {
        std::string in;
        std::string out;
    } rows[] = {
        {"#1", Cp(u8"山田")},
        {"#2" + Cp(u8"さん"), Cp(u8"太郎さん")},
        {"#3", "#3"},
        {"end#", "end#"},
        {"##1", "#" + Cp(u8"山田")},
        {"a\x82", "a"},                  // a lone lead byte before the NUL
        {Cp(u8"＃") + "1", Cp(u8"＃") + "1"}, // a trail byte is never a tag
        {std::string("x\0#1", 4), "x"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ReplaceNameTags(r.in), r.out) << r.in;
}

TEST_F(StateTest, NameTagsStopAtTheBufferAndAtSixtyThreeByteNames) {
    std::string name(63, 'N');
    std::memcpy(State().System.heroFirst, name.data(), 63);
    State().System.heroFirst[63] = 'X'; // no NUL in the field: read 63 bytes
    std::memcpy(State().System.heroLast, Cp(u8"名").data(), 2);
    std::string text;
    // Twenty names of 63 bytes make 1260 bytes, more than the buffer takes, so the result must
    // stop at exactly MessageBytes. The last name is cut in the middle.
    for (int i = 0; i < 20; ++i)
        text += "#1";
    std::string out = ReplaceNameTags(text);
    EXPECT_EQ(out.size(), MessageBytes);
    // The X sits in the last byte of the field, so finding it would mean that a name was read past
    // 63 bytes.
    EXPECT_EQ(out.find('X'), std::string::npos);

    std::string wide;
    for (int i = 0; i < 600; ++i)
        wide += Cp(u8"あ");
    // "ab" and 510 two-byte characters make 1022 bytes. One more would reach 1024, so the cut
    // comes before it and not between its two bytes.
    std::string cut = ReplaceNameTags("ab" + wide);
    EXPECT_EQ(cut.size(), 1022u) << "cut on a character boundary";
}

TEST_F(StateTest, TheBacklogKeepsTheLastSixtyMessages) {
    // One message more than the log holds, so exactly the oldest, m1, must be dropped from the
    // front.
    for (int i = 1; i <= 61; ++i)
        AddBackLog("m" + std::to_string(i), nullptr);
    ASSERT_EQ(State().BackLogList.size(), 60u);
    EXPECT_EQ(State().BackLogList.front().text, "m2");
    EXPECT_EQ(State().BackLogList.back().text, "m61");
}

TEST_F(StateTest, TextCharSourceReadsCp932Pairs) {
    // A two-byte character comes back as one number with the lead byte high, here 0x8E52. Reading
    // past the end keeps giving 0, which is why each row asks twice.
    struct Row {
        std::string text;
        std::vector<int> chars;
    } rows[] = {
        {"ab", {'a', 'b', 0, 0}},
        {Cp(u8"山"), {(0x8E << 8) | 0x52, 0, 0}},
    };
    for (const Row& r : rows) {
        TextCharSource src(r.text);
        for (int c : r.chars)
            EXPECT_EQ(src.GetChar(), c) << r.text;
    }
}

} // namespace
} // namespace gametest
