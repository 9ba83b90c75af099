// The extras reached from the title: the CG album, the scene replay and the
// BGM mode. The album and the replay share one entry screen: a page
// picture, a thumbnail per "config.xml" entry (locked or not) and a back
// button, driven by the mouse.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dxdraw/image_part.hpp"
#include "shell/misc.hpp"

class DEFELEM;

namespace Game {

// The screens; each passes a ScriptException on after its clean-up.
void CgAlbum();
void SceneReplay();
void BgmMode();

// Composes a picture code (prefix and four layer digits) on an opaque
// black 800 x 600 picture and shows it until a click: 1 left, 0 right.
int ShowLayeredPicture(const char* code);
// The pieces between commas, in order, nothing trimmed: "a,,b" gives "a",
// "", "b"; "" gives one empty piece.
std::vector<std::string> SplitCommaList(const char* text);

// One "cg" of "sceneplay" or "cgalbum": its thumbnail's top-left, its flag
// (a label or a picture prefix; none: never unlocked) and its text.
struct ScreenEntry {
    int x = 0;
    int y = 0;
    bool hasFlag = false;
    std::string flag;
    std::string text;
};

inline constexpr int DefaultThumbWidth = 140;
inline constexpr int DefaultThumbHeight = 105;

struct EntryScreenData {
    int width = DefaultThumbWidth;
    int height = DefaultThumbHeight;
    std::vector<ScreenEntry> entries;
};

// The screen's element of the root (null: no entries). Sizes that are not
// whole positive decimals of 16 bits take the defaults; a "pos" that does
// not read as "%d,%d" is (0, 0) with a debug line.
EntryScreenData ReadEntryScreen(const DEFELEM* root, std::string_view element);
// "x,y" as the C library's "%d,%d" reads it (values saturated); false
// when it does not.
bool ReadPosition(std::string_view text, int& x, int& y);
// "config.xml" of the script archive, parsed as the game reads it; a
// syntax error writes a debug line with its line and keeps what was read.
std::unique_ptr<DEFELEM> ReadConfigTree();

// Unlocked when names holds the flag, compared with CompareFoldCp932.
bool IsEntryUnlocked(const ScreenEntry& entry, const std::vector<std::string>& names);

// Thumbnail sheet: entry i at (0, 112 i), its hover image at (144, 112 i),
// the locked image at (0, 112 n), all W x H.
ImagePart EntryNormalPart(int i, const EntryScreenData& data);
ImagePart EntryHoverPart(int i, const EntryScreenData& data);
ImagePart EntryLockedPart(const EntryScreenData& data);
// Index 0 the back button (721, 536, 769, 584), index i + 1 entry i.
std::vector<Rect> EntryHitList(const EntryScreenData& data);

} // namespace Game
