/*
 * Exercises loading surfaces from memory, disk files and archive members, and saving them as BMP.
 * Tiny files are built by writers, some are then cut or patched at fixed offsets, and the result
 * is read back as pixels. LoadFromMemory and SaveBmp answer 1 or 0, whereas LoadSurfaceArchive_Dx
 * throws an ExceptionHandle on failure. On success it hands over a reference that the case must
 * release, while surfaces held in a SurfacePtr need no such call. Relative file names resolve
 * inside the temporary folder of the test support.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "archive/archive_loader.hpp"
#include "dxdraw/decoders.hpp"
#include "dxdraw/hbm_format.hpp"
#include "dxdraw/surface_loader.hpp"
#include "dxdraw_support.hpp"
#include "hbm_writer.hpp"
#include "picture_writers.hpp"
#include "platform/files.hpp"
#include "shell/exception.hpp"
#include "support/test_support.hpp"

using namespace dxtest;

namespace {

class LoadTest : public DxDrawTest {
protected:
    static std::vector<uint8_t> SmallPng()
    {
        picw::PngImage png;
        png.width = 2;
        png.height = 1;
        png.colorType = 2;
        // Two RGB pixels: on a 32-bit surface they read 0x000a141e and 0x0028323c, values that the
        // disk and archive cases below rely on.
        png.rows = {{10, 20, 30, 40, 50, 60}};
        return picw::EncodePng(png);
    }
    static std::vector<uint8_t> SmallBmp()
    {
        picw::BmpImage bmp;
        bmp.width = 1;
        bmp.height = 1;
        bmp.rows = {1, 2, 3, 0};
        return picw::EncodeBmp(bmp);
    }
    static std::vector<uint8_t> SmallHbm()
    {
        return WriteHbm(1, 1, std::vector<uint16_t>{0x7fff}, 0);
    }
    static std::vector<uint8_t> SmallJpeg()
    {
        picw::JpegImage jpeg;
        jpeg.width = 8;
        jpeg.height = 8;
        jpeg.pixels.assign(8 * 8 * 3, 128);
        return picw::EncodeJpeg(jpeg);
    }
};

TEST_F(LoadTest, RecognitionByTheFirstBytes)
{
    // With its first byte changed the file still reaches the PNG decoder, which refuses it with an
    // error box. Recognition therefore rests on later bytes, while a JPEG or GIF is refused
    // without a box.
    std::vector<uint8_t> otherFirstByte = SmallPng();
    otherFirstByte[0] = 'x';
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        int into32, into16;
        int pngBoxes;
    } cases[] = {
        {"BMP", SmallBmp(), 1, 1, 0},
        {"PNG", SmallPng(), 1, 1, 0},
        {"PNG with another first byte", otherFirstByte, 0, 0, 1},
        {"HBM", SmallHbm(), 0, 1, 0},
        {"JPEG", SmallJpeg(), 0, 0, 0},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, 0, 0, 0},
        {"3 bytes", {'B', 'M', 0}, 0, 0, 0},
        {"BM only", {'B', 'M', 0, 0, 0, 0}, 0, 0, 0},
        {"empty", {}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t boxesBefore = Headless().Boxes().size();
        auto s32 = Adopt(CreateSurface(32));
        auto s16 = Adopt(CreateSurface(16));
        EXPECT_EQ(s32->LoadFromMemory(AsSpan(c.file)), c.into32);
        EXPECT_EQ(s16->LoadFromMemory(AsSpan(c.file)), c.into16);
        const auto boxes = Headless().Boxes();
        // One load per surface gives two boxes for a bad PNG. The difference is taken because
        // boxes of earlier cases stay in the log.
        ASSERT_EQ(boxes.size() - boxesBefore, size_t(2 * c.pngBoxes));
        if (c.pngBoxes) {
            EXPECT_EQ(boxes.back().captionCp932, "libpng error");
        }
    }
}

TEST_F(LoadTest, BmpDepths)
{
    picw::BmpImage b24;
    b24.width = 3;
    b24.height = 2;
    // Stored bottom row first, with 9 colour bytes and 3 of padding per row, so the top-left pixel
    // is 11, 12, 13 and reads 0x0d0c0b.
    b24.rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
    picw::BmpImage b32;
    b32.width = 2;
    b32.height = 1;
    b32.bits = 32;
    // The fourth byte is inverted on loading: 0 gives 0xff in the top byte and 255 gives 0x00.
    b32.rows = {1, 2, 3, 0, 4, 5, 6, 255};
    picw::BmpImage b8;
    b8.width = 2;
    b8.height = 1;
    b8.bits = 8;
    b8.clrUsed = 2;
    // Entries are blue, green, red, 0: entry 0 reads 0x070809 and entry 1 reads 0x040506. The
    // 8-bit and 4-bit rows hold index 1 then 0; the 1-bit row 0x40 starts with the bits 0 and 1,
    // so there the two colours change places.
    b8.table = {9, 8, 7, 0, 6, 5, 4, 0};
    b8.rows = {1, 0, 0, 0};
    picw::BmpImage b4 = b8;
    b4.bits = 4;
    b4.rows = {0x10, 0, 0, 0};
    picw::BmpImage b1 = b8;
    b1.bits = 1;
    b1.rows = {0x40, 0, 0, 0};
    picw::BmpImage v5 = b32;
    v5.infoSize = 124;
    v5.compression = 3;
    picw::BmpImage gap = b24;
    // The pixels start 6 bytes after the end of the headers, so a loader that ignored the stored
    // pixel offset would read 0xee as colour.
    gap.gap = {0xee, 0xee, 0xee, 0xee, 0xee, 0xee};
    const struct {
        const char* name;
        picw::BmpImage bmp;
        uint32_t topLeft, topRight;
    } cases[] = {
        {"24-bit", b24, 0x000d0c0b, 0x00100f0e},
        {"32-bit", b32, 0xff030201, 0x00060504},
        {"8-bit", b8, 0x00040506, 0x00070809},
        {"4-bit", b4, 0x00040506, 0x00070809},
        {"1-bit", b1, 0x00070809, 0x00040506},
        {"gap before the rows", gap, 0x000d0c0b, 0x00100f0e},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = picw::EncodeBmp(c.bmp);
        auto s = Adopt(CreateSurface(32));
        ASSERT_EQ(s->LoadFromMemory(AsSpan(bytes)), 1);
        EXPECT_EQ(Pixel32(*s, 0, 0), c.topLeft);
        EXPECT_EQ(Pixel32(*s, 1, 0), c.topRight);
    }
}

TEST_F(LoadTest, BmpWithAV5HeaderAndStandardMasks)
{
    picw::BmpImage v5;
    v5.width = 1;
    v5.height = 1;
    v5.bits = 32;
    v5.infoSize = 124;
    v5.compression = 3;
    v5.rows = {1, 2, 3, 0x40};
    auto bytes = picw::EncodeBmp(v5);
    const uint32_t masks[4] = {0xff0000, 0xff00, 0xff, 0xff000000u};
    // The red, green, blue and alpha masks lie behind the 14-byte file header and the first 40
    // bytes of the info header, from offset 54 on.
    for (int i = 0; i < 4; ++i)
        StoreLe32(&bytes[14 + 40 + 4 * i], masks[i]);
    auto s = Adopt(CreateSurface(32));
    ASSERT_EQ(s->LoadFromMemory(AsSpan(bytes)), 1);
    EXPECT_EQ(Pixel32(*s, 0, 0), 0xbf030201u);
    StoreLe32(&bytes[14 + 40], 0xf800);
    EXPECT_EQ(s->LoadFromMemory(AsSpan(bytes)), 0) << "non-standard masks";
}

TEST_F(LoadTest, DamagedBmpsFail)
{
    picw::BmpImage rle;
    rle.width = 2;
    rle.height = 2;
    rle.bits = 8;
    rle.compression = 1;
    rle.table.assign(1024, 0);
    rle.rows = {2, 1, 0, 0, 0, 1};
    picw::BmpImage tall;
    tall.width = 2;
    // One row of 2 pixels takes 8 bytes, so 50 rows need 400 where 8 are given. The wide picture
    // needs 300000 bytes for its single row.
    tall.height = 50;
    tall.rows.assign(8, 0);
    auto wide = tall;
    wide.height = 1;
    wide.width = 100000;
    for (const auto& bmp : {rle, tall, wide}) {
        const auto bytes = picw::EncodeBmp(bmp);
        auto s = Adopt(CreateSurface(32));
        EXPECT_EQ(s->LoadFromMemory(AsSpan(bytes)), 0);
        EXPECT_FALSE(s->HasPixels());
    }
    auto cut = SmallBmp();
    // The file and info headers take 14 + 40 = 54 bytes; one fewer cuts into the info header.
    cut.resize(53);
    EXPECT_EQ(Adopt(CreateSurface(32))->LoadFromMemory(AsSpan(cut)), 0);
}

// HBM {raw, zlib} x {bottom first, top first}, 3 rows of 3 pixels and 2
// padding bytes each.
TEST_F(LoadTest, HbmLayouts)
{
    const uint32_t w = 3, h = 3;
    const size_t rb = HbmRowBytes(w);
    ASSERT_EQ(rb, 8u);
    std::vector<uint8_t> rows(rb * h);
    // Gives 24 different byte values from 1 to 162, padding included, so that a swapped row or a
    // lost padding byte shows in the comparison.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<uint8_t>(i * 7 + 1);
    for (uint8_t flags : {uint8_t{0}, HbmBottomFirst, HbmCompressed,
                          uint8_t(HbmCompressed | HbmBottomFirst)}) {
        SCOPED_TRACE(int(flags));
        const auto file = WriteHbm(w, h, rows, flags);
        auto s = Adopt(CreateSurface(16));
        ASSERT_EQ(s->LoadFromMemory(AsSpan(file)), 1);
        EXPECT_EQ(s->GetWidth(), 3);
        EXPECT_EQ(s->GetHeight(), 3);
        for (uint32_t y = 0; y < h; ++y)
            EXPECT_EQ(std::memcmp(s->PixelAddress(0, int(y)), &rows[y * rb], rb), 0) << y;
        EXPECT_EQ(Adopt(CreateSurface(32))->LoadFromMemory(AsSpan(file)), 0);
    }
    // The first stored row is the top row when 0x20 is clear.
    const auto file = WriteHbm(w, h, rows, 0);
    EXPECT_EQ(std::memcmp(&file[16], &rows[0], rb), 0);
    const auto bottomFirst = WriteHbm(w, h, rows, HbmBottomFirst);
    EXPECT_EQ(std::memcmp(&bottomFirst[16], &rows[2 * rb], rb), 0);
}

TEST_F(LoadTest, DamagedHbmsFail)
{
    std::vector<uint16_t> pixels(16 * 16, 0x1234);
    const auto packed = WriteHbm(16, 16, pixels, HbmCompressed);
    const auto raw = WriteHbm(16, 16, pixels, 0);
    auto cutStream = packed;
    // In a packed file a 32-bit stream size sits at offset 16 and the zlib stream starts at 20.
    // The size is corrected after the cut, so the failure has to come from the broken stream and
    // not from a size that does not fit.
    cutStream.resize(cutStream.size() - 6);
    StoreLe32(&cutStream[16], uint32_t(cutStream.size() - 20));
    auto sizeBeyond = packed;
    // Claims 20 bytes more than follow the size field.
    StoreLe32(&sizeBeyond[16], uint32_t(packed.size()));
    auto rawShort = raw;
    rawShort.resize(raw.size() - 1);
    auto header = raw;
    header.resize(15);
    auto noSize = packed;
    noSize.resize(19);
    auto hugeWidth = raw;
    // Offset 4 holds the width. At 2 bytes a pixel this one asks for 0x80000000 bytes a row, past
    // the range of a signed 32-bit integer.
    StoreLe32(&hugeWidth[4], 0x40000000);
    auto garbage = packed;
    for (size_t i = 20; i < garbage.size(); ++i)
        garbage[i] ^= 0x5a;
    for (const auto& file : {cutStream, sizeBeyond, rawShort, header, noSize, hugeWidth, garbage}) {
        auto s = Adopt(CreateSurface(16));
        EXPECT_EQ(s->LoadFromMemory(AsSpan(file)), 0);
    }
}

TEST_F(LoadTest, HbmStreamEndingEarlyLeavesTheRestZero)
{
    // A stream holding only the first of two rows, top row first.
    std::vector<uint16_t> one(4, 0x7fff);
    auto file = WriteHbm(4, 1, one, HbmCompressed);
    // Offset 8 holds the height. The stream is complete but yields 8 of the 16 bytes now expected;
    // that is accepted, unlike the cut stream in DamagedHbmsFail.
    StoreLe32(&file[8], 2);
    auto s = Adopt(CreateSurface(16));
    ASSERT_EQ(s->LoadFromMemory(AsSpan(file)), 1);
    EXPECT_EQ(Pixel16(*s, 0, 0), 0x7fff);
    EXPECT_EQ(Pixel16(*s, 0, 1), 0);
}

TEST_F(LoadTest, SaveBmpBytes)
{
    auto s = MakeSurface(16, 3, 2);
    SetPixel16(*s, 0, 0, 0x7fff);
    SetPixel16(*s, 1, 0, 0x0001);
    // The top bit is lost in the 24-bit file. Red 16 is written as 128, blue 1 as 9 and 31 as 255,
    // which fits v * 8 + (v & 7).
    SetPixel16(*s, 2, 1, 0x8000 | (16 << 10));
    ASSERT_EQ(s->SaveBmp("out.bmp"), 1);
    const std::string bytes = nbtest::ReadBytes(nbtest::TempDir() / "out.bmp");
    ASSERT_EQ(bytes.size(), 54u + 2 * 12);
    // The file size is 54 + 2 * 12 = 78; the header bytes not listed are zero, among them the
    // compression and the image size.
    const uint8_t header[54] = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0,
                                2, 0, 0, 0, 1, 0, 24, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), header, 54), 0);
    // Memory order: the bottom row first.
    const uint8_t bottom[12] = {0, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0};
    const uint8_t top[12] = {255, 255, 255, 9, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data() + 54, bottom, 12), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 66, top, 12), 0);

    auto s32 = MakeSurface(32, 3, 2);
    // The top byte does not survive the 24-bit file: it reads back as 0x00, not 0x80.
    SetPixel32(*s32, 2, 0, 0x80112233);
    ASSERT_EQ(s32->SaveBmp("out32.bmp"), 1);
    const auto again = plat::ReadFile(nbtest::TempDir() / "out32.bmp");
    ASSERT_TRUE(again);
    auto back = Adopt(CreateSurface(32));
    ASSERT_EQ(back->LoadFromMemory(AsSpan(*again)), 1);
    EXPECT_EQ(Pixel32(*back, 2, 0), 0x00112233u);
}

TEST_F(LoadTest, SaveBmpReportsFailures)
{
    auto s = MakeSurface(32, 2, 2);
    plat::FailNextWrite(plat::WriteFailStep::Write);
    EXPECT_EQ(s->SaveBmp("fail.bmp"), 0);
    // A failed write must leave no partial file behind.
    EXPECT_FALSE(plat::IsRegularFile(nbtest::TempDir() / "fail.bmp"));
    EXPECT_EQ(s->SaveBmp("no/such/folder/x.bmp"), 0);
    EXPECT_EQ(Adopt(CreateSurface(32))->SaveBmp("empty.bmp"), 0);
}

TEST_F(LoadTest, DiskFilesLoadThroughTheSamePath)
{
    const auto png = SmallPng();
    nbtest::WriteBytes(nbtest::TempDir() / "pic.png", std::string(png.begin(), png.end()));
    auto s = Adopt(CreateSurface(32));
    EXPECT_EQ(s->Load(nullptr, "pic.png"), 1);
    EXPECT_EQ(Pixel32(*s, 1, 0), 0x0028323cu);
    EXPECT_EQ(s->Load(nullptr, "missing.png"), 0);
    Surface* loaded = LoadSurfaceArchive_Dx(nullptr, "pic.png");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->RefCount(), 1u);
    EXPECT_EQ(loaded->Depth(), 32);
    loaded->Release();
}

// The file exists, yet the message says it was not found: the loader reports a format it does not
// accept in the same words. The line number 1636 is a fixed part of what is checked, so it must
// stay even when the loader's code moves.
TEST_F(LoadTest, LoadSurfaceOfAJpegThrowsFileNotFound)
{
    const auto jpeg = SmallJpeg();
    nbtest::WriteBytes(nbtest::TempDir() / "pic.jpg", std::string(jpeg.begin(), jpeg.end()));
    try {
        LoadSurfaceArchive_Dx(nullptr, "pic.jpg");
        FAIL() << "no exception";
    } catch (const ExceptionHandle& e) {
        EXPECT_STREQ(e.message, "LoadSurfaceArchive_Dx: file not found 'pic.jpg'.\n");
        EXPECT_STREQ(e.source, "dxdraw/dxdraw");
        EXPECT_EQ(e.line, 1636);
        EXPECT_EQ(e.type, ErrorExit);
        EXPECT_EQ(e.ptr, nullptr);
    }
}

TEST_F(LoadTest, ArchiveMembers)
{
    const auto jpeg = SmallJpeg();
    const auto png = SmallPng();
    nbtest::WriteBytes(nbtest::TempDir() / "data" / "bg" / "a.jpg", std::string(jpeg.begin(), jpeg.end()));
    nbtest::WriteBytes(nbtest::TempDir() / "data" / "bg" / "b.png", std::string(png.begin(), png.end()));
    ArchivePtr owner(CreateDirectoryArchive("data"));
    Archive* archive = owner.get();
    ASSERT_NE(archive, nullptr);
    // Stored as bg/b.png: the lookup ignores letter case and takes a backslash for a slash.
    Surface* loaded = LoadSurfaceArchive_Dx(archive, "bg\\B.PNG");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Pixel32(*loaded, 0, 0), 0x000a141eu);
    loaded->Release();
    const PackedDib dib = LoadPngFromArchive(archive, "bg/b.png");
    ASSERT_TRUE(dib);
    EXPECT_EQ(ReadInfoHeader(dib.data()).biWidth, 2);
    // This loader answers a JPEG with null, where LoadSurfaceArchive_Dx throws.
    EXPECT_FALSE(LoadPngFromArchive(archive, "bg/a.jpg"));
    try {
        LoadSurfaceArchive_Dx(archive, "bg/a.jpg");
        FAIL() << "no exception";
    } catch (const ExceptionHandle& e) {
        EXPECT_STREQ(e.message, "LoadSurfaceArchive_Dx: file not found 'bg/a.jpg'.\n");
        EXPECT_EQ(e.line, 1636);
    }
    try {
        LoadSurfaceArchive_Dx(archive, "bg/none.png");
        FAIL() << "no exception";
    } catch (const ExceptionHandle& e) {
        EXPECT_STREQ(e.message, "File not found 'bg/none.png'.");
    }
}

} // namespace
