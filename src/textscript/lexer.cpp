/*
 * Turns script text into tokens for the compiler and supplies the character reader that the branch
 * table loader shares. BeginText takes a copy of the text and resets the position; GetChar and
 * UngetChar then move through it, joining line-end styles and keeping the line count right in both
 * directions. The Read and Skip helpers build on these two, and NextToken builds on the helpers. A
 * character that ends a token is left unread or pushed back, so each call starts exactly where the
 * last one stopped.
 */
#include "textscript/lexer.hpp"

#include <cassert>
#include <cstring>

#include "platform/text.hpp"
#include "textscript/script.hpp"

namespace TextScript {

// Keywords are matched whole, so END and END1 cannot be confused and the order of rows is free. A
// name of another length than 3 or 4 would also need the length test in FindKeyword changed.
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
    // Every keyword is 3 or 4 letters: compare only those of the same first
    // letter and length.
    if (upperName.size() < 3 || upperName.size() > 4)
        return nullptr;
    for (const Keyword& k : Keywords)
        if (k.name[0] == upperName[0] && upperName == k.name)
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


} // namespace

void Script::BeginText(const char* text, size_t length) {
    size_t start = 0;
    // A text that starts with NUL carries a 128-byte header; one no longer
    // than that is empty.
    if (length > 0 && text[0] == '\0')
        start = length > 128 ? 128 : length;
    // The text also ends at the first NUL behind the header. With 300 bytes, a leading NUL and
    // another at 250, bytes 128 to 249 are kept. The reader relies on this, because a 0 from
    // GetChar means the end.
    const void* nul = start < length ? std::memchr(text + start, '\0', length - start) : nullptr;
    size_t end = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : length;
    text_.assign(text + start, end - start);
    cursor_ = 0;
    pushDepth_ = 0;
    line_ = 1;
}

// Returns 0 at the end of the text, as often as it is asked. CR, LF and CR LF all arrive as one
// Lf, so callers test for a single value and a CR LF pair counts as one line.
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

// Characters come back in reverse order of pushing, and at most four can wait. Pushing back an Lf
// takes back the line it counted, so reading it again does not count it twice.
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
            // The end is pushed back so that the caller's next read meets it too, while a line end
            // is consumed.
            UngetChar(c);
            return;
        }
    }
}

// Replaces out with the longest run of characters that satisfy pred, possibly none. The push-back
// stack must be emptied before the text is read directly, or characters would come out of order.
// The predicate has to refuse line ends, because the direct loop does not count lines.
template <class Pred>
void Script::ReadWhile(std::string& out, Pred pred) {
    out.clear();
    // Pushed-back characters first, one by one.
    while (pushDepth_ > 0) {
        int c = GetChar();
        if (!pred(c)) {
            UngetChar(c);
            return;
        }
        out.push_back(static_cast<char>(c));
    }
    // Then straight from the text: the first other byte stays unread, as if
    // it had been read and pushed back. No line end is ever taken here.
    size_t start = cursor_;
    while (cursor_ < text_.size() && pred(static_cast<unsigned char>(text_[cursor_])))
        ++cursor_;
    out.append(text_, start, cursor_ - start);
}

void Script::ReadDigits(std::string& out) {
    ReadWhile(out, [](int c) { return IsDigit(c); });
}

void Script::ReadIdentifier(std::string& out) {
    ReadWhile(out, [](int c) { return IsIdentChar(c); });
}

void Script::ReadLineRest(std::string& out) {
    // Both line-end characters are tested because the direct loop in ReadWhile sees raw bytes,
    // where a CR has not yet become Lf. The test for 0 stops at a pushed-back end of text.
    ReadWhile(out, [](int c) { return c != Lf && c != '\r' && c != 0; });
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
    // A remark is swallowed together with its line end, which is returned in its place, so callers
    // see the line simply end.
    for (;;) {
        c = GetChar();
        if (c == Lf || c == 0)
            return c;
    }
}

// Fills value only for words, text runs and the two comment tokens; for others it may keep an
// older string. Operators and unknown characters are returned as their own character code, and the
// compiler's line forms decide whether they fit.
int NextToken(Script& s, std::string& value) {
    for (;;) {
        s.SkipBlanks();
        int c = s.GetChar();
        if (c == 0)
            return TokEnd;
        if (c == 0x81) {
            int d = s.GetChar();
            if (d == 0x94) {
                s.ReadLineRest(value);
                return TokHashComment;
            }
            // Any other second byte is put back, and c goes on to the lead-byte test as the start
            // of an ordinary text run.
            s.UngetChar(d);
        }
        if (IsLead(c)) {
            // A text run: whole lines, joined while the next line starts
            // with a lead byte.
            s.UngetChar(c);
            value.clear();
            std::string line;
            for (;;) {
                s.ReadLineRest(line);
                value += line;
                s.GetChar(); // the line end, or the end of the text
                int first = s.GetChar();
                s.UngetChar(first);
                if (!IsLead(first)) {
                    // Pushed last and so read first: the next call returns TokEol before it meets
                    // the following character. At the end of the text this also supplies a line
                    // end that the last line may lack.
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
                    s.ReadLineRest(value);
                    return TokSlashComment;
                }
                // Exactly three slashes are still a remark; only four make a comment token. The
                // character after them may be the line end itself, so it must go back before the
                // loop looks for one.
                e = f;
            }
            // A remark: the rest of the line is dropped, its end (or the end
            // of the text) pushed back.
            s.UngetChar(e);
            int t;
            while ((t = s.GetChar()) != Lf && t != 0) {
            }
            // With the line end back in place, ".GRP BG01 // note" gives TokGrp, TokWord and then
            // TokEol, as if the remark were not there.
            s.UngetChar(t);
            continue;
        }
        if (c == '.') {
            int d = s.GetChar();
            if (IsLetter(d) || d == '_') {
                s.UngetChar(d);
                std::string name;
                s.ReadIdentifier(name);
                // Folding before the lookup makes ".grp" and ".GRP" the same command, as the table
                // holds upper-case names only.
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
        // A word that starts with a digit stops at the first other character, so "12AB" becomes
        // the two words "12" and "AB", while "AB12" stays one.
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
