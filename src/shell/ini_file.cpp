/*
 * Reads and edits an INI text while keeping the lines it does not change byte for byte. The
 * constructor splits the text into Entry records, each with its raw line, its kind and the places
 * of name and value inside it. Get and Set find their line through FindSection and KeyLine, Set
 * then replaces or inserts whole entries, and Text joins the raw lines again. Names are compared
 * folded, and the first match counts.
 */
#include "shell/ini_file.hpp"

#include "platform/text.hpp"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool HasOuterQuotes(std::string_view text) {
    // A single quote character is no pair, and both ends must be the same kind, so "a' keeps its
    // quotes.
    return text.size() >= 2 && IsQuote(text.front()) && text.front() == text.back();
}

// A line without its line end.
std::string_view Content(std::string_view line) {
    // LF goes before CR, so "\r\n", a bare "\n" and a last line cut after its CR all come off.
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool HasLineEnd(std::string_view line) { return !line.empty() && line.back() == '\n'; }

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && plat::CompareFoldCp932(a, b) == 0;
}

} // namespace

IniFile::Entry::Entry(std::string text) : raw(std::move(text)) {
    // Taken from raw, not from text, which has already been moved away.
    const std::string_view all(raw);
    const std::string_view line = Trim(Content(all));
    // Positions are stored instead of views because they stay valid when the entry, and raw with
    // it, is moved or copied.
    auto offset = [&](std::string_view part) { return static_cast<size_t>(part.data() - all.data()); };
    if (line.empty()) {
        kind = Kind::Blank;
    } else if (line.front() == ';') {
        kind = Kind::Comment;
    } else if (line.front() == '[') {
        kind = Kind::Section;
        // Without a ']' the name runs to the end of the line.
        const size_t close = line.find(']');
        const std::string_view name =
            Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        nameAt = offset(name);
        nameSize = name.size();
    } else if (const size_t eq = line.find('='); eq != std::string_view::npos) {
        kind = Kind::Key;
        const std::string_view name = Trim(line.substr(0, eq));
        // Only the first '=' divides the line: a=b=c has the name a and the value b=c. One pair of
        // outer quotes comes off after the trimming, so blanks inside the quotes survive.
        std::string_view value = Trim(line.substr(eq + 1));
        if (HasOuterQuotes(value))
            value = value.substr(1, value.size() - 2);
        nameAt = offset(name);
        nameSize = name.size();
        valueAt = offset(value);
        valueSize = value.size();
    }
}

IniFile::IniFile(std::string_view text) {
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        // The LF stays with its line, which is why joining the raw lines gives the text back
        // exactly.
        const size_t len = nl == std::string_view::npos ? text.size() : nl + 1;
        lines_.emplace_back(std::string(text.substr(0, len)));
        text.remove_prefix(len);
    }
}

std::optional<IniFile::Span> IniFile::FindSection(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Kind::Section || !SameName(lines_[i].Name(), section))
            continue;
        // The span runs from the header to one past the section's last line. A later section of
        // the same name is never searched.
        size_t end = i + 1;
        while (end < lines_.size() && lines_[end].kind != Kind::Section)
            ++end;
        return Span{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> IniFile::KeyLine(std::string_view section, std::string_view key) const {
    const auto span = FindSection(section);
    if (!span)
        return std::nullopt;
    for (size_t i = span->first + 1; i < span->end; ++i) {
        if (lines_[i].kind == Kind::Key && SameName(lines_[i].Name(), key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    const auto index = KeyLine(section, key);
    if (!index)
        return std::nullopt;
    return std::string(lines_[*index].Value());
}

void IniFile::Insert(size_t pos, std::string line) {
    // The line before must end in LF, or the new one would be joined to it: "a=1" first becomes
    // "a=1\r\n". Entries are never empty, so back() is valid here.
    if (pos > 0 && !HasLineEnd(lines_[pos - 1].raw)) {
        // A last line cut after its CR only lacks the LF.
        const std::string& last = lines_[pos - 1].raw;
        lines_[pos - 1] = Entry(last + (last.back() == '\r' ? "\n" : "\r\n"));
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(pos), Entry(line + "\r\n"));
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    // Line breaks are dropped, since they would split the value into separate lines at the next
    // read.
    std::string clean;
    for (const char c : value) {
        if (c != '\r' && c != '\n')
            clean += c;
    }
    // Quotes are added where reading would otherwise strip something. A value "x" with its own
    // quotes is written as ""x"", and reading removes just the outer pair.
    if (!clean.empty() && (IsBlank(clean.front()) || IsBlank(clean.back()) || HasOuterQuotes(clean)))
        clean = '"' + clean + '"';
    std::string entry = std::string(key) + '=' + clean;

    if (const auto index = KeyLine(section, key)) {
        // In place, with the line's own line end.
        const std::string& old = lines_[*index].raw;
        // What follows the content of the old line is its line end: "k=1\r\n" has 3 characters of
        // content and leaves "\r\n". Indentation and blanks around the '=' are not kept.
        lines_[*index] = Entry(entry + old.substr(Content(old).size()));
        return;
    }
    if (const auto span = FindSection(section)) {
        // Steps back over trailing blank lines so that the key joins the section's other lines and
        // the gap before the next header stays. With the header at 0, a key at 1, a blank at 2 and
        // the next header at 3, the new line goes in at 2.
        size_t pos = span->end;
        while (pos > span->first + 1 && lines_[pos - 1].kind == Kind::Blank)
            --pos;
        Insert(pos, std::move(entry));
        return;
    }
    // The size is read again for the second call, which puts the key right below its new header.
    Insert(lines_.size(), '[' + std::string(section) + ']');
    Insert(lines_.size(), std::move(entry));
}

std::string IniFile::Text() const {
    std::string text;
    for (const Entry& line : lines_)
        text += line.raw;
    return text;
}
