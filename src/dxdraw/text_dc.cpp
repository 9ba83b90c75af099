/*
 * Draws 1-bit text straight into a Dib's pixels and shifts rows of them, using a font, colours and
 * background mode that stay set between calls. TextOut decodes the bytes into codes, has FillCell
 * paint each cell in opaque mode, then clips the glyph and hands its set pixels to PutPixel.
 * Bitmaps without pixels are left alone by both TextOut and ScrollRect.
 */
#include "dxdraw/text_dc.hpp"

#include <cstring>
#include <utility>

#include "dxdraw/rect_ops.hpp"
#include "platform/text.hpp"

int CodeBytes(uint16_t code, char out[2])
{
    if (code < 0x100) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    out[0] = static_cast<char>(code >> 8);
    out[1] = static_cast<char>(code & 0xFF);
    return 2;
}

plat::FontRef TextDC::SelectObject(plat::FontRef font)
{
    // After the swap the parameter holds the old font, so passing the returned value back in
    // restores it.
    std::swap(font_, font);
    return font;
}

uint32_t TextDC::SetTextColor(uint32_t colorRef)
{
    return std::exchange(textColor_, colorRef);
}

uint32_t TextDC::SetBkColor(uint32_t colorRef)
{
    return std::exchange(bkColor_, colorRef);
}

int TextDC::SetBkMode(int mode)
{
    return std::exchange(bkMode_, mode);
}

// Does no bounds check: x and y must already lie inside the bitmap, which TextOut's clipped loops
// ensure.
void TextDC::PutPixel(int x, int y, uint32_t colorRef)
{
    const auto red = static_cast<uint8_t>(colorRef);
    const auto green = static_cast<uint8_t>(colorRef >> 8);
    const auto blue = static_cast<uint8_t>(colorRef >> 16);
    uint8_t* p = dib_->PixelAddress(0, y);
    switch (dib_->GetBitsPerPixel()) {
    case 32:
        p += 4 * x;
        p[0] = blue;
        p[1] = green;
        p[2] = red;
        p[3] = 0;  // GDI zeroes the fourth byte
        break;
    case 24:
        p += 3 * x;
        p[0] = blue;
        p[1] = green;
        p[2] = red;
        break;
    case 16: {
        // The low three bits of each channel are dropped: red 255, green 128, blue 0 gives 31, 16,
        // 0, so 0x7E00.
        auto v = static_cast<uint16_t>(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3));
        std::memcpy(p + 2 * x, &v, 2);
        break;
    }
    case 8: {
        // The table is searched only when the colour changes, so a run of text in one colour
        // searches once. On equal distances the lowest index wins.
        if (colorRef != lastColor_) {
            int best = 1 << 30;
            const auto& table = dib_->ColorTable();
            for (size_t i = 0; i < table.size() && i < 256; ++i) {
                const int db = table[i].blue - blue, dg = table[i].green - green, dr = table[i].red - red;
                const int d = db * db + dg * dg + dr * dr;
                if (d < best) {
                    best = d;
                    lastIndex_ = static_cast<uint8_t>(i);
                }
            }
            lastColor_ = colorRef;
        }
        p[x] = lastIndex_;
        break;
    }
    default:
        break;  // 1 and 4 bits: no text is drawn there
    }
}

void TextDC::FillCell(int x, int y, int w, int h, uint32_t colorRef)
{
    DrawContext* dc = dib_->GetDC();
    if (!dc)
        return;
    dc->FillSolid(Rect{x, y, x + w, y + h}, colorRef);
    dib_->ReleaseDC();
}

void TextDC::TextOut(int x, int y, const char* bytes, int n)
{
    if (!dib_->HasPixels() || !font_ || n <= 0)
        return;
    const int width = dib_->GetWidth();
    const int height = dib_->GetAbsHeight();
    const plat::FontMetrics m = font_->Metrics();
    const int cellHeight = font_->PixelHeight();
    int pen = x;
    plat::GlyphBitmap g;
    for (int i = 0; i < n;) {
        auto b = static_cast<unsigned char>(bytes[i]);
        uint16_t code = b;
        int len = 1;
        // A lead byte that is the last of the n bytes is drawn as a one-byte code, so nothing past
        // the end is read.
        if (plat::IsSjisLead(b) && i + 1 < n) {
            code = static_cast<uint16_t>(b << 8 | static_cast<unsigned char>(bytes[i + 1]));
            len = 2;
        }
        i += len;
        bool ink = font_->Glyph(code, plat::GlyphMode::Mono, g);
        // A glyph with neither ink nor an advance still moves the pen: with a cell height of 16,
        // by 16 for a two-byte code and 8 for a one-byte one.
        int advance = ink || g.advance ? g.advance : (len == 2 ? cellHeight : cellHeight / 2);
        if (bkMode_ == BkOpaque)
            FillCell(pen, y, advance, cellHeight, bkColor_);
        if (g.Size() > 0) {
            const int ox = pen + g.left;
            const int oy = y + m.ascent - g.top;
            // Cuts the glyph's own columns to the bitmap: in a width of 100, an 8-wide glyph at ox
            // = 95 draws columns 0 to 4, and at ox = -3 it starts at column 3.
            const int x0 = std::max(0, -ox), x1 = std::min(g.width, width - ox);
            const int y0 = std::max(0, -oy), y1 = std::min(g.rows, height - oy);
            for (int row = y0; row < y1; ++row)
                for (int col = x0; col < x1; ++col)
                    if (g.At(col, row))
                        PutPixel(ox + col, oy + row, textColor_);
        }
        pen += advance;
    }
}

void TextDC::ScrollRect(const Rect& area, int dy)
{
    if (!dib_->HasPixels() || dy == 0)
        return;
    const Rect r = IntersectRects(area, Rect{0, 0, dib_->GetWidth(), dib_->GetAbsHeight()});
    // A shift by the full height or more leaves no row to copy.
    if (RectIsEmpty(r) || dy >= RectHeight(r) || -dy >= RectHeight(r))
        return;
    const int bpp = dib_->GetBitsPerPixel();
    if (bpp < 8)
        return;
    const size_t bytes = static_cast<size_t>(RectWidth(r)) * (bpp / 8);
    if (dy < 0) {
        // The source lies below, so going downwards reads each row before it is overwritten. For
        // rows 0 to 47 and dy = -16, rows 0 to 31 take rows 16 to 47.
        for (int y = r.top; y < r.bottom + dy; ++y)
            std::memmove(dib_->PixelAddress(r.left, y), dib_->PixelAddress(r.left, y - dy), bytes);
    } else {
        // Moving down needs the opposite order, from the last row up, for the same reason.
        for (int y = r.bottom - 1; y >= r.top + dy; --y)
            std::memmove(dib_->PixelAddress(r.left, y), dib_->PixelAddress(r.left, y - dy), bytes);
    }
}

bool TextDC::GetGlyphGray8(uint16_t code, plat::GlyphBitmap& out) const
{
    if (!font_) {
        // Clears what an earlier glyph may have left in the caller's bitmap.
        out = plat::GlyphBitmap{};
        return false;
    }
    return font_->Glyph(code, plat::GlyphMode::Grey, out);
}

plat::FontMetrics TextDC::GetTextMetrics() const
{
    return font_ ? font_->Metrics() : plat::FontMetrics{};
}
