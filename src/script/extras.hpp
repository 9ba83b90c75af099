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
#include "script/config_xml.hpp"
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

// The entries as "config.xml" gives them (config_xml.hpp).
using ScreenEntry = ConfigEntry;
using EntryScreenData = ConfigScreen;

// Thumbnail sheet: entry i at (0, 112 i), its hover image at (144, 112 i),
// the locked image at (0, 112 n), all W x H.
ImagePart EntryNormalPart(int i, const EntryScreenData& data);
ImagePart EntryHoverPart(int i, const EntryScreenData& data);
ImagePart EntryLockedPart(const EntryScreenData& data);
// Index 0 the back button (721, 536, 769, 584), index i + 1 entry i.
std::vector<Rect> EntryHitList(const EntryScreenData& data);

} // namespace Game
