/*
 * Converts between a FrontImage and PNG bytes held in memory; libpng reads and writes through
 * callbacks on vectors instead of files. Encoding packs the pixels into RGB triples, and decoding
 * turns RGB or RGBA rows back into pixels without the alpha. A libpng error jumps back to the
 * setjmp of the running function, which then returns an empty result, while a guard object frees
 * the libpng structs on every return.
 */
#include "platform/png_writer.hpp"

#include <png.h>

#include <cstring>
#include <string>

#include "platform/debug.hpp"
#include "platform/files.hpp"

namespace plat {
namespace {

// libpng requires that an error handler never returns, hence the jump at the end. The message is
// stored first, because EncodePng logs it after the jump.
void OnPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error)
        *error = message ? message : "png error";
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void FlushNothing(png_structp) {}

// The libpng write struct, destroyed on every path.
struct WriteGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // info is still null when its creation failed, so null is passed instead of its address.
    ~WriteGuard() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

struct ReadGuard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadGuard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct ReadCursor {
    const std::vector<uint8_t>* bytes;
    size_t at;
};

void ReadBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
    // at never exceeds the size, so the subtraction cannot wrap, whereas at + size could.
    // png_error does not return, so the copy runs only with enough bytes left.
    if (size > cursor->bytes->size() - cursor->at)
        png_error(png, "truncated");
    std::memcpy(data, cursor->bytes->data() + cursor->at, size);
    cursor->at += size;
}

} // namespace

std::vector<uint8_t> EncodePng(const FrontImage& image) {
    std::vector<uint8_t> out;
    std::string error;
    // The signs are tested before the cast, which would turn a negative width into a huge size. An
    // empty vector means failure here and below.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height)
        return out;
    // Rows are built before libpng can longjmp, so nothing with a destructor
    // is made between setjmp and the end of the write.
    std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * image.height * 3);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        uint32_t p = image.pixels[i];
        // 0x00123456 becomes the bytes 0x12, 0x34, 0x56; the top byte never reaches the file.
        rgb[i * 3] = static_cast<uint8_t>(p >> 16);
        rgb[i * 3 + 1] = static_cast<uint8_t>(p >> 8);
        rgb[i * 3 + 2] = static_cast<uint8_t>(p);
    }
    std::vector<png_bytep> rows(image.height);
    // The row pointers point into rgb, which must not be resized from here on. With width 800, row
    // 2 starts at byte 4800.
    for (int y = 0; y < image.height; ++y)
        rows[y] = rgb.data() + static_cast<size_t>(y) * image.width * 3;

    WriteGuard g;
    g.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    if (!g.png)
        return {};
    g.info = png_create_info_struct(g.png);
    if (!g.info)
        return {};
    // An error during the write lands here a second time; out may then hold part of a file and is
    // emptied.
    if (setjmp(png_jmpbuf(g.png))) {
        DebugOutput("png dump: " + error + "\n");
        out.clear();
        return out;
    }
    png_set_write_fn(g.png, &out, AppendBytes, FlushNothing);
    png_set_IHDR(g.png, g.info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(g.png, g.info, rows.data());
    png_write_png(g.png, g.info, PNG_TRANSFORM_IDENTITY, nullptr);
    return out;
}

bool WritePng(const std::filesystem::path& path, const FrontImage& image) {
    std::vector<uint8_t> bytes = EncodePng(image);
    if (bytes.empty()) {
        DebugOutput("png dump: cannot encode " + path.string() + "\n");
        return false;
    }
    return WriteFileAtomic(path, bytes);
}

std::optional<FrontImage> DecodePng(const std::vector<uint8_t>& bytes) {
    // The size test comes first because the signature check reads eight bytes.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        return std::nullopt;
    std::string error;
    ReadCursor cursor{&bytes, 0};
    FrontImage image;
    // Both vectors are declared before setjmp although they are filled after it, so a jump out of
    // a read skips no destructor.
    std::vector<uint8_t> data;
    std::vector<png_bytep> rows;
    ReadGuard g;
    g.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    if (!g.png)
        return std::nullopt;
    g.info = png_create_info_struct(g.png);
    if (!g.info)
        return std::nullopt;
    if (setjmp(png_jmpbuf(g.png)))
        return std::nullopt;
    png_set_read_fn(g.png, &cursor, ReadBytes);
    png_read_info(g.png, g.info);
    png_uint_32 w = png_get_image_width(g.png, g.info);
    png_uint_32 h = png_get_image_height(g.png, g.info);
    int depth = png_get_bit_depth(g.png, g.info);
    int type = png_get_color_type(g.png, g.info);
    // Other formats are refused, not converted. The limits also bound the buffer below: 16384 *
    // 16384 * 4 bytes is 1 GiB.
    if (depth != 8 || (type != PNG_COLOR_TYPE_RGB && type != PNG_COLOR_TYPE_RGBA) || w == 0 ||
        h == 0 || w > 16384 || h > 16384)
        return std::nullopt;
    size_t channels = type == PNG_COLOR_TYPE_RGB ? 3 : 4;
    data.resize(static_cast<size_t>(w) * h * channels);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = data.data() + static_cast<size_t>(y) * w * channels;
    png_read_image(g.png, rows.data());
    png_read_end(g.png, nullptr);
    image.width = static_cast<int>(w);
    image.height = static_cast<int>(h);
    image.pixels.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint8_t* p = data.data() + i * channels;
        // A fourth channel is skipped by the stride and never read, so the top byte of the pixel
        // is 0.
        image.pixels[i] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    return image;
}

} // namespace plat
