// The generated sample game: every file under its lower-case name with its
// size and format, read back through the real libraries; SYSTEM's regions;
// the archives through the project's reader; reproducible bytes.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <vorbis/vorbisfile.h>

#include "archive/archive_loader.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
// The two finished output trees that these tests read. Packed is a sibling of Loose: the suffix is
// added to the string, since the path operator / would make it a child folder. What a test writes
// goes to nbtest::TempDir(), so neither tree changes.
const fs::path Loose = NB_SAMPLE_DIR;
const fs::path Packed = std::string(NB_SAMPLE_DIR) + "-packed";

// Turns the char string into the byte vector that the decoders take and that LoadArchiveFile's
// results are compared with.
std::vector<uint8_t> Read(const fs::path& p) {
    std::string s = nbtest::ReadBytes(p);
    return std::vector<uint8_t>(s.begin(), s.end());
}

struct Pixel {
    int r, g, b, a;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<Pixel> pixels;
    // Row-major lookup without a bounds check, so callers first assert width and height. In an
    // 800x600 picture the last pixel (799,599) is index 599 * 800 + 799 = 479999.
    Pixel At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// Any PNG as 8-bit RGBA through libpng's simplified reader.
Picture DecodePng(const std::vector<uint8_t>& bytes) {
    png_image image{};
    // libpng refuses the structure unless the version is set before the first call; the other
    // fields have to start at zero.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return {};
    // Has to be set before PNG_IMAGE_SIZE, which works out the buffer from the format: 800x600
    // RGBA needs 1,920,000 bytes. It also makes libpng expand palette and tRNS pictures, so one
    // loop serves every PNG here.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> data(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which the copy loop below relies on. A failure
    // gives an empty 0x0 picture, so the caller's size check fails before any pixel is looked up.
    if (!png_image_finish_read(&image, nullptr, data.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    Picture p{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    for (size_t i = 0; i + 3 < data.size(); i += 4)
        p.pixels.push_back({data[i], data[i + 1], data[i + 2], data[i + 3]});
    return p;
}

// mgr has to stay the first member: JpegExit gets a pointer to it and casts that to the whole
// JpegErr to reach the jump buffer.
struct JpegErr {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};
// Stands in for libjpeg's default error_exit, which ends the process. The library does not expect
// this function to return, so it jumps back to the setjmp in DecodeJpeg.
void JpegExit(j_common_ptr c) { longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1); }

Picture DecodeJpeg(const std::vector<uint8_t>& bytes) {
    Picture p;
    jpeg_decompress_struct info;
    JpegErr err;
    // jpeg_std_error fills in every handler, so the own error_exit can only be set after it; in
    // the other order it would be overwritten.
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegExit;
    // Constructed before setjmp, so that a jump out of the decoder does not leave this vector's
    // scope past its destructor.
    std::vector<uint8_t> row;
    // setjmp gives 0 on the first pass and 1 when JpegExit jumps here. The decoder is then
    // released, and the empty picture also fails the caller's size check.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        ADD_FAILURE() << "bad JPEG";
        return {};
    }
    jpeg_create_decompress(&info);
    // libjpeg reads from this buffer without copying it, so bytes must stay alive until decoding
    // ends.
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output sizes are valid only after jpeg_start_decompress, so the row buffer cannot be
    // sized earlier.
    p.width = static_cast<int>(info.output_width);
    p.height = static_cast<int>(info.output_height);
    row.resize(static_cast<size_t>(p.width) * info.output_components);
    // jpeg_read_scanlines advances output_scanline itself, which ends the loop. The indexing takes
    // three samples a pixel, libjpeg's default RGB output for a YCbCr file; JPEG has no alpha, so
    // 255 is filled in.
    while (info.output_scanline < info.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&info, &r, 1);
        for (int x = 0; x < p.width; ++x)
            p.pixels.push_back({row[x * 3u], row[x * 3u + 1], row[x * 3u + 2], 255});
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return p;
}

Picture DecodeTiff(const fs::path& path) {
    Picture p;
    TIFF* tif = TIFFOpen(path.string().c_str(), "r");
    if (!tif)
        return p;
    uint32_t w = 0, h = 0, rows = 0;
    uint16_t extra = 0, *types = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra, &types);
    // The strip layout is part of the checked format: 64 rows a strip cuts a 600-row picture into
    // nine full strips and one of 24 rows.
    EXPECT_EQ(rows, 64u);
    EXPECT_EQ(extra, 1);
    // types is set only when the tag is present, so the guard keeps a file without it from
    // dereferencing null. The array belongs to libtiff and is valid only while tif is open.
    if (extra == 1) {
        EXPECT_EQ(types[0], EXTRASAMPLE_UNASSALPHA);
    }
    char* date = nullptr;
    // TIFFGetField returns 0 for a tag that is not set. A time stamp would make two generations
    // differ byte by byte.
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_DATETIME, &date), 0);
    std::vector<uint32_t> raster(static_cast<size_t>(w) * h);
    // The top-left orientation gives rows in the order Picture::At expects; libtiff's default is
    // bottom-up. This reader multiplies colour by unassociated alpha, which does not show in the
    // probes because their alpha is either 255 or 0.
    EXPECT_EQ(TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0), 1);
    TIFFClose(tif);
    p.width = static_cast<int>(w);
    p.height = static_cast<int>(h);
    for (uint32_t v : raster)
        p.pixels.push_back({static_cast<int>(TIFFGetR(v)), static_cast<int>(TIFFGetG(v)),
                            static_cast<int>(TIFFGetB(v)), static_cast<int>(TIFFGetA(v))});
    return p;
}

// Little-endian read; the caller makes sure that at + 3 is inside the buffer. Bytes 20 03 00 00
// (hex) give 800. The top byte is made unsigned before its shift, since 0x80 or more would not fit
// a signed int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

Picture DecodeBmp32(const std::vector<uint8_t>& b) {
    Picture p;
    // 54 bytes are the 14-byte file header and the 40-byte info header, which covers every header
    // field read below.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return p;
    p.width = static_cast<int>(U32(b, 18));
    // The height is signed: a positive value means the last picture row comes first in the file,
    // which the flip below depends on.
    int h = static_cast<int>(U32(b, 22));
    EXPECT_GT(h, 0) << "bottom-up";
    EXPECT_EQ(b[28], 32);
    p.height = h;
    // The start of the pixels is taken from the header and not assumed to be 54, so extra header
    // data may lie between.
    size_t off = U32(b, 10);
    if (b.size() < off + static_cast<size_t>(p.width) * h * 4)
        return {};
    p.pixels.resize(static_cast<size_t>(p.width) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Flips the rows: in a 600-row picture y = 0 reads file row 599. At 32 bits a pixel no
            // row needs padding, so the plain product is the offset. The bytes are stored as B, G,
            // R, A and reordered on the next line.
            size_t q = off + (static_cast<size_t>(h - 1 - y) * p.width + x) * 4;
            p.pixels[static_cast<size_t>(y * p.width + x)] = {b[q + 2], b[q + 1], b[q], b[q + 3]};
        }
    return p;
}

// One tolerance holds for all four channels. These are EXPECT checks, so one wrong pixel reports
// each bad channel under the same label.
void ExpectNear(Pixel got, Pixel want, int tol, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, tol) << what;
    EXPECT_NEAR(got.g, want.g, tol) << what;
    EXPECT_NEAR(got.b, want.b, tol) << what;
    EXPECT_NEAR(got.a, want.a, tol) << what;
}

// Each row probes one pixel, and a file listed several times is decoded again for each. Only the
// JPEG rows allow a difference of 3, because that compression is lossy; the others must match
// exactly, including the half-transparent red with alpha 128.
TEST(SampleTest, PicturesHaveTheirFormatsSizesAndColours) {
    const fs::path data = Loose / "script" / "data";
    struct Row {
        const char* file;
        int w, h;
        int x, y;
        Pixel colour;
        int tol;
    } rows[] = {
        {"bg10000.jpg", 800, 600, 50, 50, {0, 0, 160, 255}, 3},
        {"bg11000.png", 800, 600, 200, 200, {255, 0, 0, 255}, 0},
        {"bg11000.png", 800, 600, 200, 350, {255, 0, 0, 128}, 0},
        {"bg11000.png", 800, 600, 50, 50, {0, 0, 0, 0}, 0},
        {"bg10200.tif", 800, 600, 400, 200, {0, 255, 0, 255}, 0},
        {"bg10200.tif", 800, 600, 10, 10, {0, 0, 0, 0}, 0},
        {"bg10030.bmp", 800, 600, 600, 200, {255, 255, 0, 255}, 0},
        {"bg10030.bmp", 800, 600, 600, 590, {0, 0, 0, 0}, 0},
        {"bg20000.jpg", 800, 600, 400, 300, {128, 0, 128, 255}, 3},
        {"bg20000.png", 800, 600, 400, 300, {0, 255, 0, 255}, 0},
        {"h010000.png", 800, 600, 400, 300, {64, 64, 64, 255}, 0},
        {"a000200.png", 386, 600, 100, 500, {255, 128, 0, 255}, 0},
        {"b000100.png", 386, 600, 100, 500, {255, 0, 255, 255}, 0},
        {"a000003.png", 386, 600, 200, 200, {255, 255, 255, 255}, 0},
        {"b000002.png", 386, 600, 200, 200, {0, 0, 0, 255}, 0},
        {"b000002.png", 386, 600, 20, 20, {0, 0, 0, 0}, 0},
        {"bg10004.png", 800, 600, 600, 350, {0, 255, 255, 255}, 0},
        {"bg10004.png", 800, 600, 600, 450, {0, 0, 0, 0}, 0},
        // The turn select: its background, the card, a panel of each size
        // in its dark and bright colour; the ending pictures.
        {"select/selbg.png", 800, 600, 10, 590, {0, 96, 0, 255}, 0},
        {"turnbg.png", 800, 600, 400, 300, {200, 200, 200, 255}, 0},
        {"turnbg.png", 800, 600, 100, 100, {0, 0, 0, 0}, 0},
        {"select/sel_a_0.png", 170, 300, 85, 150, {128, 0, 0, 255}, 0},
        {"select/sel_d_1.png", 170, 300, 85, 150, {255, 255, 0, 255}, 0},
        {"select/sel_ab_0.png", 356, 300, 300, 150, {128, 64, 0, 255}, 0},
        {"select/sel_cd_1.png", 356, 300, 300, 150, {0, 255, 255, 255}, 0},
        {"ed02.png", 800, 600, 400, 300, {60, 60, 60, 255}, 0},
        {"ed05.png", 800, 600, 0, 0, {150, 150, 150, 255}, 0},
        {"ed08.png", 800, 600, 799, 599, {240, 240, 240, 255}, 0},
    };
    for (const Row& r : rows) {
        fs::path path = data / r.file;
        ASSERT_TRUE(fs::exists(path)) << r.file;
        std::string ext = path.extension().string();
        Picture p;
        // The extension picks the decoder. TIFF gets the path because TIFFOpen opens the file
        // itself; the others work on bytes already read.
        if (ext == ".jpg")
            p = DecodeJpeg(Read(path));
        else if (ext == ".tif")
            p = DecodeTiff(path);
        else if (ext == ".bmp")
            p = DecodeBmp32(Read(path));
        else
            p = DecodePng(Read(path));
        // These have to stop the test: At does not check its range, and a failed decode arrives
        // here as 0x0.
        ASSERT_EQ(p.width, r.w) << r.file;
        ASSERT_EQ(p.height, r.h) << r.file;
        ExpectNear(p.At(r.x, r.y), r.colour, r.tol, r.file);
    }
    // The 2-bit palette picture: its header and its tRNS chunk.
    auto pal = Read(data / "bg10004.png");
    // The signature takes 8 bytes and the IHDR chunk 25, 33 together. Within them the bit depth is
    // at 8 + 8 + 8 = 24, after length, type, width and height, and the colour type follows at 25.
    ASSERT_GT(pal.size(), 33u);
    EXPECT_EQ(pal[24], 2) << "bit depth";
    EXPECT_EQ(pal[25], 3) << "palette";
    std::string bytes(pal.begin(), pal.end());
    EXPECT_NE(bytes.find("tRNS"), std::string::npos);
    // A tIME chunk would carry the time of generation and break the byte-identical output.
    EXPECT_EQ(bytes.find("tIME"), std::string::npos);
}

TEST(SampleTest, SystemSheetRegionsAndTheArchives) {
    ArchivePtr system(CreateArchive((Loose / "system.saf").string().c_str()));
    ASSERT_TRUE(system);
    auto png = LoadArchiveFile(system.get(), "SYSTEM.png");
    Picture p = DecodePng(png);
    ASSERT_EQ(p.width, 800);
    ASSERT_EQ(p.height, 808);
    struct Probe {
        int x, y;
        Pixel colour;
    } probes[] = {
        {400, 100, {255, 255, 255, 255}}, {300, 300, {224, 224, 224, 255}}, {770, 300, {255, 0, 0, 255}},
        {770, 324, {0, 255, 0, 255}},     {770, 348, {0, 0, 255, 255}},     {770, 372, {255, 255, 0, 255}},
        {770, 396, {0, 255, 255, 255}},   {760, 420, {255, 255, 255, 255}}, {10, 700, {128, 128, 128, 255}},
        {40, 250, {255, 255, 255, 255}},  {60, 400, {255, 0, 0, 255}},      {100, 400, {0, 0, 255, 255}},
        {400, 10, {0, 0, 0, 0}},          {700, 700, {0, 0, 0, 0}},
    };
    for (const Probe& q : probes)
        ExpectNear(p.At(q.x, q.y), q.colour, 0, std::to_string(q.x) + "," + std::to_string(q.y));
    for (const char* wav : {"SUBMIT.WAV", "CANCEL.WAV"}) {
        auto w = LoadArchiveFile(system.get(), wav);
        // 44 is the plain RIFF/WAVE header before the samples. The check also makes the four-byte
        // look at the start below valid, so it has to stop the test.
        ASSERT_EQ(w.size(), 44u + 8820u) << wav;
        EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
    }

    // The packed script archive holds the loose files, _start.txt unpacked.
    ArchivePtr scripts(CreateArchive((Packed / "script.saf").string().c_str()));
    ASSERT_TRUE(scripts);
    // Compares with the loose tree, so both trees have to come from the same sources. For
    // "_start.txt" this goes through unpacking, as the sound test below shows that it is stored
    // compressed.
    for (const char* name : {"_start.txt", "iv.txt", "config.xml", "bg10200.tif"})
        EXPECT_EQ(LoadArchiveFile(scripts.get(), name), Read(Loose / "script" / "data" / name)) << name;
    ArchivePtr sound(CreateArchive((Packed / "sound.saf").string().c_str()));
    EXPECT_TRUE(sound);
}

// Every sound under its lower-case name, read back through libvorbisfile:
// 44 100 Hz stereo of its length; packed, every member stored plain.
TEST(SampleTest, SoundsAreOggVorbisOfTheirLengths) {
    struct Row {
        const char* file;
        double seconds;
    } rows[] = {
        {"bgm/bgm01.ogg", 4},     {"bgm/bgm03.ogg", 4},     {"se/se01.ogg", 0.3},     {"se/se02.ogg", 1},
        {"voice/d0001.ogg", 1.5}, {"voice/f0001.ogg", 1.5}, {"voice/d0002.ogg", 1},   {"voice/d0003.ogg", 2},
    };
    ArchivePtr sound(CreateArchive((Packed / "sound.saf").string().c_str()));
    ASSERT_TRUE(sound);
    for (const Row& r : rows) {
        const fs::path path = Loose / "script" / "sound" / r.file;
        ASSERT_TRUE(fs::exists(path)) << r.file;
        OggVorbis_File vf;
        ASSERT_EQ(ov_fopen(path.string().c_str(), &vf), 0) << r.file;
        // info points into vf, so it has to be read before ov_clear. A failed ov_fopen leaves
        // nothing to clear, which is why the assertion above may leave at once.
        const vorbis_info* info = ov_info(&vf, -1);
        EXPECT_EQ(info->rate, 44100) << r.file;
        EXPECT_EQ(info->channels, 2) << r.file;
        // Counts samples per channel over the whole file, so stereo does not double it: 1.5
        // seconds are 66150 and 0.3 seconds are 13230.
        EXPECT_EQ(ov_pcm_total(&vf, -1), static_cast<ogg_int64_t>(r.seconds * 44100)) << r.file;
        ov_clear(&vf);
        EXPECT_EQ(LoadArchiveFile(sound.get(), r.file), Read(path)) << r.file;
    }
    // Stored plain: an entry of the file's size with no unpacked size.
    auto storedAs = [](Archive* archive, uint32_t stored, uint32_t unpacked) {
        uint32_t count = 0;
        // Entries are matched by their two sizes and not by name. A null directory skips the loop
        // and gives false.
        const ArchiveEntry* entries = GetArchiveDirectory(archive, &count);
        for (uint32_t i = 0; entries && i < count; ++i)
            if (entries[i].storedSize == stored && entries[i].unpackedSize == unpacked)
                return true;
        return false;
    };
    for (const Row& r : rows) {
        const auto size = static_cast<uint32_t>(fs::file_size(Loose / "script" / "sound" / r.file));
        EXPECT_TRUE(storedAs(sound.get(), size, 0)) << r.file;
    }
    // "_start.txt" is stored compressed in the script archive.
    ArchivePtr scripts(CreateArchive((Packed / "script.saf").string().c_str()));
    ASSERT_TRUE(scripts);
    uint32_t count = 0;
    const ArchiveEntry* entries = GetArchiveDirectory(scripts.get(), &count);
    const auto start = static_cast<uint32_t>(fs::file_size(Loose / "script" / "data" / "_start.txt"));
    bool compressed = false;
    // Looks for an entry that unpacks to the loose file's size but takes less room in the archive.
    // With no directory the flag stays false and the check fails.
    for (uint32_t i = 0; entries && i < count; ++i)
        compressed |= entries[i].unpackedSize == start && entries[i].storedSize < start;
    EXPECT_TRUE(compressed);
}

// The loose 16-bit picture, read the program's way by picture-tool; the
// packed archive holds the same bytes.
TEST(SampleTest, CheckHbmReadsBackAtDepth16) {
    const fs::path hbm = Loose / "script" / "data" / "check.hbm";
    struct Probe {
        int x, y;
        const char* line;
    } probes[] = {
        {10, 10, "pixel 10,10: B=0 G=0 R=31 T=0"},
        {40, 10, "pixel 40,10: B=31 G=0 R=0 T=0"},
        {40, 20, "pixel 40,20: B=0 G=0 R=0 T=255"}, // transparent
    };
    for (const Probe& p : probes) {
        const fs::path out = nbtest::TempDir() / "out.txt";
        // The paths go to the shell unquoted, so they must not contain spaces. Each round
        // overwrites out.txt and check.bmp, so the text read back belongs to this probe.
        const std::string cmd = std::string(NB_PICTURE_TOOL) + " --depth 16 --probe " + std::to_string(p.x) + "," +
                                std::to_string(p.y) + " " + hbm.string() + " " +
                                (nbtest::TempDir() / "check.bmp").string() + " >" + out.string();
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const std::string text = nbtest::ReadBytes(out);
        // Searching for the two pieces leaves the rest of the tool's output free to change. The
        // expected 31 is the largest value of a 5-bit channel, not 255.
        EXPECT_NE(text.find("64x32 bits=16"), std::string::npos) << text;
        EXPECT_NE(text.find(p.line), std::string::npos) << text;
    }
    ArchivePtr scripts(CreateArchive((Packed / "script.saf").string().c_str()));
    ASSERT_TRUE(scripts);
    EXPECT_EQ(LoadArchiveFile(scripts.get(), "check.hbm"), Read(hbm));
}

// The program sits beside both copies of the data.
TEST(SampleTest, TheProgramIsCopiedBesideTheData) {
    const std::string program = nbtest::ReadBytes(NB_PROGRAM);
    // Without this, an empty program and an empty copy would compare as equal.
    ASSERT_FALSE(program.empty());
    for (const fs::path& root : {Loose, Packed}) {
        const fs::path copy = root / "nuberaki01";
        // symlink_status does not follow links, so a link to the program fails here; a real copy
        // is required.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(copy))) << copy;
        EXPECT_NE(fs::status(copy).permissions() & fs::perms::owner_exec, fs::perms::none);
        // Compared inside EXPECT_TRUE, so a mismatch names the copy without printing both
        // binaries.
        EXPECT_TRUE(nbtest::ReadBytes(copy) == program) << copy;
        EXPECT_TRUE(fs::exists(root / "nuberaki01.ini"));
        EXPECT_TRUE(fs::exists(root / "system.saf"));
    }
}

TEST(SampleTest, TextsAreCp932WithCrlf) {
    for (const fs::path& p : {Loose / "script" / "data" / "_start.txt", Loose / "nuberaki01.ini",
                              Loose / "script" / "data" / "config.xml", Loose / "script" / "data" / "iv.txt"}) {
        std::string text = nbtest::ReadBytes(p);
        // Protects the substr below: with fewer than two bytes, size() - 2 would wrap around and
        // substr would throw.
        ASSERT_GE(text.size(), 2u) << p;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << p;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                // Stops at the first bare line feed. A carriage return without a line feed after
                // it is not looked for.
                ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << p << " at " << i;
            }
        }
    }
    // "ＭＳ 明朝" in CP932.
    std::string ini = nbtest::ReadBytes(Loose / "nuberaki01.ini");
    // Each hex escape ends at the next backslash or at the space. A hex digit typed straight after
    // one would become part of it.
    EXPECT_NE(ini.find("FontName=\x82\x6c\x82\x72 \x96\xbe\x92\xa9\r\n"), std::string::npos);
}

TEST(SampleTest, BranchTableHasTwentyDefaultsAndTwoBlocks) {
    std::string want;
    for (const char* label : {"ENDINGS", "PANEL_A", "PANEL_B", "PANEL_C", "PANEL_D", "PANEL_AB"})
        want += std::string(label) + "\r\n";
    // Six labels above and fourteen here, for keys 6 to 19, make twenty. The whole file is
    // compared, so one extra or missing line fails.
    for (int key = 6; key < 20; ++key)
        want += "ENDINGS\r\n";
    want += "#1\r\nPANEL_A2\r\nTURN >= 1\r\n#6\r\nPANEL_CD\r\n";
    EXPECT_EQ(nbtest::ReadBytes(Loose / "script" / "data" / "iv.txt"), want);
}

TEST(SampleTest, TwoGenerationsAreByteIdentical) {
    // Each mode is generated twice into separate folders, and the second result is held against
    // the first.
    for (bool packed : {false, true}) {
        fs::path a = nbtest::TempDir() / (packed ? "pa" : "a"), b = nbtest::TempDir() / (packed ? "pb" : "b");
        std::string args = std::string(" ") + NB_SAMPLE_SOURCES + " ";
        std::string flag = packed ? " --packed" : "";
        ASSERT_EQ(std::system((std::string(NB_MKSAMPLE) + args + a.string() + flag).c_str()), 0);
        ASSERT_EQ(std::system((std::string(NB_MKSAMPLE) + args + b.string() + flag).c_str()), 0);
        size_t files = 0;
        for (const auto& e : fs::recursive_directory_iterator(a)) {
            if (!e.is_regular_file())
                continue;
            ++files;
            // Maps a file of the first tree to the same relative path in the second. Only the
            // first tree is walked, so a file found only in the second is not noticed.
            fs::path other = b / fs::relative(e.path(), a);
            EXPECT_EQ(nbtest::ReadBytes(e.path()), nbtest::ReadBytes(other)) << e.path();
        }
        // Keeps the test from passing on an empty output folder, where the loop would have
        // compared nothing.
        EXPECT_GE(files, packed ? 4u : 15u);
    }
}

TEST(SampleTest, ACharacterWithoutACp932FormIsAnError) {
    fs::path src = nbtest::TempDir() / "src";
    // The whole source folder is copied and then only "_start.txt" replaced, so the emoji is the
    // one thing that can make the generator fail.
    fs::copy(NB_SAMPLE_SOURCES, src, fs::copy_options::recursive);
    nbtest::WriteBytes(src / "_start.txt", "\xF0\x9F\x98\x80\n"); // an emoji
    std::string cmd = std::string(NB_MKSAMPLE) + " " + src.string() + " " + (nbtest::TempDir() / "out").string() +
                      " 2>" + (nbtest::TempDir() / "err.txt").string();
    EXPECT_NE(std::system(cmd.c_str()), 0);
    EXPECT_NE(nbtest::ReadBytes(nbtest::TempDir() / "err.txt").find("_start.txt:1: a character has no CP932 form"),
              std::string::npos);
}

} // namespace
