// PNG through libpng, read from memory. setjmp and every library call live
// in DecodePngBlock, whose locals are all trivially destructible.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "dxdraw/decoders.hpp"
#include "platform/platform.hpp"

namespace {

// The read position in the caller's bytes. It lives on DecodePngBlock's stack and reaches
// PngMemRead through libpng's io pointer; both fields move together.
struct PngReadState {
    const uint8_t* cursor;
    size_t remaining;
};

void PngMemRead(png_structp png, png_bytep out, size_t n) noexcept
{
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    // A short read would leave libpng parsing stale bytes.
    if (!state || n > state->remaining)
        png_error(png, "Read Error");
    std::memcpy(out, state->cursor, n);
    state->cursor += n;
    state->remaining -= n;
}

// libpng requires that an error handler never return, so this one jumps to the setjmp in
// DecodePngBlock, where everything is freed.
[[noreturn]] void PngError(png_structp png, png_const_charp message) noexcept
{
    ShowLibraryMessage(message, "libpng error", plat::BoxOk | plat::BoxIconError);
    png_longjmp(png, 1);
}

// Returning lets the decode go on after the message.
void PngWarning(png_structp, png_const_charp message) noexcept
{
    ShowLibraryMessage(message, "libpng warning", plat::BoxOk | plat::BoxIconWarning);
}

// The decoded block (header, table, rows) or null; *outSize its bytes.
uint8_t* DecodePngBlock(const uint8_t* data, size_t size, size_t* outSize)
{
    PngReadState state{data, size};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    // Both pointers change after setjmp, and only volatile locals keep a defined value after the
    // jump back. Starting from null lets the handler free them at whatever stage the error came.
    uint8_t* volatile block = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(rows);
        std::free(block);
        return nullptr;
    }
    // This limits each side only; the pixel count is checked by PictureSizeAllowed once the header
    // is read.
    png_set_user_limits(png, MaxPictureSide, MaxPictureSide);
    png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_set_read_fn(png, &state, PngMemRead);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0, compression = 0, filter = 0;
    if (!png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, &compression,
                      &filter) ||
        !PictureSizeAllowed(width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    const int sourceDepth = bitDepth;
    if (bitDepth == 16) {
        png_set_strip_16(png);
        bitDepth = 8;
    }
    // A DIB has no 2-bit depth here, so each pixel is unpacked to its own byte. The values stay 0
    // to 3 and are not scaled, which is why the grey table is sized by sourceDepth.
    if (bitDepth == 2) {
        png_set_packing(png);
        bitDepth = 8;
    }
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    int bits = 0;
    // Table: the PNG palette or a grey ramp of one entry per grey level.
    png_colorp palette = nullptr;
    int entries = 0;
    bool greyRamp = false;
    switch (colorType) {
    case PNG_COLOR_TYPE_PALETTE:
        // A table entry has no place for transparency, so a palette picture with tRNS is expanded
        // to 32 bits with alpha.
        if (trns) {
            png_set_palette_to_rgb(png);
            png_set_tRNS_to_alpha(png);
            colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        } else {
            int count = 0;
            // The palette belongs to libpng's structures and must be copied before they are
            // destroyed.
            png_get_PLTE(png, info, &palette, &count);
            bits = bitDepth;
            entries = count < (1 << bits) ? count : (1 << bits);
        }
        break;
    case PNG_COLOR_TYPE_GRAY:
        if (trns) {
            png_set_gray_to_rgb(png);
            png_set_tRNS_to_alpha(png);
            colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        } else {
            bits = bitDepth;
            entries = sourceDepth >= 8 ? 256 : 1 << sourceDepth;
            greyRamp = true;
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png);
        colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        break;
    case PNG_COLOR_TYPE_RGB:
        if (trns) {
            png_set_tRNS_to_alpha(png);
            colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        }
        break;
    }
    if (colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
        bits = 32;
        png_set_bgr(png);
    } else if (colorType == PNG_COLOR_TYPE_RGB) {
        bits = 24;
        png_set_bgr(png);
    }
    // Needed before the row layout is updated, so that png_read_image runs all the passes of an
    // interlaced picture.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t rowBytes = static_cast<size_t>(DibRowBytes(bits, width));
    // Guards the buffer: libpng's unpadded row must fit the padded DIB row, such as 15 bytes in 16
    // for 5 pixels at 24 bits. Zero bits means no case above chose a layout.
    if (bits == 0 || png_get_rowbytes(png, info) > rowBytes) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    const size_t tableBytes = size_t(entries) * 4;
    const size_t total = InfoHeaderBytes + tableBytes + rowBytes * height;
    // Zero filling also settles the row padding and the reserved byte of each table entry, which
    // are not written below.
    block = static_cast<uint8_t*>(std::calloc(total, 1));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!block || !rows)
        png_error(png, "out of memory");

    BitmapInfoHeader h;
    h.biWidth = static_cast<int32_t>(width);
    h.biHeight = static_cast<int32_t>(height);
    h.biBitCount = static_cast<uint16_t>(bits);
    h.biClrUsed = static_cast<uint32_t>(entries);
    WriteInfoHeader(block, h);
    uint8_t* table = block + InfoHeaderBytes;
    for (int i = 0; i < entries; ++i) {
        uint8_t* q = table + 4 * i;
        if (greyRamp) {
            // Spreads the levels evenly over 0 to 255: four levels give 0, 85, 170 and 255. A ramp
            // has at least two entries, so the divisor is not 0.
            q[0] = q[1] = q[2] = static_cast<uint8_t>(255 * i / (entries - 1));
        } else {
            q[0] = palette[i].blue;
            q[1] = palette[i].green;
            q[2] = palette[i].red;
        }
    }
    uint8_t* pixels = table + tableBytes;
    // PNG rows come top first while a positive DIB height means bottom first, so the pointers run
    // backwards: with height 3, row 0 is stored at index 2.
    for (png_uint_32 i = 0; i < height; ++i)
        rows[i] = pixels + size_t(height - 1 - i) * rowBytes;
    png_read_image(png, rows);
    std::free(rows);
    // Cleared because png_read_end can still raise an error, and the handler would free rows a
    // second time.
    rows = nullptr;
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    *outSize = total;
    uint8_t* result = block;
    return result;
}

} // namespace

PackedDib DecodePngToDib(std::span<const uint8_t> data)
{
    size_t size = 0;
    uint8_t* block = DecodePngBlock(data.data(), data.size(), &size);
    return PackedDib::Adopt(block, size);
}
