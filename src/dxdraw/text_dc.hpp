// The text operations GDI did on a bitmap's device context, over a Dib's
// pixels: a selected font, text and background colours and mode, TextOut
// with 1-bit glyphs, and the row scroll of the text areas.
#pragma once

#include <cstdint>

#include "dxdraw/dib.hpp"
#include "platform/font/font.hpp"
#include "shell/misc.hpp"

enum BkMode : int { BkTransparent = 1, BkOpaque = 2 };

class TextDC {
public:
    explicit TextDC(DrawContext& dc) : dib_(&dc.Target()) {}

    // Returns the font selected before.
    plat::FontRef SelectObject(plat::FontRef font);
    uint32_t SetTextColor(uint32_t colorRef);
    uint32_t SetBkColor(uint32_t colorRef);
    int SetBkMode(int mode);
    const plat::FontRef& SelectedFont() const { return font_; }

    // The cell origin is (x, y): baseline at y + ascent, each glyph's bitmap
    // at (pen + left, y + ascent - top). OPAQUE first fills each character's
    // advance × height. Every pixel is clipped to the bitmap. 32-bit pixels
    // get B, G, R and T = 0; 16-bit ones 5-5-5 with bit 15 clear; palette
    // ones the nearest entry.
    void TextOut(int x, int y, const char* bytes, int n);
    // Moves the rows of area (cut to the bitmap) by dy (negative: up), all
    // bytes of each pixel; the uncovered strip is left as it was.
    void ScrollRect(const Rect& area, int dy);
    // The grey glyph of the selected font (0..64); false when none.
    bool GetGlyphGray8(uint16_t code, plat::GlyphBitmap& out) const;
    plat::FontMetrics GetTextMetrics() const;

private:
    void PutPixel(int x, int y, uint32_t colorRef);
    void FillCell(int x, int y, int w, int h, uint32_t colorRef);

    Dib* dib_;
    plat::FontRef font_;
    uint32_t textColor_ = 0;
    uint32_t bkColor_ = 0xFFFFFF;
    int bkMode_ = BkOpaque;
    // Palette bitmaps: the last colour looked up and its entry.
    uint32_t lastColor_ = 0xFFFFFFFF;
    uint8_t lastIndex_ = 0;
};

// Holds a Dib's device context; released on every exit.
class DcHold {
public:
    explicit DcHold(Dib& dib) : dib_(dib), dc_(dib.GetDC()) {}
    ~DcHold()
    {
        if (dc_)
            dib_.ReleaseDC();
    }
    DcHold(const DcHold&) = delete;
    DcHold& operator=(const DcHold&) = delete;
    DrawContext* get() const { return dc_; }

private:
    Dib& dib_;
    DrawContext* dc_;
};

// The code's bytes: one below 0x100, else lead and trail. Returns the count.
int CodeBytes(uint16_t code, char out[2]);
