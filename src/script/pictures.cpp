/*
 * Turns picture codes into lists of member names with x positions, and member names into 32-bit
 * surfaces. LoadPicture finds the member, decodes it by its extension and reports it to the
 * PictureLoaded hook; ReleasePicture is its counterpart, and each loaded reference should go back
 * through it. The remaining functions work on the play's shown and back pictures and on the list
 * of seen codes.
 */
#include "script/pictures.hpp"

#include <cctype>

#include "archive/archive_loader.hpp"
#include "dxdraw/decoders.hpp"
#include "dxdraw/packed_dib.hpp"
#include "dxdraw/sprite.hpp"
#include "dxdraw/surface.hpp"
#include "dxdraw/surface_loader.hpp"
#include "platform/text.hpp"
#include "script/game_state.hpp"
#include "shell/exception.hpp"
#include "textscript/branch_table.hpp"

namespace Game {

namespace {
constexpr int CodeLength = 7;

// The code's seven positions, '0' where the code is shorter; nothing past
// a NUL is read.
std::string SevenPositions(std::string_view code) {
    // Cut at the NUL first, so that bytes behind it cannot fill positions that should read as '0'.
    code = code.substr(0, code.find('\0'));
    std::string out(code.substr(0, CodeLength));
    out.resize(CodeLength, '0');
    return out;
}
} // namespace

// "B011020" gives B010000, B011000 and B010020, all at x 0. The base comes first because the
// others are laid over it, and a '0' digit adds nothing.
std::vector<PicturePart> LayeredPictureParts(std::string_view code) {
    std::string c = SevenPositions(code);
    std::string prefix = c.substr(0, 3);
    std::vector<PicturePart> parts{{prefix + "0000", 0}};
    for (int d = 0; d < 4; ++d) {
        char digit = c[static_cast<size_t>(3 + d)];
        if (digit == '0')
            continue;
        std::string name = prefix + "0000";
        name[static_cast<size_t>(3 + d)] = digit;
        parts.push_back({name, 0});
    }
    return parts;
}

int CharacterOffset(char letter, int kind) {
    struct Row {
        char letter;
        int chr;
        int chl;
    };
    // Columns are the letter, the x for CHR and the x for CHL. A letter without a row gets 0, the
    // same value as B has for CHR.
    static constexpr Row rows[] = {{'A', 414, 17}, {'B', 0, 13},   {'C', 420, 16}, {'D', 462, 63},
                                   {'E', 432, 33}, {'J', 414, 0},  {'K', 417, 29}, {'L', 401, 11}};
    char up = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const Row& r : rows)
        if (r.letter == up)
            return kind == 3 ? r.chr : r.chl;
    return 0;
}

// "A010203" with kind 3 gives H010000 at 0, then A000200 and A000003 at 414. The same code with
// another kind puts the last two at 17. The order of the list is the order of the parts in the
// code.
std::vector<PicturePart> CharacterPictureParts(std::string_view code, int kind) {
    std::string c = SevenPositions(code);
    std::string letter = c.substr(0, 1);
    std::string bb = c.substr(1, 2), cc = c.substr(3, 2), dd = c.substr(5, 2);
    std::vector<PicturePart> parts;
    if (bb != "00")
        parts.push_back({"H" + bb + "0000", 0});
    int x = CharacterOffset(c[0], kind);
    if (cc != "00")
        parts.push_back({letter + "00" + cc + "00", x});
    if (dd != "00")
        parts.push_back({letter + "0000" + dd, x});
    return parts;
}

std::string FindPictureMember(Archive* archive, const char* name, int optional, int record) {
    static constexpr const char* extensions[] = {".jpg", ".tif", ".png", ".bmp"};
    // The order of the extensions decides: if both a .jpg and a .png exist, the .jpg is used.
    for (const char* ext : extensions) {
        std::string member = std::string(name) + ext;
        std::string found;
        if (archive && FindArchiveMember(archive, member.c_str(), &found)) {
            if (record)
                TextScript::MarkPictureSeen(member);
            return member;
        }
    }
    if (optional)
        return {};
    RaiseException("script/scr_gui", 536, ErrorExit, "Script Error: file not found '%s'.", name);
}

namespace {

// A 32-bit surface converted from a packed DIB view, or null.
Surface* SurfaceFromView(const std::optional<PackedDibView>& view) {
    if (!view)
        return nullptr;
    // The holder drops the surface on the failing path; release() hands the reference to the
    // caller on success.
    SurfaceRef surface(CreateSurface(32));
    if (!surface.get() || !surface->ConvertFrom(*view))
        return nullptr;
    return surface.release();
}

// The length test keeps the subtraction from wrapping around for names shorter than an extension.
bool EndsWith(const std::string& s, const char* ext) { return s.size() >= 4 && s.compare(s.size() - 4, 4, ext) == 0; }

[[noreturn]] void NotFound(int line, const std::string& name) {
    RaiseException("script/scr_gui", line, ErrorExit, "Script Error: file not found '%s'.", name.c_str());
}

} // namespace

Surface* DecodeJpegToSurface(const void* data, int size) {
    if (!data || size <= 0)
        return nullptr;
    PackedDib dib = DecodeJpegToDib({static_cast<const uint8_t*>(data), static_cast<size_t>(size)});
    if (!dib)
        return nullptr;
    return SurfaceFromView(PackedDibView::Parse(dib.bytes()));
}

namespace {

Surface* DecodePicture(Archive* archive, const char* name, int optional, int record) {
    std::string member = FindPictureMember(archive, name, optional, record);
    // Empty only when optional is set; otherwise the lookup has already raised its error. The
    // option covers a missing member, while a JPEG, TIFF or BMP that is found but does not decode
    // is still an error.
    if (member.empty())
        return nullptr;
    // PNG members go to the archive's surface loader by name; the other formats are decoded from
    // bytes read here.
    if (EndsWith(member, ".png"))
        return LoadSurfaceArchive_Dx(archive, member.c_str());
    std::vector<uint8_t> bytes = LoadArchiveFile(archive, member.c_str());
    if (EndsWith(member, ".jpg")) {
        // The decoder takes an int, so a size above 0x7fffffff is refused before the cast could
        // make it negative.
        if (bytes.size() > 0x7fffffffu)
            RaiseException("script/scr_gui", 480, ErrorExit, "Script Error: JPEG decode error '%s'.", name);
        Surface* s = DecodeJpegToSurface(bytes.data(), static_cast<int>(bytes.size()));
        if (!s)
            RaiseException("script/scr_gui", 480, ErrorExit, "Script Error: JPEG decode error '%s'.", name);
        return s;
    }
    if (EndsWith(member, ".tif")) {
        PackedDib dib = DecodeTiffToDib(bytes);
        // The view is parsed from the DIB's own bytes, so dib has to stay alive until the
        // conversion is done.
        Surface* s = dib ? SurfaceFromView(PackedDibView::Parse(dib.bytes())) : nullptr;
        if (!s)
            NotFound(493, std::string(name) + ".tif");
        return s;
    }
    // A BMP that the file and DIB checks refuse, or that does not convert,
    // is an error: an empty surface is never handed out.
    Surface* s = SurfaceFromView(ParseBmpImage(bytes));
    if (!s)
        NotFound(493, std::string(name) + ".bmp");
    return s;
}

} // namespace

Surface* LoadPicture(Archive* archive, const char* name, int optional, int record) {
    Surface* s = DecodePicture(archive, name, optional, record);
    // The hook hears only of pictures really handed out; an optional miss returns null without a
    // call.
    if (s && State().PictureLoaded)
        State().PictureLoaded(name, s);
    return s;
}

void ReleasePicture(Surface* picture) {
    if (!picture)
        return;
    // Called before Release, while the pointer is still valid for the hook.
    if (State().PictureReleased)
        State().PictureReleased(picture);
    picture->Release();
}

void PictureRef::reset(Surface* p) {
    // The new picture is stored before the old one is released, so during the PictureReleased hook
    // this holder no longer points to the picture being dropped.
    Surface* old = picture_;
    picture_ = p;
    ReleasePicture(old);
}

Surface* CreatePlayPicture() {
    SurfaceRef s(CreateSurface(32));
    if (!s->Create(PictureWidth, PictureHeight))
        RaiseException("script/scr_gui", 0, ErrorExit, "CreateSurface FAILED");
    s->Fill(nullptr, 0x000000, 255);
    return s.release();
}

void CopyBackToShown() {
    GameState& g = State();
    // With either picture missing, as outside a run, this does nothing.
    if (g.ShownPicture && g.BackPicture)
        g.ShownPicture->Blt(0, 0, g.BackPicture, nullptr, nullptr, nullptr);
}

void ShowPlainPicture(uint32_t rgb) {
    GameState& g = State();
    if (g.BackPicture)
        g.BackPicture->Fill(nullptr, rgb, 255);
    // The fill has to come before the copy, since the shown picture receives its colour only from
    // the back picture.
    CopyBackToShown();
    if (g.PictureSprite) {
        g.PictureSprite->Params().mode = 0;
        // The sprite has to be told that its content changed, because the fill and the copy went
        // to the surfaces and not through the sprite.
        g.PictureSprite->AddChangeBits(ChangeContent);
    }
}

void MarkSeenPictureCode(std::string_view code) {
    code = code.substr(0, code.find('\0'));
    // "B011020" and "b012000" share one entry, "B01", since only three characters count and case
    // is folded. The spelling added first stays in the list.
    std::string entry(code.substr(0, 3));
    for (const std::string& seen : State().SeenPictureList)
        if (plat::CompareFoldCp932(seen, entry) == 0)
            return;
    State().SeenPictureList.push_back(entry);
}

} // namespace Game
