/*
 * Builds packed DIBs byte by byte and checks what parsing and conversion make of them. Build turns
 * a DibSpec into header, masks, colour table and rows; PackedDibView::Parse accepts or refuses the
 * bytes, and ConvertFrom writes an accepted view into a 32-bit or 16-bit surface whose pixels are
 * read back. The refusal test starts from one good DIB and damages a fresh copy per case, so a
 * refusal can be tied to that one change.
 */
#include <gtest/gtest.h>

#include <functional>

#include "dxdraw/packed_dib.hpp"
#include "dxdraw/rect_ops.hpp"
#include "dxdraw_support.hpp"

using namespace dxtest;

namespace {

// The cases fill these members by position, so inserting or reordering one silently changes the
// meaning of the rows.
struct DibSpec {
    int bits;
    int width;
    int height;
    std::vector<uint8_t> table = {};  // B, G, R, 0 entries
    std::vector<uint8_t> rows = {};   // stored order, padded
    uint32_t size = 40;
    uint32_t clrUsed = 0;
    uint32_t compression = 0;
    std::vector<uint8_t> afterHeader = {};  // masks after a 40-byte header
};

// The parts are appended in file order, and nothing checks that they agree, so a spec can describe
// a header that doesn't fit its data.
std::vector<uint8_t> Build(const DibSpec& d)
{
    std::vector<uint8_t> out(d.size, 0);
    BitmapInfoHeader h;
    h.biSize = d.size;
    h.biWidth = d.width;
    h.biHeight = d.height;
    h.biBitCount = static_cast<uint16_t>(d.bits);
    h.biCompression = d.compression;
    h.biClrUsed = d.clrUsed;
    WriteInfoHeader(out.data(), h);
    if (d.size >= 52 && d.compression == 3) {
        const uint32_t masks[4] = {d.bits == 16 ? 0x7c00u : 0xff0000u, d.bits == 16 ? 0x3e0u : 0xff00u,
                                   d.bits == 16 ? 0x1fu : 0xffu, d.bits == 16 ? 0u : 0xff000000u};
        for (int i = 0; i < 4; ++i)
            StoreLe32(&out[40 + 4 * i], masks[i]);
    }
    out.insert(out.end(), d.afterHeader.begin(), d.afterHeader.end());
    out.insert(out.end(), d.table.begin(), d.table.end());
    out.insert(out.end(), d.rows.begin(), d.rows.end());
    return out;
}

std::vector<uint8_t> Le32s(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> out;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
}

struct ConvertCase {
    const char* name;
    DibSpec dib;
    // Expected pixels, top row first, left to right.
    std::vector<uint32_t> into32;
    std::vector<uint16_t> into16;
};

class ConvertTest : public DxDrawTest {};

TEST_F(ConvertTest, EverySourceDepthIntoBothSurfaces)
{
    // Entries are B, G, R, 0, so the first reads 0x00302010; at five bits each its channels are 6,
    // 4 and 2, which pack to 0x1882.
    const std::vector<uint8_t> table4 = {0x10, 0x20, 0x30, 0, 0xff, 0xff, 0xff, 0, 0, 0, 0xf8, 0, 8, 8, 8, 0};
    // Stored rows run from the bottom up unless the height is negative, so 8-bit indexes 2, 1 then
    // 0, 3 are expected as 0, 3 then 2, 1. An index past the table reads as 0. A 32-bit source
    // without masks has its top byte complemented (0 to 0xff, 1 to 0xfe), and a 16-bit target gets
    // bit 15 for 0 but not for 1; the masked 124-byte case takes 0xff to 0x00. 16-bit sources keep
    // bit 15, which becomes 0xff at 32 bits.
    const ConvertCase cases[] = {
        {"8-bit",
         {8, 2, 2, table4, {2, 1, 0, 0, 0, 3, 0, 0}, 40, 4},
         {0x00302010, 0x00080808, 0x00f80000, 0x00ffffff},
         {0x1882, 0x0421, 0x7c00, 0x7fff}},
        {"8-bit index past the table",
         {8, 2, 1, {0x10, 0x20, 0x30, 0}, {0, 7, 0, 0}, 40, 1},
         {0x00302010, 0x00000000},
         {0x1882, 0x0000}},
        {"4-bit",
         {4, 3, 1, table4, {0x12, 0x30, 0, 0}, 40, 4},
         {0x00ffffff, 0x00f80000, 0x00080808},
         {0x7fff, 0x7c00, 0x0421}},
        {"1-bit",
         {1, 3, 2, {0, 0, 0, 0, 0xff, 0xff, 0xff, 0}, {0x40, 0, 0, 0, 0xa0, 0, 0, 0}},
         {0x00ffffff, 0, 0x00ffffff, 0, 0x00ffffff, 0},
         {0x7fff, 0, 0x7fff, 0, 0x7fff, 0}},
        {"16-bit",
         {16, 2, 2, {}, {0x00, 0x80, 0x10, 0x42, 0xff, 0x7f, 0x01, 0x00}},
         {0x00ffffff, 0x00000009, 0xff000000, 0x00808080},
         {0x7fff, 0x0001, 0x8000, 0x4210}},
        {"24-bit padded",
         {24, 3, 1, {}, {1, 2, 3, 0x10, 0x20, 0x30, 0xff, 0x80, 0x08, 0xee, 0xee, 0xee}},
         {0x00030201, 0x00302010, 0x000880ff},
         {0x0000, 0x1882, 0x061f}},
        {"32-bit opacity",
         {32, 2, 1, {}, {1, 2, 3, 0, 0x10, 0x20, 0x30, 1}},
         {0xff030201, 0xfe302010},
         {0x8000, 0x1882}},
        {"top-down",
         {24, 1, -2, {}, {1, 1, 1, 0, 2, 2, 2, 0}},
         {0x00010101, 0x00020202},
         {0, 0}},
        {"124-byte header with masks",
         {32, 1, 1, {}, {5, 6, 7, 0xff}, 124, 0, 3},
         {0x00070605},
         {0x0000}},
        {"40-byte header with 5-5-5 masks after it",
         {16, 1, 1, {}, {0x1f, 0x00, 0, 0}, 40, 0, 3, Le32s({0x7c00, 0x3e0, 0x1f})},
         {0x000000ff},
         {0x001f}},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Build(c.dib);
        const auto view = PackedDibView::Parse(AsSpan(bytes));
        ASSERT_TRUE(view);
        const int h = c.dib.height < 0 ? -c.dib.height : c.dib.height;
        for (int bits : {32, 16}) {
            SurfacePtr s = Adopt(CreateSurface(bits));
            ASSERT_EQ(s->ConvertFrom(*view), 1);
            EXPECT_EQ(s->GetWidth(), c.dib.width);
            EXPECT_EQ(s->GetHeight(), h);
            EXPECT_TRUE(s->Clip() == (Rect{0, 0, c.dib.width, h}));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < c.dib.width; ++x) {
                    const size_t i = size_t(y) * c.dib.width + x;
                    if (bits == 32)
                        EXPECT_EQ(Pixel32(*s, x, y), c.into32[i]) << x << "," << y;
                    else
                        EXPECT_EQ(Pixel16(*s, x, y), c.into16[i]) << x << "," << y;
                }
        }
    }
}

TEST_F(ConvertTest, TheLastStoredRowIsTheTopRow)
{
    // One 24-bit pixel is three bytes, so each row carries a padding byte; the rows hold 1, 2 and
    // 3, and the last of them must appear at y 0.
    const std::vector<uint8_t> bytes = Build({24, 1, 3, {}, {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0}});
    const auto view = PackedDibView::Parse(AsSpan(bytes));
    ASSERT_TRUE(view);
    auto s = Adopt(CreateSurface(32));
    ASSERT_EQ(s->ConvertFrom(*view), 1);
    EXPECT_EQ(Pixel32(*s, 0, 0), 0x00030303u);
    EXPECT_EQ(Pixel32(*s, 0, 2), 0x00010101u);
}

TEST_F(ConvertTest, ParseRefusesDamagedHeaders)
{
    // 9 bytes of pixels pad to 12, so the good DIB is exactly 52 bytes, and losing one byte or
    // claiming a second row makes it too short.
    const DibSpec good{24, 3, 1, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}};
    ASSERT_TRUE(PackedDibView::Parse(AsSpan(Build(good))));
    struct Bad {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Offsets into the info header: 0 size, 4 width, 8 height, 12 planes, 14 bits, 16 compression.
    // The last height, 0x80000000, has no positive counterpart in 32 bits, so a plain negation
    // would overflow.
    const Bad bad[] = {
        {"one byte short", [](auto& b) { b.pop_back(); }},
        {"shorter than a header", [](auto& b) { b.resize(39); }},
        {"biSize 12", [](auto& b) { StoreLe32(&b[0], 12); }},
        {"biSize past the end", [](auto& b) { StoreLe32(&b[0], 4000); }},
        {"planes 2", [](auto& b) { StoreLe16(&b[12], 2); }},
        {"2 bits", [](auto& b) { StoreLe16(&b[14], 2); }},
        {"64 bits", [](auto& b) { StoreLe16(&b[14], 64); }},
        {"RLE", [](auto& b) { StoreLe32(&b[16], 1); }},
        {"bit fields at 24 bits", [](auto& b) { StoreLe32(&b[16], 3); }},
        {"width 0", [](auto& b) { StoreLe32(&b[4], 0); }},
        {"width beyond the cap", [](auto& b) { StoreLe32(&b[4], 16385); }},
        {"height 0", [](auto& b) { StoreLe32(&b[8], 0); }},
        {"height beyond the file", [](auto& b) { StoreLe32(&b[8], 2); }},
        {"most negative height", [](auto& b) { StoreLe32(&b[8], 0x80000000u); }},
    };
    for (const Bad& c : bad) {
        std::vector<uint8_t> bytes = Build(good);
        c.damage(bytes);
        EXPECT_FALSE(PackedDibView::Parse(AsSpan(bytes))) << c.name;
    }
    // An 8-bit index reaches 256 colours at most, so a count of 257 is refused.
    std::vector<uint8_t> palette = Build({8, 1, 1, {}, {0, 0, 0, 0}, 40, 257});
    EXPECT_FALSE(PackedDibView::Parse(AsSpan(palette))) << "biClrUsed 257";
    // Masks of 0x7c00, 0x3e0 and 0x1f pass in the same place; green 0x7e0 is six bits wide and
    // doesn't.
    std::vector<uint8_t> masks = Build({16, 1, 1, {}, {0, 0, 0, 0}, 40, 0, 3, Le32s({0xf800, 0x7e0, 0x1f})});
    EXPECT_FALSE(PackedDibView::Parse(AsSpan(masks))) << "5-6-5 masks";
}

TEST_F(ConvertTest, OnlySurfaceDepthsConvert)
{
    const std::vector<uint8_t> bytes = Build({24, 1, 1, {}, {1, 2, 3, 0}});
    const auto view = PackedDibView::Parse(AsSpan(bytes));
    ASSERT_TRUE(view);
    // An 8-bit Dib is no conversion target: the call returns 0 and leaves it without pixels.
    Dib grey(8);
    EXPECT_EQ(grey.ConvertFrom(*view), 0);
    EXPECT_FALSE(grey.HasPixels());
}

} // namespace
