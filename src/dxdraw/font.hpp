// Font: the anti-aliased glyph path. A character is drawn with a font four
// times the text height into an 8-bit scratch bitmap (index 15 on every
// covered pixel) and each 4 × 4 block is folded into one coverage value
// blended into a 32-bit surface (BlendGlyph4x4).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "dxdraw/dib.hpp"
#include "dxdraw/text_dc.hpp"
#include "platform/font/font.hpp"
#include "shell/misc.hpp"

class Surface;

// Filled by Font::BeginDraw, ended by Font::EndDraw; lives on the stack of
// one print.
struct FontDrawContext {
    int antiAliased = 0;
    Surface* target = nullptr;
    TextDC* dc = nullptr;
    plat::FontRef previous;
    // The plain context holds the target's DC until EndDraw.
    std::optional<TextDC> targetDc;
};

// Ends a drawing context on every exit.
class FontDrawScope;

class Font {
public:
    // Text heights Create accepts.
    static constexpr int MinHeight = 1;
    static constexpr int MaxHeight = 256;
    // Folded characters kept per font before the cache starts over.
    static constexpr size_t CoverageCacheLimit = 1024;

    // Height 16, charset 1, fixed pitch, "ＭＳ 明朝"; count 1.
    Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Replaces face (at most 31 bytes) and height, makes the normal and the
    // 4× font and the 4h × 4h scratch and holds its DC. 0 (and no scratch)
    // for a height outside 1..256.
    int Create(const char* face, int height);
    void AddRef() { ++refCount_; }
    // Count 0: nothing. At 0 the fonts, the scratch and the object go.
    int Release();

    void BeginDraw(FontDrawContext* ctx, Surface* target, int antiAliased);
    void EndDraw(FontDrawContext* ctx);
    // One character cell at (x, y); drawn gets the touched part of the
    // cell (all zero for none).
    void DrawChar(FontDrawContext* ctx, int x, int y, uint16_t code, uint32_t colorRef, Rect* drawn);
    void DrawCharOnce(Surface* target, int x, int y, uint16_t code, uint32_t colorRef, int antiAliased,
                      Rect* drawn);

    const plat::LogFont& GetLogFont() const { return logFont_; }
    const plat::FontRef& NormalFont() const { return font_; }
    const plat::FontRef& LargeFont() const { return font4_; }
    Dib* Scratch() const { return scratch_.get(); }
    int RefCount() const { return refCount_; }
    // Off: every character is drawn into the scratch and folded again.
    void SetCoverageCache(bool on)
    {
        cacheOn_ = on;
        cache_.clear();
    }
    size_t CachedCharacters() const { return cache_.size(); }

private:
    ~Font();
    void Free();
    // Clears the scratch and draws code at (0, 0) in the 4× font.
    void RenderScratch(uint16_t code);
    const std::vector<uint8_t>& Coverage(uint16_t code, int cellWidth);

    plat::LogFont logFont_;
    std::unique_ptr<Dib> scratch_;
    DrawContext* scratchDc_ = nullptr;
    std::optional<TextDC> scratchText_;
    plat::FontRef font_;
    plat::FontRef font4_;
    int refCount_ = 1;
    bool cacheOn_ = true;
    std::unordered_map<uint16_t, std::vector<uint8_t>> cache_;
};

// Releases one Font reference when the guard ends.
struct FontDeleter {
    void operator()(Font* f) const
    {
        if (f)
            f->Release();
    }
};
using FontPtr = std::unique_ptr<Font, FontDeleter>;

class FontDrawScope {
public:
    FontDrawScope(Font& font, FontDrawContext& ctx, Surface* target, int antiAliased)
        : font_(font), ctx_(ctx)
    {
        font_.BeginDraw(&ctx_, target, antiAliased);
    }
    ~FontDrawScope() { font_.EndDraw(&ctx_); }
    FontDrawScope(const FontDrawScope&) = delete;
    FontDrawScope& operator=(const FontDrawScope&) = delete;

private:
    Font& font_;
    FontDrawContext& ctx_;
};

// For rows × width target pixels (B, G, R, T) and their 4 × 4 scratch
// blocks: b = sum of the block; 0 leaves the pixel. Mode 0: g = min(255,
// b + T), channel = (g c + (255 - g) old) / 255; mode 1: channel = ((255 -
// b) old + b c) / 255. Both: opacity = (255 b + opacity (255 - b)) / 255.
void BlendGlyph4x4(uint32_t colorRef, int rows, uint8_t* dst, int dstPitch, const uint8_t* scratch,
                   int scratchPitch, int width, int mode);
// The same blend from folded values (one byte b per pixel).
void BlendCoverage(uint32_t colorRef, int rows, uint8_t* dst, int dstPitch, const uint8_t* coverage,
                   int coveragePitch, int width, int mode);
