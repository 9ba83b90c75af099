/*
 * Encodes RGBA images as PNG, JPEG, TIFF and BMP, and 16-bit samples as WAV, each into a byte
 * vector. PNG, JPEG and TIFF go through their C libraries, with callbacks or a memory destination
 * in place of a file; BMP and WAV headers are written field by field. The C libraries' failures
 * are turned into EncodeError once control is back in C++ code, and guards or explicit calls
 * release the library objects on the way out.
 */
#include "picture_writers.hpp"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "saf/byte_writer.hpp"

namespace mksample {

namespace {

// libpng's write callbacks into a vector; errors leave by longjmp to the
// one setjmp in the encoder (no C++ objects are made after it).
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
    // The pointer is the output vector registered with png_set_write_fn.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Must exist although it does nothing: given a null flush function, libpng falls back to one that
// treats the pointer as a FILE.
void PngFlush(png_structp) {}

// Releases both structs on return and on throw; the destroy call accepts pointers that are still
// null.
struct PngGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngGuard() { png_destroy_write_struct(&png, &info); }
};

std::vector<uint8_t> EncodePng(const Rgba& image, bool palette) {
    std::vector<uint8_t> out;
    std::vector<png_color> colours;
    std::vector<png_byte> alphas;
    // Rows, palette and row pointers are built before setjmp, since a longjmp past C++ destructors
    // is undefined.
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(image.height));
    if (palette) {
        for (int y = 0; y < image.height; ++y) {
            std::vector<uint8_t>& row = rows[static_cast<size_t>(y)];
            // Four pixels share a byte and the last byte may be part filled: width 5 gives (10 +
            // 7) / 8 = 2 bytes.
            row.assign(static_cast<size_t>((image.width * 2 + 7) / 8), 0);
            for (int x = 0; x < image.width; ++x) {
                const uint8_t* p = image.At(x, y);
                // Palette entries are numbered in order of first appearance. Opacity is part of
                // the match, so one colour with two opacities takes two entries.
                size_t i = 0;
                for (; i < colours.size(); ++i)
                    if (colours[i].red == p[0] && colours[i].green == p[1] && colours[i].blue == p[2] &&
                        alphas[i] == p[3])
                        break;
                if (i == colours.size()) {
                    // Two bits can index four entries.
                    if (colours.size() == 4)
                        throw EncodeError("more than four colours in a 2-bit picture");
                    colours.push_back({p[0], p[1], p[2]});
                    alphas.push_back(p[3]);
                }
                // The leftmost pixel sits in the highest bits: x = 5 goes into byte 1, shifted by
                // 6 - 2 x 1 = 4.
                row[static_cast<size_t>(x / 4)] |= static_cast<uint8_t>(i << (6 - 2 * (x % 4)));
            }
        }
    } else {
        for (int y = 0; y < image.height; ++y)
            rows[static_cast<size_t>(y)].assign(image.At(0, y), image.At(0, y) + image.width * 4);
    }
    std::vector<png_bytep> pointers;
    for (auto& r : rows)
        pointers.push_back(r.data());

    PngGuard g;
    g.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!g.png)
        throw EncodeError("png_create_write_struct failed");
    g.info = png_create_info_struct(g.png);
    if (!g.info)
        throw EncodeError("png_create_info_struct failed");
    volatile bool failed = false;
    // Without custom error handlers, libpng's errors return here. The flag moves the throw to
    // after the branch.
    if (setjmp(png_jmpbuf(g.png))) {
        failed = true;
    } else {
        png_set_write_fn(g.png, &out, PngWrite, PngFlush);
        png_set_IHDR(g.png, g.info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                     palette ? 2 : 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (palette) {
            // Palette and opacities must be set before png_write_info, which writes them out.
            // Entry i of one belongs to entry i of the other.
            png_set_PLTE(g.png, g.info, colours.data(), static_cast<int>(colours.size()));
            png_set_tRNS(g.png, g.info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
        }
        png_write_info(g.png, g.info);
        png_write_image(g.png, pointers.data());
        png_write_end(g.png, nullptr);
    }
    if (failed)
        throw EncodeError("libpng failed");
    return out;
}

} // namespace

std::vector<uint8_t> EncodePngRgba(const Rgba& image) { return EncodePng(image, false); }
std::vector<uint8_t> EncodePngPalette2(const Rgba& image) { return EncodePng(image, true); }

namespace {

struct JpegError {
    // Must stay the first member: JpegErrorExit casts the pointer to it back to the whole struct.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process.
void JpegErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

} // namespace

std::vector<uint8_t> EncodeJpeg(const Rgba& image) {
    std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * 3);
    jpeg_compress_struct info;
    JpegError err;
    // The error manager is installed before jpeg_create_compress, because that call can already
    // report errors.
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    volatile bool failed = false;
    if (setjmp(err.jump)) {
        failed = true;
    } else {
        jpeg_create_compress(&info);
        // libjpeg allocates the buffer with malloc and stores its address and size here; it is
        // ours to free.
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = static_cast<JDIMENSION>(image.width);
        info.image_height = static_cast<JDIMENSION>(image.height);
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // The defaults depend on the input colour space, so that is set first, and the quality
        // after.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 95, TRUE);
        jpeg_start_compress(&info, TRUE);
        // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
        while (info.next_scanline < info.image_height) {
            // Drops the fourth byte of each pixel: JPEG has no opacity.
            const uint8_t* src = image.At(0, static_cast<int>(info.next_scanline));
            for (int x = 0; x < image.width; ++x)
                std::memcpy(&rgb[static_cast<size_t>(x) * 3], src + x * 4, 3);
            JSAMPROW row = rgb.data();
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
    }
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out;
    // The buffer is freed after a failure too, but its content is taken only after a finished
    // compression.
    if (buffer) {
        if (!failed)
            out.assign(buffer, buffer + size);
        free(buffer);
    }
    if (failed)
        throw EncodeError("libjpeg failed");
    return out;
}

namespace {

// A growing memory file for libtiff's client procedures.
struct TiffMemory {
    std::vector<uint8_t> bytes;
    // May lie past the end; the next write then grows the vector up to it.
    toff_t pos = 0;
};

tsize_t TiffRead(thandle_t h, tdata_t buf, tsize_t n) {
    auto* m = static_cast<TiffMemory*>(h);
    if (m->pos >= m->bytes.size())
        return 0;
    size_t k = std::min(static_cast<size_t>(n), m->bytes.size() - static_cast<size_t>(m->pos));
    std::memcpy(buf, m->bytes.data() + m->pos, k);
    m->pos += k;
    return static_cast<tsize_t>(k);
}
tsize_t TiffWrite(thandle_t h, tdata_t buf, tsize_t n) {
    auto* m = static_cast<TiffMemory*>(h);
    // Writes can land inside existing data, as libtiff goes back to fill in offsets, so the vector
    // grows only when the end moves.
    size_t end = static_cast<size_t>(m->pos) + static_cast<size_t>(n);
    if (m->bytes.size() < end)
        m->bytes.resize(end);
    std::memcpy(m->bytes.data() + m->pos, buf, static_cast<size_t>(n));
    m->pos = end;
    return n;
}
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<TiffMemory*>(h);
    // Values other than SEEK_CUR and SEEK_END count from the start.
    toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->bytes.size() : 0;
    m->pos = base + off;
    return m->pos;
}
// Nothing to close: the memory belongs to EncodeTiff.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TiffMemory*>(h)->bytes.size(); }
// Returning 0 says that mapping is not available, so libtiff uses the read procedure.
int TiffMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void TiffUnmap(thandle_t, tdata_t, toff_t) {}

// Closes the handle when EncodeTiff leaves by an exception.
struct TiffGuard {
    TIFF* tif = nullptr;
    ~TiffGuard() {
        if (tif)
            TIFFClose(tif);
    }
};

} // namespace

std::vector<uint8_t> EncodeTiff(const Rgba& image) {
    // Declared before the guard so that it is destroyed after it: TIFFClose still writes into this
    // memory.
    TiffMemory memory;
    TiffGuard g;
    g.tif = TIFFClientOpen("sample.tif", "w", &memory, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                           TiffUnmap);
    if (!g.tif)
        throw EncodeError("TIFFClientOpen failed");
    TIFFSetField(g.tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image.width));
    TIFFSetField(g.tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image.height));
    TIFFSetField(g.tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(g.tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    // Marks the fourth sample as opacity that is not multiplied into the colours.
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(g.tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    TIFFSetField(g.tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(g.tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(g.tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(g.tif, TIFFTAG_ROWSPERSTRIP, 64);
    TIFFSetField(g.tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    for (int y = 0; y < image.height; ++y) {
        // A copy, because TIFFWriteScanline takes a writable buffer.
        std::vector<uint8_t> row(image.At(0, y), image.At(0, y) + image.width * 4);
        if (TIFFWriteScanline(g.tif, row.data(), static_cast<uint32_t>(y), 0) < 0)
            throw EncodeError("TIFFWriteScanline failed");
    }
    // Closing writes the directory, so it must come before the bytes are returned. The null below
    // keeps the guard from closing again.
    TIFFClose(g.tif);
    g.tif = nullptr;
    return memory.bytes;
}

std::vector<uint8_t> EncodeBmp32(const Rgba& image) {
    // Rows of 4-byte pixels need no padding. A 2 x 2 picture has 16 pixel bytes and a file size of
    // 14 + 40 + 16 = 70.
    const uint32_t pixelBytes = static_cast<uint32_t>(image.width) * static_cast<uint32_t>(image.height) * 4;
    saf::ByteWriter w;
    // File header.
    w.U8('B');
    w.U8('M');
    w.U32(14 + 40 + pixelBytes);
    w.U16(0);
    w.U16(0);
    w.U32(14 + 40);
    // Info header.
    w.U32(40);
    w.U32(static_cast<uint32_t>(image.width));
    w.U32(static_cast<uint32_t>(image.height)); // positive: bottom-up
    w.U16(1);
    w.U16(32);
    w.U32(0); // BI_RGB
    w.U32(pixelBytes);
    w.U32(2835);
    w.U32(2835);
    w.U32(0);
    w.U32(0);
    // The last row goes first, to agree with the positive height.
    for (int y = image.height - 1; y >= 0; --y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            // BMP stores blue, green, red, then the fourth byte.
            w.U8(p[2]);
            w.U8(p[1]);
            w.U8(p[0]);
            w.U8(p[3]);
        }
    return w.Data();
}

std::vector<uint8_t> EncodeWav16(const std::vector<int16_t>& samples, int rate) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    saf::ByteWriter w;
    w.Fixed("RIFF", 4, ' ');
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data header make 36. For 4410 samples the field is 36 + 8820 = 8856.
    w.U32(36 + dataBytes);
    w.Fixed("WAVE", 4, ' ');
    w.Fixed("fmt ", 4, ' ');
    w.U32(16);
    w.U16(1); // PCM
    w.U16(1); // mono
    w.U32(static_cast<uint32_t>(rate));
    // Bytes per second, with one 2-byte sample per frame: 88200 at 44100 Hz.
    w.U32(static_cast<uint32_t>(rate) * 2);
    w.U16(2);
    w.U16(16);
    w.Fixed("data", 4, ' ');
    w.U32(dataBytes);
    for (int16_t s : samples)
        w.U16(static_cast<uint16_t>(s));
    return w.Data();
}

} // namespace mksample
