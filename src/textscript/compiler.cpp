// The compiler: a hand-written parser driven by a table of line forms. Each
// command is built after its EOL token has been returned and before the
// next token is asked for, so its line is the lexer's line then; a page
// break is built once the first token after its run has been returned.
#include <cstring>
#include <memory>
#include <string>

#include "platform/text.hpp"
#include "shell/exception.hpp"
#include "shell/misc.hpp"
#include "textscript/lexer.hpp"
#include "textscript/script.hpp"
#include "textscript/variables.hpp"

namespace TextScript {

// Kept for the message table; this parser has no stack to overflow.
[[maybe_unused]] constexpr const char* ParserStackOverflow = "parser stack overflow";

namespace {

enum Extra : uint8_t {
    NoExtra,
    DeclareFirst,     // declare operand 0
    DeclareFirstTwo,  // declare operands 0 and 1
    OneCharacter,     // operand 0 must be one character long
};

// A line form after its leading token: 'W' WORD, 'T' TEXT, or an operator
// character. EOL follows every form.
struct LineForm {
    int token;
    const char* shape;
    uint8_t type;
    Extra extra;
};

constexpr LineForm Forms[] = {
    {TokText, "", CmdMessage, NoExtra},
    {TokSel, "WT", CmdSel, NoExtra},
    {TokRms, "T", CmdRms, NoExtra},
    {TokClm, "T", CmdClm, NoExtra},
    {TokGrp, "W", CmdGrp, NoExtra},
    {TokGrp, "WW", CmdGrp, NoExtra},
    {TokChr, "W", CmdChr, NoExtra},
    {TokChl, "W", CmdChl, NoExtra},
    {TokLgr, "W", CmdLgr, NoExtra},
    {TokWav, "W", CmdWav, NoExtra},
    {TokVoi, "W", CmdVoi, NoExtra},
    {TokAt, "W", CmdVoi, NoExtra},
    {TokS1a, "W", CmdS1a, NoExtra},
    {TokS1b, "W", CmdS1b, NoExtra},
    {TokS1m, "", CmdS1m, NoExtra},
    {TokS2a, "W", CmdS2a, NoExtra},
    {TokS2b, "W", CmdS2b, NoExtra},
    {TokS2m, "", CmdS2m, NoExtra},
    {TokFls, "W", CmdFls, NoExtra},
    {TokJmp, "W", CmdJmp, NoExtra},
    {TokRjp, "W", CmdRjp, NoExtra},
    {TokPjp, "W=WW", CmdPjp, DeclareFirstTwo},
    {TokPjp, "W<WW", CmdPjp, DeclareFirstTwo},
    {TokPjp, "W>WW", CmdPjp, DeclareFirstTwo},
    {TokPst, "W=W", CmdPst, DeclareFirst},
    {TokPst, "W+W", CmdPst, DeclareFirst},
    {TokPst, "W-W", CmdPst, DeclareFirst},
    {TokRsp, "W", CmdRsp, DeclareFirst},
    {TokRst, "W", CmdRst, OneCharacter},
    {TokRsx, "W", CmdRsx, OneCharacter},
    {TokSfs, "W", CmdSfs, NoExtra},
    {TokDgr, "W", CmdDgr, NoExtra},
    {TokDon, "W", CmdDon, DeclareFirst},
    {TokDof, "", CmdDof, NoExtra},
    {TokTof, "", CmdTof, NoExtra},
    {TokIvg, "W", CmdIvg, NoExtra},
    {TokSsl, "W", CmdSsl, NoExtra},
    {TokEnd0, "W", CmdEnd, NoExtra},
    {TokEnd0, "", CmdEnd, NoExtra},
    {TokEnd1, "W", CmdEnd1, NoExtra},
    {TokEnd1, "", CmdEnd1, NoExtra},
    {TokEnd2, "W", CmdEnd2, NoExtra},
    {TokEnd2, "", CmdEnd2, NoExtra},
    {TokSed, "", CmdSed, NoExtra},
    {TokLab, "W", CmdLab, NoExtra},
};

// The shape character a token stands for, or 0.
char ShapeOf(int token) {
    switch (token) {
    case TokWord: return 'W';
    case TokText: return 'T';
    case '=': case '<': case '>': case '+': case '-': return static_cast<char>(token);
    default: return 0;
    }
}

constexpr int FormCount = static_cast<int>(sizeof Forms / sizeof Forms[0]);
constexpr int MaxFormsPerToken = 3;
constexpr int MaxOperands = 3;

// The forms of each leading token: their first index and count (the table
// keeps a token's forms together).
struct FormIndex {
    int first[TokS2m + 1] = {};
    int count[TokS2m + 1] = {};
    constexpr FormIndex() {
        for (int i = 0; i < FormCount; ++i) {
            int t = Forms[i].token;
            if (count[t]++ == 0)
                first[t] = i;
        }
    }
};

constexpr FormIndex TheFormIndex;

constexpr const FormIndex& Index() { return TheFormIndex; }

bool BeginsLine(int token) { return token >= 0 && token <= TokS2m && Index().count[token] > 0; }

class Parser {
public:
    explicit Parser(Script& script) : s_(script) {}

    void Run() {
        int tok = Next();
        bool inBreak = false;
        for (;;) {
            if (tok == TokEol || tok == TokHashComment || tok == TokSlashComment) {
                if (tok != TokEol && Next() != TokEol)
                    SyntaxError("syntax error");
                inBreak = true;
                tok = Next();
                continue;
            }
            if (inBreak) {
                Append(s_.NewCommand(), PageBreak);
                inBreak = false;
            }
            if (tok == TokEnd)
                return;
            if (!BeginsLine(tok))
                SyntaxError("syntax error");
            ParseCommandLine(tok);
            tok = Next();
        }
    }

    [[noreturn]] void SyntaxError(const std::string& message) {
        DebugPrintf("%s(%d): %s\n", s_.FileName().c_str(), -1, message.c_str());
        RaiseException(s_.FileName().c_str(), s_.Line(), ErrorExit, "%s", message.c_str());
    }

private:
    int Next() { return NextToken(s_, value_); }

    void Append(Command* cmd, uint8_t type) {
        cmd->type = type;
        s_.Insert(nullptr, cmd);
    }

    // tok begins a line; reads up to and including its EOL, then builds.
    void ParseCommandLine(int tok) {
        // Forms of this token still matching what was read.
        const LineForm* live[MaxFormsPerToken];
        int liveCount = Index().count[tok];
        for (int i = 0; i < liveCount; ++i)
            live[i] = &Forms[Index().first[tok] + i];
        int textCount = 0;
        if (tok == TokText)
            texts_[textCount++].swap(value_);
        char op = 0;
        size_t pos = 0;
        for (;;) {
            int t = Next();
            char shape = ShapeOf(t);
            int still = 0;
            for (int i = 0; i < liveCount; ++i) {
                const LineForm* f = live[i];
                if (t == TokEol && f->shape[pos] == '\0')
                    return Build(*f, op, textCount);
                if (shape && f->shape[pos] == shape)
                    live[still++] = f;
            }
            if (still == 0)
                SyntaxError("syntax error");
            liveCount = still;
            if (shape == 'W' || shape == 'T')
                texts_[textCount++].swap(value_);
            else
                op = shape;
            ++pos;
        }
    }

    void Build(const LineForm& form, char op, int textCount) {
        const std::string* texts = texts_;
        std::unique_ptr<Command> cmd(s_.NewCommand());
        cmd->type = form.type;
        cmd->op = op;
        for (int i = 0; i < textCount; ++i)
            cmd->AddOperand(NewOperand(&s_, OperandText, texts[i]));
        s_.Insert(nullptr, cmd.release());
        switch (form.extra) {
        case DeclareFirstTwo:
            DeclareVariable(texts[0], 0);
            DeclareVariable(texts[1], 0);
            break;
        case DeclareFirst:
            DeclareVariable(texts[0], 0);
            break;
        case OneCharacter:
            if (texts[0].size() != 1)
                SyntaxError(plat::Sjis(u8"変数名は１文字にして下さい"));
            break;
        case NoExtra:
            break;
        }
    }

    Script& s_;
    std::string value_;
    std::string texts_[MaxOperands];
};

} // namespace

int Script::Compile(const char* text, size_t length, const char* fileName) {
    fileName_ = fileName ? fileName : "";
    BeginText(text ? text : "", text ? length : 0);
    try {
        Parser(*this).Run();
    } catch (const ScriptError2& e) {
        lastError = e;
        DebugPrintf("%s(%d): Compile Error: %s\n", fileName_.c_str(), e.line, e.text);
        RaiseException(fileName_.c_str(), e.line, ErrorExit, "%s", e.text);
    } catch (const ScriptError& e) {
        lastErrorLine = e.line;
        lastErrorCode = e.code;
        std::string message = ScriptErrorText(e.code);
        DebugPrintf("%s(%d): Compile Error: %s\n", fileName_.c_str(), e.line, message.c_str());
        RaiseException(fileName_.c_str(), e.line, ErrorExit, "%s", message.c_str());
    }
    Command* end = NewCommand();
    end->type = CmdReturn;
    Insert(nullptr, end);
    int page = 0;
    for (Command* c = First(); c; c = c->Next())
        if (c->type == PageBreak)
            c->page = ++page;
    return 0;
}

} // namespace TextScript
