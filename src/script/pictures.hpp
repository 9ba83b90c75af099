// Picture codes and the member lookup of the one picture loader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Archive;
class Surface;

namespace Game {

// One picture of a composition: its name and its x position.
struct PicturePart {
    std::string name;
    int x;
};

// A layered background code P d1 d2 d3 d4: P0000, then each non-'0'
// digit's picture with '0' in the other three positions. Missing positions
// count as '0'; characters beyond seven are ignored.
std::vector<PicturePart> LayeredPictureParts(std::string_view code);
// A character code L bb cc dd: "H" bb "0000" at 0, then L "00" cc "00" and
// L "0000" dd at the letter's offset; a pair "00" (or missing) is none.
// kind 3 is CHR, any other kind CHL.
std::vector<PicturePart> CharacterPictureParts(std::string_view code, int kind);
int CharacterOffset(char letter, int kind);

// The member LoadPicture decodes: the first of name + ".jpg", ".tif",
// ".png", ".bmp" in the archive. With record set its name goes to
// MarkPictureSeen first. None found: "" when optional, else the error
// "Script Error: file not found '%s'." (file "script/scr_gui", line 536).
std::string FindPictureMember(Archive* archive, const char* name, int optional, int record);

// The one picture loader: a new 32-bit surface reference (the caller
// releases it), or null when optional is set and no member exists. The
// first member found decides, also when it then fails to decode.
Surface* LoadPicture(Archive* archive, const char* name, int optional, int record);
// Drops a reference LoadPicture handed out (null: nothing).
void ReleasePicture(Surface* picture);
// Holds a picture of LoadPicture and releases it through ReleasePicture.
class PictureRef {
public:
    explicit PictureRef(Surface* picture = nullptr) : picture_(picture) {}
    ~PictureRef() { ReleasePicture(picture_); }
    PictureRef(const PictureRef&) = delete;
    PictureRef& operator=(const PictureRef&) = delete;
    Surface* get() const { return picture_; }
    Surface* operator->() const { return picture_; }
    // Releases the held picture and holds p.
    void reset(Surface* p = nullptr);

private:
    Surface* picture_;
};
// A JPEG file as a new 32-bit surface, or null when it does not decode.
Surface* DecodeJpegToSurface(const void* data, int size);

// The play's two 800 x 600 pictures: ShownPicture on screen, BackPicture
// being composed.
inline constexpr int PictureWidth = 800;
inline constexpr int PictureHeight = 600;
// A new opaque black 800 x 600 surface.
Surface* CreatePlayPicture();
// BackPicture filled with 0xRRGGBB (opaque) and copied into ShownPicture;
// PictureSprite plain (mode 0) and marked changed. No frame.
void ShowPlainPicture(uint32_t rgb);
// ShownPicture := a copy of BackPicture.
void CopyBackToShown();

// GRP's SeenPictureList entry: the first three characters of the code (the
// whole code when shorter), added once (folded compare).
void MarkSeenPictureCode(std::string_view code);

} // namespace Game
