// CP932 text. Inside the program every text is CP932 bytes; UTF-8 exists
// only at the platform's edge and passes through these functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Never fails: a bad or incomplete sequence becomes U+FFFD.
std::string ToUtf8(std::string_view cp932);
// Fails on a bad or incomplete sequence (FindFile's raw-bytes fallback).
std::optional<std::string> ToUtf8Strict(std::string_view cp932);
// Fails on a character with no CP932 form.
std::optional<std::string> ToCp932(std::string_view utf8);
// Puts '?' in place of each character with no CP932 form.
std::string ToCp932Lenient(std::string_view utf8);

// A game-facing literal, converted once and cached for the process.
// The returned view stays valid until exit.
std::string_view SjisView(const char8_t* utf8Literal);
inline std::string Sjis(const char8_t* utf8Literal) { return std::string(SjisView(utf8Literal)); }

constexpr bool IsSjisLead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// At most maxBytes bytes, never ending in a lone lead byte.
std::string CutCp932(std::string_view text, size_t maxBytes);
// ASCII letters upper-cased; trail bytes never touched.
std::string FoldAsciiCp932(std::string_view text);
// < 0, 0, > 0 with ASCII letters folded and trail bytes compared exactly.
int CompareFoldCp932(std::string_view a, std::string_view b);

} // namespace plat
