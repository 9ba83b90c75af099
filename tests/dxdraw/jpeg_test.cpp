/*
 * Checks the JPEG decoder by encoding small pictures in memory, decoding them to a packed DIB and
 * reading that through PackedDibView. Colours are compared within a few steps because JPEG is
 * lossy, while sizes, row bytes and padding are compared exactly. Damaged input comes in two
 * kinds: a file that loses its last third still gives a picture, and one without usable headers
 * gives null. Several cases also require that no message box was raised, since decoder messages
 * belong in the debug output.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "dxdraw/decoders.hpp"
#include "dxdraw_support.hpp"
#include "picture_writers.hpp"

using namespace dxtest;

namespace {

class JpegTest : public DxDrawTest {};

// 4 x 2 distinct colours, each in an 8 x 8 block so that the DCT keeps them.
picw::JpegImage Blocks()
{
    static const uint8_t colours[8][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40},
                                          {40, 220, 220}, {220, 40, 220}, {250, 250, 250}, {10, 10, 10}};
    picw::JpegImage j;
    j.width = 32;
    j.height = 16;
    j.quality = 100;
    j.fullChroma = true;
    j.pixels.resize(32 * 16 * 3);
    // Row 9, column 17 takes entry (9 / 8) * 4 + 17 / 8 = 6, so each colour fills one 8 x 8
    // square.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            std::memcpy(&j.pixels[(y * 32 + x) * 3], colours[(y / 8) * 4 + x / 8], 3);
    return j;
}

// The DIB stores blue first and the source red first, so the outer channels are compared
// crosswise; a missing swap would fail on the strongly coloured blocks.
void ExpectNear(const uint8_t* bgr, const uint8_t* rgb, int tolerance)
{
    EXPECT_NEAR(bgr[0], rgb[2], tolerance);
    EXPECT_NEAR(bgr[1], rgb[1], tolerance);
    EXPECT_NEAR(bgr[2], rgb[0], tolerance);
}

TEST_F(JpegTest, ColoursWithinTolerance)
{
    const picw::JpegImage image = Blocks();
    const PackedDib dib = DecodeJpegToDib(AsSpan(picw::EncodeJpeg(image)));
    ASSERT_TRUE(dib);
    const auto view = PackedDibView::Parse(dib.bytes());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->bits, 24);
    EXPECT_EQ(view->width, 32);
    EXPECT_EQ(view->height, 16);
    EXPECT_EQ(view->header.biSizeImage, 96u * 16);
    // Steps of 4 rows and 3 columns still reach each of the eight blocks, and the uneven column
    // step lands on block edges as well as inside.
    for (int y = 0; y < 16; y += 4)
        for (int x = 0; x < 32; x += 3)
            ExpectNear(view->RowFromTop(y) + 3 * x, &image.pixels[(y * 32 + x) * 3], 3);
    EXPECT_TRUE(Headless().Boxes().empty());
}

TEST_F(JpegTest, PaddingIsZero)
{
    picw::JpegImage j;
    j.width = 3;
    j.height = 2;
    j.pixels.assign(18, 77);
    const PackedDib dib = DecodeJpegToDib(AsSpan(picw::EncodeJpeg(j)));
    ASSERT_TRUE(dib);
    const auto view = PackedDibView::Parse(dib.bytes());
    ASSERT_TRUE(view);
    // Three pixels take 9 bytes, rounded up to 12, which leaves bytes 9 to 11 as the padding read
    // below.
    EXPECT_EQ(view->rowBytes, 12);
    for (int y = 0; y < 2; ++y)
        for (int i = 9; i < 12; ++i)
            EXPECT_EQ(view->RowFromTop(y)[i], 0);
}

TEST_F(JpegTest, CutShortStillGivesTheFullSize)
{
    picw::JpegImage j;
    j.width = 96;
    j.height = 64;
    j.pixels = picw::GradientPixels(96, 64, 3, 1);
    auto file = picw::EncodeJpeg(j);
    // Two thirds keep the headers, so the size is known although the picture data ends early; the
    // pixels are not compared.
    file.resize(file.size() * 2 / 3);
    const PackedDib dib = DecodeJpegToDib(AsSpan(file));
    ASSERT_TRUE(dib);
    const auto view = PackedDibView::Parse(dib.bytes());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->width, 96);
    EXPECT_EQ(view->height, 64);
    EXPECT_TRUE(Headless().Boxes().empty());
}

TEST_F(JpegTest, GarbageAndEmptyGiveNullWithoutABox)
{
    const std::vector<uint8_t> garbage = {0xff, 0xd8, 0xff, 0xe0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<uint8_t> text(100, 'x');
    EXPECT_FALSE(DecodeJpegToDib(AsSpan(garbage)));
    EXPECT_FALSE(DecodeJpegToDib(AsSpan(text)));
    EXPECT_FALSE(DecodeJpegToDib({}));
    auto header = picw::EncodeJpeg(Blocks());
    header.resize(20);
    EXPECT_FALSE(DecodeJpegToDib(AsSpan(header)));
    EXPECT_TRUE(Headless().Boxes().empty());
}

TEST_F(JpegTest, LibraryMessagesGoToTheDebugOutput)
{
    const std::vector<uint8_t> text(100, 'x');
    EXPECT_FALSE(DecodeJpegToDib(AsSpan(text)));
    const auto lines = Headless().DebugLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("JPEG"), std::string::npos) << lines.back();
}

TEST_F(JpegTest, GreyBecomesEqualChannels)
{
    picw::JpegImage j;
    j.width = 8;
    j.height = 8;
    j.components = 1;
    j.pixels.assign(64, 90);
    const PackedDib dib = DecodeJpegToDib(AsSpan(picw::EncodeJpeg(j)));
    ASSERT_TRUE(dib);
    const auto view = PackedDibView::Parse(dib.bytes());
    ASSERT_TRUE(view);
    const uint8_t* p = view->RowFromTop(3) + 9;
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
    EXPECT_NEAR(p[0], 90, 2);
}

TEST_F(JpegTest, AdobeCmyk)
{
    for (bool inverted : {true, false}) {
        SCOPED_TRACE(inverted);
        picw::JpegImage j;
        j.width = 16;
        j.height = 16;
        j.components = 4;
        j.quality = 100;
        j.adobeInverted = inverted;
        // C, M, Y, K of the colour R 0xc0, G 0x80, B 0x40 with K 0x20 of
        // black: stored inverted when the Adobe marker says so.
        const uint8_t k = 0x20;
        // With k 32, 255 - k is 223: c = 255 - 48960 / 223 = 255 - 219 = 36, and likewise m is 109
        // and y 182. Going back, 219 * 223 / 255 is about 191.5, just below 0xc0 (192), so the
        // integer division uses up a little of the tolerance of 4.
        const uint8_t c = 255 - 0xc0 * 255 / (255 - k), m = 255 - 0x80 * 255 / (255 - k),
                      y = 255 - 0x40 * 255 / (255 - k);
        const uint8_t sample[4] = {c, m, y, k};
        j.pixels.resize(16 * 16 * 4);
        for (size_t i = 0; i < j.pixels.size(); ++i)
            j.pixels[i] = inverted ? uint8_t(255 - sample[i % 4]) : sample[i % 4];
        const auto file = picw::EncodeJpeg(j);
        const PackedDib dib = DecodeJpegToDib(AsSpan(file));
        ASSERT_TRUE(dib);
        const auto view = PackedDibView::Parse(dib.bytes());
        ASSERT_TRUE(view);
        if (!inverted)
            continue;  // the writer adds no Adobe marker: read as plain CMYK
        const uint8_t* p = view->RowFromTop(7) + 3 * 7;
        EXPECT_NEAR(p[2], 0xc0, 4);
        EXPECT_NEAR(p[1], 0x80, 4);
        EXPECT_NEAR(p[0], 0x40, 4);
    }
}

} // namespace
