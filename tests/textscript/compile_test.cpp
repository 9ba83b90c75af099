/*
 * Compiles short script texts and a fixture script, then compares the command list, the error or
 * the engine's state with what is expected. CompileText turns a failure into a result; after a
 * success ExpectRows walks the list from First against literal rows. Script texts are CP932 bytes,
 * partly written as escapes, while expected Japanese strings stand in UTF-8 and pass through Cp
 * first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_support.hpp"
#include "textscript/variables.hpp"

namespace TextScript {
namespace {

using tstest::Cp;
using tstest::CompileText;

struct Row {
    int type;
    char op;
    int line;
    int page;
    std::vector<std::u8string> operands;
};

std::vector<std::string> OperandsOf(const Command& c) {
    std::vector<std::string> out;
    for (int i = 0; i < c.OperandCount(); ++i)
        out.emplace_back(c.OperandText(i));
    return out;
}

void ExpectRows(const Script& s, const std::vector<Row>& rows) {
    int i = 0;
    const Command* c = s.First();
    for (; c && i < static_cast<int>(rows.size()); c = c->Next(), ++i) {
        const Row& r = rows[i];
        std::vector<std::string> want;
        for (const auto& o : r.operands)
            want.push_back(Cp(o.c_str()));
        EXPECT_EQ(c->type, r.type) << "#" << i;
        EXPECT_EQ(c->op, r.op) << "#" << i;
        EXPECT_EQ(static_cast<int>(c->line), r.line) << "#" << i;
        EXPECT_EQ(c->page, r.page) << "#" << i;
        EXPECT_EQ(OperandsOf(*c), want) << "#" << i;
    }
    // The loop stops at the shorter of the two lists, so this check is what reports missing or
    // extra commands.
    EXPECT_EQ(s.count, static_cast<int>(rows.size()));
}

class Compile : public tstest::EngineTest {};

TEST_F(Compile, FixtureBytesMatchTheConverter) {
    for (const char* name : {"fixture_start", "fixture_iv"}) {
        std::string utf8 = tstest::ReadData(std::string(name) + ".utf8.txt");
        std::string crlf;
        // The UTF-8 copy holds bare LF line ends and each gains a CR here, so the CP932 fixture
        // must use CRLF and match byte for byte. Editing one of the two files alone makes this
        // fail.
        for (char ch : utf8) {
            if (ch == '\n')
                crlf += '\r';
            crlf += ch;
        }
        auto cp = plat::ToCp932(crlf);
        ASSERT_TRUE(cp.has_value()) << name;
        EXPECT_EQ(*cp, tstest::ReadData(std::string(name) + ".txt")) << name;
    }
}

TEST_F(Compile, FixtureGoldenTable) {
    Script s;
    std::string text = tstest::ReadData("fixture_start.txt");
    ASSERT_TRUE(CompileText(s, text, "_start.txt").ok);
    const std::vector<Row> rows = {
        {34, 0, 2, 1, {}},
        {8, 0, 3, 0, {u8"BGM01"}},
        {2, 0, 4, 0, {u8"BLACK"}},
        {9, '=', 5, 0, {u8"TURN", u8"0"}},
        {18, 0, 6, 0, {u8"A010"}},
        {34, 0, 7, 2, {}},
        {5, 0, 8, 0, {u8"PRSK"}},
        {2, 0, 9, 0, {u8"BG31020"}},
        {3, 0, 10, 0, {u8"A010203"}},
        {14, 0, 11, 0, {u8"V0001"}},
        {1, 0, 13, 0, {u8"「おはよう、#1くん」\n　朝の光が差し込んでいる。"}},
        {34, 0, 15, 3, {}},
        {5, 0, 16, 0, {u8"SCENE1"}},
        {10, 0, 17, 0, {u8"ROUTE_A", u8"「学校へ行く」"}},
        {10, 0, 18, 0, {u8"ROUTE_B", u8"「家に残る」"}},
        {34, 0, 19, 4, {}},
        {5, 0, 20, 0, {u8"ROUTE_A"}},
        {9, '+', 21, 0, {u8"A010", u8"3"}},
        {9, '-', 22, 0, {u8"A010", u8"2"}},
        {9, '+', 23, 0, {u8"TURN", u8"1"}},
        {17, '=', 24, 0, {u8"TURN", u8"5", u8"SCENE1"}},
        {17, '<', 25, 0, {u8"A010", u8"1", u8"SCENE1"}},
        {17, '>', 26, 0, {u8"A010", u8"0", u8"ROUTE_B"}},
        {15, 0, 27, 0, {u8"SCENE1"}},
        {34, 0, 28, 5, {}},
        {5, 0, 29, 0, {u8"ROUTE_B"}},
        {37, 0, 30, 0, {u8"SE_RAIN"}},
        {14, 0, 31, 0, {u8"V0002"}},
        {1, 0, 32, 0, {u8"「雨だ……」"}},
        {36, 0, 33, 0, {u8"SE_DOOR"}},
        {38, 0, 34, 0, {}},
        {4, 0, 35, 0, {u8"B000001"}},
        {2, 0, 36, 0, {u8"BG10000", u8"EXTRA"}},
        {35, 0, 37, 0, {u8"2"}},
        {24, 0, 38, 0, {}},
        {22, 0, 39, 0, {u8"FLAG_X"}},
        {23, 0, 40, 0, {}},
        {19, 0, 41, 0, {u8"A"}},
        {20, 0, 42, 0, {u8"T"}},
        {21, 0, 43, 0, {u8"SCENE1"}},
        {31, 0, 44, 0, {u8"DUMMY"}},
        {13, 0, 45, 0, {u8"LG01"}},
        {12, 0, 46, 0, {u8"「消去」"}},
        {12, 0, 47, 0, {u8"「消去２」"}},
        {11, 0, 48, 0, {u8"「メモ」"}},
        {39, 0, 49, 0, {u8"SE02"}},
        {40, 0, 50, 0, {u8"SE03"}},
        {41, 0, 51, 0, {}},
        {16, 0, 52, 0, {u8"R1"}},
        {16, 0, 53, 0, {u8"R2"}},
        {16, 0, 54, 0, {u8"R3"}},
        {34, 0, 55, 6, {}},
        {5, 0, 56, 0, {u8"R1"}},
        {28, 0, 57, 0, {}},
        {34, 0, 58, 7, {}},
        {5, 0, 59, 0, {u8"R2"}},
        {30, 0, 60, 0, {}},
        {29, 0, 61, 0, {u8"E2"}},
        {34, 0, 62, 8, {}},
        {5, 0, 63, 0, {u8"R3"}},
        {25, 0, 64, 0, {u8"TURN"}},
        {26, 0, 65, 0, {u8"0"}},
        {34, 0, 66, 9, {}},
        {5, 0, 67, 0, {u8"FINAL"}},
        {27, 0, 68, 0, {}},
        {0, 0, 68, 0, {}},
    };
    ExpectRows(s, rows);

    // The declarations of PJP, PST, RSP and DON, in walk order, all 0.
    std::vector<std::pair<std::string, int>> vars;
    ForEachVariable(Engine().variables, [&](const Variable& v) { vars.emplace_back(v.name, v.value); });
    // Compiling declares names but runs nothing: the rows that add 3 to A010 and take 2 away leave
    // it at 0.
    EXPECT_EQ(vars, (std::vector<std::pair<std::string, int>>{{"A010", 0}, {"TURN", 0}, {"FLAG_X", 0}}));
}

// One line (or a few) in, the commands or the error out.
struct FormCase {
    const char* text;
    std::vector<Row> rows;        // the whole list, RETURN included, when it compiles
    const char8_t* error = nullptr; // the message when it does not
    // The line carried by the exception. For syntax errors and the one-letter name check the debug
    // line prints -1 instead; for an unknown command it prints the same number.
    int thrownLine = 0;
    const char8_t* debugLine = nullptr;
};

TEST_F(Compile, LineForms) {
    const std::vector<FormCase> cases = {
        {"", {{0, 0, 1, 0, {}}}},
        {"\n.S1M\n", {{34, 0, 2, 1, {}}, {38, 0, 3, 0, {}}, {0, 0, 3, 0, {}}}},
        {"\n\n\n\x81\x94 c\n//// d\n// e\n   \n.S1M\n",
         {{34, 0, 8, 1, {}}, {38, 0, 9, 0, {}}, {0, 0, 9, 0, {}}}},
        {".S1M\n\n", {{38, 0, 2, 0, {}}, {34, 0, 3, 1, {}}, {0, 0, 3, 0, {}}}},
        {".GRP a\n.GRP a b\n", {{2, 0, 2, 0, {u8"A"}}, {2, 0, 3, 0, {u8"A", u8"B"}}, {0, 0, 3, 0, {}}}},
        {".PJP A < 10 LABEL\n", {{17, '<', 2, 0, {u8"A", u8"10", u8"LABEL"}}, {0, 0, 2, 0, {}}}},
        {".PST A - 1\n", {{9, '-', 2, 0, {u8"A", u8"1"}}, {0, 0, 2, 0, {}}}},
        {".END\n.END x\n.END2\n", {{27, 0, 2, 0, {}}, {27, 0, 3, 0, {u8"X"}}, {29, 0, 4, 0, {}}, {0, 0, 4, 0, {}}}},
        {".RST A\n.RSX b\n", {{19, 0, 2, 0, {u8"A"}}, {20, 0, 3, 0, {u8"B"}}, {0, 0, 3, 0, {}}}},
        {"@v1 // voice\n", {{14, 0, 2, 0, {u8"V1"}}, {0, 0, 2, 0, {}}}},
        {"\x82\xa0\n\x82\xa2\n.S1M\n",
         {{1, 0, 3, 0, {u8"あ\nい"}}, {38, 0, 4, 0, {}}, {0, 0, 4, 0, {}}}},
        {".SEL A \x81\x75\x82\xa0\n\x82\xa2\n",
         {{10, 0, 3, 0, {u8"A", u8"「あ\nい"}}, {0, 0, 3, 0, {}}}},
        {"\x82\xa0", {{1, 0, 1, 0, {u8"あ"}}, {0, 0, 1, 0, {}}}},
        {"\n\x82\xa0\n", {{34, 0, 2, 1, {}}, {1, 0, 3, 0, {u8"あ"}}, {0, 0, 3, 0, {}}}},
        // Errors: message, thrown line, debug line.
        {".RST AB\n", {}, u8"変数名は１文字にして下さい", 2, u8"test.txt(-1): 変数名は１文字にして下さい\n"},
        {".JMP\n", {}, u8"syntax error", 2, u8"test.txt(-1): syntax error\n"},
        {".DOF x\n", {}, u8"syntax error", 1, u8"test.txt(-1): syntax error\n"},
        {".S1M", {}, u8"syntax error", 1, u8"test.txt(-1): syntax error\n"},
        {".S1M \x81\x94 c\n", {}, u8"syntax error", 1, u8"test.txt(-1): syntax error\n"},
        {".S1M ////c\n", {}, u8"syntax error", 1, u8"test.txt(-1): syntax error\n"},
        {"\x81\x94 c", {}, u8"syntax error", 1, u8"test.txt(-1): syntax error\n"},
        {".JMP A // x", {}, u8"syntax error", 1, u8"test.txt(-1): syntax error\n"},
        {".@V01\n", {}, u8"syntax error", 1, u8"test.txt(-1): syntax error\n"},
        {"= x\n", {}, u8"syntax error", 1, u8"test.txt(-1): syntax error\n"},
        {".PJP A = 1\n", {}, u8"syntax error", 2, u8"test.txt(-1): syntax error\n"},
        {".PST A * 1\n", {}, u8"syntax error", 1, u8"test.txt(-1): syntax error\n"},
        {"\n\n.JMPX a\n", {}, u8"コマンド名が違います。", 3, u8"test.txt(3): Compile Error: コマンド名が違います。\n"},
    };
    for (const FormCase& c : cases) {
        // Variables and debug lines left by the previous case would spoil the exact comparisons
        // below. The script is local to one pass, so it is destroyed before the next reset.
        ResetEngineStateForTest();
        ClearDebugLines();
        Script s;
        auto result = CompileText(s, c.text);
        if (!c.error) {
            ASSERT_TRUE(result.ok) << c.text << ": " << result.error.message;
            ExpectRows(s, c.rows);
            EXPECT_TRUE(DebugLines().empty()) << c.text;
            continue;
        }
        ASSERT_FALSE(result.ok) << c.text;
        EXPECT_EQ(std::string(result.error.message), Cp(c.error)) << c.text;
        EXPECT_EQ(std::string(result.error.source), "test.txt");
        EXPECT_EQ(result.error.line, c.thrownLine) << c.text;
        EXPECT_EQ(result.error.type, ErrorExit);
        EXPECT_EQ(DebugLines(), std::vector<std::string>{Cp(c.debugLine)}) << c.text;
    }
}

TEST_F(Compile, FixtureEditsFailWhereTheyShould) {
    std::string text = tstest::ReadData("fixture_start.txt");
    // Swaps line n, counted from 1, and keeps its CRLF, so the lines after it keep their numbers.
    // n must name a line of the text that ends in CRLF.
    auto replaceLine = [&](int n, const std::string& with) {
        size_t pos = 0;
        for (int i = 1; i < n; ++i)
            pos = text.find("\r\n", pos) + 2;
        size_t end = text.find("\r\n", pos);
        return text.substr(0, pos) + with + text.substr(end);
    };
    {
        Script s;
        auto r = CompileText(s, replaceLine(26, ".JMP"), "_start.txt");
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(r.error.line, 27);
        EXPECT_EQ(DebugLines().back(), "_start.txt(-1): syntax error\n");
        EXPECT_EQ(s.count, 23); // #0-#22 stay with the script
    }
    {
        Script s;
        auto r = CompileText(s, replaceLine(2, ".JMPX bgm01"), "_start.txt");
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(DebugLines().back(), Cp(u8"_start.txt(2): Compile Error: コマンド名が違います。\n"));
        EXPECT_EQ(s.lastError.line, 2);
    }
    {
        Script s;
        auto r = CompileText(s, replaceLine(40, ".RST AB"), "_start.txt");
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(r.error.line, 41);
    }
    {
        Script s;
        auto r = CompileText(s, text.substr(0, text.size() - 2), "_start.txt");
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(std::string(r.error.message), "syntax error");
        EXPECT_EQ(r.error.line, 67);
    }
}

TEST_F(Compile, DeclarationsNeverOverwrite) {
    // Set before compiling and in mixed case. The PST line names the same variable as keep and
    // must change neither its value nor its spelling, although it reads keep = 1.
    SetVariable("Keep", 5);
    Script s;
    ASSERT_TRUE(CompileText(s, ".PST keep = 1\n.PJP NEW < 12 L\n.RSP 7\n.DON Flag\n.PJP X = Y L\n").ok);
    EXPECT_EQ(ValueOf("KEEP", -1), 5);
    EXPECT_EQ(FindVariable(NumberVariable, "Keep")->name, "Keep");
    EXPECT_EQ(ValueOf("NEW", -1), 0);
    EXPECT_EQ(ValueOf("FLAG", -1), 0);
    EXPECT_EQ(ValueOf("Y", -1), 0); // a PJP value that is a name is declared too
    EXPECT_EQ(FindVariable(NumberVariable, "12"), nullptr);
    EXPECT_EQ(FindVariable(NumberVariable, "7"), nullptr);
    // Keep, NEW, Flag, X and Y. The numbers 12 and 7 get no entry, though they stand where a name
    // could.
    EXPECT_EQ(Engine().variables.entries.size(), 5u);
}

TEST_F(Compile, CompiledAndFailedScriptsGiveTheirPoolBlocksBack) {
    {
        Script s;
        ASSERT_TRUE(CompileText(s, tstest::ReadData("fixture_start.txt")).ok);
        EXPECT_GT(Engine().operandPool.GetStats().used, 0u);
    }
    {
        Script s;
        // The first line compiles and takes operands before the second one fails, so the
        // destructor has to return what a half-built script holds.
        EXPECT_FALSE(CompileText(s, ".GRP a b\n.SEL X").ok);
    }
    // The engine is not reset between the two blocks, so blocks kept by either script would still
    // be counted here.
    EXPECT_EQ(Engine().operandPool.GetStats().used, 0u);
    EXPECT_EQ(Engine().linkPool.GetStats().used, 0u);
}

} // namespace
} // namespace TextScript
