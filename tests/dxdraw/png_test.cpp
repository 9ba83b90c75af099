/*
 * Checks how the PNG decoder maps colour types and bit depths to a packed DIB, and what it does
 * with damaged files. Files are encoded in memory, decoded with DecodePngToDib and inspected
 * through PackedDibView, or loaded into a surface to check the row order. PNG rows run from the
 * top while the DIB is stored bottom up, so pixels are reached through RowFromTop. Failure shows
 * as a null DIB and, for damaged files, exactly one message box.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include "dxdraw/decoders.hpp"
#include "dxdraw_support.hpp"
#include "picture_writers.hpp"

using namespace dxtest;

namespace {

class PngTest : public DxDrawTest {};

// One picture and the DIB expected of it. clrUsed is 0 where the DIB has no colour table, and
// rowBytes is the DIB row rounded up to a multiple of 4.
struct Shape {
    const char* name;
    picw::PngImage png;
    int bits;
    uint32_t clrUsed;
    int64_t rowBytes;
    // Checked table entries {index, grey or -1} and the first pixel bytes.
    std::vector<std::pair<int, int>> entries;
    std::vector<uint8_t> firstBytesOfTopRow;
};

picw::PngImage Png(uint32_t w, uint32_t h, int type, int depth, std::vector<picw::Bytes> rows)
{
    picw::PngImage p;
    p.width = w;
    p.height = h;
    p.colorType = type;
    p.bitDepth = depth;
    p.rows = std::move(rows);
    return p;
}

TEST_F(PngTest, ShapeTable)
{
    auto palette = Png(2, 1, PNG_COLOR_TYPE_PALETTE, 8, {{2, 0}});
    palette.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    auto paletteAlpha = palette;
    paletteAlpha.paletteAlpha = {255, 0, 128};
    auto rgbKey = Png(2, 1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}});
    // The key matches the second pixel exactly, so that pixel gets alpha 0 and the first 255; its
    // colour is kept.
    rgbKey.transparentKey = {4, 5, 6};
    // Grey 2 is widened to one index a byte, as a DIB has no standard 2-bit form: 0x70 starts with
    // the bits 01 11 and gives 1, 3. Its table steps by 255 / 3 = 85, that of grey 4 by 255 / 15 =
    // 17. At 1 bit, 33 pixels take 5 bytes, rounded up to 8. 16-bit samples keep their high byte,
    // 0xab of 0xabcd.
    const Shape shapes[] = {
        {"palette", palette, 8, 3, 4, {}, {2, 0}},
        {"palette + tRNS", paletteAlpha, 32, 0, 8, {}, {90, 80, 70, 128, 30, 20, 10, 255}},
        {"grey 8", Png(2, 1, PNG_COLOR_TYPE_GRAY, 8, {{7, 200}}), 8, 256, 4, {{128, 128}, {255, 255}}, {7, 200}},
        {"grey 16", Png(1, 1, PNG_COLOR_TYPE_GRAY, 16, {{0xab, 0xcd}}), 8, 256, 4, {{1, 1}}, {0xab}},
        {"grey 1", Png(33, 1, PNG_COLOR_TYPE_GRAY, 1, {{0x80, 0, 0, 0, 0x80}}), 1, 2, 8, {{0, 0}, {1, 255}}, {0x80, 0, 0, 0, 0x80}},
        {"grey 2", Png(2, 1, PNG_COLOR_TYPE_GRAY, 2, {{0x70}}), 8, 4, 4, {{1, 85}, {2, 170}, {3, 255}}, {1, 3}},
        {"grey 4", Png(2, 1, PNG_COLOR_TYPE_GRAY, 4, {{0x1f}}), 4, 16, 4, {{1, 17}, {15, 255}}, {0x1f}},
        {"grey + alpha", Png(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{9, 99}}), 32, 0, 4, {}, {9, 9, 9, 99}},
        {"RGB", Png(2, 1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}}), 24, 0, 8, {}, {3, 2, 1, 6, 5, 4}},
        {"RGB + tRNS", rgbKey, 32, 0, 8, {}, {3, 2, 1, 255, 6, 5, 4, 0}},
        {"RGBA 16", Png(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16, {{1, 0, 2, 0, 3, 0, 4, 0}}), 32, 0, 4, {}, {3, 2, 1, 4}},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        const auto file = picw::EncodePng(s.png);
        const PackedDib dib = DecodePngToDib(AsSpan(file));
        ASSERT_TRUE(dib);
        const auto view = PackedDibView::Parse(dib.bytes());
        ASSERT_TRUE(view);
        EXPECT_EQ(view->header.biSize, 40u);
        EXPECT_EQ(view->bits, s.bits);
        EXPECT_EQ(view->header.biClrUsed, s.clrUsed);
        EXPECT_EQ(view->rowBytes, s.rowBytes);
        EXPECT_EQ(view->width, int(s.png.width));
        EXPECT_FALSE(view->topDown);
        for (const auto& [index, grey] : s.entries) {
            const RgbQuad q = view->Entry(uint32_t(index));
            EXPECT_EQ(q.red, grey);
            EXPECT_EQ(q.blue, grey);
        }
        const uint8_t* top = view->RowFromTop(0);
        EXPECT_EQ(std::vector<uint8_t>(top, top + s.firstBytesOfTopRow.size()), s.firstBytesOfTopRow);
        // Palette entry 2 is 70, 80, 90. Checking its two outer channels catches a mix-up of red
        // and blue, which the grey tables cannot show.
        if (s.png.colorType == PNG_COLOR_TYPE_PALETTE && s.bits == 8) {
            EXPECT_EQ(view->Entry(2).red, 70);
            EXPECT_EQ(view->Entry(2).blue, 90);
        }
        EXPECT_TRUE(Headless().Boxes().empty());
    }
}

TEST_F(PngTest, FirstRowIsTheTopRow)
{
    const auto file = picw::EncodePng(Png(1, 3, PNG_COLOR_TYPE_RGB, 8, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}));
    auto s = Adopt(CreateSurface(32));
    ASSERT_EQ(s->LoadFromMemory(AsSpan(file)), 1);
    EXPECT_EQ(Pixel32(*s, 0, 0), 0x00010101u);
    EXPECT_EQ(Pixel32(*s, 0, 2), 0x00030303u);
}

TEST_F(PngTest, InterlacedEqualsPlain)
{
    picw::PngImage plain;
    plain.width = 13;
    plain.height = 11;
    plain.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    const auto pixels = picw::GradientPixels(13, 11, 4, 7);
    // 13 pixels of 4 bytes make 52 bytes a row.
    for (uint32_t y = 0; y < 11; ++y)
        plain.rows.emplace_back(pixels.begin() + y * 52, pixels.begin() + (y + 1) * 52);
    picw::PngImage interlaced = plain;
    interlaced.interlaced = true;
    const PackedDib a = DecodePngToDib(AsSpan(picw::EncodePng(plain)));
    const PackedDib b = DecodePngToDib(AsSpan(picw::EncodePng(interlaced)));
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0);
    EXPECT_TRUE(Headless().Boxes().empty());
}

TEST_F(PngTest, DamagedFilesFailWithOneErrorBox)
{
    const auto good = picw::EncodePng(Png(4, 4, PNG_COLOR_TYPE_RGB, 8, std::vector<picw::Bytes>(4, picw::Bytes(12, 9))));
    auto crc = good;
    // Offset 29 follows the 8-byte signature, 4 bytes of length, 4 of type and 13 of header data.
    crc[29] ^= 0x01;  // IHDR's CRC
    auto half = good;
    half.resize(good.size() / 2);
    for (const auto& file : {crc, half}) {
        const size_t before = Headless().Boxes().size();
        EXPECT_FALSE(DecodePngToDib(AsSpan(file)));
        const auto boxes = Headless().Boxes();
        ASSERT_EQ(boxes.size(), before + 1);
        EXPECT_EQ(boxes.back().captionCp932, "libpng error");
        EXPECT_EQ(boxes.back().style, unsigned(plat::BoxOk | plat::BoxIconError));
        const std::string& text = boxes.back().textCp932;
        const std::string tail = "\n\nOnMemory:\n";
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    }
}

TEST_F(PngTest, OversizedHeaderIsRefusedBeforeAllocating)
{
    auto file = picw::EncodePng(Png(1, 1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3}}));
    // Width 20000 with a fixed CRC.
    file[16] = 0;
    file[17] = 0;
    file[18] = 0x4e;
    file[19] = 0x20;
    // The CRC covers the 4 type bytes and 13 data bytes from offset 12 and is stored highest byte
    // first. With the old value the file would count as damaged, and the refusal would say nothing
    // about its size.
    const uLong crc = crc32(crc32(0, nullptr, 0), &file[12], 17);
    for (int i = 0; i < 4; ++i)
        file[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    EXPECT_FALSE(DecodePngToDib(AsSpan(file)));
}

} // namespace
