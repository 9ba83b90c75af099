// picture-seeds CORPUS_FOLDER
// Writes the small seed pictures of the picture fuzz targets into
// CORPUS_FOLDER/fuzz_<format>/, always the same bytes.
#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "hbm_writer.hpp"
#include "picture_writers.hpp"
#include "platform/files.hpp"

namespace {

namespace fs = std::filesystem;

// Creates the target's folder on demand. A failure is reported here and returned, so callers need
// only collect the result.
bool Write(const fs::path& folder, const char* target, const char* name, const picw::Bytes& bytes)
{
    const fs::path dir = folder / target;
    fs::create_directories(dir);
    if (!plat::WriteFileAtomic(dir / name, bytes)) {
        std::fprintf(stderr, "picture-seeds: cannot write %s\n", (dir / name).c_str());
        return false;
    }
    return true;
}

picw::PngImage Png(uint32_t w, uint32_t h, int type, int depth, int channels, bool interlaced)
{
    picw::PngImage p;
    p.width = w;
    p.height = h;
    p.colorType = type;
    p.bitDepth = depth;
    p.interlaced = interlaced;
    const auto pixels = picw::GradientPixels(w, h, channels, w + h);
    // Samples below 8 bits share bytes, so the row is rounded up: 11 grey pixels of 2 bits are 22
    // bits, 3 bytes.
    const size_t rowBytes = (size_t(w) * channels * depth + 7) / 8;
    for (uint32_t y = 0; y < h; ++y) {
        picw::Bytes row(rowBytes);
        // The gradient serves as raw row bytes, whatever the depth. A 9-pixel RGBA row of 16 bits
        // takes 72 bytes while the start moves on by only 36 a row, so the modulo keeps the last
        // rows inside the data.
        for (size_t i = 0; i < rowBytes; ++i)
            row[i] = pixels[(size_t(y) * w * channels + i) % pixels.size()];
        p.rows.push_back(row);
    }
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: picture-seeds CORPUS_FOLDER\n");
        return 2;
    }
    const fs::path out = argv[1];
    // Results are joined with &=, which still runs the right side, so one failed write does not
    // stop the later seeds.
    bool ok = true;

    picw::BmpImage b24;
    b24.width = 5;
    b24.height = 4;
    // BMP rows are padded to four bytes: 5 pixels of 3 bytes are 15, so each of the 4 rows is 16
    // bytes.
    b24.rows = picw::GradientPixels(16, 4, 1, 1);
    ok &= Write(out, "fuzz_bmp", "rgb24.bmp", picw::EncodeBmp(b24));
    picw::BmpImage b8;
    b8.width = 6;
    b8.height = 3;
    b8.bits = 8;
    b8.clrUsed = 4;
    // Four entries of B, G, R and a zero byte: black, blue, green and red. The pixel bytes below
    // must stay under 4 to match clrUsed.
    b8.table = {0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};
    // Three rows of 6 indexes, each followed by 2 padding bytes.
    b8.rows = {0, 1, 2, 3, 2, 1, 0, 0, 3, 3, 1, 1, 0, 0, 0, 0, 2, 2, 2, 2, 0, 0, 0, 0};
    ok &= Write(out, "fuzz_bmp", "palette8.bmp", picw::EncodeBmp(b8));
    picw::BmpImage v5;
    v5.width = 3;
    // A negative height marks rows stored top first.
    v5.height = -2;
    v5.bits = 32;
    v5.infoSize = 124;
    v5.compression = 3;
    v5.rows = picw::GradientPixels(3, 2, 4, 2);
    auto v5bytes = picw::EncodeBmp(v5);
    // Red, green, blue and alpha masks, low byte first, for pixels stored as B, G, R, A. They
    // belong at 54, after the 14-byte file header and the first 40 bytes of the info header, and
    // overwrite bytes there without changing the file's size.
    const uint8_t masks[16] = {0, 0, 0xff, 0, 0, 0xff, 0, 0, 0xff, 0, 0, 0, 0, 0, 0, 0xff};
    std::copy(masks, masks + 16, v5bytes.begin() + 54);
    ok &= Write(out, "fuzz_bmp", "v5-top-down.bmp", v5bytes);

    std::vector<uint16_t> hbm(7 * 5);
    // The largest value is 34 * 1237 = 42058, so nothing wraps in 16 bits.
    for (size_t i = 0; i < hbm.size(); ++i)
        hbm[i] = uint16_t(i * 1237);
    ok &= Write(out, "fuzz_hbm", "raw.hbm", WriteHbm(7, 5, hbm, 0));
    ok &= Write(out, "fuzz_hbm", "zlib-bottom.hbm", WriteHbm(7, 5, hbm, 0x30));

    ok &= Write(out, "fuzz_png", "rgb.png", picw::EncodePng(Png(9, 7, PNG_COLOR_TYPE_RGB, 8, 3, false)));
    ok &= Write(out, "fuzz_png", "rgba16-interlaced.png",
                picw::EncodePng(Png(9, 7, PNG_COLOR_TYPE_RGB_ALPHA, 16, 4, true)));
    ok &= Write(out, "fuzz_png", "grey2.png", picw::EncodePng(Png(11, 3, PNG_COLOR_TYPE_GRAY, 2, 1, false)));
    auto palette = Png(8, 4, PNG_COLOR_TYPE_PALETTE, 4, 1, false);
    // Four-bit indexes can reach 15, so the palette needs all 16 entries of three bytes.
    palette.palette = picw::GradientPixels(16, 1, 3, 5);
    // Fewer alpha values than colours is valid in PNG; the entries without one count as opaque.
    palette.paletteAlpha = {255, 128, 0};
    ok &= Write(out, "fuzz_png", "palette4-trns.png", picw::EncodePng(palette));

    picw::JpegImage jpeg;
    jpeg.width = 24;
    jpeg.height = 16;
    jpeg.pixels = picw::GradientPixels(24, 16, 3, 9);
    ok &= Write(out, "fuzz_jpeg", "rgb.jpg", picw::EncodeJpeg(jpeg));
    // The copies keep the size, but each needs new pixels because the bytes a pixel change with
    // the component count.
    picw::JpegImage grey = jpeg;
    grey.components = 1;
    grey.pixels = picw::GradientPixels(24, 16, 1, 9);
    ok &= Write(out, "fuzz_jpeg", "grey.jpg", picw::EncodeJpeg(grey));
    picw::JpegImage cmyk = jpeg;
    cmyk.components = 4;
    cmyk.pixels = picw::GradientPixels(24, 16, 4, 9);
    ok &= Write(out, "fuzz_jpeg", "cmyk-adobe.jpg", picw::EncodeJpeg(cmyk));

    picw::TiffImage rgb;
    rgb.width = 9;
    rgb.height = 7;
    // Seven rows at 3 a strip leave a last strip of one row.
    rgb.rowsPerStrip = 3;
    rgb.pixels = picw::GradientPixels(9, 7, 3, 4);
    ok &= Write(out, "fuzz_tiff", "rgb-strips.tif", picw::EncodeTiff(rgb));
    picw::TiffImage lzw = rgb;
    lzw.compression = COMPRESSION_LZW;
    ok &= Write(out, "fuzz_tiff", "rgb-lzw.tif", picw::EncodeTiff(lzw));
    picw::TiffImage tiled = rgb;
    // 20 by 17 is no multiple of 16, so two by two tiles are needed and those at the right and
    // bottom are only partly covered.
    tiled.width = 20;
    tiled.height = 17;
    tiled.tileSize = 16;
    tiled.pixels = picw::GradientPixels(20, 17, 3, 4);
    ok &= Write(out, "fuzz_tiff", "tiled.tif", picw::EncodeTiff(tiled));
    picw::TiffImage pal;
    pal.width = 6;
    pal.height = 2;
    pal.samplesPerPixel = 1;
    pal.photometric = PHOTOMETRIC_PALETTE;
    for (int i = 0; i < 256; ++i) {
        // TIFF colour maps are 16-bit; times 257 stretches 0..255 over the full range, as 255 *
        // 257 = 65535.
        pal.red.push_back(uint16_t(i * 257));
        pal.green.push_back(uint16_t((255 - i) * 257));
        pal.blue.push_back(0x8080);
    }
    pal.pixels = picw::GradientPixels(6, 2, 1, 6);
    ok &= Write(out, "fuzz_tiff", "palette.tif", picw::EncodeTiff(pal));
    return ok ? 0 : 1;
}
