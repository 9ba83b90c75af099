/*
 * Turns a CP932 face name into a glyph source: fontconfig finds the font file, FreeType opens and
 * rasterises it. ResolveFace folds the name, maps it through the alias table, asks fontconfig for
 * that family, then falls back to an IPA family and last to the first usable Japanese file.
 * Results are cached twice in the backend, by folded name with pitch and by file with face index,
 * so different names can share one open face. The backend hangs off the state returned by Fonts()
 * and is built on first use, so the configuration file has to be set there before the first
 * lookup. Glyph sources share ownership of the FreeType library and can therefore outlive the
 * backend.
 */
#include "platform/font/font_backend.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "platform/debug.hpp"
#include "platform/text.hpp"

namespace plat {
namespace {

// Biggest bitmap side accepted from the rasteriser (4 × the 256 limit of
// the text layers, with room for overhang).
constexpr int kMaxGlyphSide = 2048;

// Shared by the backend and every face, so that fonts still held after a
// Reset (or at exit) close their faces before the library goes.
struct FtLibrary {
    FT_Library library = nullptr;
    FtLibrary()
    {
        // A failed start leaves the pointer null; OpenPattern tests it and then opens nothing, so
        // no face is ever created on a dead library.
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
    }
    ~FtLibrary()
    {
        if (library)
            FT_Done_FreeType(library);
    }
    FtLibrary(const FtLibrary&) = delete;
    FtLibrary& operator=(const FtLibrary&) = delete;
};

// Owns one open face. The library reference is a member, so it is released after the destructor
// body has closed the face; FreeType must not be shut down before its faces.
struct FtFace {
    std::shared_ptr<FtLibrary> library;
    FT_Face face = nullptr;
    // Keyed by the requested pixel height, not by ppem. The entries are plain pointers that die
    // with the face, so they must not be used or freed after FT_Done_Face.
    std::map<int, FT_Size> sizes;
    explicit FtFace(std::shared_ptr<FtLibrary> lib) : library(std::move(lib)) {}
    ~FtFace()
    {
        if (face)
            FT_Done_Face(face);  // frees its sizes too
    }
    FtFace(const FtFace&) = delete;
    FtFace& operator=(const FtFace&) = delete;
};

} // namespace

struct FontBackend {
    // Null when the configuration could not be loaded. MatchFamily and ListJapanese then return
    // null, and names resolve to no face.
    FcConfig* config = nullptr;
    std::shared_ptr<FtLibrary> ft = std::make_shared<FtLibrary>();
    std::map<std::string, std::shared_ptr<GlyphSource>> byFile;
    // The key is the folded name plus the fixed-pitch flag. A null value is a cached failure, not
    // a gap to be filled.
    std::map<std::pair<std::string, bool>, std::shared_ptr<GlyphSource>> byName;

    FontBackend()
    {
        const std::string& file = Fonts().configFile;
        if (file.empty()) {
            config = FcInitLoadConfigAndFonts();
        } else {
            // A named file replaces the system configuration: the new config starts empty, so it
            // knows just the fonts that file brings in. FcConfigBuildFonts has to follow the
            // parse, since it scans the directories the parse collected.
            config = FcConfigCreate();
            if (config && (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()),
                                                 FcTrue) ||
                           !FcConfigBuildFonts(config))) {
                FcConfigDestroy(config);
                config = nullptr;
            }
        }
    }
    ~FontBackend()
    {
        // This drops the backend's own references. A source still held elsewhere lives on, because
        // it keeps its own library reference and needs nothing from the fontconfig config.
        byName.clear();
        byFile.clear();
        if (config)
            FcConfigDestroy(config);
    }
    FontBackend(const FontBackend&) = delete;
    FontBackend& operator=(const FontBackend&) = delete;
};

namespace {

FontBackend& Backend()
{
    // Clearing st.backend makes the next call build a new one from the configFile of that moment.
    // The returned reference is good only as long as st.backend keeps that object.
    FontState& st = Fonts();
    if (!st.backend)
        st.backend = std::make_shared<FontBackend>();
    return *st.backend;
}

// Serves one scalable face at any number of pixel heights. Render changes the face's active size
// and its single glyph slot, so the bitmap is copied out before returning and calls on one face
// must not overlap.
class FreeTypeSource final : public GlyphSource {
public:
    FreeTypeSource(std::unique_ptr<FtFace> face, std::string family, std::string file)
        : face_(std::move(face)), family_(std::move(family)), file_(std::move(file))
    {
        FT_Face f = face_->face;
        upem_ = f->units_per_EM ? f->units_per_EM : 2048;
        // The horizontal header's values are preferred over the face's general ones. The table
        // belongs to the face and is not freed here.
        auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
        ascender_ = hhea ? hhea->Ascender : f->ascender;
        descender_ = hhea ? hhea->Descender : f->descender;
        // Ppem64 divides by ascender minus descender, so the difference must be positive. The
        // substitute spans exactly one em: with 2048 units it gives 1792 and -256, and ppem then
        // equals the height.
        if (ascender_ - descender_ <= 0) {
            ascender_ = upem_ * 7 / 8;
            descender_ = ascender_ - upem_;
        }
    }

    // Scales the ascender to the height and gives the rest to the descent, so the two add up to
    // the height without a rounding gap. With 2048 units, ascender 1802 and descender -246, height
    // 16 gives ppem 16, ascent 14 (from 14.08) and descent 2.
    FontMetrics Metrics(int height) override
    {
        FontMetrics m;
        m.height = height;
        m.ppem = Ppem64(height) / 64.0;
        m.ascent = static_cast<int>(std::lround(ascender_ * m.ppem / upem_));
        // The bounds need a height of zero or more, since std::clamp requires its lower limit not
        // to exceed the upper.
        m.ascent = std::clamp(m.ascent, 0, height);
        m.descent = height - m.ascent;
        return m;
    }

    // False means the face lacks the character or FreeType failed. True with empty bits is a valid
    // blank, such as a space, and still carries the advance, so callers must not take empty bits
    // for failure.
    bool Render(uint32_t unicode, int height, GlyphMode mode, GlyphBitmap& out) override
    {
        out = GlyphBitmap{};
        FT_Face f = face_->face;
        FT_UInt index = FT_Get_Char_Index(f, unicode);
        // Index 0 is FreeType's missing glyph; reporting failure here keeps its placeholder box
        // from being drawn as the character.
        if (index == 0 || !Activate(height))
            return false;
        bool mono = mode == GlyphMode::Mono;
        // The load target selects hinting made for the render mode used below, so the two must
        // change together.
        if (FT_Load_Glyph(f, index, mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL) != 0)
            return false;
        if (FT_Render_Glyph(f->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
            return false;
        ++Fonts().renders;
        const FT_Bitmap& bm = f->glyph->bitmap;
        out.left = f->glyph->bitmap_left;
        out.top = f->glyph->bitmap_top;
        // The advance is in 1/64 pixel; adding 32 rounds to the nearest pixel. 544 (8.5 pixels)
        // becomes 576 >> 6 = 9.
        out.advance = static_cast<int>((f->glyph->advance.x + 32) >> 6);
        int w = static_cast<int>(bm.width);
        int rows = static_cast<int>(bm.rows);
        if (w <= 0 || rows <= 0 || w > kMaxGlyphSide || rows > kMaxGlyphSide)
            return true;  // blank
        bool packed = bm.pixel_mode == FT_PIXEL_MODE_MONO;
        if (!packed && bm.pixel_mode != FT_PIXEL_MODE_GRAY)
            return false;
        out.width = w;
        out.rows = rows;
        // Rows are padded to a multiple of four bytes: width 13 gives pitch 16, width 16 stays 16.
        out.pitch = (w + 3) & ~3;
        out.bits.assign(static_cast<size_t>(out.pitch) * rows, 0);
        int srcPitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
        for (int y = 0; y < rows; ++y) {
            // A negative pitch marks rows stored bottom up. The output is top down, so with 10
            // such rows output row 0 is read from source row 9.
            int srcRow = bm.pitch < 0 ? rows - 1 - y : y;
            const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(srcRow) * srcPitch;
            uint8_t* dst = out.bits.data() + static_cast<ptrdiff_t>(y) * out.pitch;
            for (int x = 0; x < w; ++x) {
                if (packed) {
                    // Eight pixels per byte, leftmost in the highest bit: x = 10 reads byte 1, bit
                    // 5. Mono output is 0 or 1, unlike the 0 to 64 of the grey branch.
                    dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
                } else {
                    unsigned v = src[x];
                    // Brings other grey depths to 0..255 first, so the step below works on one
                    // scale: value 8 of 17 greys becomes 8 * 255 / 16 = 127.
                    if (bm.num_grays != 256 && bm.num_grays > 1)
                        v = v * 255 / (bm.num_grays - 1);
                    // Maps 0 to 0, 128 to 32 and 255 to 64.
                    dst[x] = static_cast<uint8_t>((v * 64 + 127) / 255);  // GDI's 65 levels
                }
            }
        }
        return true;
    }

    std::string Family() const override { return family_; }
    std::string File() const override { return file_; }

private:
    // em = height: ppem = height × upem / (hhea ascender − descender), 26.6.
    long Ppem64(int height) const
    {
        // With 1000 units, ascender 1160 and descender -288, height 20 gives 1280000 / 1448,
        // rounded to 884, about 13.8 pixels per em. The floor of 1 keeps a tiny or zero height
        // from asking for size zero.
        return std::max(1L, std::lround(height * 64.0 * upem_ / (ascender_ - descender_)));
    }

    // Makes the size for this height current, which FT_Load_Glyph depends on. The first use of a
    // height creates and stores its size; later uses just switch to it.
    bool Activate(int height)
    {
        FT_Face f = face_->face;
        auto it = face_->sizes.find(height);
        if (it == face_->sizes.end()) {
            FT_Size size = nullptr;
            if (FT_New_Size(f, &size) != 0)
                return false;
            // FT_Set_Char_Size changes whichever size is active, so activation comes first. At 72
            // dpi a point is a pixel, which lets the 26.6 ppem pass unchanged. A failed size is
            // released and not stored, so a later call tries again.
            if (FT_Activate_Size(size) != 0 || FT_Set_Char_Size(f, 0, Ppem64(height), 72, 72) != 0) {
                FT_Done_Size(size);
                return false;
            }
            face_->sizes.emplace(height, size);
            return true;
        }
        return FT_Activate_Size(it->second) == 0;
    }

    std::unique_ptr<FtFace> face_;
    std::string family_;
    std::string file_;
    int upem_ = 2048;
    int ascender_ = 0;
    int descender_ = 0;
};

// Owns a pattern until the end of the scope. Patterns inside an FcFontSet belong to the set and
// must not be wrapped in this, or they would be destroyed twice.
struct PatternGuard {
    FcPattern* p;
    ~PatternGuard()
    {
        if (p)
            FcPatternDestroy(p);
    }
};

// The family name in English when the face has one, else the first.
std::string EnglishFamily(FcPattern* p)
{
    FcChar8* first = nullptr;
    FcPatternGetString(p, FC_FAMILY, 0, &first);
    for (int i = 0;; ++i) {
        FcChar8* fam = nullptr;
        FcChar8* lang = nullptr;
        if (FcPatternGetString(p, FC_FAMILY, i, &fam) != FcResultMatch)
            break;
        // Family names and their languages are parallel lists, so index i must be the same in both
        // reads.
        if (FcPatternGetString(p, FC_FAMILYLANG, i, &lang) == FcResultMatch &&
            std::string_view(reinterpret_cast<const char*>(lang)) == "en")
            return reinterpret_cast<const char*>(fam);
    }
    return first ? reinterpret_cast<const char*>(first) : "";
}

// Requires both a hiragana (U+3042) and a common kanji (U+4E00), which rules out fonts with kana
// alone or ideographs alone. A pattern without a charset counts as not Japanese.
bool HasJapanese(FcPattern* p)
{
    FcCharSet* cs = nullptr;
    if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) != FcResultMatch || !cs)
        return false;
    return FcCharSetHasChar(cs, 0x3042) && FcCharSetHasChar(cs, 0x4E00);
}

// Looks through all family names of the pattern, so a font is found by its Japanese name as well
// as its English one. The loop ends at the first index without a value.
bool HasFamily(FcPattern* p, const std::string& family)
{
    for (int i = 0;; ++i) {
        FcChar8* fam = nullptr;
        if (FcPatternGetString(p, FC_FAMILY, i, &fam) != FcResultMatch)
            return false;
        if (FcStrCmpIgnoreCase(fam, reinterpret_cast<const FcChar8*>(family.c_str())) == 0)
            return true;
    }
}

// The face behind a matched or listed pattern, opened once per file.
std::shared_ptr<GlyphSource> OpenPattern(FontBackend& be, FcPattern* p)
{
    FcChar8* file = nullptr;
    if (!be.ft->library || FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch)
        return nullptr;
    int index = 0;
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    std::string path = reinterpret_cast<const char*>(file);
    // A collection file holds several faces under one path, so the face index is part of the key.
    std::string key = path + "#" + std::to_string(index);
    if (auto it = be.byFile.find(key); it != be.byFile.end())
        return it->second;
    auto face = std::make_unique<FtFace>(be.ft);
    if (FT_New_Face(be.ft->library, path.c_str(), index, &face->face) != 0) {
        // The FtFace destructor closes any non-null face, so the pointer is cleared after a failed
        // open.
        face->face = nullptr;
        return nullptr;
    }
    if (!FT_IS_SCALABLE(face->face))
        return nullptr;
    auto src = std::make_shared<FreeTypeSource>(std::move(face), EnglishFamily(p), path);
    be.byFile.emplace(key, src);
    return src;
}

// Finds an installed face that really carries the asked family name, or returns null so that the
// caller can try its next choice. Language, outline and spacing just steer fontconfig's choice; a
// family without fixed spacing can still be returned when fixed is set.
std::shared_ptr<GlyphSource> MatchFamily(FontBackend& be, const std::string& family, bool fixed)
{
    if (!be.config)
        return nullptr;
    PatternGuard pat{FcPatternCreate()};
    if (!pat.p)
        return nullptr;
    FcPatternAddString(pat.p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pat.p, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pat.p, FC_OUTLINE, FcTrue);
    if (fixed)
        FcPatternAddInteger(pat.p, FC_SPACING, FC_DUAL);
    // FcFontMatch expects both substitutions to be done first, configuration rules before
    // defaults.
    FcConfigSubstitute(be.config, pat.p, FcMatchPattern);
    FcDefaultSubstitute(pat.p);
    FcResult result = FcResultNoMatch;
    PatternGuard match{FcFontMatch(be.config, pat.p, &result)};
    // fontconfig answers every name with some face; only the asked family
    // counts, so that the caller's own fallbacks decide the rest.
    if (!match.p || !HasJapanese(match.p) || !HasFamily(match.p, family))
        return nullptr;
    return OpenPattern(be, match.p);
}

// Destroying the set also destroys its patterns and their strings, so anything read from them has
// to be used or copied while the guard lives.
struct FontSetGuard {
    FcFontSet* s;
    ~FontSetGuard()
    {
        if (s)
            FcFontSetDestroy(s);
    }
};
struct ObjectSetGuard {
    FcObjectSet* s;
    ~ObjectSetGuard()
    {
        if (s)
            FcObjectSetDestroy(s);
    }
};

FcFontSet* ListJapanese(FontBackend& be)
{
    if (!be.config)
        return nullptr;
    PatternGuard pat{FcPatternCreate()};
    // The listed patterns carry only the properties named here. Code that reads another property
    // from ListJapanese's result must add it to this list; the closing nullptr ends it.
    ObjectSetGuard os{FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_FONTFORMAT, FC_FILE,
                                       FC_INDEX, FC_CHARSET, FC_OUTLINE, nullptr)};
    if (!pat.p || !os.s)
        return nullptr;
    FcPatternAddString(pat.p, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pat.p, FC_OUTLINE, FcTrue);
    return FcFontList(be.config, pat.p, os.s);
}

// Any Japanese face, the same one every time (the first file by name).
std::shared_ptr<GlyphSource> AnyJapanese(FontBackend& be)
{
    FontSetGuard set{ListJapanese(be)};
    if (!set.s)
        return nullptr;
    std::vector<std::pair<std::string, FcPattern*>> found;
    for (int i = 0; i < set.s->nfont; ++i) {
        FcChar8* file = nullptr;
        if (HasJapanese(set.s->fonts[i]) &&
            FcPatternGetString(set.s->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            found.emplace_back(reinterpret_cast<const char*>(file), set.s->fonts[i]);
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // A file that cannot be opened or has no outlines is passed over and the next one tried.
    for (auto& [file, p] : found)
        if (auto src = OpenPattern(be, p))
            return src;
    return nullptr;
}

// Changes ASCII letters only, whatever the locale, so bytes of multi-byte UTF-8 characters keep
// their value and compare exactly.
char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsAsciiFold(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

bool ContainsAsciiFold(std::string_view hay, std::string_view needle)
{
    // The length is added on the left rather than subtracted on the right, because an unsigned
    // subtraction would wrap when the needle is longer than the text.
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (EqualsAsciiFold(hay.substr(i, needle.size()), needle))
            return true;
    return false;
}

// The family for a folded name: the alias table, else the name itself.
std::string AliasFamily(const std::string& folded)
{
    // The left names must be in the form FoldFaceName produces, with ASCII letters and one plain
    // space, or full-width spellings would no longer match.
    static const std::pair<std::string_view, std::string_view> kAliases[] = {
        {"MS \xE6\x98\x8E\xE6\x9C\x9D", "IPAMincho"},                        // MS 明朝
        {"MS P\xE6\x98\x8E\xE6\x9C\x9D", "IPAPMincho"},                      // MS P明朝
        {"MS \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "IPAGothic"},   // MS ゴシック
        {"MS P\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "IPAPGothic"}, // MS Pゴシック
    };
    for (auto& [from, to] : kAliases)
        if (EqualsAsciiFold(folded, from))
            return std::string(to);
    return folded;
}

} // namespace

// Blanks are not written when met but remembered, and one space goes out before the next
// character; that merges runs and trims both ends in one pass. Two ideographic spaces between "ＭＳ"
// and "A" thus give "MS A".
std::string FoldFaceName(std::string_view utf8)
{
    std::string out;
    bool blank = false;
    size_t i = 0;
    auto put = [&](char c) {
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += c;
    };
    while (i < utf8.size()) {
        auto b = static_cast<unsigned char>(utf8[i]);
        // U+3000 (E3 80 80) and U+FF01..U+FF5E (EF BC 81 .. EF BD 9E).
        if (b == 0xE3 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
            static_cast<unsigned char>(utf8[i + 2]) == 0x80) {
            blank = true;
            i += 3;
            continue;
        }
        if (b == 0xEF && i + 2 < utf8.size()) {
            // Rebuilds the code point from three UTF-8 bytes: EF BC AD gives U+FF2D, and minus
            // 0xFEE0 that is 0x4D, "M". Characters outside the range, such as half-width katakana,
            // are copied unchanged.
            unsigned cp = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
                          (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            if (cp >= 0xFF01 && cp <= 0xFF5E) {
                put(static_cast<char>(cp - 0xFEE0));
                i += 3;
                continue;
            }
        }
        if (b == ' ' || b == '\t') {
            blank = true;
            ++i;
            continue;
        }
        put(static_cast<char>(b));
        ++i;
    }
    return out;
}

std::shared_ptr<GlyphSource> ResolveFace(std::string_view cp932Face, bool fixedPitch)
{
    FontBackend& be = Backend();
    // Folding before the cache lookup lets full-width and ASCII spellings of a name share one
    // entry.
    std::string folded = FoldFaceName(ToUtf8(cp932Face));
    auto key = std::make_pair(folded, fixedPitch);
    if (auto it = be.byName.find(key); it != be.byName.end())
        return it->second;
    std::shared_ptr<GlyphSource> src;
    if (!folded.empty())
        src = MatchFamily(be, AliasFamily(folded), fixedPitch);
    if (!src) {
        // When the asked family is absent, a name that contains either spelling of mincho still
        // gets a serif face; other names, the empty one included, get the gothic.
        bool mincho = ContainsAsciiFold(folded, "\xE6\x98\x8E\xE6\x9C\x9D") || ContainsAsciiFold(folded, "mincho");
        src = MatchFamily(be, mincho ? "IPAMincho" : "IPAGothic", fixedPitch);
    }
    if (!src)
        src = AnyJapanese(be);
    if (!src)
        DebugOutput("Font: no Japanese font for '" + std::string(cp932Face) + "'; text is not drawn\n");
    // A null result is stored too, so the failed search and its debug line are not repeated for
    // the same name and pitch.
    be.byName.emplace(key, src);
    return src;
}

std::string ResolveFontFamily(std::string_view cp932Face, bool fixedPitch)
{
    std::shared_ptr<GlyphSource> src = ResolveFace(cp932Face, fixedPitch);
    return src ? src->Family() : std::string();
}

// Lists fixed-pitch Japanese families as CP932 names, sorted and without duplicates, with the
// usable aliases placed in front. Names that CP932 cannot express are left out, since ResolveFace
// takes CP932.
std::vector<std::string> ListFontFaces()
{
    FontBackend& be = Backend();
    std::vector<std::string> names;
    FontSetGuard set{ListJapanese(be)};
    if (set.s) {
        for (int i = 0; i < set.s->nfont; ++i) {
            FcPattern* p = set.s->fonts[i];
            int spacing = FC_PROPORTIONAL;
            // A face that states no spacing is treated as proportional and skipped.
            if (FcPatternGetInteger(p, FC_SPACING, 0, &spacing) != FcResultMatch ||
                (spacing != FC_MONO && spacing != FC_DUAL && spacing != FC_CHARCELL))
                continue;
            FcChar8* format = nullptr;
            if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch)
                continue;
            std::string_view fmt(reinterpret_cast<const char*>(format));
            if (fmt != "TrueType" && fmt != "CFF")
                continue;
            // Prefers the Japanese family name and keeps the first name as a fallback when none is
            // marked "ja".
            FcChar8* chosen = nullptr;
            for (int k = 0;; ++k) {
                FcChar8* fam = nullptr;
                FcChar8* lang = nullptr;
                if (FcPatternGetString(p, FC_FAMILY, k, &fam) != FcResultMatch)
                    break;
                if (!chosen)
                    chosen = fam;
                if (FcPatternGetString(p, FC_FAMILYLANG, k, &lang) == FcResultMatch &&
                    std::string_view(reinterpret_cast<const char*>(lang)) == "ja") {
                    chosen = fam;
                    break;
                }
            }
            if (!chosen)
                continue;
            std::optional<std::string> cp = ToCp932(reinterpret_cast<const char*>(chosen));
            // The limit counts CP932 bytes: 15 double-byte characters (30 bytes) pass, 16 do not.
            if (!cp || cp->empty() || (*cp)[0] == '@' || cp->size() > 31)
                continue;
            names.push_back(*cp);
        }
    }
    std::sort(names.begin(), names.end());
    // std::unique removes neighbours only, so the sort has to come first. Regular and bold faces
    // of a family often report the same name.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // The default FontName stays selectable through its alias.
    std::vector<std::string> front;
    const std::pair<std::u8string_view, std::string_view> kFirst[] = {
        {u8"ＭＳ 明朝", "IPAMincho"}, {u8"ＭＳ ゴシック", "IPAGothic"}};
    // An alias is offered only if its target is installed and the alias resolves to a face with
    // that English name; otherwise the list would promise one font and draw another.
    for (auto& [alias, target] : kFirst)
        if (MatchFamily(be, std::string(target), true) &&
            ResolveFontFamily(SjisView(alias.data()), true) == target)
            front.push_back(std::string(SjisView(alias.data())));
    names.insert(names.begin(), front.begin(), front.end());
    return names;
}

} // namespace plat
