/*
 * Turns picture descriptions into complete file images held in byte vectors. Each encoder stands
 * alone and differs in how it collects output: libpng appends through a callback, libjpeg fills a
 * buffer it allocates itself, libtiff reads, writes and seeks in a TiffBuffer, and BMP fields are
 * pushed one by one. Pixel data is passed on as given, so the caller's buffers must be as long as
 * the stated sizes imply. Errors that reach Fail end the process instead of being returned.
 */
#include "picture_writers.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <jpeglib.h>
#include <tiffio.h>

namespace picw {
namespace {

[[noreturn]] void Fail(const char* what, const char* message)
{
    std::fprintf(stderr, "picture writer: %s: %s\n", what, message ? message : "");
    std::abort();
}

// The io pointer is the Bytes object that EncodePng registered with png_set_write_fn; each chunk
// of output goes to its end.
void PngAppend(png_structp png, png_bytep data, size_t n)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// An empty function is passed because libpng, given a null flush callback, would fall back to its
// own, which treats the io pointer as a FILE.
void PngFlush(png_structp) {}

// libpng requires that its error callback does not return. Fail aborts, so EncodePng needs no
// setjmp.
[[noreturn]] void PngWriteError(png_structp, png_const_charp message) { Fail("png", message); }

void Put16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A growable in-memory file for libtiff's callbacks. The position may lie beyond the end: a read
// there yields 0 bytes, and a write fills the gap with zeros.
struct TiffBuffer {
    Bytes bytes;
    uint64_t position = 0;
};

tmsize_t TiffRead(thandle_t h, void* buf, tmsize_t n)
{
    auto* t = static_cast<TiffBuffer*>(h);
    if (t->position >= t->bytes.size())
        return 0;
    const size_t count = std::min<uint64_t>(uint64_t(n), t->bytes.size() - t->position);
    std::memcpy(buf, t->bytes.data() + t->position, count);
    t->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t TiffWrite(thandle_t h, void* buf, tmsize_t n)
{
    auto* t = static_cast<TiffBuffer*>(h);
    const uint64_t end = t->position + uint64_t(n);
    // The buffer grows but never shrinks here, so libtiff can go back and patch earlier offsets.
    // With 10 bytes and position 8, writing 4 bytes extends it to 12.
    if (end > t->bytes.size())
        t->bytes.resize(end);
    std::memcpy(t->bytes.data() + t->position, buf, size_t(n));
    t->position = end;
    return n;
}

toff_t TiffSeek(thandle_t h, toff_t off, int whence)
{
    auto* t = static_cast<TiffBuffer*>(h);
    // The offset type is unsigned, so it is cast to signed below to let a negative distance move
    // backwards. A whence other than SEEK_SET or SEEK_CUR counts from the end.
    const int64_t base = whence == SEEK_SET ? 0
                         : whence == SEEK_CUR ? int64_t(t->position)
                                              : int64_t(t->bytes.size());
    t->position = uint64_t(base + int64_t(off));
    return t->position;
}

int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffBuffer*>(h)->bytes.size(); }
// Returning 0 says that mapping is not available, so libtiff uses the read callback.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

} // namespace

Bytes EncodePng(const PngImage& image)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteError, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!png || !info)
        Fail("png", "no structures");
    png_set_write_fn(png, &out, PngAppend, PngFlush);
    png_set_IHDR(png, info, image.width, image.height, image.bitDepth, image.colorType,
                 image.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // An incomplete triple at the end is dropped: 7 bytes give two colours.
    for (size_t i = 0; i + 2 < image.palette.size(); i += 3)
        palette.push_back(png_color{image.palette[i], image.palette[i + 1], image.palette[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // Palette alphas take precedence; a transparent key is ignored when both are given.
    if (!image.paletteAlpha.empty()) {
        png_set_tRNS(png, info, image.paletteAlpha.data(), static_cast<int>(image.paletteAlpha.size()),
                     nullptr);
    } else if (!image.transparentKey.empty()) {
        png_color_16 key{};
        key.gray = image.transparentKey[0];
        if (image.transparentKey.size() >= 3) {
            key.red = image.transparentKey[0];
            key.green = image.transparentKey[1];
            key.blue = image.transparentKey[2];
        }
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    std::vector<png_bytep> rows;
    // libpng keeps these pointers without copying the rows, so rows and image must live until
    // png_write_png returns. It reads one pointer for each of image.height rows.
    for (const Bytes& r : image.rows)
        rows.push_back(const_cast<png_bytep>(r.data()));
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes EncodeJpeg(const JpegImage& image)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates one with malloc and may replace it as it grows. mem and
    // size are final after jpeg_finish_compress, and the caller has to free the buffer.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = image.width;
    c.image_height = image.height;
    c.input_components = image.components;
    c.in_color_space = image.components == 1 ? JCS_GRAYSCALE
                       : image.components == 4 ? JCS_CMYK
                                               : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also reset quality and
    // sampling, so those follow.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, image.quality, TRUE);
    if (image.components == 4) {
        jpeg_set_colorspace(&c, JCS_CMYK);
        // jpeg_set_colorspace sets this flag itself, so the choice has to come after it. Only the
        // marker is decided here; the samples are written as they are.
        c.write_Adobe_marker = image.adobeInverted ? TRUE : FALSE;
    }
    if (image.fullChroma) {
        for (int i = 0; i < c.num_components; ++i) {
            c.comp_info[i].h_samp_factor = 1;
            c.comp_info[i].v_samp_factor = 1;
        }
    }
    jpeg_start_compress(&c, TRUE);
    const size_t stride = size_t(image.width) * image.components;
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the row.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.pixels.data() + c.next_scanline * stride);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    Bytes out(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

Bytes EncodeTiff(const TiffImage& image)
{
    TiffBuffer buffer;
    TIFF* tif = TIFFClientOpen("memory", "w", &buffer, TiffRead, TiffWrite, TiffSeek, TiffClose,
                               TiffSize, TiffMap, TiffUnmap);
    if (!tif)
        Fail("tiff", "open");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, image.bitsPerSample);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, image.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, image.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, image.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, image.compression);
    if (image.extraAlpha) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // libtiff reads 2^bitsPerSample entries from each of the three arrays.
    if (!image.red.empty())
        TIFFSetField(tif, TIFFTAG_COLORMAP, image.red.data(), image.green.data(), image.blue.data());
    // Three samples per pixel make 3 planes of 1 sample each when separate, or 1 plane of 3 when
    // contiguous.
    const uint32_t planes = image.planar == PLANARCONFIG_SEPARATE ? image.samplesPerPixel : 1;
    const uint32_t samplesInRow = image.planar == PLANARCONFIG_SEPARATE ? 1 : image.samplesPerPixel;
    // Rows are padded to whole bytes: 10 one-bit pixels take (10 + 7) / 8 = 2 bytes.
    const size_t rowBytes = (size_t(image.width) * samplesInRow * image.bitsPerSample + 7) / 8;
    const size_t planeBytes = rowBytes * image.height;
    if (image.tileSize) {
        const uint32_t t = image.tileSize;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, t);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, t);
        // Tiles are copied pixel by pixel, so this path needs pixels of a whole number of bytes.
        const size_t bytesPerPixel = samplesInRow * image.bitsPerSample / 8;
        Bytes tile(size_t(t) * t * bytesPerPixel);
        for (uint32_t p = 0; p < planes; ++p)
            for (uint32_t ty = 0; ty < image.height; ty += t)
                for (uint32_t tx = 0; tx < image.width; tx += t) {
                    // Edge tiles are written at full size, and clearing keeps the previous tile's
                    // pixels out of the unused part. With width 20 and tile size 16, the second
                    // tile gets 4 columns and 12 of zeros.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (uint32_t y = 0; y < t && ty + y < image.height; ++y)
                        for (uint32_t x = 0; x < t && tx + x < image.width; ++x)
                            std::memcpy(&tile[(size_t(y) * t + x) * bytesPerPixel],
                                        &image.pixels[p * planeBytes + (ty + y) * rowBytes +
                                                      (tx + x) * bytesPerPixel],
                                        bytesPerPixel);
                    TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, tx, ty, 0, static_cast<uint16_t>(p)),
                                         tile.data(), static_cast<tmsize_t>(tile.size()));
                }
    } else {
        const uint32_t rps = image.rowsPerStrip ? image.rowsPerStrip : image.height;
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rps);
        for (uint32_t p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < image.height; ++y)
                TIFFWriteScanline(tif, const_cast<uint8_t*>(&image.pixels[p * planeBytes + y * rowBytes]),
                                  y, static_cast<uint16_t>(p));
    }
    // Closing writes the directory through the callbacks, so the buffer is complete only after
    // this call.
    TIFFClose(tif);
    return buffer.bytes;
}

Bytes EncodeBmp(const BmpImage& image)
{
    Bytes out;
    // bfOffBits counts everything before the rows. A 40-byte header with a 1024-byte table and no
    // masks or gap gives 14 + 40 + 1024 = 1078.
    const uint32_t headerEnd = 14 + image.infoSize + uint32_t(image.masks.size()) +
                               uint32_t(image.table.size());
    const uint32_t offBits = headerEnd + uint32_t(image.gap.size());
    out.push_back('B');
    out.push_back('M');
    Put32(out, offBits + uint32_t(image.rows.size()));
    Put32(out, 0);
    Put32(out, offBits);
    Put32(out, image.infoSize);
    Put32(out, static_cast<uint32_t>(image.width));
    Put32(out, static_cast<uint32_t>(image.height));
    Put16(out, 1);
    Put16(out, image.bits);
    Put32(out, image.compression);
    Put32(out, uint32_t(image.rows.size()));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, image.clrUsed);
    Put32(out, 0);
    // 54 bytes are written so far. A larger infoSize is filled up with zeros, while one below 40
    // would cut off fields just written.
    out.resize(14 + image.infoSize, 0);
    out.insert(out.end(), image.masks.begin(), image.masks.end());
    out.insert(out.end(), image.table.begin(), image.table.end());
    out.insert(out.end(), image.gap.begin(), image.gap.end());
    out.insert(out.end(), image.rows.begin(), image.rows.end());
    return out;
}

Bytes GradientPixels(uint32_t width, uint32_t height, int channels, uint32_t seed)
{
    Bytes out(size_t(width) * height * channels);
    uint32_t state = seed * 2654435761u + 1;
    size_t i = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                // Unsigned arithmetic wraps, so a seed gives the same picture on each run. The
                // noise comes from the top bits because the low bits of such a generator repeat
                // quickly.
                state = state * 1664525u + 1013904223u;
                const uint32_t noise = (state >> 24) & 15;
                const uint32_t base = c == 0 ? x * 255 / (width ? width : 1)
                                      : c == 1 ? y * 255 / (height ? height : 1)
                                               : (x + y) * 255 / (width + height ? width + height : 1);
                // Colour wraps instead of clamping: base 254 plus noise 15 is 269, stored as 13.
                // Alpha takes no noise and stays within 128 to 255.
                out[i++] = static_cast<uint8_t>(c == 3 ? 128 + (base >> 1) : (base + noise) & 0xff);
            }
    return out;
}

} // namespace picw
