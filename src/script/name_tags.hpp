// The hero's names in a message: "#1" the first name, "#2" the last name.
#pragma once

#include <string>
#include <string_view>

namespace Game {

inline constexpr size_t MessageBytes = 1023; // the message buffer without its NUL

// Copies text up to its NUL (also a NUL where a trail byte is expected),
// replacing "#1" and "#2" by the hero's names (each read at most 63 bytes
// from its field); any other byte, "#" followed by anything else too, is
// copied. The result is cut at MessageBytes on a character boundary.
std::string ReplaceNameTags(std::string_view text);

} // namespace Game
