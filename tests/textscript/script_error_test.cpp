#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine_test_support.hpp"

namespace TextScript {
namespace {

using tstest::Cp;

class ScriptErrors : public tstest::EngineTest {};

TEST_F(ScriptErrors, TableTexts) {
    EXPECT_EQ(ScriptErrorText(0), "0000: None");
    EXPECT_EQ(ScriptErrorText(5), Cp(u8"0005: 使われている変数は存在しません"));
    EXPECT_EQ(ScriptErrorText(15), Cp(u8"0015: 文字列以外で全角文字が使われています"));
    EXPECT_EQ(ScriptErrorText(16), "0016: None");
    EXPECT_EQ(ScriptErrorText(-3), "-003: None");
}

TEST_F(ScriptErrors, LongLabelsAreCutAtACharacterBoundary) {
    // A label of 2000 bytes never overflows the record, and the message is
    // never cut inside a double-byte character.
    std::string label(2000, 'L');
    ScriptError2 e;
    std::string prefix = Cp(u8"ラベルが見つかりません。");
    FormatScriptError2(e, 3, "%s[%s]", prefix.c_str(), label.c_str());
    EXPECT_EQ(e.line, 3);
    EXPECT_EQ(std::strlen(e.text), 1023u);
    EXPECT_EQ(std::string(e.text, prefix.size()), prefix);

    std::string wide;
    while (wide.size() < 1030)
        wide += Cp(u8"字");
    FormatScriptError2(e, 1, "xy%s", wide.c_str()); // 2 + even bytes: 1023 would split
    EXPECT_EQ(std::strlen(e.text), 1022u);

    // Through a jump: the runtime error carries the cut text on.
    TextScript::Script s;
    std::string text = ".JMP " + label + "\n";
    ASSERT_TRUE(tstest::CompileText(s, text, "long.txt").ok);
    try {
        s.Run(-1);
        ADD_FAILURE();
    } catch (const ExceptionHandle& h) {
        EXPECT_EQ(h.line, 2);
        EXPECT_LE(std::strlen(h.message), 255u);
    }
}

} // namespace
} // namespace TextScript
