/*
 * Encodes small TIFF images in memory, decodes them into packed DIBs and compares pixels, colour
 * tables and header fields with the samples they were made from. Tests take an image from Rgb or
 * Palette, change a few fields, encode it and pass the bytes to the fixture's Decode, which yields
 * a view or nothing. 8-bit palette and grey images are expected at 8 bits per pixel, contiguous
 * 8-bit RGB and RGBA in strips at 24 and 32, and the other layouts at 32. Further tests damage
 * encoded files and call the in-memory seek and read functions directly.
 */
#include <gtest/gtest.h>

#include <tiffio.h>

#include "dxdraw/decoders.hpp"
#include "dxdraw/tiff_memory.hpp"
#include "dxdraw_support.hpp"
#include "picture_writers.hpp"

using namespace dxtest;

namespace {

// The view is parsed over the bytes of dib_, so dib_ is a member and outlives the call. The next
// Decode replaces it, so finish reading one view before decoding another image.
class TiffTest : public DxDrawTest {
protected:
    std::optional<PackedDibView> Decode(const std::vector<uint8_t>& file)
    {
        dib_ = DecodeTiffToDib(AsSpan(file));
        if (!dib_)
            return std::nullopt;
        return PackedDibView::Parse(dib_.bytes());
    }
    PackedDib dib_;
};

picw::TiffImage Rgb(uint32_t w, uint32_t h, uint16_t samples = 3)
{
    picw::TiffImage t;
    t.width = w;
    t.height = h;
    t.samplesPerPixel = samples;
    t.extraAlpha = samples == 4;
    t.pixels = picw::GradientPixels(w, h, samples, 3);
    return t;
}

picw::TiffImage Palette(uint32_t w, uint32_t h, uint16_t bits)
{
    picw::TiffImage t;
    t.width = w;
    t.height = h;
    t.bitsPerSample = bits;
    t.samplesPerPixel = 1;
    t.photometric = PHOTOMETRIC_PALETTE;
    // One entry for each index: red equals the index, green falls as it rises, blue stays 7. No
    // value goes above 255, although TIFF colour maps have 16-bit entries, and the palette tests
    // build on that.
    const size_t n = size_t{1} << bits;
    for (size_t i = 0; i < n; ++i) {
        t.red.push_back(uint16_t(i));
        t.green.push_back(uint16_t(255 - i % 256));
        t.blue.push_back(7);
    }
    // Rows are rounded up to whole bytes: five pixels of 4 bits take 20 bits, so 3 bytes.
    const size_t rowBytes = (size_t(w) * bits + 7) / 8;
    t.pixels.resize(rowBytes * h);
    for (size_t i = 0; i < t.pixels.size(); ++i)
        t.pixels[i] = uint8_t(i * 37);
    return t;
}

// B, G, R(, A) of pixel (x, y) counted from the top.
std::vector<uint8_t> At(const PackedDibView& v, int x, int y)
{
    // Works only for formats of whole bytes per pixel: one byte at 8 bits, three at 24, four at
    // 32.
    const int bytes = v.bits / 8;
    const uint8_t* p = v.RowFromTop(y) + x * bytes;
    return std::vector<uint8_t>(p, p + bytes);
}

TEST_F(TiffTest, PaletteMapsOfEightAndSixteenBits)
{
    auto narrow = Palette(5, 3, 8);
    const auto v = Decode(picw::EncodeTiff(narrow));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->bits, 8);
    EXPECT_EQ(v->header.biXPelsPerMeter, 2834);
    // The size counts 5 x 3 pixel bytes, without the padding that brings DIB rows to a multiple of
    // four.
    EXPECT_EQ(v->header.biSizeImage, 5u * 3);
    EXPECT_EQ(v->Entry(200).red, 200);
    EXPECT_EQ(v->Entry(200).green, 55);
    EXPECT_EQ(v->Entry(200).blue, 7);
    EXPECT_EQ(v->RowFromTop(0)[1], 37);
    // The last pixel is byte 2 * 5 + 4 = 14 of the source, and 14 * 37 = 518 wraps to 6.
    EXPECT_EQ(v->RowFromTop(2)[4], uint8_t(14 * 37));

    // One value above 255 makes the whole map count as 16-bit, and the high byte of each entry is
    // used. 65535 becomes 255, while 200 and 255, kept as they were in the narrow map, now become
    // 0.
    auto wide = narrow;
    wide.red[3] = 256;
    wide.red[255] = 65535;
    const auto w = Decode(picw::EncodeTiff(wide));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Entry(255).red, 255);
    EXPECT_EQ(w->Entry(200).red, 0);
    EXPECT_EQ(w->Entry(0).green, 0);
}

TEST_F(TiffTest, RgbAndRgbaInStrips)
{
    for (uint16_t samples : {uint16_t{3}, uint16_t{4}}) {
        for (uint32_t rps : {0u, 3u}) {
            SCOPED_TRACE(std::to_string(samples) + " samples, rows per strip " + std::to_string(rps));
            auto t = Rgb(5, 7, samples);
            t.rowsPerStrip = rps;
            const auto v = Decode(picw::EncodeTiff(t));
            ASSERT_TRUE(v);
            EXPECT_EQ(v->bits, 8 * samples);
            // With three rows per strip the seven rows split into 3, 3 and 1, and rows 0, 3 and 6
            // each begin a strip. A wrong strip offset or a mishandled short last strip would show
            // here.
            for (int y : {0, 3, 6})
                for (int x : {0, 4}) {
                    const uint8_t* in = &t.pixels[(size_t(y) * 5 + x) * samples];
                    const auto out = At(*v, x, y);
                    EXPECT_EQ(out[0], in[2]);
                    EXPECT_EQ(out[1], in[1]);
                    EXPECT_EQ(out[2], in[0]);
                    if (samples == 4) {
                        EXPECT_EQ(out[3], in[3]);
                    }
                }
        }
    }
    // Good files must decode without a message box.
    EXPECT_TRUE(Headless().Boxes().empty());
}

TEST_F(TiffTest, GreyRamps)
{
    for (uint16_t photometric : {uint16_t(PHOTOMETRIC_MINISBLACK), uint16_t(PHOTOMETRIC_MINISWHITE)}) {
        picw::TiffImage t;
        t.width = 3;
        t.height = 2;
        t.samplesPerPixel = 1;
        t.photometric = photometric;
        t.pixels = {0, 100, 255, 1, 2, 3};
        const auto v = Decode(picw::EncodeTiff(t));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->bits, 8);
        // For white-is-zero images the colour table is reversed and the pixel bytes stay as they
        // are: entry 100 becomes 255 - 100 = 155, while the pixel still reads 100.
        const bool white = photometric == PHOTOMETRIC_MINISWHITE;
        EXPECT_EQ(v->Entry(0).red, white ? 255 : 0);
        EXPECT_EQ(v->Entry(100).green, white ? 155 : 100);
        EXPECT_EQ(v->RowFromTop(0)[1], 100);
    }
}

TEST_F(TiffTest, OtherFormsThroughTheRgbaInterface)
{
    auto palette4 = Palette(5, 2, 4);
    auto rgb16 = Rgb(3, 2);
    rgb16.bitsPerSample = 16;
    rgb16.pixels.resize(3 * 2 * 3 * 2);
    // Only the high byte of each sample is set, to five times its byte offset. The last one, 34 *
    // 5 = 170, still fits in a byte.
    for (size_t i = 0; i < rgb16.pixels.size(); i += 2) {
        rgb16.pixels[i] = 0;
        rgb16.pixels[i + 1] = uint8_t(i * 5);  // little-endian high byte
    }
    // Neither side is a multiple of 16, so the right and bottom tiles are only partly used. Pixel
    // (33, 17), checked below, lies in the third tile across and the second down.
    auto tiled = Rgb(40, 20);
    tiled.tileSize = 16;
    auto separate = Rgb(4, 3);
    separate.planar = PLANARCONFIG_SEPARATE;
    for (const auto* t : {&palette4, &rgb16, &tiled, &separate}) {
        SCOPED_TRACE(t == &palette4 ? "4-bit palette" : t == &rgb16 ? "16-bit" : t == &tiled ? "tiled" : "planes");
        const auto v = Decode(picw::EncodeTiff(*t));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->bits, 32);
        EXPECT_EQ(v->width, int(t->width));
        EXPECT_EQ(v->height, int(t->height));
    }
    // Palette 4-bit: first pixel index 0 (high nibble of byte 0), second 0.
    const auto p = Decode(picw::EncodeTiff(palette4));
    const uint8_t second = palette4.pixels[0] & 0xf;
    EXPECT_EQ(At(*p, 1, 0)[2], second);
    EXPECT_EQ(At(*p, 1, 0)[1], 255 - second);
    EXPECT_EQ(At(*p, 1, 0)[3], 255);
    // 16-bit: each sample scaled to 8 bits (pixel 4 starts at byte 24).
    const auto r16 = Decode(picw::EncodeTiff(rgb16));
    // A difference of one is allowed, since scaling 16 bits to 8 may round either way.
    EXPECT_NEAR(At(*r16, 1, 1)[2], 24 * 5, 1);
    EXPECT_NEAR(At(*r16, 1, 1)[0], 28 * 5, 1);
    // Tiles and planes: the source pixels.
    const auto tv = Decode(picw::EncodeTiff(tiled));
    const uint8_t* in = &tiled.pixels[(size_t(17) * 40 + 33) * 3];
    EXPECT_EQ(At(*tv, 33, 17), (std::vector<uint8_t>{in[2], in[1], in[0], 255}));
    const auto sv = Decode(picw::EncodeTiff(separate));
    // Each plane holds 4 x 3 = 12 samples, and pixel (2, 1) is sample 1 * 4 + 2 = 6 of its plane.
    // The third plane is blue, which comes first in the output.
    const size_t plane = 12;
    EXPECT_EQ(At(*sv, 2, 1), (std::vector<uint8_t>{separate.pixels[2 * plane + 6],
                                                    separate.pixels[plane + 6], separate.pixels[6], 255}));
}

// Classic little-endian TIFF: the 4-byte value of a tag in the first IFD.
void PatchTag(std::vector<uint8_t>& file, uint16_t tag, uint32_t value)
{
    // Bytes 4 to 7 of the header give the offset of the directory. It starts with a 2-byte count,
    // followed by 12-byte entries: tag, type, count, and the value at byte 8.
    const uint32_t ifd = LoadLe32(&file[4]);
    const uint16_t count = LoadLe16(&file[ifd]);
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t* e = &file[ifd + 2 + 12 * i];
        if (LoadLe16(e) == tag) {
            // Type 3 is SHORT, whose value takes only the first two bytes of the field.
            if (LoadLe16(e + 2) == 3)
                StoreLe16(e + 8, uint16_t(value));
            else
                StoreLe32(e + 8, value);
            return;
        }
    }
    FAIL() << "no tag " << tag;
}

TEST_F(TiffTest, DamagedFiles)
{
    auto t = Rgb(64, 8);
    t.compression = COMPRESSION_LZW;
    auto corrupt = picw::EncodeTiff(t);
    // Starts after the 8-byte header, so the file still presents itself as a TIFF and the failure
    // comes from what follows.
    for (size_t i = 8; i < 200; ++i)
        corrupt[i] = 0xff;
    EXPECT_FALSE(Decode(corrupt));
    // A failed decode reports once, however many errors the damage might cause.
    const auto boxes = Headless().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].captionCp932.find(" Error"), std::string::npos) << boxes[0].captionCp932;

    auto zeroRows = picw::EncodeTiff(Rgb(4, 4));
    PatchTag(zeroRows, TIFFTAG_ROWSPERSTRIP, 0);
    // No result is expected here, only that the call returns.
    Decode(zeroRows);
    auto zeroWidth = picw::EncodeTiff(Rgb(4, 4));
    PatchTag(zeroWidth, TIFFTAG_IMAGEWIDTH, 0);
    EXPECT_FALSE(Decode(zeroWidth));
    auto huge = picw::EncodeTiff(Rgb(4, 4));
    PatchTag(huge, TIFFTAG_IMAGEWIDTH, 100000);
    EXPECT_FALSE(Decode(huge));
    std::vector<uint8_t> cut = picw::EncodeTiff(Rgb(4, 4));
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(Decode(cut));
    EXPECT_FALSE(Decode({'I', 'I', 42, 0}));
}

TEST_F(TiffTest, MemorySeekAndRead)
{
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    TiffMemState state{bytes, sizeof bytes, 0};
    uint8_t out[4] = {};
    EXPECT_EQ(TiffMemSeek(&state, 0, SEEK_END), 10u);
    EXPECT_EQ(TiffMemRead(&state, out, 1), 0);
    EXPECT_EQ(TiffMemSeek(&state, 8, SEEK_SET), 8u);
    // Two bytes are left and four are asked for. The read reports 0, yet the two bytes have been
    // copied, as out[1] shows.
    EXPECT_EQ(TiffMemRead(&state, out, 4), 0);
    EXPECT_EQ(out[1], 9);
    // Position 10, just past the last byte, was accepted above; 11 is refused. The -1 offset after
    // it becomes a huge unsigned number and must be refused too.
    EXPECT_EQ(TiffMemSeek(&state, 11, SEEK_SET), static_cast<unsigned long>(-1));
    EXPECT_EQ(TiffMemSeek(&state, static_cast<unsigned long>(-1), SEEK_SET), static_cast<unsigned long>(-1));
    EXPECT_EQ(TiffMemSeek(&state, 3, SEEK_SET), 3u);
    EXPECT_EQ(TiffMemSeek(&state, 2, SEEK_CUR), 5u);
    EXPECT_EQ(TiffMemRead(&state, out, 2), 2);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(TiffMemSize(&state), 10u);
}

TEST_F(TiffTest, ConvertsIntoSurfaces)
{
    const auto t = Rgb(6, 4);
    const auto v = Decode(picw::EncodeTiff(t));
    ASSERT_TRUE(v);
    auto s = Adopt(CreateSurface(32));
    ASSERT_EQ(s->ConvertFrom(*v), 1);
    // Pixel (2, 1) of a six-pixel-wide image starts at sample (6 + 2) * 3 = 24. The comparison
    // takes in the top byte of the surface pixel, which must be 0.
    const uint8_t* in = &t.pixels[(1 * 6 + 2) * 3];
    EXPECT_EQ(Pixel32(*s, 2, 1), uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2]);
}

} // namespace
