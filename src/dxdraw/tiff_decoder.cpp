// TIFF through libtiff, read from memory with our own client procedures.
// The plain forms (8-bit palette, 8-bit grey, 8-bit RGB / RGBA in strips
// with contiguous samples) are copied strip by strip; every other form
// libtiff's RGBA interface accepts comes out as 32 bits.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <new>
#include <vector>

#include "dxdraw/decoders.hpp"
#include "dxdraw/tiff_memory.hpp"
#include "platform/platform.hpp"

namespace {

TiffMemState& StateOf(thandle_t h) { return *static_cast<TiffMemState*>(h); }

} // namespace

// The header declares the procedures with plain long and unsigned long, so it needs no libtiff
// include. Their addresses fit TIFFClientOpenExt only where tmsize_t and toff_t are those same
// types; any other platform stops here.
static_assert(std::is_same_v<tmsize_t, long> && std::is_same_v<toff_t, unsigned long>);

// With 100 bytes, position 90 and n = 20, the last 10 bytes are copied, the position becomes 100
// and the answer is 0, so the caller sees a failed read, not a partial count.
long TiffMemRead(void* h, void* buffer, long n) noexcept
{
    TiffMemState& st = StateOf(h);
    // Tested before subtracting because the operands are unsigned: a position beyond size would
    // otherwise wrap to a huge remainder.
    const uint64_t remaining = st.position < st.size ? st.size - st.position : 0;
    if (n < 0)
        return 0;
    if (static_cast<uint64_t>(n) <= remaining) {
        std::memcpy(buffer, st.base + st.position, static_cast<size_t>(n));
        st.position += static_cast<uint64_t>(n);
        return n;
    }
    if (remaining)
        std::memcpy(buffer, st.base + st.position, static_cast<size_t>(remaining));
    st.position = st.size;
    return 0;
}

// The unsigned offset is read back as signed so that backward seeks work: SEEK_END with (unsigned
// long)-8 in a 100-byte block lands on 92.
unsigned long TiffMemSeek(void* h, unsigned long offset, int whence) noexcept
{
    TiffMemState& st = StateOf(h);
    const int64_t delta = static_cast<int64_t>(offset);
    int64_t target;
    switch (whence) {
    case SEEK_SET:
        target = delta;
        break;
    case SEEK_CUR:
        target = static_cast<int64_t>(st.position) + delta;
        break;
    case SEEK_END:
        target = static_cast<int64_t>(st.size) + delta;
        break;
    default:
        return static_cast<toff_t>(-1);
    }
    // A target equal to size is accepted; a read of one or more bytes there answers 0.
    if (target < 0 || static_cast<uint64_t>(target) > st.size)
        return static_cast<toff_t>(-1);
    st.position = static_cast<uint64_t>(target);
    return st.position;
}

unsigned long TiffMemSize(void* h) noexcept { return StateOf(h).size; }

namespace {

tmsize_t TiffMemWrite(thandle_t, void*, tmsize_t) noexcept { return 0; }

// The block belongs to DecodeTiff's caller, so closing has nothing to free.
int TiffMemClose(thandle_t) noexcept { return 0; }
// The block is already in memory: libtiff reads strips and tiles straight
// from it (its non-mapped tile reader of 4.5 refuses tiles below 1 KiB).
int TiffMemMap(thandle_t h, void** base, toff_t* size) noexcept
{
    TiffMemState& st = StateOf(h);
    *base = const_cast<uint8_t*>(st.base);
    *size = st.size;
    return 1;
}
void TiffMemUnmap(thandle_t, void*, toff_t) noexcept {}

void TiffErrorBox(const char* module, const char* fmt, va_list args) noexcept
{
    // The function is noexcept and is called from inside libtiff, so an exception from the message
    // box has to end here; letting it out would terminate the program.
    try {
        char text[1024];
        std::vsnprintf(text, sizeof text, fmt ? fmt : "", args);
        char caption[300];
        std::snprintf(caption, sizeof caption, "%s Error", module && *module ? module : "LIBTIFF");
        plat::MessageBox(false, text, caption, plat::BoxOk | plat::BoxIconWarning);
    } catch (...) {
    }
}

void InstallTiffHandlers()
{
    // libtiff keeps these handlers per process, not per file, so one installation serves each
    // decode, also when several threads start together. The null warning handler silences
    // warnings.
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(TiffErrorBox);
        TIFFSetWarningHandler(nullptr);
    });
}

// Closes the handle on each way out of DecodeTiff, exceptions included. TIFFClose may still call
// the client procedures, so the TiffMemState must be declared before the guard and thus outlive
// it.
struct TiffCloser {
    TIFF* tif;
    ~TiffCloser()
    {
        if (tif)
            TIFFClose(tif);
    }
};

// CreateGlobalDib's header and a zeroed block for it.
PackedDib MakeTiffDib(int bits, uint32_t width, uint32_t height, size_t& pixelOffset)
{
    BitmapInfoHeader h;
    h.biWidth = static_cast<int32_t>(width);
    h.biHeight = static_cast<int32_t>(height);
    h.biBitCount = static_cast<uint16_t>(bits);
    h.biSizeImage = static_cast<uint32_t>(uint64_t{width} * bits * height / 8);
    h.biXPelsPerMeter = 2834;
    h.biYPelsPerMeter = 2834;
    // An 8-bit picture has 256 colour entries of four bytes between header and pixels; the other
    // depths start their pixels right after the header.
    const size_t table = bits == 8 ? 1024 : 0;
    pixelOffset = InfoHeaderBytes + table;
    PackedDib dib =
        PackedDib::Allocate(pixelOffset + size_t(DibRowBytes(bits, width)) * height);
    if (dib)
        WriteInfoHeader(dib.data(), h);
    return dib;
}

// R, G, B(, A) pixels to B, G, R(, A).
template <int N>
void SwapRedBlue(const uint8_t* in, uint8_t* out, uint32_t width)
{
    // The buffers must not be the same: out[0] is written before in[0] is read.
    for (uint32_t x = 0; x < width; ++x, in += N, out += N) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if constexpr (N == 4)
            out[3] = in[3];
    }
}

// ColormapDepth: 16 when any entry reaches 256.
int ColormapDepth(int n, const uint16_t* r, const uint16_t* g, const uint16_t* b)
{
    for (int i = 0; i < n; ++i)
        if (r[i] >= 256 || g[i] >= 256 || b[i] >= 256)
            return 16;
    return 8;
}

// Lets libtiff convert the whole picture to 32-bit pixels, top row first, then stores them bottom
// row first. It needs a second full-size buffer, so the caller checks the dimensions beforehand.
PackedDib DecodeRgba(TIFF* tif, uint32_t width, uint32_t height)
{
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message)) {
        // Goes through the installed error handler, so the user sees the reason. The text is
        // passed as an argument to "%s" so that a percent sign in it is not taken as a format.
        TIFFErrorExt(TIFFClientdata(tif), TIFFFileName(tif), "%s", message);
        return {};
    }
    std::vector<uint32_t> raster(size_t{width} * height);
    if (!TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
        return {};
    size_t offset = 0;
    PackedDib dib = MakeTiffDib(32, width, height, offset);
    if (!dib)
        return {};
    const size_t rowBytes = size_t(width) * 4;
    for (uint32_t y = 0; y < height; ++y) {
        // A positive biHeight means bottom-up rows: with height 3, y = 0 goes to stored row 2.
        // Rows of 32-bit pixels need no padding, so width * 4 is the full stride.
        uint8_t* row = dib.data() + offset + size_t(height - 1 - y) * rowBytes;
        const uint32_t* in = raster.data() + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t v = in[x];
            row[4 * x] = static_cast<uint8_t>(TIFFGetB(v));
            row[4 * x + 1] = static_cast<uint8_t>(TIFFGetG(v));
            row[4 * x + 2] = static_cast<uint8_t>(TIFFGetR(v));
            row[4 * x + 3] = static_cast<uint8_t>(TIFFGetA(v));
        }
    }
    return dib;
}

PackedDib DecodeTiff(std::span<const uint8_t> data)
{
    InstallTiffHandlers();
    TiffMemState state{data.data(), data.size(), 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return {};
    // Bounds any single libtiff allocation, so that sizes claimed by the file cannot demand
    // arbitrary amounts of memory.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, 4 * MaxPicturePixels + (1 << 20));
    TiffCloser guard{TIFFClientOpenExt("", "r", &state, TiffMemRead, TiffMemWrite, TiffMemSeek,
                                       TiffMemClose, TiffMemSize, TiffMemMap, TiffMemUnmap,
                                       options)};
    // libtiff has taken its values from the options by now; freeing them before the null test
    // covers a failed open too.
    TIFFOpenOptionsFree(options);
    TIFF* tif = guard.tif;
    if (!tif)
        return {};
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    uint16_t bitsPerSample = 0, photometric = 0, samples = 0, planar = 0;
    // These three tags have no usable default, so a file lacking one is rejected; the fields below
    // fall back to the TIFF defaults.
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        return {};
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (width == 0 || width > MaxPictureSide)
        return {};
    size_t offset = 0;
    // A picture without rows is not a failure: it yields a header and colour table only. The width
    // was checked above, since PictureSizeAllowed is not reached.
    if (height == 0)
        return MakeTiffDib(8, width, 0, offset);
    if (!PictureSizeAllowed(width, height))
        return {};

    const bool plain = !TIFFIsTiled(tif) && bitsPerSample == 8 &&
                       (samples == 1 || planar == PLANARCONFIG_CONTIG);
    // Zero doubles as the mark for DecodeRgba; 1, 3 or 4 selects the strip copy.
    int bytesPerPixel = 0;
    if (plain && samples == 1 &&
        (photometric == PHOTOMETRIC_PALETTE || photometric == PHOTOMETRIC_MINISBLACK ||
         photometric == PHOTOMETRIC_MINISWHITE))
        bytesPerPixel = 1;
    else if (plain && photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4))
        bytesPerPixel = samples;
    if (bytesPerPixel == 0)
        return DecodeRgba(tif, width, height);

    const uint64_t scanline = TIFFScanlineSize64(tif);
    // The copy loop steps through a strip by this length, so rows must be tightly packed: 5 RGB
    // pixels must give 15 bytes.
    if (scanline != uint64_t{width} * bytesPerPixel)
        return {};
    PackedDib dib = MakeTiffDib(8 * bytesPerPixel, width, height, offset);
    if (!dib)
        return {};
    uint8_t* table = dib.data() + InfoHeaderBytes;
    if (photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue) {
            // Some files keep 8-bit values in the 16-bit map. Scaling those would turn 200 into 0,
            // so they are used as they are; in a wide map 65535 becomes 255 and 32768 becomes 127.
            const bool wide = ColormapDepth(256, red, green, blue) == 16;
            auto value = [wide](uint16_t v) {
                return static_cast<uint8_t>(wide ? uint32_t{v} * 255 / 65535 : v & 0xff);
            };
            for (int i = 255; i >= 0; --i) {
                table[4 * i] = value(blue[i]);
                table[4 * i + 1] = value(green[i]);
                table[4 * i + 2] = value(red[i]);
            }
        }
    } else if (bytesPerPixel == 1) {
        // Only the table is reversed, entry 0 becoming white; the pixel bytes are copied
        // unchanged.
        const bool inverted = photometric == PHOTOMETRIC_MINISWHITE;
        for (int i = 0; i < 256; ++i)
            std::memset(table + 4 * i, inverted ? 255 - i : i, 3);
    }

    // The default for a missing tag is a huge value meaning one strip. Clamping keeps the buffer
    // to the picture's size, and replacing 0 keeps the loop advancing.
    if (rowsPerStrip == 0 || rowsPerStrip > height)
        rowsPerStrip = height;
    std::vector<uint8_t> strip(static_cast<size_t>(scanline) * rowsPerStrip);
    const size_t dibRow = static_cast<size_t>(DibRowBytes(8 * bytesPerPixel, width));
    uint8_t* const pixels = dib.data() + offset;
    for (uint32_t r = 0; r < height; r += rowsPerStrip) {
        // The last strip may be shorter: 10 rows in strips of 4 give 4, 4 and 2.
        const uint32_t rows = rowsPerStrip < height - r ? rowsPerStrip : height - r;
        // A strip that decodes short leaves zeros, not the last strip's rows.
        std::memset(strip.data(), 0, size_t(rows) * scanline);
        if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, r, 0), strip.data(),
                                 static_cast<tmsize_t>(rows * scanline)) < 0)
            return {};
        for (uint32_t i = 0; i < rows; ++i) {
            const uint8_t* in = strip.data() + size_t(i) * scanline;
            uint8_t* out = pixels + size_t(height - 1 - (r + i)) * dibRow;
            if (bytesPerPixel == 1) {
                std::memcpy(out, in, width);
                continue;
            }
            if (bytesPerPixel == 3)
                SwapRedBlue<3>(in, out, width);
            else
                SwapRedBlue<4>(in, out, width);
        }
    }
    return dib;
}

} // namespace

PackedDib DecodeTiffToDib(std::span<const uint8_t> data)
{
    // Failed vector allocations end here as an empty result; the guard has closed the TIFF during
    // unwinding.
    try {
        return DecodeTiff(data);
    } catch (...) {
        return {};
    }
}
