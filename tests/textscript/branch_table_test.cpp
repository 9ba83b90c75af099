/*
 * Feeds branch-table text to LoadBranchTable and checks both what was parsed and where a jump
 * lands. The table gives twenty default labels by position, then blocks of a key, a label and
 * conditions on variables. Parsing is checked through text summaries of the two lists. Jumps also
 * need a compiled script that holds the labels, so those tests load the table, compile a
 * LabelScript and then ask JumpLabel.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_support.hpp"
#include "textscript/variables.hpp"

namespace TextScript {
namespace {

using tstest::Cp;

class BranchTable : public tstest::EngineTest {
protected:
    std::vector<std::string> Labels(const Script& s) {
        std::vector<std::string> out;
        for (ListItem* i = s.defaultItems.head; i; i = i->next)
            out.push_back(static_cast<DefaultItem*>(i)->label);
        return out;
    }
    // Writes a block as (key label [left code right]), so one string shows the order of blocks and
    // conditions. Code 0 is printed as the digit, since a NUL character would not be readable in a
    // failure message.
    std::string Describe(const Script& s) {
        std::string out;
        for (ListItem* i = s.branchBlocks.head; i; i = i->next) {
            auto* b = static_cast<BranchBlock*>(i);
            out += "(" + std::to_string(b->key) + " " + b->label;
            for (int c = 0; c < b->count; ++c)
                out += " [" + b->conditions[c].left + " " +
                       (b->conditions[c].code ? std::string(1, b->conditions[c].code) : "0") + " " +
                       b->conditions[c].right + "]";
            out += ")";
        }
        return out;
    }
    // Twenty default lines D00 .. D19, then the blocks.
    static std::string WithDefaults(const std::string& blocks) {
        std::string t;
        for (int i = 0; i < 20; ++i)
            t += "D" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\n";
        return t + blocks;
    }
    // A script whose labels D00..D19 and the given extra labels each follow a
    // page break.
    static std::string LabelScript(std::vector<std::string> extra) {
        std::string t;
        for (int i = 0; i < 20; ++i)
            extra.push_back("D" + std::string(i < 10 ? "0" : "") + std::to_string(i));
        for (const std::string& l : extra)
            t += "\n.LAB " + l + "\n.S1M\n";
        return t;
    }
    // The jump answers with the page break that the empty line before .LAB makes, so the label's
    // name is operand 0 of the command after it. An empty string means that no command came back
    // or nothing follows.
    std::string JumpLabel(Script& s, int key) {
        Command* pb = s.JumpByBranchTable(key);
        return pb && pb->Next() ? std::string(pb->Next()->OperandText(0)) : "";
    }
};

TEST_F(BranchTable, FixtureParse) {
    Script s;
    std::string iv = tstest::ReadData("fixture_iv.txt");
    s.LoadBranchTable(iv.data(), iv.size(), "iv.txt");
    std::vector<std::string> want = {"DEF_A", "DEF_B", "DEF_C"};
    for (int i = 3; i < 20; ++i)
        want.push_back("D" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    EXPECT_EQ(Labels(s), want);
    EXPECT_EQ(static_cast<DefaultItem*>(s.defaultItems.NthItem(0))->text, Cp(u8"既定の行き先"));
    EXPECT_EQ(static_cast<DefaultItem*>(s.defaultItems.NthItem(2))->text, "");
    // Two blocks share key 1: ROUTE_A with two conditions and FINAL with none. The first ] in
    // [A010 ] 1] is the code for >=, not a bracket.
    EXPECT_EQ(Describe(s), "(1 ROUTE_A [A010 ] 1] [TURN < 3])(1 FINAL)(2 ROUTE_B [A010 = B010])(0 R3)");
}

TEST_F(BranchTable, OperatorForms) {
    struct Case {
        const char* written;
        char code;
        bool at4, at5, at6; // does "V <op> 5" hold for V = 4, 5, 6
    };
    // "=<" is read as plain equality, not as "<=", so it holds at 5 alone. The last two spellings
    // get code 0, which holds for no value, and the jump falls back to D01, the default of key 1.
    const std::vector<Case> cases = {
        {"==", '=', false, true, false}, {"=<", '=', false, true, false}, {">>", '>', false, false, true},
        {">=", ']', false, true, true},  {"<<", '<', true, false, false}, {"<=", '[', true, true, false},
        {"<>", '!', true, false, true},  {"< ", 0, false, false, false},  {"!=", 0, false, false, false},
    };
    for (const Case& c : cases) {
        ResetEngineStateForTest();
        Script s;
        std::string iv = WithDefaults(std::string("#1\nHIT\nV ") + c.written + "5\n");
        s.LoadBranchTable(iv.data(), iv.size(), "iv.txt");
        std::string script = LabelScript({"HIT"});
        ASSERT_TRUE(tstest::CompileText(s, script).ok);
        ASSERT_EQ(s.branchBlocks.count, 1) << c.written;
        EXPECT_EQ(static_cast<BranchBlock*>(s.branchBlocks.head)->conditions[0].code, c.code) << c.written;
        // Index v - 4 picks the column: for ">=", V = 4 reads at4, false, so D01 is wanted, and V
        // = 5 wants HIT.
        bool expected[3] = {c.at4, c.at5, c.at6};
        for (int v = 4; v <= 6; ++v) {
            SetVariable("V", v);
            EXPECT_EQ(JumpLabel(s, 1), expected[v - 4] ? "HIT" : "D01") << c.written << " " << v;
        }
    }
    EXPECT_TRUE(ConditionHolds(']', 0, 0));
    EXPECT_FALSE(ConditionHolds(0, 0, 0));
}

TEST_F(BranchTable, JumpChoicePerKey) {
    Script s;
    // Two blocks share key 3 and are told apart by X. The second spreads its condition over three
    // lines behind a remark and must still parse as X = 2. Key 4 has no condition, so its block is
    // taken whatever X is.
    std::string iv = WithDefaults(
        "#3\nFIRST\nX == 1\n"
        "#3\nSECOND\n// only when X is 2\nX\n  ==\n 2\n"
        "#4\nALWAYS\n");
    s.LoadBranchTable(iv.data(), iv.size(), "iv.txt");
    ASSERT_TRUE(tstest::CompileText(s, LabelScript({"FIRST", "SECOND", "ALWAYS"})).ok);
    EXPECT_EQ(Describe(s), "(3 FIRST [X = 1])(3 SECOND [X = 2])(4 ALWAYS)");
    EXPECT_EQ(JumpLabel(s, 3), "D03"); // X is 0: neither holds
    SetVariable("X", 2);
    EXPECT_EQ(JumpLabel(s, 3), "SECOND");
    SetVariable("X", 1);
    EXPECT_EQ(JumpLabel(s, 3), "FIRST");
    EXPECT_EQ(JumpLabel(s, 4), "ALWAYS");
    EXPECT_EQ(JumpLabel(s, 0), "D00");
    EXPECT_EQ(JumpLabel(s, 19), "D19");
    // Negative keys count back from the end of the twenty defaults: 20 - 1 gives D19 and 20 - 20
    // gives D00. Keys 20 and -21 are the first ones outside on either side.
    EXPECT_EQ(JumpLabel(s, -1), "D19");
    EXPECT_EQ(JumpLabel(s, -20), "D00");
    for (int key : {20, -21}) {
        try {
            s.JumpByBranchTable(key);
            ADD_FAILURE() << key;
        } catch (const ScriptError2& e) {
            EXPECT_EQ(e.line, 0);
            EXPECT_EQ(std::string(e.text), Cp(u8"ラベルが見つかりません。[]"));
        }
    }
}

TEST_F(BranchTable, ShortTablesAndErrors) {
    {
        Script s;
        std::string iv = "ONLY\nTWO";
        s.LoadBranchTable(iv.data(), iv.size(), "iv.txt");
        ASSERT_EQ(s.defaultItems.count, 20);
        EXPECT_EQ(Labels(s)[1], "TWO");
        EXPECT_EQ(Labels(s)[19], "");
        EXPECT_EQ(s.branchBlocks.count, 0);
    }
    struct Case {
        std::string blocks;
        int line;
        int blocksKept;
    };
    std::string nine = "#1\nL\n";
    for (int i = 0; i < 9; ++i)
        nine += "A == 1\n";
    const std::vector<Case> cases = {
        {"\n\nX1\nL\n", 23, 0},
        {"// remark\n\n  X1\n", 23, 0},
        {nine, 31, 0},
    };
    for (const Case& c : cases) {
        ClearDebugLines();
        Script s;
        std::string iv = WithDefaults(c.blocks);
        try {
            s.LoadBranchTable(iv.data(), iv.size(), "iv.txt");
            ADD_FAILURE() << c.blocks;
        } catch (const ExceptionHandle& e) {
            EXPECT_EQ(std::string(e.source), "iv.txt");
            EXPECT_EQ(e.line, c.line) << c.blocks;
            EXPECT_EQ(std::string(e.message), Cp(u8"書式が違います"));
            EXPECT_EQ(DebugLines(), std::vector<std::string>{Cp(u8"iv.txt(") + std::to_string(c.line) +
                                                             Cp(u8"): Compile Error: 書式が違います\n")});
        }
        EXPECT_EQ(s.defaultItems.count, 20);
        EXPECT_EQ(s.branchBlocks.count, c.blocksKept) << c.blocks;
        EXPECT_EQ(s.lastError.line, c.line);
    }
}

TEST_F(BranchTable, FixtureTableWithABadBlockLine) {
    std::string iv = tstest::ReadData("fixture_iv.txt");
    size_t pos = iv.find("#1\r\nROUTE_A");
    // The replacement has the same length and adds no line, so line numbers stay put. If the
    // fixture lost this header, pos would be npos and replace would throw, so the test could not
    // pass unnoticed.
    iv.replace(pos, 2, "X1");
    Script s;
    try {
        s.LoadBranchTable(iv.data(), iv.size(), "iv.txt");
        ADD_FAILURE();
    } catch (const ExceptionHandle& e) {
        EXPECT_EQ(e.line, 22);
    }
    EXPECT_EQ(DebugLines().back(), Cp(u8"iv.txt(22): Compile Error: 書式が違います\n"));
    EXPECT_EQ(s.defaultItems.count, 20);
}

TEST_F(BranchTable, BareNamesAndSeenPictures) {
    struct Case {
        std::string path;
        std::string bare;
    };
    // Both kinds of slash part folders, and just the last dot of the final name starts the
    // extension: ev01.tar.gz keeps .tar, and the dot in dir.x is left alone.
    const std::vector<Case> cases = {
        {"C:\\cg\\ev01.jpg", "ev01"},
        {"cg/sub/ev01.tar.gz", "ev01.tar"},
        {"ev01", "ev01"},
        {"dir.x/name", "name"},
        {"\x95\x5C.bmp", "\x95\x5C"},        // a trail byte 0x5C is no separator
        {"a\\\x95\x5C\\b.png", "b"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BareFileName(c.path), c.bare) << c.path;
    // The answer is 0 for a new picture and 1 for one already listed. Folder, extension and letter
    // case do not count, so both calls share one entry.
    EXPECT_EQ(MarkPictureSeen("cg/EV01.jpg"), 0);
    EXPECT_EQ(MarkPictureSeen("ev01"), 1);
    EXPECT_EQ(Engine().seenPictureNames.count, 1);
}

} // namespace
} // namespace TextScript
