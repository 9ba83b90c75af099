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
    return text.size() >= 2 && IsQuote(text.front()) && text.front() == text.back();
}

// A line without its line end.
std::string_view Content(std::string_view line) {
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool HasLineEnd(std::string_view line) { return !line.empty() && line.back() == '\n'; }

enum class LineKind { Other, Blank, Comment, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;  // section or key
    std::string_view value; // trimmed, quotes removed
};

ParsedLine Parse(std::string_view line) {
    ParsedLine out;
    const std::string_view text = Trim(Content(line));
    if (text.empty()) {
        out.kind = LineKind::Blank;
    } else if (text.front() == ';') {
        out.kind = LineKind::Comment;
    } else if (text.front() == '[') {
        out.kind = LineKind::Section;
        const size_t close = text.find(']');
        out.name = Trim(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    } else if (const size_t eq = text.find('='); eq != std::string_view::npos) {
        out.kind = LineKind::Key;
        out.name = Trim(text.substr(0, eq));
        out.value = Trim(text.substr(eq + 1));
        if (HasOuterQuotes(out.value))
            out.value = out.value.substr(1, out.value.size() - 2);
    }
    return out;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && plat::CompareFoldCp932(a, b) == 0;
}

} // namespace

IniFile::IniFile(std::string_view text) {
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const size_t len = nl == std::string_view::npos ? text.size() : nl + 1;
        lines_.emplace_back(text.substr(0, len));
        text.remove_prefix(len);
    }
}

std::optional<IniFile::Span> IniFile::FindSection(std::string_view section) const {
    for (size_t i = 0; i < lines_.size(); ++i) {
        const ParsedLine header = Parse(lines_[i]);
        if (header.kind != LineKind::Section || !SameName(header.name, section))
            continue;
        size_t end = i + 1;
        while (end < lines_.size() && Parse(lines_[end]).kind != LineKind::Section)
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
        const ParsedLine line = Parse(lines_[i]);
        if (line.kind == LineKind::Key && SameName(line.name, key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    const auto index = KeyLine(section, key);
    if (!index)
        return std::nullopt;
    return std::string(Parse(lines_[*index]).value);
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    std::string clean;
    for (const char c : value) {
        if (c != '\r' && c != '\n')
            clean += c;
    }
    if (!clean.empty() && (IsBlank(clean.front()) || IsBlank(clean.back()) || HasOuterQuotes(clean)))
        clean = '"' + clean + '"';
    std::string entry = std::string(key) + '=' + clean;

    if (const auto index = KeyLine(section, key)) {
        // In place, with the line's own line end.
        std::string& line = lines_[*index];
        const std::string_view content = Content(line);
        line = entry + line.substr(content.size());
        return;
    }

    auto insertAt = [&](size_t pos, std::string text) {
        if (pos > 0 && !HasLineEnd(lines_[pos - 1]))
            lines_[pos - 1] += "\r\n";
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(pos), text + "\r\n");
    };
    if (const auto span = FindSection(section)) {
        size_t pos = span->end;
        while (pos > span->first + 1 && Parse(lines_[pos - 1]).kind == LineKind::Blank)
            --pos;
        insertAt(pos, std::move(entry));
        return;
    }
    insertAt(lines_.size(), '[' + std::string(section) + ']');
    insertAt(lines_.size(), std::move(entry));
}

std::string IniFile::Text() const {
    std::string text;
    for (const std::string& line : lines_)
        text += line;
    return text;
}
