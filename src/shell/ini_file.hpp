// The settings file's ini engine. Texts are CP932 bytes; sections and keys
// compare with ASCII letters folded (bytes >= 0x80 never), no locale.
//
// Reading: blanks and tabs around keys and values are trimmed and one pair
// of matching surrounding quotes is removed from a value; a line starting
// with ';' is a comment; the first occurrence of a key wins; CRLF and LF
// both end a line.
//
// Writing keeps every other line byte for byte in place: a key's line is
// replaced where it stands, a missing key goes after the last non-blank line
// of its section, a missing section is added at the end. New lines end in
// CRLF.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::string_view text);

    // The value of the first occurrence of the key in the first section of
    // that name; nothing when absent. An empty value is "".
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    // Sets "key=value". CR and LF are dropped from the value; a value that
    // would not read back as written (outer blanks, outer quotes) is quoted.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // The whole text, every line with its own line end.
    std::string Text() const;

    // The lines as stored, each with its line end (the last may have none).
    size_t LineCount() const { return lines_.size(); }
    const std::string& Line(size_t index) const { return lines_[index].raw; }
    bool HasSection(std::string_view section) const { return FindSection(section).has_value(); }
    // The index of the line Get reads the key from.
    std::optional<size_t> KeyLine(std::string_view section, std::string_view key) const;

private:
    struct Span {
        size_t first; // the section's header line
        size_t end;   // one past its last line
    };
    enum class Kind { Other, Blank, Comment, Section, Key };
    // A line with what it holds: the section's or key's name and the value,
    // as offsets into raw.
    struct Entry {
        std::string raw;
        Kind kind = Kind::Other;
        size_t nameAt = 0, nameSize = 0;
        size_t valueAt = 0, valueSize = 0;

        explicit Entry(std::string text);
        std::string_view Name() const { return std::string_view(raw).substr(nameAt, nameSize); }
        std::string_view Value() const { return std::string_view(raw).substr(valueAt, valueSize); }
    };

    std::optional<Span> FindSection(std::string_view section) const;
    void Insert(size_t pos, std::string line);

    std::vector<Entry> lines_;
};
