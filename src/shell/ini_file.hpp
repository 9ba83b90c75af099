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
    const std::string& Line(size_t index) const { return lines_[index]; }
    // The index of the line Get reads the key from.
    std::optional<size_t> KeyLine(std::string_view section, std::string_view key) const;

private:
    struct Span {
        size_t first; // the section's header line
        size_t end;   // one past its last line
    };
    std::optional<Span> FindSection(std::string_view section) const;

    std::vector<std::string> lines_;
};
