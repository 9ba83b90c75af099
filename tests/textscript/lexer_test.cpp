/*
 * Feeds short CP932 texts to the lexer and checks the tokens, the strings they carry and the line
 * counter. The table cases go through Lex, which starts a Script with BeginText and calls
 * NextToken until the end token. The remaining tests call NextToken or the character readers on a
 * Script directly, because they look at exceptions, buffer bounds or the state left after a single
 * call. The line counter is part of nearly all expectations, since error messages are built from
 * it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_support.hpp"
#include "textscript/lexer.hpp"

namespace TextScript {
namespace {

using tstest::Cp;

// Equality covers all three fields, so a right token with a wrong line still fails its case.
struct Tok {
    int token;
    std::string value; // WORD, TEXT and the comments only
    // A line end already counts itself: "X\n" gives the word at 1 and its TokEol at 2.
    int line;          // the lexer's line right after the token
    bool operator==(const Tok&) const = default;
};

// Found by gtest through the namespace of Tok, so it has to stay beside it. The value is converted
// because failure messages with raw CP932 bytes would be unreadable.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << "{" << t.token << ", \"" << plat::ToUtf8(t.value) << "\", " << t.line << "}";
}

// Tokens up to and including the end of input (at most 64).
std::vector<Tok> Lex(const std::string& text) {
    // A new Script for each text starts the line count afresh. Pointer and size are passed, so a
    // NUL inside the text reaches the lexer.
    Script s;
    s.BeginText(text.data(), text.size());
    std::vector<Tok> out;
    // The cap turns a lexer that never reports the end into a failed comparison instead of a hang.
    for (int i = 0; i < 64; ++i) {
        std::string value;
        int t = NextToken(s, value);
        // For other tokens the content of value is not part of the check; it is replaced by "" so
        // that the table can leave it empty.
        bool carries = t == TokWord || t == TokText || t == TokHashComment || t == TokSlashComment;
        out.push_back({t, carries ? value : "", s.Line()});
        if (t == TokEnd)
            break;
    }
    return out;
}

struct LexCase {
    const char* name;
    std::string text;
    std::vector<Tok> tokens;
};

class LexerTable : public tstest::EngineTest {};

TEST_F(LexerTable, TokensTextsAndLines) {
    // In CP932 the full-width hash is 0x81 0x94 and the full-width blank 0x81 0x40. They share the
    // lead byte, so the lexer must look at the second byte to tell a hash comment from a text run.
    const std::string a = Cp(u8"あいう"), b = Cp(u8"かき"), hash = Cp(u8"＃ 見出し");
    const std::string zen = Cp(u8"　字下げ");
    const std::vector<LexCase> cases = {
        {"two text lines join", a + "\r\n" + b + "\r\n.S1M\r\n",
         {{TokText, a + "\n" + b, 2}, {TokEol, "", 3}, {TokS1m, "", 3}, {TokEol, "", 4}, {0, "", 4}}},
        {"indented second line ends the run", a + "\n " + b + "\n",
         {{TokText, a, 1}, {TokEol, "", 2}, {TokText, b, 2}, {TokEol, "", 3}, {0, "", 3}}},
        {"a hash line and a full-width blank join", a + "\n" + hash + "\n" + zen + "\n",
         {{TokText, a + "\n" + hash + "\n" + zen, 3}, {TokEol, "", 4}, {0, "", 4}}},
        {"a text run takes no comment or keyword", a + " // .JMP X\n",
         {{TokText, a + " // .JMP X", 1}, {TokEol, "", 2}, {0, "", 2}}},
        {"text at the end of the text supplies its line end", a,
         {{TokText, a, 0}, {TokEol, "", 1}, {0, "", 1}}},
        {"an empty line ends the run", a + "\n\n" + b + "\n",
         {{TokText, a, 1}, {TokEol, "", 2}, {TokEol, "", 3}, {TokText, b, 3}, {TokEol, "", 4}, {0, "", 4}}},
        {"hash comment", hash + "\n",
         {{TokHashComment, Cp(u8" 見出し"), 1}, {TokEol, "", 2}, {0, "", 2}}},
        {"0x81 not followed by 0x94 starts a text run", Cp(u8"　"), {{TokText, Cp(u8"　"), 0}, {TokEol, "", 1}, {0, "", 1}}},
        {"lower-case keyword and word", ".jmp label1\n",
         {{TokJmp, "", 1}, {TokWord, "LABEL1", 1}, {TokEol, "", 2}, {0, "", 2}}},
        {"END1 is matched whole", ".END1 e2\n.end\n",
         {{TokEnd1, "", 1}, {TokWord, "E2", 1}, {TokEol, "", 2}, {TokEnd0, "", 2}, {TokEol, "", 3}, {0, "", 3}}},
        {"digits then letters", "12ab x_1@z\n",
         {{TokWord, "12", 1}, {TokWord, "AB", 1}, {TokWord, "X_1@Z", 1}, {TokEol, "", 2}, {0, "", 2}}},
        {"operators and the underscore are characters", "= < > + - , _\n",
         {{'=', "", 1}, {'<', "", 1}, {'>', "", 1}, {'+', "", 1}, {'-', "", 1}, {',', "", 1}, {'_', "", 1},
          {TokEol, "", 2}, {0, "", 2}}},
        {"half-width katakana is a character", "\xB1\n", {{0xB1, "", 1}, {TokEol, "", 2}, {0, "", 2}}},
        {"at sign", "@v01\n", {{TokAt, "", 1}, {TokWord, "V01", 1}, {TokEol, "", 2}, {0, "", 2}}},
        {"one slash", "/ x\n", {{'/', "", 1}, {TokWord, "X", 1}, {TokEol, "", 2}, {0, "", 2}}},
        {"two slashes", "// remark\n", {{TokEol, "", 2}, {0, "", 2}}},
        {"three slashes", "/// remark\n", {{TokEol, "", 2}, {0, "", 2}}},
        {"four slashes", "////remark\n", {{TokSlashComment, "remark", 1}, {TokEol, "", 2}, {0, "", 2}}},
        {"remark after a command", ".S1M // x\n", {{TokS1m, "", 1}, {TokEol, "", 2}, {0, "", 2}}},
        {"remark at the end of the text gives no line end", ".S1M // x", {{TokS1m, "", 1}, {0, "", 1}}},
        {"blank line", "  \t \n", {{TokEol, "", 2}, {0, "", 2}}},
        {"dot and a line end is the bare character", ".\nX\n",
         {{10, "", 2}, {TokWord, "X", 2}, {TokEol, "", 3}, {0, "", 3}}},
        {"dot and a digit is a word", ".12\n", {{TokWord, "12", 1}, {TokEol, "", 2}, {0, "", 2}}},
        {"dot and an at sign is the bare character", ".@V01\n",
         {{'@', "", 1}, {TokWord, "V01", 1}, {TokEol, "", 2}, {0, "", 2}}},
        {"dot and a lead byte starts no text run", "." + a + "\n",
         {{0x82, "", 1}, {0xA0, "", 1}, {TokText, a.substr(2), 1}, {TokEol, "", 2}, {0, "", 2}}},
        {"dot at the end", ".", {{0, "", 1}}},
        {"CR, LF and CR LF each count one line", "\r\n\r\n\r",
         {{TokEol, "", 2}, {TokEol, "", 3}, {TokEol, "", 4}, {0, "", 4}}},
        {"a NUL ends the text", std::string("X\0Y\n", 4), {{TokWord, "X", 1}, {0, "", 1}}},
    };
    for (const LexCase& c : cases)
        EXPECT_EQ(Lex(c.text), c.tokens) << c.name;
}

TEST_F(LexerTable, UnknownKeywordIsAScriptErrorAtItsLine) {
    Script s;
    std::string text = "\n\n.JMPX bgm01\n";
    s.BeginText(text.data(), text.size());
    std::string value;
    EXPECT_EQ(NextToken(s, value), TokEol);
    EXPECT_EQ(NextToken(s, value), TokEol);
    try {
        NextToken(s, value);
        FAIL() << "no error";
    } catch (const ScriptError2& e) {
        EXPECT_EQ(e.line, 3);
        EXPECT_EQ(std::string(e.text), Cp(u8"コマンド名が違います。"));
    }
}

TEST_F(LexerTable, EveryKeywordGivesItsToken) {
    for (const Keyword& k : Keywords) {
        // Lower case checks the case folding together with the table entry.
        std::string lower = "." + std::string(k.name) + "\n";
        // tolower is undefined for negative values, hence the cast through unsigned char.
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        auto toks = Lex(lower);
        ASSERT_GE(toks.size(), 2u);
        EXPECT_EQ(toks[0].token, k.token) << k.name;
        // The line end must follow at once. If ".end1" matched only END, a word "1" would stand
        // here.
        EXPECT_EQ(toks[1].token, TokEol) << k.name;
    }
}

TEST_F(LexerTable, HeaderSkipAndShortHeaderText) {
    std::string body = ".S1M\n";
    // These 128 zero bytes are skipped, whereas a NUL further on, as in "X\0Y", ends the text.
    std::string withHeader(128, '\0');
    withHeader += body;
    EXPECT_EQ(Lex(withHeader)[0].token, TokS1m);
    // A header text of at most 128 bytes is empty: nothing past its end is
    // read (ASan would see it).
    for (size_t n : {1u, 5u, 128u}) {
        // The buffer has exactly n bytes. A std::string would hide a read one past the end behind
        // its own terminator.
        std::vector<char> buf(n, '\0');
        Script s;
        s.BeginText(buf.data(), buf.size());
        std::string value;
        EXPECT_EQ(NextToken(s, value), TokEnd) << n;
    }
}

TEST_F(LexerTable, LongTextRunAndCallsAfterTheEnd) {
    // The character takes two bytes, so the line is exactly 5000 bytes long and must come back as
    // one token.
    std::string line;
    while (line.size() < 5000)
        line += Cp(u8"長");
    Script s;
    std::string text = line + "\n";
    s.BeginText(text.data(), text.size());
    std::string value;
    EXPECT_EQ(NextToken(s, value), TokText);
    EXPECT_EQ(value, line);
    EXPECT_EQ(NextToken(s, value), TokEol);
    // The end is stable: further reads neither move the line nor return anything else.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(NextToken(s, value), TokEnd);
        EXPECT_EQ(s.GetChar(), 0);
        EXPECT_EQ(s.Line(), 2);
    }
}

TEST_F(LexerTable, CharacterReaders) {
    Script s;
    std::string text = "a\r\nb\rc\n";
    s.BeginText(text.data(), text.size());
    EXPECT_EQ(s.GetChar(), 'a');
    EXPECT_EQ(s.GetChar(), 10);
    EXPECT_EQ(s.Line(), 2);
    // Putting a line end back also takes back its count, from 2 to 1. CR LF is a single 10, so one
    // UngetChar covers both bytes.
    s.UngetChar(10);
    EXPECT_EQ(s.Line(), 1);
    EXPECT_EQ(s.GetChar(), 10);
    EXPECT_EQ(s.GetChar(), 'b');
    EXPECT_EQ(s.GetChar(), 10);
    EXPECT_EQ(s.GetChar(), 'c');
    EXPECT_EQ(s.Line(), 3);
    // Only the line end after 'c' is left, and skipping it still counts a line.
    s.SkipLine();
    EXPECT_EQ(s.Line(), 4);
    s.SkipLine(); // at the end: the end stays
    EXPECT_EQ(s.GetChar(), 0);

    // BeginText restarts the same Script on a new text. The remark goes, but the blank before it
    // and the line end stay, and a single slash passes through.
    std::string t2 = "x // gone\ny/z";
    s.BeginText(t2.data(), t2.size());
    std::string out;
    int c;
    while ((c = s.GetCharNoComment()) != 0)
        out.push_back(static_cast<char>(c));
    EXPECT_EQ(out, "x \ny/z");
}

} // namespace
} // namespace TextScript
