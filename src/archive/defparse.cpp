/*
 * Reads a small XML-like language and reports it through callbacks. Characters pass from the
 * CharSource through ReadFolded, which folds line ends and counts lines, and GetChar, which adds
 * one pushed-back character. ParseContent gathers text and hands each "<" to ParseTag, which
 * passes the markup to a parser for its kind. Those return kContinue or the final result, and
 * share the count open, which must be 0 at the end. The character 0 means end of input, and
 * kDefTextLimit bounds text and entity expansion.
 */
#include "archive/defparse.hpp"

#include "platform/text.hpp"

namespace {

// ParseTag's "carry on in content mode".
constexpr int kContinue = -1;

bool IsBlank(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Values above 0xFF are two-byte characters and all count as name characters. "-" and "." do not,
// so a name stops there.
bool IsNameChar(int c) {
    return c > 0xFF || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           c == ':';
}

// Writes a two-byte character lead first: 0x82A0 becomes 0x82, 0xA0.
void AppendChar(std::string& out, int c) {
    if (c > 0xFF)
        out += static_cast<char>((c >> 8) & 0xFF);
    out += static_cast<char>(c & 0xFF);
}

// Lines of only tabs, LFs and spaces are dropped in untrimmed text.
bool HasContent(std::string_view line) {
    for (char ch : line) {
        if (ch != '\t' && ch != '\n' && ch != ' ')
            return true;
    }
    return false;
}

} // namespace

int TextCharSource::GetChar() {
    if (pos_ >= text_.size() || text_[pos_] == '\0') {
        // Moving to the end makes each later call return 0 as well, even with bytes behind the
        // NUL.
        pos_ = text_.size();
        return 0;
    }
    unsigned char b = static_cast<unsigned char>(text_[pos_]);
    if (plat::IsSjisLead(b)) {
        // A lead byte without its trail (the NUL or the end next) ends the
        // text there.
        if (pos_ + 1 >= text_.size() || text_[pos_ + 1] == '\0')
            return 0;
        // Both bytes form one value: 0x83 0x5D comes back as 0x835D, so the trail is not mistaken
        // for "]".
        pos_ += 2;
        return (b << 8) | static_cast<unsigned char>(text_[pos_ - 1]);
    }
    ++pos_;
    return b;
}

std::string TrimBlanks(std::string_view text) {
    // CR is not blank here, unlike in IsBlank, so a lone CR survives trimming.
    auto blank = [](char ch) { return ch == '\t' || ch == '\n' || ch == ' '; };
    size_t begin = 0;
    while (begin < text.size() && blank(text[begin]))
        ++begin;
    // end is kept just past the last non-blank character. Scanning forward keeps two-byte
    // characters whole, which a backward scan could not tell apart. "\t a b \n" gives begin 2 and
    // end 5, hence "a b".
    size_t end = begin;
    for (size_t i = begin; i < text.size(); ++i) {
        if (plat::IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) {
            ++i;
            end = i + 1;
        } else if (!blank(text[i])) {
            end = i + 1;
        }
    }
    return std::string(text.substr(begin, end - begin));
}

std::string DefParse::LookupEntity(std::string_view name) const {
    for (const auto& [key, value] : entities_) {
        if (key == name)
            return value;
    }
    // An unknown reference becomes "?" and the parse goes on.
    return "?";
}

// The first definition of a name stands; a later one is refused with false.
bool DefParse::DefineEntity(std::string_view name, std::string_view value) {
    for (const auto& entry : entities_) {
        if (entry.first == name)
            return false;
    }
    entities_.emplace_back(std::string(name), std::string(value));
    return true;
}

int DefParse::ReadFolded() {
    int c;
    // pending_ uses -1 for empty because 0, the end of input, can itself be held.
    if (pending_ >= 0) {
        c = pending_;
        pending_ = -1;
    } else {
        c = source_->GetChar();
    }
    if (c == '\r') {
        // CR LF becomes one LF and counts as one line. For a lone CR the character after it has
        // already been read, so it waits in pending_ for the next call.
        int next = source_->GetChar();
        ++line_;
        if (next == '\n')
            return '\n';
        pending_ = next;
        return '\r';
    }
    if (c == '\n')
        ++line_;
    return c;
}

int DefParse::GetChar() {
    if (pushedBack_ != 0) {
        int c = pushedBack_;
        pushedBack_ = 0;
        return c;
    }
    return ReadFolded();
}

// There is one slot, so a second call before GetChar would overwrite the first. Pushing back 0
// leaves the slot empty, which works because the source gives 0 again at the end. Lines are
// counted below this level, so a re-read LF is not counted twice.
void DefParse::PushBack(int c) { pushedBack_ = c; }

void DefParse::SkipBlanks() {
    int c = GetChar();
    while (IsBlank(c))
        c = GetChar();
    PushBack(c);
}

// Returns "" when the next character cannot start a name, which callers use as their error test.
// The character that stops it stays for the next read.
std::string DefParse::ReadName() {
    std::string name;
    int c = GetChar();
    while (IsNameChar(c)) {
        AppendChar(name, c);
        c = GetChar();
    }
    PushBack(c);
    return name;
}

bool DefParse::Append(std::string& out, std::string_view more) const {
    if (out.size() + more.size() > kDefTextLimit)
        return false;
    out += more;
    return true;
}

bool DefParse::ReadReference(std::string& out) {
    std::string name;
    for (int c = GetChar(); c != ';'; c = GetChar()) {
        if (c == 0 || name.size() > kDefTextLimit)
            return false;
        AppendChar(name, c);
    }
    std::string value = LookupEntity(name);
    // Summed over the whole parse, not per text, so many references to one long entity reach the
    // limit too: 50 uses of a 1000-byte value add 50000. The value is appended as it is and not
    // parsed again, so "&lt;" cannot open a tag.
    expanded_ += value.size();
    return expanded_ <= kDefTextLimit && Append(out, value);
}

bool DefParse::ReadQuoted(int quote, std::string& out) {
    for (;;) {
        int c = GetChar();
        // A tab or LF ends the value as the quote does. The end of input also returns true here;
        // the caller then reads 0 again and reports the syntax error.
        if (c == quote || c == '\t' || c == '\n' || c == 0)
            return true;
        if (c == '&') {
            if (!ReadReference(out))
                return false;
            continue;
        }
        AppendChar(out, c);
        if (out.size() > kDefTextLimit)
            return false;
    }
}

bool DefParse::ReadRawUpTo(std::string& raw) {
    for (;;) {
        int c = GetChar();
        if (c == 0 || raw.size() > kDefTextLimit)
            return false;
        AppendChar(raw, c);
        if (c == '>')
            return true;
    }
}

bool DefParse::ReadValue(std::string& out) {
    SkipBlanks();
    int quote = GetChar();
    return (quote == '"' || quote == '\'') && ReadQuoted(quote, out);
}

// raw arrives holding the opening characters already consumed, so the callback gets the markup
// from "<" through ">".
int DefParse::ParseRaw(std::string raw, const DefCallbacks* cb, void* user, int& open) {
    if (!ReadRawUpTo(raw))
        return DefParseSyntaxError;
    if (cb->comment && !cb->comment(this, user, raw))
        return DefParseStopped;
    open -= 1;
    return kContinue;
}

int DefParse::Parse(CharSource* source, const DefCallbacks* callbacks, void* user, uint32_t flags) {
    static const DefCallbacks kNone{};
    const DefCallbacks* cb = callbacks ? callbacks : &kNone;
    // Defined before any input is read, so an ENTITY in the file cannot replace these five.
    DefineEntity("lt", "<");
    DefineEntity("gt", ">");
    DefineEntity("amp", "&");
    DefineEntity("quot", "\"");
    DefineEntity("apos", "'");
    // Resets the reading state so that the object can parse again; entities_ is not cleared and
    // carries over.
    source_ = source;
    pending_ = -1;
    pushedBack_ = 0;
    line_ = 1;
    tokenLine_ = 1;
    expanded_ = 0;
    if (cb->startDocument && !cb->startDocument(this, user))
        return DefParseStopped;
    return ParseContent(cb, user, flags);
}

int DefParse::ParseContent(const DefCallbacks* cb, void* user, uint32_t flags) {
    const bool trim = flags & DefParseTrim;
    std::string line;
    std::string text;
    bool elementSeen = false;
    int open = 0;
    // Moves the finished line into text and returns false when text exceeds the limit. When
    // trimming, "  a  ", an empty line and "  b" become "a\nb"; otherwise kept lines retain their
    // indentation and LF.
    auto finishLine = [&](bool terminated) {
        if (trim) {
            std::string trimmed = TrimBlanks(line);
            if (!trimmed.empty()) {
                if (!text.empty())
                    text += '\n';
                text += trimmed;
            }
        } else {
            if (terminated)
                line += '\n';
            if (HasContent(line))
                text += line;
        }
        line.clear();
        return text.size() <= kDefTextLimit;
    };
    for (;;) {
        int c = GetChar();
        // Text after the last tag is not reported, since only a "<" sends text out. Surplus end
        // tags make open negative, which is an error too.
        if (c == 0)
            return open != 0 ? DefParseSyntaxError : DefParseOk;
        if (c == '&') {
            if (!ReadReference(line))
                return DefParseSyntaxError;
        } else if (c == '\n') {
            if (!finishLine(true))
                return DefParseSyntaxError;
        } else if (c == '<') {
            if (!finishLine(false))
                return DefParseSyntaxError;
            // Sent before the tag is parsed, so events keep document order. Text ahead of the
            // first start tag is discarded.
            if (elementSeen && !text.empty() && cb->text && !cb->text(this, user, text))
                return DefParseStopped;
            text.clear();
            // Each "<" adds 1 and the tag's parser corrects it: a start tag keeps it, an end tag
            // takes off 2, and self-closing tags, comments and CDATA take off 1. <a><b/></a> runs
            // 1, 2, 1, 2, 0.
            ++open;
            // Keeps the line of the "<", as line_ moves on when the tag spans lines.
            tokenLine_ = line_;
            int r = ParseTag(cb, user, elementSeen, open);
            if (r != kContinue)
                return r;
        } else {
            AppendChar(line, c);
            if (line.size() > kDefTextLimit)
                return DefParseSyntaxError;
        }
    }
}

int DefParse::ParseTag(const DefCallbacks* cb, void* user, bool& elementSeen, int& open) {
    for (;;) {
        int c = GetChar();
        if (c == '/') {
            SkipBlanks();
            std::string name = ReadName();
            if (name.empty() || GetChar() != '>')
                return DefParseSyntaxError;
            if (cb->endElement && !cb->endElement(this, user, name))
                return DefParseStopped;
            open -= 2;
            return kContinue;
        }
        if (c == '!') {
            int next = GetChar();
            // One dash decides; the second is read as part of the raw text.
            if (next == '-')
                return ParseRaw("<!-", cb, user, open);
            if (next == '[') {
                if (ReadName() != "CDATA" || GetChar() != '[')
                    return DefParseSyntaxError;
                return ParseCdata(cb, user, open);
            }
            PushBack(next);
            std::string word = ReadName();
            if (word.empty())
                return DefParseSyntaxError;
            if (word == "DOCTYPE") {
                SkipBlanks();
                if (ReadName().empty())
                    return DefParseSyntaxError;
                SkipBlanks();
                if (GetChar() == '[')
                    return ParseSubset(open);
            }
            // Any other declaration stays in tag reading.
            continue;
        }
        if (c == '?')
            return ParseRaw("<?", cb, user, open);
        if (c == 0)
            return DefParseSyntaxError;
        // Gives the first character back so that ParseStartTag reads the whole name.
        PushBack(c);
        elementSeen = true;
        return ParseStartTag(cb, user, open);
    }
}

int DefParse::ParseStartTag(const DefCallbacks* cb, void* user, int& open) {
    SkipBlanks();
    std::string name = ReadName();
    if (name.empty())
        return DefParseSyntaxError;
    DefAttributes attributes;
    for (;;) {
        SkipBlanks();
        int c = GetChar();
        if (c == '>') {
            if (cb->startElement && !cb->startElement(this, user, name, attributes))
                return DefParseStopped;
            return kContinue;
        }
        if (c == '/') {
            if (GetChar() != '>')
                return DefParseSyntaxError;
            // Both events are sent, so a listener sees <a/> just like <a></a>.
            if (cb->startElement && !cb->startElement(this, user, name, attributes))
                return DefParseStopped;
            if (cb->endElement && !cb->endElement(this, user, name))
                return DefParseStopped;
            open -= 1;
            return kContinue;
        }
        // Must come before the skip below, which would otherwise loop forever at the end of input.
        if (c == 0)
            return DefParseSyntaxError;
        // Stray characters between attributes are passed over, such as the comma in <a , b="1">.
        if (!IsNameChar(c))
            continue;
        PushBack(c);
        std::string key = ReadName();
        SkipBlanks();
        if (GetChar() != '=')
            return DefParseSyntaxError;
        std::string value;
        if (!ReadValue(value))
            return DefParseSyntaxError;
        // Repeated names are all kept, in the order written.
        attributes.emplace_back(std::move(key), std::move(value));
    }
}

int DefParse::ParseCdata(const DefCallbacks* cb, void* user, int& open) {
    std::string data;
    int brackets = 0; // "]" read in a row, not counting entity text
    for (;;) {
        int c = GetChar();
        if (c == 0)
            return DefParseSyntaxError;
        if (c == '&') {
            if (!ReadReference(data))
                return DefParseSyntaxError;
            // Brackets produced by an entity must not help to close the section.
            brackets = 0;
            continue;
        }
        if (c == '>' && brackets >= 2) {
            // brackets >= 2 guarantees that data ends in "]]", so the subtraction cannot wrap.
            // "x]]]>" leaves "x]".
            data.resize(data.size() - 2);
            break;
        }
        brackets = c == ']' ? brackets + 1 : 0;
        AppendChar(data, c);
        if (data.size() > kDefTextLimit)
            return DefParseSyntaxError;
    }
    // Goes out as its own text event, untrimmed and even when empty.
    if (cb->text && !cb->text(this, user, data))
        return DefParseStopped;
    open -= 1;
    return kContinue;
}

int DefParse::ParseSubset(int& open) {
    for (;;) {
        SkipBlanks();
        int c = GetChar();
        if (c == ']') {
            SkipBlanks();
            if (GetChar() != '>')
                return DefParseSyntaxError;
            // Takes back the count of the "<" that opened the DOCTYPE; the ones inside are read
            // here and were never counted.
            open -= 1;
            return kContinue;
        }
        if (c != '<' || GetChar() != '!')
            return DefParseSyntaxError;
        int next = GetChar();
        // Comments in the subset are skipped without a callback.
        if (next == '-') {
            std::string skipped;
            if (!ReadRawUpTo(skipped))
                return DefParseSyntaxError;
            continue;
        }
        PushBack(next);
        if (ReadName() != "ENTITY")
            return DefParseSyntaxError;
        SkipBlanks();
        std::string name = ReadName();
        if (name.empty())
            return DefParseSyntaxError;
        std::string value;
        // References inside the value are expanded now, with the entities known so far: after a =
        // "x", a value of "&a;y" is stored as "xy".
        if (!ReadValue(value))
            return DefParseSyntaxError;
        SkipBlanks();
        if (GetChar() != '>')
            return DefParseSyntaxError;
        DefineEntity(name, value);
    }
}
