/*
 * Draws one character at the text cursor of a TextState, advancing, wrapping and scrolling the
 * text area as needed. DrawChar picks the path: 32-bit surfaces with TextAntiAliased set blend
 * glyphs into the pixels, the others use the DC's text output. Both run through DrawCharCommon,
 * which asks the callback, settles the cursor and repeats the given drawing step for each pass
 * from CollectPasses. The cursor carries over from one call to the next, so characters must come
 * in reading order.
 */
#include "dxdraw/glyph_draw.hpp"

#include <optional>

#include "dxdraw/font.hpp"
#include "dxdraw/rect_ops.hpp"
#include "dxdraw/surface.hpp"
#include "dxdraw/text_dc.hpp"

namespace {

// Passes are at most 1 + 8 + 3 shadow, 8 + 3 outline and 2 body.
constexpr size_t kMaxPasses = 25;

int Notify(TextState& st, Surface& s, int event, uint16_t code)
{
    // Without a callback the answer is 0, which lets the drawing go on and the area scroll.
    return st.callback ? st.callback(&st, &s, event, code) : 0;
}

// Fills out with the passes; returns their count.
size_t CollectPasses(uint32_t flags, TextPass* out)
{
    // Later passes paint over earlier ones, hence the order shadow, outline, body. Shadow with
    // bold gives (1,1), (2,1), (0,0), (1,0).
    size_t n = 0;
    const bool bold = flags & TextBold;
    const bool outline = flags & (TextOutline | TextOutlineOnly);
    if (flags & TextShadow) {
        out[n++] = {1, 1, PassColor::Shadow};
        if (outline) {
            // This is the outline ring moved by (1, 1), so that the shadow matches the outlined
            // shape.
            for (int dy = 0; dy <= 2; ++dy)
                for (int dx = 0; dx <= 2; ++dx)
                    if (dx != 1 || dy != 1)
                        out[n++] = {dx, dy, PassColor::Shadow};
            if (bold)
                for (int dy = 0; dy <= 2; ++dy)
                    out[n++] = {3, dy, PassColor::Shadow};
        } else if (bold) {
            out[n++] = {2, 1, PassColor::Shadow};
        }
    }
    if (outline) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx != 0 || dy != 0)
                    out[n++] = {dx, dy, PassColor::Outline};
        if (bold)
            for (int dy = -1; dy <= 1; ++dy)
                out[n++] = {2, dy, PassColor::Outline};
    }
    if (!(flags & TextOutlineOnly)) {
        out[n++] = {0, 0, PassColor::Body};
        if (bold)
            out[n++] = {1, 0, PassColor::Body};
    }
    return n;
}

uint32_t PassColorRef(const TextState& st, PassColor c)
{
    switch (c) {
    case PassColor::Shadow: return st.shadowColor;
    case PassColor::Outline: return st.outlineColor;
    case PassColor::Body: break;
    }
    return st.color;
}

// Steps shared by both paths; drawPass(x, y, colour) draws one pass.
template <class DrawPass>
int DrawCharCommon(Surface& s, TextState& st, uint16_t code, DrawPass drawPass)
{
    DcHold dc(s);
    if (!dc.get())
        return 0;
    // An answer of 1 takes the character over: nothing is drawn, and the cursor stays where the
    // callback left it.
    if (Notify(st, s, TextBefore, code) == 1)
        return 1;
    const bool wide = code >= 0x100;
    // A wide character needs 16 pixels and a narrow one 8: in an area 100 wide at x = 88 the wide
    // one wraps (104) and the narrow one fits (96).
    if ((wide && RectWidth(st.area) < st.x + 16) || (!wide && code != 10 && RectWidth(st.area) < st.x + 8)) {
        st.y += st.lineHeight;
        st.x = 0;
        Notify(st, s, TextWrapped, code);
    }
    if (st.y >= RectHeight(st.area)) {
        // A non-zero answer suppresses only the scroll; the cursor still moves up a line and the
        // bottom strip is still cleared.
        if (Notify(st, s, TextPastBottom, code) == 0)
            TextDC(*dc.get()).ScrollRect(st.area, -st.lineHeight);
        st.y -= st.lineHeight;
        Rect strip{st.area.left, std::max(0, st.area.bottom - st.lineHeight), st.area.right, st.area.bottom};
        s.Fill(&strip, 0, 0);
        s.AddDirtyRect(&st.area);
    }
    // The line feed comes after the bottom check, so one on the last line leaves y past the text
    // and the next character does the scrolling.
    if (code == 10) {
        st.x = 0;
        st.y += st.lineHeight;
        Notify(st, s, TextLineFeed, code);
        return 1;
    }
    const int px = st.area.left + st.x;
    const int py = st.area.top + st.y;
    TextPass passes[kMaxPasses];
    const size_t n = CollectPasses(st.flags, passes);
    for (size_t i = 0; i < n; ++i)
        drawPass(*dc.get(), px + passes[i].dx, py + passes[i].dy, PassColorRef(st, passes[i].color));
    st.x += wide ? st.advance : st.advance / 2;
    const int bold = (st.flags & TextBold) ? 1 : 0;
    const int shadow = (st.flags & TextShadow) ? 1 : 0;
    const int w = st.advance + bold + shadow;
    const int h = st.lineHeight + shadow;
    Rect dirty{px, py, px + w, py + h};
    // The outline passes reach one pixel beyond the cell, so the box grows by one on each side.
    if (st.flags & (TextOutline | TextOutlineOnly))
        dirty = Rect{px - 1, py - 1, px + 1 + w, py + 1 + h};
    s.AddDirtyRect(&dirty);
    Notify(st, s, TextDrawn, code);
    return 1;
}

bool KeepsLeftEdge(uint16_t code)
{
    // In Shift-JIS these are the ideographic comma and full stop and the two voiced sound marks,
    // which belong at the left of their cell and would look misplaced if centred.
    return code == 0x8141 || code == 0x8142 || code == 0x814A || code == 0x814B;
}

int FloorDiv2(int v)
{
    // Rounds down for negative values too: -3 gives -2, where plain division gives -1.
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

} // namespace

std::vector<TextPass> TextPasses(uint32_t flags)
{
    TextPass passes[kMaxPasses];
    size_t n = CollectPasses(flags, passes);
    return std::vector<TextPass>(passes, passes + n);
}

int DrawCharGdi(Surface& s, TextState& st, uint16_t code)
{
    char bytes[2];
    const int n = CodeBytes(code, bytes);
    std::optional<TextDC> text;
    return DrawCharCommon(s, st, code, [&](DrawContext& dc, int x, int y, uint32_t colour) {
        // Set up at the first pass, so a line feed needs no text context and later passes share
        // this one.
        if (!text) {
            text.emplace(dc);
            text->SelectObject(st.SelectedFont());
            text->SetBkMode(BkTransparent);
        }
        text->SetTextColor(colour);
        text->TextOut(x, y, bytes, n);
    });
}

void DrawGlyph32(Surface32& s, TextState& st, int x, int y, uint16_t code, uint32_t colour)
{
    if (st.fontObject) {
        Rect drawn;
        if (st.drawContext)
            st.fontObject->DrawChar(st.drawContext, x, y, code, colour, &drawn);
        else
            st.fontObject->DrawCharOnce(&s, x, y, code, colour, 1, &drawn);
        if (!RectIsEmpty(drawn))
            s.AddDirtyRect(&drawn);
        return;
    }
    DcHold dc(s);
    if (!dc.get())
        return;
    const plat::FontRef& font = st.SelectedFont();
    if (!font)
        return;
    plat::GlyphBitmap g;
    // An empty or oversized glyph draws nothing, but DrawCharCommon still advances the cursor.
    if (!font->Glyph(code, plat::GlyphMode::Grey, g) || g.Size() == 0 || g.Size() > GreyGlyphLimit)
        return;
    const int logHeight = font->Request().height;
    const int cellWidth = code >= 0x100 ? logHeight : logHeight / 2;
    // Centres the glyph in its cell: 11 pixels in 16 start at 2, and 19 pixels start at -2.
    const int xOff = KeepsLeftEdge(code) ? 0 : FloorDiv2(cellWidth - g.width);
    const int yOff = font->Metrics().ascent - g.top;
    const int ox = x + xOff, oy = y + yOff;
    const int width = s.GetWidth(), height = s.GetAbsHeight();
    const auto cr = static_cast<uint8_t>(colour);
    const auto cg = static_cast<uint8_t>(colour >> 8);
    const auto cb = static_cast<uint8_t>(colour >> 16);
    for (int row = std::max(0, -oy); row < g.rows && oy + row < height; ++row) {
        uint8_t* line = s.PixelAddress(0, oy + row);
        for (int col = std::max(0, -ox); col < g.width && ox + col < width; ++col) {
            const int v = g.At(col, row);
            if (v == 0)
                continue;
            const int w = GreyWeight(v);
            uint8_t* p = line + 4 * (ox + col);
            p[0] = static_cast<uint8_t>((w * cb + (255 - w) * p[0]) / 255);
            p[1] = static_cast<uint8_t>((w * cg + (255 - w) * p[1]) / 255);
            p[2] = static_cast<uint8_t>((w * cr + (255 - w) * p[2]) / 255);
            // The fourth byte stores transparency, so it is inverted for the mix and again on
            // storing; w = 255 leaves 0.
            const int opacity = (255 * w + (255 - w) * (255 - p[3])) / 255;
            p[3] = static_cast<uint8_t>(255 - opacity);
        }
    }
    Rect box{ox, oy, ox + g.width, oy + g.rows};
    s.AddDirtyRect(&box);
}

int DrawCharGlyph(Surface32& s, TextState& st, uint16_t code)
{
    return DrawCharCommon(s, st, code,
                          [&](DrawContext&, int x, int y, uint32_t colour) { DrawGlyph32(s, st, x, y, code, colour); });
}

int DrawChar(Surface& s, TextState& st, uint16_t code)
{
    if (st.flags & TextAntiAliased)
        if (auto* s32 = dynamic_cast<Surface32*>(&s))
            return DrawCharGlyph(*s32, st, code);
    return DrawCharGdi(s, st, code);
}
