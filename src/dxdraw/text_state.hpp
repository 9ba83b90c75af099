// TextState: the text cursor and style of one text area, shared by the
// glyph paths and the text layers. Colours are COLORREFs (0x00BBGGRR).
#pragma once

#include <cstdint>

#include "platform/font/font.hpp"
#include "shell/misc.hpp"

class Font;
class Surface;
struct FontDrawContext;
struct TextState;

enum TextFlagBits : uint32_t {
    TextBold = 1,
    TextShadow = 2,
    TextOutline = 4,
    TextOutlineOnly = 8,
    TextAntiAliased = 0x8000,
};

// Events: 0 before a character (1 skips it), 1 after it was drawn, 2 after
// a wrap, 3 after a line feed, 4 when the cursor passed the bottom
// (non-zero: the area is not scrolled).
enum TextEvent : int {
    TextBefore = 0,
    TextDrawn = 1,
    TextWrapped = 2,
    TextLineFeed = 3,
    TextPastBottom = 4,
};
using TextCallback = int (*)(TextState* state, Surface* surface, int event, uint16_t code);

struct TextState {
    plat::FontRef defaultFont;
    plat::FontRef font;  // used instead of the default when set
    Rect area{0, 0, 0, 0};
    int x = 0;
    int y = 0;
    uint32_t color = 0xFFFFFF;
    uint32_t shadowColor = 0;
    uint32_t outlineColor = 0;
    uint32_t flags = 0;
    int advance = 16;
    int lineHeight = 16;
    int reserved = 0;
    int printResult = 0;
    TextCallback callback = nullptr;
    Font* fontObject = nullptr;  // not owned
    FontDrawContext* drawContext = nullptr;

    const plat::FontRef& SelectedFont() const { return font ? font : defaultFont; }
};

// Zeroes the record, then colour 0xFFFFFF, advance 16 and line height 16.
void InitTextState(TextState* state);

// The swap between 0xRRGGBB and a COLORREF (its own inverse).
constexpr uint32_t RgbFromColorRef(uint32_t colorRef)
{
    return ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}
constexpr uint32_t ColorRefFromRgb(uint32_t rgb) { return RgbFromColorRef(rgb); }

// The built-in request behind DefaultFont: height 16, weight 400, charset
// 1, fixed pitch, "ＭＳ ゴシック".
plat::LogFont DefaultFontRequest();
