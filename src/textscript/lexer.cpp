#include "textscript/lexer.hpp"

#include <cassert>

#include "platform/text.hpp"
#include "textscript/script.hpp"

namespace TextScript {

const Keyword Keywords[35] = {
    {"GRP", TokGrp, CmdGrp},   {"CHR", TokChr, CmdChr},   {"CHL", TokChl, CmdChl},
    {"LAB", TokLab, CmdLab},   {"WAV", TokWav, CmdWav},   {"PST", TokPst, CmdPst},
    {"SEL", TokSel, CmdSel},   {"RMS", TokRms, CmdRms},   {"CLM", TokClm, CmdClm},
    {"LGR", TokLgr, CmdLgr},   {"VOI", TokVoi, CmdVoi},   {"FLS", TokFls, CmdFls},
    {"JMP", TokJmp, CmdJmp},   {"RJP", TokRjp, CmdRjp},   {"PJP", TokPjp, CmdPjp},
    {"RSP", TokRsp, CmdRsp},   {"RST", TokRst, CmdRst},   {"RSX", TokRsx, CmdRsx},
    {"SFS", TokSfs, CmdSfs},   {"DON", TokDon, CmdDon},   {"DOF", TokDof, CmdDof},
    {"TOF", TokTof, CmdTof},   {"IVG", TokIvg, CmdIvg},   {"SSL", TokSsl, CmdSsl},
    {"END", TokEnd0, CmdEnd},  {"END1", TokEnd1, CmdEnd1}, {"END2", TokEnd2, CmdEnd2},
    {"SED", TokSed, CmdSed},   {"DGR", TokDgr, CmdDgr},   {"S1A", TokS1a, CmdS1a},
    {"S1B", TokS1b, CmdS1b},   {"S1M", TokS1m, CmdS1m},   {"S2A", TokS2a, CmdS2a},
    {"S2B", TokS2b, CmdS2b},   {"S2M", TokS2m, CmdS2m},
};

const Keyword* FindKeyword(std::string_view upperName) {
    for (const Keyword& k : Keywords)
        if (upperName == k.name)
            return &k;
    return nullptr;
}

namespace {

constexpr int Lf = 10;

bool IsBlank(int c) { return c == ' ' || c == '\t'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsIdentChar(int c) { return IsDigit(c) || IsLetter(c) || c == '_' || c == '@'; }
bool IsLead(int c) { return c > 0 && plat::IsSjisLead(static_cast<unsigned char>(c)); }

// The rest of the line, its end pushed back.
void CollectLine(Script& s, std::string& out) {
    for (;;) {
        int c = s.GetChar();
        if (c == Lf || c == 0) {
            s.UngetChar(c);
            return;
        }
        out.push_back(static_cast<char>(c));
    }
}

} // namespace

void Script::BeginText(const char* text, size_t length) {
    size_t start = 0;
    // A text that starts with NUL carries a 128-byte header; one no longer
    // than that is empty.
    if (length > 0 && text[0] == '\0')
        start = length > 128 ? 128 : length;
    size_t end = start;
    while (end < length && text[end] != '\0')
        ++end;
    text_.assign(text + start, end - start);
    cursor_ = 0;
    pushDepth_ = 0;
    line_ = 1;
}

int Script::GetChar() {
    if (pushDepth_ > 0) {
        int c = pushBack_[--pushDepth_];
        pushBack_[pushDepth_] = 0xFF;
        if (c == Lf)
            ++line_;
        return c;
    }
    if (cursor_ >= text_.size())
        return 0;
    int c = static_cast<unsigned char>(text_[cursor_++]);
    if (c == '\r') {
        if (cursor_ < text_.size() && text_[cursor_] == '\n')
            ++cursor_;
        c = Lf;
    }
    if (c == Lf)
        ++line_;
    return c;
}

void Script::UngetChar(int c) {
    assert(pushDepth_ < 4 && "push-back stack overflow");
    if (pushDepth_ >= 4)
        return;
    pushBack_[pushDepth_++] = c;
    if (c == Lf)
        --line_;
}

void Script::SkipBlanks() {
    int c;
    do
        c = GetChar();
    while (IsBlank(c));
    UngetChar(c);
}

void Script::SkipSpace() {
    int c;
    do
        c = GetChar();
    while (IsBlank(c) || c == Lf);
    UngetChar(c);
}

void Script::SkipLine() {
    for (;;) {
        int c = GetChar();
        if (c == Lf)
            return;
        if (c == 0) {
            UngetChar(c);
            return;
        }
    }
}

void Script::ReadDigits(std::string& out) {
    out.clear();
    int c;
    while (IsDigit(c = GetChar()))
        out.push_back(static_cast<char>(c));
    UngetChar(c);
}

void Script::ReadIdentifier(std::string& out) {
    out.clear();
    int c;
    while (IsIdentChar(c = GetChar()))
        out.push_back(static_cast<char>(c));
    UngetChar(c);
}

int Script::GetCharNoComment() {
    int c = GetChar();
    if (c != '/')
        return c;
    int d = GetChar();
    if (d != '/') {
        UngetChar(d);
        return c;
    }
    for (;;) {
        c = GetChar();
        if (c == Lf || c == 0)
            return c;
    }
}

int NextToken(Script& s, std::string& value) {
    for (;;) {
        s.SkipBlanks();
        int c = s.GetChar();
        if (c == 0)
            return TokEnd;
        if (c == 0x81) {
            int d = s.GetChar();
            if (d == 0x94) {
                value.clear();
                CollectLine(s, value);
                return TokHashComment;
            }
            s.UngetChar(d);
        }
        if (IsLead(c)) {
            // A text run: whole lines, joined while the next line starts
            // with a lead byte.
            s.UngetChar(c);
            value.clear();
            for (;;) {
                int t;
                while ((t = s.GetChar()) != Lf && t != 0)
                    value.push_back(static_cast<char>(t));
                int first = s.GetChar();
                s.UngetChar(first);
                if (!IsLead(first)) {
                    s.UngetChar(Lf);
                    return TokText;
                }
                value.push_back(static_cast<char>(Lf));
            }
        }
        if (c == Lf)
            return TokEol;
        if (c == '@')
            return TokAt;
        if (c == '/') {
            int d = s.GetChar();
            if (d != '/') {
                s.UngetChar(d);
                return '/';
            }
            int e = s.GetChar();
            if (e == '/') {
                int f = s.GetChar();
                if (f == '/') {
                    value.clear();
                    CollectLine(s, value);
                    return TokSlashComment;
                }
                e = f;
            }
            // A remark: the rest of the line is dropped, its end (or the end
            // of the text) pushed back.
            s.UngetChar(e);
            int t;
            while ((t = s.GetChar()) != Lf && t != 0) {
            }
            s.UngetChar(t);
            continue;
        }
        if (c == '.') {
            int d = s.GetChar();
            if (IsLetter(d) || d == '_') {
                s.UngetChar(d);
                std::string name;
                s.ReadIdentifier(name);
                name = plat::FoldAsciiCp932(name);
                if (const Keyword* k = FindKeyword(name))
                    return k->token;
                throw MakeScriptError2(s.Line(), plat::Sjis(u8"コマンド名が違います。"));
            }
            // The dot is dropped; d stands in its place, but never starts a
            // text run or a comment and a line end is the bare character.
            if (IsDigit(d)) {
                s.UngetChar(d);
                s.ReadDigits(value);
                return TokWord;
            }
            return d;
        }
        if (IsDigit(c)) {
            s.UngetChar(c);
            s.ReadDigits(value);
            return TokWord;
        }
        if (IsLetter(c)) {
            s.UngetChar(c);
            s.ReadIdentifier(value);
            value = plat::FoldAsciiCp932(value);
            return TokWord;
        }
        return c;
    }
}

} // namespace TextScript
