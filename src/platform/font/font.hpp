// Fonts: the game's LOGFONT requests resolved through fontconfig to an
// installed Japanese outline face and rasterised with FreeType in GDI's
// cells. Codes are CP932 (a byte, or lead × 256 + trail); names are CP932.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// The fields of a LOGFONTA the program sets. faceName is NUL-terminated.
struct LogFont {
    int height = 0;
    int width = 0;
    int escapement = 0;
    int orientation = 0;
    int weight = 400;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    char faceName[32] = {};

    // Copies at most 31 bytes of a CP932 name, never splitting a character.
    void SetFace(std::string_view cp932);
    std::string_view Face() const;
};

// The cell of a font at its pixel height: ascent + descent = height.
struct FontMetrics {
    int height = 0;
    int ascent = 0;
    int descent = 0;
    double ppem = 0;  // pixels per em the face was set to
};

// One rendered glyph. Rows top-down, pitch (width + 3) & ~3, size = pitch ×
// rows; a blank glyph has width 0 and no bits. Mono values are 0 or 1, grey
// values 0..64. left/top: bitmap origin from the pen position on the
// baseline (top upwards). advance in pixels.
struct GlyphBitmap {
    int width = 0;
    int rows = 0;
    int pitch = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
    std::vector<uint8_t> bits;
    size_t Size() const { return bits.size(); }
    uint8_t At(int x, int y) const { return bits[static_cast<size_t>(y) * pitch + x]; }
};

enum class GlyphMode { Mono, Grey };

// A rasteriser: FreeType over a resolved face, or a test's box font.
class GlyphSource {
public:
    virtual ~GlyphSource() = default;
    virtual FontMetrics Metrics(int height) = 0;
    // False when the code has no glyph (the glyph is then blank).
    virtual bool Render(uint32_t unicode, int height, GlyphMode mode, GlyphBitmap& out) = 0;
    virtual std::string Family() const = 0;  // UTF-8
    virtual std::string File() const = 0;
};

// A created font: the request, the face it resolved to (null: no Japanese
// face, nothing is drawn) and its pixel height (|lfHeight|, 0 → 16).
class PlatformFont {
public:
    PlatformFont(const LogFont& lf, std::shared_ptr<GlyphSource> source);
    const LogFont& Request() const { return request_; }
    int PixelHeight() const { return height_; }
    bool HasFace() const { return source_ != nullptr; }
    std::string Family() const;
    std::string File() const;
    FontMetrics Metrics() const { return metrics_; }
    // The glyph of a CP932 code; false (out blank) for an undecodable code,
    // a missing glyph or a font without face.
    bool Glyph(uint16_t code, GlyphMode mode, GlyphBitmap& out) const;

private:
    LogFont request_;
    std::shared_ptr<GlyphSource> source_;
    int height_;
    FontMetrics metrics_;
};

// Shared and counted; dropping the last reference is DeleteObject.
using FontRef = std::shared_ptr<const PlatformFont>;

// Never null. Resolution follows the alias table and falls back to an IPA
// face, then to any Japanese face; without one it writes a debug line and
// the font draws nothing.
FontRef CreateFont(const LogFont& lf);

// Fixed-pitch Japanese outline faces as CP932 names (at most 31 bytes,
// sorted, unique), "ＭＳ 明朝" and "ＭＳ ゴシック" first when their
// targets exist.
std::vector<std::string> ListFontFaces();

// CP932 code → Unicode; nullopt for an undecodable code. Built once.
std::optional<uint32_t> Cp932ToUnicode(uint16_t code);

// The family a CP932 face name resolves to (UTF-8); "" without any.
std::string ResolveFontFamily(std::string_view cp932Face, bool fixedPitch);

// The test seam: a font of solid rectangles in place of FreeType.
struct BoxGlyph {
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
};
struct BoxFont {
    std::function<FontMetrics(int height)> metrics;
    // nullopt: no glyph. Codes are Unicode.
    std::function<std::optional<BoxGlyph>(uint32_t unicode, int height)> glyph;
};

struct FontBackend;

struct FontState {
    // Fontconfig file used instead of the system's (tests); empty: system.
    std::string configFile;
    // Installed: every CreateFont uses it.
    std::shared_ptr<BoxFont> boxFont;
    // Rasterisations since Reset (tests count cache hits with it).
    uint64_t renders = 0;
    // Fontconfig, FreeType and the face caches; made on first use.
    std::shared_ptr<FontBackend> backend;
    void Reset();
};
FontState& Fonts();

} // namespace plat
