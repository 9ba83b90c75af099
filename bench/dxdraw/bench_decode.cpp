// Decoding an 800 x 600 picture of each format into a packed DIB (and, for
// BMP and HBM, into a surface) against a floor: the bare library loop, zlib's
// uncompress, or memcpy of the pixel bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "dxdraw/decoders.hpp"
#include "dxdraw/surface.hpp"
#include "dxdraw/tiff_memory.hpp"
#include "hbm_writer.hpp"
#include "picture_writers.hpp"
#include "platform/headless/headless_platform.hpp"
#include "ratio_reporter.hpp"

namespace {

constexpr uint32_t W = 800, H = 600;

// The encoded input files, all made from the same generated pixels and kept in memory so that no
// disk access enters the timings.
struct Pictures {
    picw::Bytes jpeg, pngRgba, pngRgb, pngPalette, tiffRaw, tiffLzw, bmp, hbmRaw, hbmZlib;
    picw::Bytes hbmRows;  // the unpacked HBM rows
};

// Encodes everything once, on the first call. The registration functions make that call before any
// benchmark runs, and since the result is static and const, pointers to its members stay valid
// throughout.
const Pictures& Get()
{
    static const Pictures p = [] {
        Pictures p;
        const auto rgb = picw::GradientPixels(W, H, 3, 11);
        const auto rgba = picw::GradientPixels(W, H, 4, 11);
        picw::JpegImage j;
        j.width = W;
        j.height = H;
        j.pixels = rgb;
        j.quality = 90;
        p.jpeg = picw::EncodeJpeg(j);
        // Cuts a flat pixel array into the separate rows the PNG writer takes. A row is W *
        // channels bytes: 3200 for RGBA, 2400 for RGB and 800 for palette indexes.
        auto png = [&](int type, int channels, const picw::Bytes& px) {
            picw::PngImage i;
            i.width = W;
            i.height = H;
            i.colorType = type;
            for (uint32_t y = 0; y < H; ++y)
                i.rows.emplace_back(px.begin() + y * W * channels, px.begin() + (y + 1) * W * channels);
            return i;
        };
        p.pngRgba = picw::EncodePng(png(PNG_COLOR_TYPE_RGB_ALPHA, 4, rgba));
        p.pngRgb = picw::EncodePng(png(PNG_COLOR_TYPE_RGB, 3, rgb));
        picw::Bytes indexes(W * H);
        // Combining two colour bytes gives indexes anywhere from 0 to 255, so the palette set
        // below needs all 256 entries.
        for (size_t i = 0; i < indexes.size(); ++i)
            indexes[i] = rgb[3 * i] ^ rgb[3 * i + 1];
        auto pal = png(PNG_COLOR_TYPE_PALETTE, 1, indexes);
        pal.palette = picw::GradientPixels(256, 1, 3, 2);
        p.pngPalette = picw::EncodePng(pal);
        picw::TiffImage t;
        t.width = W;
        t.height = H;
        // 600 rows in strips of 16 make 38 strips, the last with only 8 rows. FloorTiff has to
        // cope with that short strip.
        t.rowsPerStrip = 16;
        t.pixels = rgb;
        p.tiffRaw = picw::EncodeTiff(t);
        // Only the compression changes, so the two TIFF files hold the same pixels in the same
        // strips.
        t.compression = COMPRESSION_LZW;
        p.tiffLzw = picw::EncodeTiff(t);
        picw::BmpImage b;
        b.width = W;
        b.height = H;
        b.rows = rgb;
        p.bmp = picw::EncodeBmp(b);
        // Packs each pixel into 5 bits per channel, the first byte highest. For 255, 128, 8 that
        // is 31 << 10 | 16 << 5 | 1 = 0x7e01.
        std::vector<uint16_t> px(W * H);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = uint16_t((rgb[3 * i] >> 3) << 10 | (rgb[3 * i + 1] >> 3) << 5 | rgb[3 * i + 2] >> 3);
        p.hbmRaw = WriteHbm(W, H, px, 0x20);
        p.hbmZlib = WriteHbm(W, H, px, 0x30);
        // The raw file's rows begin at byte 16. Their size is later used for the memcpy floor and
        // as the output size of the zlib floor.
        p.hbmRows.assign(p.hbmRaw.begin() + 16, p.hbmRaw.end());
        return p;
    }();
    return p;
}

// Only a view: the bytes must outlive the call that receives it. Here they belong to the static
// pictures.
std::span<const uint8_t> S(const picw::Bytes& b) { return {b.data(), b.size()}; }

void OursJpeg(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeJpegToDib(S(Get().jpeg)));
}
BENCHMARK(OursJpeg)->Name("ours/jpeg_q90");

void FloorJpeg(benchmark::State& state)
{
    const auto& data = Get().jpeg;
    // Allocated once, outside the loop, so the floor measures decoding and not allocation.
    std::vector<uint8_t> out(size_t(W) * 3 * H);
    for (auto _ : state) {
        jpeg_decompress_struct c;
        jpeg_error_mgr err;
        // The error manager has to be in place before the decompressor is created, because
        // creation itself can report errors. The standard one ends the process on a fatal error.
        c.err = jpeg_std_error(&err);
        jpeg_create_decompress(&c);
        jpeg_mem_src(&c, data.data(), data.size());
        jpeg_read_header(&c, TRUE);
        // A libjpeg-turbo extension that delivers the bytes in blue, green, red order. It must be
        // set after the header is read, which chooses a default, and before decompression starts.
        c.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&c);
        // The library advances output_scanline itself, so it serves as both loop condition and row
        // index. Rows are packed at 2400 bytes without padding.
        while (c.output_scanline < c.output_height) {
            JSAMPROW row = out.data() + size_t(c.output_scanline) * W * 3;
            jpeg_read_scanlines(&c, &row, 1);
        }
        jpeg_finish_decompress(&c);
        jpeg_destroy_decompress(&c);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FloorJpeg)->Name("floor/jpeg_q90");

// The read position in a PNG held in memory. FloorPng makes a new one per iteration, so each
// decode starts at the first byte.
struct PngCursor {
    const uint8_t* p;
    size_t left;
};

void BareRead(png_structp png, png_bytep out, size_t n)
{
    auto* c = static_cast<PngCursor*>(png_get_io_ptr(png));
    std::memcpy(out, c->p, n);
    c->p += n;
    c->left -= n;
}

void OursPng(benchmark::State& state, const picw::Bytes* file)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodePngToDib(S(*file)));
}

// Plain libpng with no transforms requested, so rows arrive in the file's own format. For the
// palette picture that means 800 index bytes per row, not expanded colours.
void FloorPng(benchmark::State& state, const picw::Bytes* file)
{
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        PngCursor cursor{file->data(), file->size()};
        png_set_read_fn(png, &cursor, BareRead);
        png_read_info(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        std::vector<uint8_t> pixels(rowBytes * H);
        // png_read_image wants a pointer for each row, so they are set into one contiguous block.
        // Both vectors are made inside the loop and their cost is part of this floor.
        std::vector<png_bytep> rows(H);
        for (uint32_t y = 0; y < H; ++y)
            rows[y] = pixels.data() + y * rowBytes;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

// Registered at run time because the cases need pointers to files that exist only once Get has
// encoded them.
void RegisterPng()
{
    const Pictures& p = Get();
    const struct {
        const char* name;
        const picw::Bytes* file;
    } cases[] = {{"png_rgba", &p.pngRgba}, {"png_rgb", &p.pngRgb}, {"png_palette", &p.pngPalette}};
    for (const auto& c : cases) {
        benchmark::RegisterBenchmark((std::string("ours/") + c.name).c_str(), OursPng, c.file);
        benchmark::RegisterBenchmark((std::string("floor/") + c.name).c_str(), FloorPng, c.file);
    }
}

void OursTiff(benchmark::State& state, const picw::Bytes* file)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeTiffToDib(S(*file)));
}

// Returning 0 tells libtiff that the file can't be mapped, so it reads through TiffMemRead
// instead. The other stubs have nothing to do: the file is opened for reading only and its memory
// belongs to the caller.
int NoMap(thandle_t, void**, toff_t*) { return 0; }
void NoUnmap(thandle_t, void*, toff_t) {}
tmsize_t NoWrite(thandle_t, void*, tmsize_t) { return 0; }
int NoClose(thandle_t) { return 0; }

void FloorTiff(benchmark::State& state, const picw::Bytes* file)
{
    std::vector<uint8_t> pixels(size_t(W) * 3 * H);
    for (auto _ : state) {
        // The position starts at 0 again for each iteration, since the previous decode left it
        // somewhere in the file.
        TiffMemState st{file->data(), file->size(), 0};
        TIFF* tif = TIFFClientOpen("", "r", &st, TiffMemRead, NoWrite, TiffMemSeek, NoClose, TiffMemSize,
                                   NoMap, NoUnmap);
        const tstrip_t strips = TIFFNumberOfStrips(tif);
        const tmsize_t stripSize = TIFFStripSize(tif);
        // A full strip is 16 * 2400 = 38400 bytes, so strip 37 starts at 1420800. Its 8 rows add
        // 19200, which ends exactly at the 1440000 bytes of the buffer.
        for (tstrip_t s = 0; s < strips; ++s)
            TIFFReadEncodedStrip(tif, s, pixels.data() + size_t(s) * stripSize, stripSize);
        TIFFClose(tif);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void RegisterTiff()
{
    const Pictures& p = Get();
    benchmark::RegisterBenchmark("ours/tiff_raw", OursTiff, &p.tiffRaw);
    benchmark::RegisterBenchmark("floor/tiff_raw", FloorTiff, &p.tiffRaw);
    benchmark::RegisterBenchmark("ours/tiff_lzw", OursTiff, &p.tiffLzw);
    benchmark::RegisterBenchmark("floor/tiff_lzw", FloorTiff, &p.tiffLzw);
}

// One surface of the given depth is reused for all iterations, so its creation isn't timed but
// loading over an earlier picture is.
void OursLoad(benchmark::State& state, const picw::Bytes* file, int depth)
{
    SurfaceRef s(CreateSurface(depth));
    for (auto _ : state)
        benchmark::DoNotOptimize(s->LoadFromMemory(S(*file)));
}

// Both vectors are filled on construction, so their pages are already present when the loop starts
// and no page faults are timed.
void FloorCopy(benchmark::State& state, size_t bytes)
{
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::ClobberMemory();
    }
}

void FloorUncompress(benchmark::State& state)
{
    const auto& file = Get().hbmZlib;
    std::vector<uint8_t> out(Get().hbmRows.size());
    for (auto _ : state) {
        // In: the room in out; out: the bytes written. It is therefore set again in each
        // iteration.
        uLongf size = out.size();
        // The compressed data starts at byte 20 of this file, four bytes later than the rows in
        // the raw one.
        uncompress(out.data(), &size, file.data() + 20, uLong(file.size() - 20));
        benchmark::ClobberMemory();
    }
}

void RegisterFiles()
{
    const Pictures& p = Get();
    benchmark::RegisterBenchmark("ours/bmp", OursLoad, &p.bmp, 32);
    // The floor copies only the pixel bytes, so the 54 bytes in front of them are subtracted from
    // the file size.
    benchmark::RegisterBenchmark("floor/bmp", FloorCopy, p.bmp.size() - 54);
    benchmark::RegisterBenchmark("ours/hbm_raw", OursLoad, &p.hbmRaw, 16);
    benchmark::RegisterBenchmark("floor/hbm_raw", FloorCopy, p.hbmRows.size());
    benchmark::RegisterBenchmark("ours/hbm_zlib", OursLoad, &p.hbmZlib, 16);
    benchmark::RegisterBenchmark("floor/hbm_zlib", FloorUncompress);
}

} // namespace

int main(int argc, char** argv)
{
    // Must live until the benchmarks have finished, as they create surfaces while running; leaving
    // main takes it down.
    plat::ScopedPlatform platform(std::make_unique<plat::HeadlessPlatform>());
    RegisterPng();
    RegisterTiff();
    RegisterFiles();
    return RunWithRatios(argc, argv);
}
