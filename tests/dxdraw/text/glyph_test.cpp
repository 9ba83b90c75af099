// Glyph drawing: the GDI replacements on a bitmap, the cursor layout with
// wrap and scroll, the passes, the blends of the grey and the 4× paths, and
// probes of the real IPA glyphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dxdraw/font.hpp"
#include "dxdraw/glyph_draw.hpp"
#include "dxdraw/text_dc.hpp"
#include "platform/text.hpp"
#include "text_support.hpp"

namespace {

using namespace texttest;

// Height is both the line size in pixels and the key to the box metrics: the tests count a
// double-byte character as height pixels wide and a single-byte one as half of that, so height 8
// gives 8 and 4.
plat::FontRef BoxFontAt(int height)
{
    plat::LogFont lf;
    lf.height = height;
    lf.SetFace("box");
    return plat::CreateFont(lf);
}

class GlyphTest : public TextTest {
protected:
    BoxFontFixture box;
    // Called at the start of a test rather than in the fixture, so tests that only check pass
    // lists or scrolling run without the box glyphs.
    void UseBox() { box.Install(); }
};

// A COLORREF keeps red in its low byte while a 32-bit pixel keeps blue there, so 0x00332211 must
// come back as 0x00112233. At 16 bits, full red 0xFF becomes 31 << 10 = 0x7C00.
TEST_F(GlyphTest, GlyphTextOutWritesGdiValuesPerDepth)
{
    UseBox();
    struct Case {
        int bits;
        uint32_t colorRef;
        uint32_t expected;
    } cases[] = {
        {32, 0x00332211, 0x00112233},  // B, G, R and a zero fourth byte
        {16, 0x000000FF, 0x7C00},      // 5-5-5, bit 15 clear
        {8, 0x000F0F0F, 15},           // the grey ramp's entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // The 8-bit case runs on a plain Dib and the others on a surface from CreateSurface.
        // Exactly one of the two owners is set, and d refers to that one for the rest of the loop.
        std::unique_ptr<Dib> dib = c.bits == 8 ? std::make_unique<Dib>(8) : nullptr;
        OwnedSurface s(c.bits == 8 ? nullptr : CreateSurface(c.bits));
        Dib& d = dib ? *dib : *s.get();
        ASSERT_TRUE(d.Create(20, 10));
        if (s.get())
            s->Fill(nullptr, 0x123456, 0);
        // Puts the bytes together from the lowest address up, so the result compares directly with
        // the expected value at each depth.
        auto read = [&](int x, int y) -> uint32_t {
            const uint8_t* p = d.PixelAddress(x, y);
            if (c.bits == 32)
                return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
            if (c.bits == 16)
                return p[0] | p[1] << 8;
            return p[0];
        };
        // Sampled before drawing because the 8-bit Dib is not filled here; the outside probes then
        // compare with whatever the background was.
        const uint32_t before = read(0, 0);
        DcHold dc(d);
        TextDC text(*dc.get());
        text.SelectObject(BoxFontAt(8));
        text.SetBkMode(BkTransparent);
        text.SetTextColor(c.colorRef);
        text.TextOut(2, 1, "A", 1);  // a 4 × 8 box at (2, 1)
        // The box covers columns 2 to 5 and rows 1 to 8. These two probes are its opposite
        // corners, and the next four sit one pixel outside each side, so an error of one in
        // position or size shows up.
        EXPECT_EQ(read(2, 1), c.expected);
        EXPECT_EQ(read(5, 8), c.expected);
        EXPECT_EQ(read(6, 1), before);
        EXPECT_EQ(read(1, 1), before);
        EXPECT_EQ(read(2, 9), before);
        EXPECT_EQ(read(2, 0), before);
    }
}

TEST_F(GlyphTest, GlyphTextOutFillsOpaqueCellsAndClips)
{
    UseBox();
    OwnedSurface s = MakeSurface(32, 20, 10);
    // Fill with a last argument of 0 leaves 0xFF in the top byte, which counts transparency. Text
    // written by TextOut has 0 there, so even black ink would differ from this background.
    s->Fill(nullptr, 0, 0);
    DcHold dc(*s.get());
    TextDC text(*dc.get());
    text.SelectObject(BoxFontAt(8));
    text.SetBkColor(0x00FF0000);  // blue
    text.SetBkMode(BkOpaque);
    text.SetTextColor(0xFFFFFF);
    text.TextOut(0, 0, " A", 2);  // a blank cell 4 wide, then the box
    EXPECT_EQ(Pixel32(*s, 0, 0), 0x000000FFu);
    EXPECT_EQ(Pixel32(*s, 3, 7), 0x000000FFu);
    EXPECT_EQ(Pixel32(*s, 4, 0), 0x00FFFFFFu);
    // Column 8 is the first one past both cells. It keeps the fill value, so the opaque background
    // must stop where the text ends.
    EXPECT_EQ(Pixel32(*s, 8, 0), 0xFF000000u);
    // A wide box half outside either edge touches only the columns inside.
    s->Fill(nullptr, 0, 0);
    text.SetBkMode(BkTransparent);
    const std::string wide = plat::Sjis(u8"あ");
    // The length counts bytes, so 2 is one double-byte character, 8 × 8 here. At (16, 5) it would
    // cover columns 16 to 23 and rows 5 to 12, and only 16 to 19 and 5 to 9 exist.
    text.TextOut(16, 5, wide.data(), 2);
    // At (-3, -4) the box ends at column 4 and row 3. Together the two boxes touch all four edges,
    // so the ink rectangle spans the whole surface and the single probes below must find the inner
    // edges.
    text.TextOut(-3, -4, wide.data(), 2);
    EXPECT_EQ(InkBox(*s, 0xFF000000), (Rect{0, 0, 20, 10}));
    EXPECT_EQ(Pixel32(*s, 15, 5), 0xFF000000u);
    EXPECT_EQ(Pixel32(*s, 4, 3), 0x00FFFFFFu);
    EXPECT_EQ(Pixel32(*s, 5, 3), 0xFF000000u);
    EXPECT_EQ(Pixel32(*s, 4, 4), 0xFF000000u);
}

TEST_F(GlyphTest, GlyphScrollRectMovesWholePixelsInsideTheSurface)
{
    OwnedSurface s = MakeSurface(32, 6, 6);
    // Each pixel gets a value made from its own coordinates, top byte included, so a pixel taken
    // from the wrong place or moved without its fourth byte is noticed.
    auto value = [](int x, int y) { return uint32_t(y * 16 + x) << 24 | uint32_t(y) << 8 | uint32_t(x); };
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            SetPixel32(*s, x, y, value(x, y));
    {
        // The inner scope ends the DC hold before the pixels are read back.
        DcHold dc(*s.get());
        TextDC(*dc.get()).ScrollRect(Rect{1, 1, 5, 5}, -2);
    }
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            // Moving rows 1 to 4 up by 2 inside the area fills rows 1 and 2 from rows 3 and 4.
            // Rows 3 and 4 keep their old pixels, because ScrollRect does not clear what it
            // vacates; a caller has to do that.
            bool moved = x >= 1 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(Pixel32(*s, x, y), moved ? value(x, y + 2) : value(x, y)) << x << "," << y;
        }
    // An area past the surface is cut to it.
    {
        DcHold dc(*s.get());
        TextDC(*dc.get()).ScrollRect(Rect{-5, -5, 100, 100}, -1);
    }
    // Both probes lie in columns the first scroll did not touch, so the original values are still
    // the right ones to expect one row further down.
    EXPECT_EQ(Pixel32(*s, 0, 0), value(0, 1));
    EXPECT_EQ(Pixel32(*s, 5, 4), value(5, 5));
    EXPECT_EQ(s->DcCount(), 0);
}

// A character wraps only when its right edge would pass the area: 56 + 8 = 64 still fits in 64, 57
// + 8 = 65 does not. The wrapped one starts again at x 0, so x ends on its own advance, 8 or 16.
TEST_F(GlyphTest, GlyphWrapTable)
{
    UseBox();
    struct Case {
        uint16_t code;
        int x;
        int wantX, wantY;
    } cases[] = {
        {'A', 57, 8, 16}, {'A', 56, 64, 0}, {0x82A0, 49, 16, 16}, {0x82A0, 48, 64, 0},
        {10, 60, 0, 16},  // a line feed never wraps
    };
    for (const Case& c : cases) {
        OwnedSurface s = MakeSurface(32, 64, 64);
        TextState st = StateFor(64, 64);
        st.defaultFont = BoxFontAt(16);
        st.x = c.x;
        EXPECT_EQ(DrawChar(*s, st, c.code), 1);
        EXPECT_EQ(st.x, c.wantX) << std::hex << c.code << std::dec << " at " << c.x;
        EXPECT_EQ(st.y, c.wantY) << std::hex << c.code << std::dec << " at " << c.x;
    }
}

// The text callback is a plain function without a user pointer, so the recorder that receives the
// events is found through a static. A test must set current before it draws.
struct Recorder {
    std::vector<int> events;
    // No event has the number -1, so by default nothing is vetoed.
    int vetoEvent = -1;
    static Recorder* current;
    static int Callback(TextState*, Surface*, int event, uint16_t)
    {
        // Recorded before the answer is chosen, so a vetoed event still appears in the list.
        current->events.push_back(event);
        return event == current->vetoEvent ? 1 : 0;
    }
};
Recorder* Recorder::current = nullptr;

// With y at 32 the next character has no room, so the area moves up by one line height of 16 and y
// returns to 16. A veto stops only the move of the pixels: the strip is still cleared, y is still
// corrected and the same events follow.
TEST_F(GlyphTest, GlyphBottomScrollsTheAreaAndClearsTheStrip)
{
    UseBox();
    for (bool veto : {false, true}) {
        SCOPED_TRACE(veto);
        OwnedSurface s = MakeSurface(32, 32, 32);
        s->Fill(nullptr, 0x111111, 255);
        Rect lower{0, 16, 32, 32};
        s->Fill(&lower, 0x222222, 255);
        // The fills above must not count, so that the dirty rectangle checked below comes from
        // DrawChar alone.
        s->ClearDirty();
        TextState st = StateFor(32, 32);
        st.defaultFont = BoxFontAt(16);
        st.lineHeight = 16;
        st.y = 32;  // a line feed on the last line left it below the area
        Recorder rec;
        rec.vetoEvent = veto ? TextPastBottom : -1;
        Recorder::current = &rec;
        st.callback = &Recorder::Callback;
        DrawChar(*s, st, 'A');
        EXPECT_EQ(st.y, 16);
        // Row 5 lay in the upper half. It shows the lower half's colour after a scroll and its own
        // colour when the scroll was vetoed.
        EXPECT_EQ(Pixel32(*s, 20, 5), veto ? 0x00111111u : 0x00222222u);
        EXPECT_EQ(Pixel32(*s, 20, 20), 0xFF000000u);  // the cleared strip
        EXPECT_EQ(Pixel32(*s, 2, 20), 0x00FFFFFFu);   // the new character
        EXPECT_EQ(s->Dirty(), (Rect{0, 0, 32, 32}));
        EXPECT_EQ(rec.events, (std::vector<int>{0, 4, 1}));
    }
}

TEST_F(GlyphTest, GlyphCallbackOrderAndSkip)
{
    UseBox();
    OwnedSurface s = MakeSurface(32, 64, 32);
    TextState st = StateFor(64, 32);
    st.defaultFont = BoxFontAt(16);
    Recorder rec;
    Recorder::current = &rec;
    st.callback = &Recorder::Callback;
    st.x = 60;
    st.y = 16;
    // 60 + 16 passes the width of 64, so the wrap moves y from 16 to 32, which is the bottom, and
    // the scroll follows. The character is drawn last, hence 0, 2, 4, 1.
    DrawChar(*s, st, 0x82A0);  // wraps, then scrolls
    EXPECT_EQ(rec.events, (std::vector<int>{0, 2, 4, 1}));
    rec.events.clear();
    // The line feed moves y below the area again but reports no scroll and no drawn character. The
    // scroll waits until the next character needs the room.
    DrawChar(*s, st, 10);
    EXPECT_EQ(rec.events, (std::vector<int>{0, 3}));
    // Event 0 answering 1 skips the character and lets the DC go.
    rec.events.clear();
    rec.vetoEvent = TextBefore;
    st.x = 0;
    st.y = 0;
    s->Fill(nullptr, 0, 0);
    // The plain and the 0x8000 drawing paths both have to leave early without keeping a DC. The
    // skipped character still answers 1, and the cursor stays where it was.
    for (uint32_t flags : {0u, 0x8000u}) {
        st.flags = flags;
        EXPECT_EQ(DrawChar(*s, st, 'A'), 1);
        EXPECT_EQ(st.x, 0);
        EXPECT_EQ(s->DcCount(), 0);
    }
    EXPECT_EQ(InkBox(*s, 0xFF000000), (Rect{0, 0, 0, 0}));
    // A surface without pixels draws nothing and answers 0.
    OwnedSurface empty(CreateSurface(32));
    EXPECT_EQ(DrawChar(*empty, st, 'A'), 0);
}

// The order of the passes matters as much as their offsets, because later ones paint over earlier
// ones: shadow, then outline, then body. Bit 1 doubles the body one pixel to the right, bit 2 adds
// the shadow, bit 4 the outline, and 8 gives the outline without a body.
TEST_F(GlyphTest, GlyphPassTable)
{
    using P = PassColor;
    // Appends the eight neighbours of the origin row by row. A bold body also covers dx 1, so its
    // outline needs a further column at dx 2.
    auto ring = [](std::vector<TextPass> v, bool bold) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy)
                    v.push_back({dx, dy, P::Outline});
        if (bold)
            for (int dy = -1; dy <= 1; ++dy)
                v.push_back({2, dy, P::Outline});
        return v;
    };
    // With an outline the shadow has to be as thick as the outlined shape. It is the same bold
    // ring moved by (1, 1), with its centre pass put first: 1 + 8 + 3 = 12 passes.
    std::vector<TextPass> shadowBlock{{1, 1, P::Shadow}};
    for (int dy = 0; dy <= 2; ++dy)
        for (int dx = 0; dx <= 2; ++dx)
            if (dx != 1 || dy != 1)
                shadowBlock.push_back({dx, dy, P::Shadow});
    for (int dy = 0; dy <= 2; ++dy)
        shadowBlock.push_back({3, dy, P::Shadow});
    std::vector<TextPass> seven = ring(shadowBlock, true);
    seven.push_back({0, 0, P::Body});
    seven.push_back({1, 0, P::Body});
    std::vector<TextPass> four = ring({}, false);
    four.push_back({0, 0, P::Body});
    std::vector<TextPass> five = ring({}, true);
    five.push_back({0, 0, P::Body});
    five.push_back({1, 0, P::Body});
    struct Case {
        uint32_t flags;
        std::vector<TextPass> passes;
    } cases[] = {
        {3, {{1, 1, P::Shadow}, {2, 1, P::Shadow}, {0, 0, P::Body}, {1, 0, P::Body}}},
        {4, four},
        {5, five},
        {8, ring({}, false)},
        {7, seven},
        {0, {{0, 0, P::Body}}},
    };
    for (const Case& c : cases) {
        std::vector<TextPass> got = TextPasses(c.flags);
        // A wrong count ends the test here, since the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(got.size(), c.passes.size()) << c.flags;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].dx, c.passes[i].dx) << c.flags << " #" << i;
            EXPECT_EQ(got[i].dy, c.passes[i].dy) << c.flags << " #" << i;
            EXPECT_EQ(got[i].color, c.passes[i].color) << c.flags << " #" << i;
        }
    }
    // 12 shadow, 11 outline and 2 body passes.
    EXPECT_EQ(TextPasses(7).size(), 25u);
}

// The dirty rectangle is the full-width cell at (4, 4) stretched by the outermost passes. With
// flags 3 they reach 2 right and 1 down, so 20, 20 becomes 22, 21; with flags 7 they reach from -1
// to 3 and 2. A narrow 'A' still marks 16 columns, while its advance stays 8.
TEST_F(GlyphTest, GlyphDirtyTable)
{
    UseBox();
    struct Case {
        uint16_t code;
        uint32_t flags;
        Rect dirty;
        int advance;
    } cases[] = {
        {0x82A0, 0, {4, 4, 20, 20}, 16}, {0x82A0, 3, {4, 4, 22, 21}, 16},
        {0x82A0, 4, {3, 3, 21, 21}, 16}, {0x82A0, 8, {3, 3, 21, 21}, 16},
        {'A', 0, {4, 4, 20, 20}, 8},     {'A', 7, {3, 3, 23, 22}, 8},
    };
    for (const Case& c : cases) {
        // The dirty area and the advance have to agree whether or not flag 0x8000 selects the
        // other path.
        for (uint32_t aa : {0u, 0x8000u}) {
            OwnedSurface s = MakeSurface(32, 80, 80);
            s->ClearDirty();
            TextState st = StateFor(64, 64);
            st.area = Rect{4, 4, 68, 68};
            st.defaultFont = BoxFontAt(16);
            st.flags = c.flags | aa;
            DrawChar(*s, st, c.code);
            EXPECT_EQ(s->Dirty(), c.dirty) << std::hex << c.code << " flags " << st.flags;
            EXPECT_EQ(st.x, c.advance);
        }
    }
}

// The weight of a pixel is the sum of its 16 scratch levels, so 5 × 15 = 75 and at most 240. A
// fully transparent pixel takes the text colour whole and its top byte drops to 255 - 75 = 180, or
// 0xB4. Full cover leaves 15, so one blend never makes it quite opaque. In mode 1, 100 moves by
// 155 × 75 / 255, cut to 45, to 145 = 0x91.
TEST_F(GlyphTest, GlyphBlend4x4Table)
{
    struct Case {
        const char* name;
        int covered;  // scratch pixels of 15 in the block
        uint32_t before;
        uint32_t colorRef;
        int mode;
        uint32_t after;
    } cases[] = {
        {"75 on opaque", 5, 0x00000000, 0xFFFFFF, 0, 0x004B4B4B},
        {"75 on transparent", 5, 0xFF000000, 0xFFFFFF, 0, 0xB4FFFFFF},
        {"240 on transparent", 16, 0xFF000000, 0xFFFFFF, 0, 0x0FFFFFFF},
        {"240 on opaque", 16, 0x00000000, 0xFFFFFF, 0, 0x00F0F0F0},
        {"mode 1", 5, 0x00646464, 0xFFFFFF, 1, 0x00919191},
        {"empty block", 0, 0x12345678, 0xFFFFFF, 0, 0x12345678},
        {"red COLORREF", 16, 0x00000000, 0x0000FF, 0, 0x00F00000},
    };
    for (const Case& c : cases) {
        uint8_t scratch[4 * 4] = {};
        for (int i = 0; i < c.covered; ++i)
            scratch[i] = 15;
        uint8_t dst[4];
        std::memcpy(dst, &c.before, 4);
        BlendGlyph4x4(c.colorRef, 1, dst, 4, scratch, 4, 1, c.mode);
        uint32_t got;
        std::memcpy(&got, dst, 4);
        EXPECT_EQ(got, c.after) << c.name;
        // The folded form gives the same bytes.
        uint8_t folded = static_cast<uint8_t>(15 * c.covered);
        std::memcpy(dst, &c.before, 4);
        BlendCoverage(c.colorRef, 1, dst, 4, &folded, 1, 1, c.mode);
        std::memcpy(&got, dst, 4);
        EXPECT_EQ(got, c.after) << c.name << " (folded)";
    }
}

// Grey levels run up to 64, and the four values fit 4 × (level + 7) capped at 255: 1 gives 32, 56
// gives 252, and 57 would give 256.
TEST_F(GlyphTest, GlyphGreyPathWeightsAndLimits)
{
    EXPECT_EQ(GreyWeight(1), 32);
    EXPECT_EQ(GreyWeight(56), 252);
    EXPECT_EQ(GreyWeight(57), 255);
    EXPECT_EQ(GreyWeight(64), 255);
    UseBox();
    // The box table is keyed by Unicode, while DrawGlyph32 takes Shift-JIS codes: 0x8141 below
    // finds this entry and 0x82A0 the next.
    box.glyphs[0x3001] = {8, 8, 0, 32, 32};      // 、
    box.glyphs[0x3042] = {8, 8, 0, 32, 32};      // あ
    box.glyphs[0x41] = {64, 64, 0, 32, 32};      // 4096 bytes: drawn
    box.glyphs[0x42] = {64, 65, 0, 32, 32};      // 4160 bytes: skipped
    OwnedSurface s = MakeSurface(32, 96, 96);
    TextState st = StateFor(96, 96);
    st.defaultFont = BoxFontAt(32);
    auto draw = [&](uint16_t code) {
        s->Fill(nullptr, 0x808080, 0);
        // The cast is valid only because s was made with 32 bits.
        DrawGlyph32(static_cast<Surface32&>(*s), st, 0, 0, code, 0x0000FF);
        return InkBox(*s, 0xFF808080);
    };
    EXPECT_EQ(draw(0x8141), (Rect{0, 0, 8, 8}));    // left edge of its cell
    // An 8-pixel glyph in a 32-pixel cell starts at (32 - 8) / 2 = 12. The comma above is left at
    // 0 instead, as centring would move it away from the character before it.
    EXPECT_EQ(draw(0x82A0), (Rect{12, 0, 20, 8}));  // centred
    EXPECT_EQ(Pixel32(*s, 12, 0), 0x00FF0000u);     // level 64: weight 255, opaque red
    // Wider than its 16-pixel cell: it overhangs by 24 on both sides.
    EXPECT_EQ(draw('A'), (Rect{0, 0, 40, 64}));
    EXPECT_EQ(draw('B'), (Rect{0, 0, 0, 0}));
}

// The glyph is rendered at four times the size and each 4 × 4 block becomes one pixel. The 16 × 32
// box therefore fills columns 0 to 3 of an 8 × 8 cell with weight 240, which leaves 0x0F of
// transparency.
TEST_F(GlyphTest, GlyphFourTimesPathFoldsTheScratch)
{
    UseBox();
    // At 4 × 8 = 32: the left half of the cell only.
    box.glyphs[0x3042] = {16, 32, 0, 32, 32};
    Font* font = new Font;
    FontPtr hold(font);
    ASSERT_EQ(font->Create("box", 8), 1);
    EXPECT_EQ(font->Scratch()->GetWidth(), 32);
    // Both ways of getting the coverage must give the same pixels and rectangles, clipping
    // included.
    for (bool cached : {true, false}) {
        SCOPED_TRACE(cached);
        font->SetCoverageCache(cached);
        OwnedSurface s = MakeSurface(32, 16, 8);
        s->Fill(nullptr, 0, 0);
        Rect drawn;
        font->DrawCharOnce(s.get(), 0, 0, 0x82A0, 0xFFFFFF, 1, &drawn);
        // The reported rectangle is the clipped cell, not the ink: it is 8 wide although the right
        // half stays blank.
        EXPECT_EQ(drawn, (Rect{0, 0, 8, 8}));
        EXPECT_EQ(Pixel32(*s, 0, 0), 0x0FFFFFFFu);
        EXPECT_EQ(Pixel32(*s, 3, 7), 0x0FFFFFFFu);
        EXPECT_EQ(Pixel32(*s, 4, 0), 0xFF000000u);
        // Clipped at the right edge: the cell's first four columns show.
        font->DrawCharOnce(s.get(), 12, 0, 0x82A0, 0xFFFFFF, 1, &drawn);
        EXPECT_EQ(drawn, (Rect{12, 0, 16, 8}));
        EXPECT_EQ(Pixel32(*s, 12, 0), 0x0FFFFFFFu);
        EXPECT_EQ(Pixel32(*s, 15, 7), 0x0FFFFFFFu);
        // Clipped at the left edge: only the blank right half is inside.
        s->Fill(nullptr, 0, 0);
        // Clipping on the left must also skip the source columns. If only the target were cut, the
        // filled half would appear at column 0.
        font->DrawCharOnce(s.get(), -4, 0, 0x82A0, 0xFFFFFF, 1, &drawn);
        EXPECT_EQ(drawn, (Rect{0, 0, 4, 8}));
        EXPECT_EQ(InkBox(*s, 0xFF000000), (Rect{0, 0, 0, 0}));
        // Wholly below the surface, the call must overwrite the rectangle left by the previous one
        // with an empty one.
        font->DrawCharOnce(s.get(), 0, 20, 0x82A0, 0xFFFFFF, 1, &drawn);
        EXPECT_EQ(drawn, (Rect{0, 0, 0, 0}));
        EXPECT_EQ(s->DcCount(), 0);
    }
    EXPECT_EQ(font->Scratch()->DcCount(), 1);  // held for the font's life
    // Heights outside 1..256 make no font.
    Font* bad = new Font;
    FontPtr holdBad(bad);
    EXPECT_EQ(bad->Create("box", 0), 0);
    EXPECT_EQ(bad->Create("box", 257), 0);
    EXPECT_EQ(bad->Scratch(), nullptr);
    // A refused height leaves the object usable, so the same font can still be created afterwards.
    // 256 is the last height allowed.
    EXPECT_EQ(bad->Create("box", 256), 1);
}

// The real IPA glyphs, by probes and coverage.
class GlyphRealFontTest : public TextTest {
protected:
    FontPtr MakeFont(const char8_t* face, int height)
    {
        Font* f = new Font;
        FontPtr p(f);
        // EXPECT is used because an ASSERT macro can only leave a function that returns void.
        EXPECT_EQ(f->Create(plat::SjisView(face).data(), height), 1);
        // Without this check a missing face would show up only as odd failures in the pixel tests.
        EXPECT_TRUE(f->LargeFont()->HasFace());
        return p;
    }
};

TEST_F(GlyphRealFontTest, GlyphRealFontProbes)
{
    FontPtr font = MakeFont(u8"ＭＳ 明朝", 32);
    auto draw = [&](uint16_t code) {
        // The surface is twice the cell size, so ink that leaves the 32-pixel cell is seen instead
        // of being clipped away.
        OwnedSurface s = MakeSurface(32, 64, 64);
        s->Fill(nullptr, 0, 0);
        font->DrawCharOnce(s.get(), 0, 0, code, 0xFFFFFF, 1, nullptr);
        return s;
    };
    OwnedSurface a = draw(0x82A0);
    Rect box = InkBox(*a, 0xFF000000);
    EXPECT_GE(box.left, 0);
    EXPECT_LE(box.right, 32);
    EXPECT_LE(box.bottom, 32);
    EXPECT_GE(box.bottom - box.top, 24);
    int minT = 255;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            minT = std::min<int>(minT, Pixel32(*a, x, y) >> 24);
    // The lowest top byte belongs to the most covered pixel. 240 means that at least one 4 × 4
    // block lies wholly inside a stroke and that no pixel goes beyond the weight of a single
    // blend.
    EXPECT_EQ(255 - minT, 240);
    OwnedSurface latin = draw('A');
    Rect lbox = InkBox(*latin, 0xFF000000);
    EXPECT_GT(lbox.right, lbox.left);
    EXPECT_LE(lbox.right, 16);
    EXPECT_LE(lbox.bottom, 32);
    OwnedSurface i = draw(0x82A2);
    // Two different characters must not give the same image, which a fallback glyph or a stale
    // cache entry would do.
    EXPECT_NE(std::memcmp(a->Pixels(), i->Pixels(), a->PixelBytes()), 0);
}

TEST_F(GlyphRealFontTest, GlyphBoldShadowReachesFurther)
{
    FontPtr font = MakeFont(u8"ＭＳ 明朝", 32);
    auto ink = [&](uint32_t flags) {
        OwnedSurface s = MakeSurface(32, 64, 64);
        s->Fill(nullptr, 0, 0);
        TextState st = StateFor(64, 64);
        st.fontObject = font.get();
        st.advance = 32;
        st.lineHeight = 35;
        st.flags = flags | TextAntiAliased;
        DrawChar(*s, st, 0x88A4);
        return InkBox(*s, 0xFF000000);
    };
    Rect plain = ink(0);
    Rect bold = ink(3);
    // The passes for flags 3 reach at most (2, 1), so the ink grows by exactly that much whatever
    // the glyph looks like.
    EXPECT_EQ(bold.right, plain.right + 2);
    EXPECT_EQ(bold.bottom, plain.bottom + 1);
}

TEST_F(GlyphRealFontTest, GlyphCachedAndUncachedAreIdentical)
{
    FontPtr font = MakeFont(u8"ＭＳ 明朝", 24);
    const std::string text = plat::Sjis(u8"あい漢字、。Ab1");
    std::vector<uint8_t> images[2];
    for (int pass = 0; pass < 2; ++pass) {
        font->SetCoverageCache(pass == 0);
        OwnedSurface s = MakeSurface(32, 200, 60);
        // A coloured, half transparent background makes the result depend on both the colour and
        // the top byte of each blend, and with flags 7 each character is blended 25 times over it.
        s->Fill(nullptr, 0x203040, 128);
        TextState st = StateFor(190, 60);
        st.fontObject = font.get();
        st.advance = 24;
        st.lineHeight = 27;
        st.flags = 7 | TextAntiAliased;
        st.outlineColor = 0x0000FF;
        for (uint16_t code : CodesOf(text))
            DrawChar(*s, st, code);
        // Copied out because the surface is destroyed at the end of each round.
        images[pass].assign(s->Pixels(), s->Pixels() + s->PixelBytes());
    }
    EXPECT_EQ(images[0], images[1]);
}

} // namespace

namespace {

TEST_F(GlyphRealFontTest, GlyphEveryCharacterOfAMessageDrawsInk)
{
    FontPtr font = MakeFont(u8"ＭＳ 明朝", 32);
    const std::string text = plat::Sjis(u8"あいうアイウ漢字表示、。「」ＡＢ１AbZ09!?#");
    for (uint16_t code : CodesOf(text)) {
        OwnedSurface s = MakeSurface(32, 40, 40);
        s->Fill(nullptr, 0, 0);
        font->DrawCharOnce(s.get(), 0, 0, code, 0xFFFFFF, 1, nullptr);
        Rect ink = InkBox(*s, 0xFF000000);
        EXPECT_FALSE(RectIsEmpty(ink)) << std::hex << code;
        // Codes from 0x100 up are double-byte and may use the whole cell; single-byte ones have to
        // stay in its left half.
        EXPECT_LE(ink.right, code >= 0x100 ? 32 : 16) << std::hex << code;
    }
}

} // namespace
