// "config.xml" of the script archive: the default hero name and the entries
// of the scene replay and the CG album. Every screen reads it afresh.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/defelem.hpp"

namespace Game {

// The document's tree (the root is the last top-level element to start).
// A member the script archive lacks gives null and a debug line; a syntax
// error gives a debug line with the parser's line and what was parsed.
std::unique_ptr<DEFELEM> ReadConfigXml();
// The same over a text already read.
std::unique_ptr<DEFELEM> ParseConfigXml(std::string_view text);

// Thumbnail sizes when "width" or "height" is not a whole positive number.
inline constexpr int DefaultThumbWidth = 140;
inline constexpr int DefaultThumbHeight = 105;

// One "cg" entry of "sceneplay" or "cgalbum", in document order.
struct ConfigEntry {
    int x = 0; // "pos" as "%d,%d"; (0, 0) when missing or unreadable
    int y = 0;
    bool hasFlag = false; // without "flag" an entry is never unlocked
    std::string flag;     // CP932
    std::string text;     // the element's text (the album's picture codes)
};

struct ConfigScreen {
    int width = DefaultThumbWidth;
    int height = DefaultThumbHeight;
    std::vector<ConfigEntry> entries; // none when the element is missing
};

// The root's child element ("sceneplay" or "cgalbum"); root may be null.
ConfigScreen ReadConfigScreen(const DEFELEM* root, std::string_view element);
// A whole positive decimal up to 32767, else fallback.
int ConfigDimension(std::string_view value, int fallback);
// "%d,%d" as the C library scans it; false leaves x and y untouched.
bool ScanPosition(std::string_view value, int& x, int& y);
// True when list holds name, ASCII letters folded.
bool HoldsFolded(const std::vector<std::string>& list, std::string_view name);
// An entry is unlocked when it has a flag that the list holds.
bool IsUnlocked(const ConfigEntry& entry, const std::vector<std::string>& list);

// "system" > "name": "first" and "last" into SystemData's hero names, each
// through the save files' hero-name reader (up to its NUL, at most 63
// bytes at a character boundary). Missing parts give empty names and a
// debug line.
void ReadDefaultHeroName();

} // namespace Game
