// The program's own 16-bit picture format "HBM": a 16-byte header (magic,
// width, height, flags), then the X1R5G5B5 rows raw or as one zlib stream.
#include <zlib.h>

#include <cstring>
#include <utility>

#include "dxdraw/dib.hpp"
#include "dxdraw/hbm_format.hpp"

namespace {

// Inflates into out; a stream that ends early leaves the rest zero. Input
// that runs out before the stream's end fails. The stream is always ended.
bool InflateInto(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(inSize);
    z.next_out = out;
    z.avail_out = static_cast<uInt>(outSize);
    int rc;
    do {
        rc = inflate(&z, Z_NO_FLUSH);
    } while (rc == Z_OK);
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

} // namespace

int Dib::LoadHbm(std::span<const uint8_t> image)
{
    if (image.size() < HbmHeaderBytes || std::memcmp(image.data(), "HBM", 3) != 0)
        return 0;
    const uint32_t width = LoadLe32(image.data() + 4);
    const uint32_t height = LoadLe32(image.data() + 8);
    const uint8_t flags = image[12];
    if (!PictureSizeAllowed(width, height))
        return 0;
    const size_t rowBytes = HbmRowBytes(width);
    const uint64_t bytes = uint64_t{rowBytes} * height;
    const uint8_t* rows = nullptr;
    uint64_t packed = 0;
    if (flags & HbmCompressed) {
        if (image.size() < HbmHeaderBytes + 4)
            return 0;
        packed = LoadLe32(image.data() + 16);
        if (packed > image.size() - (HbmHeaderBytes + 4))
            return 0;
    } else if (bytes > image.size() - HbmHeaderBytes) {
        return 0;
    }
    if (!Create(static_cast<int>(width), static_cast<int>(height)) || GetBitsPerPixel() != 16)
        return 0;
    uint8_t* pixels = Pixels();
    // Memory holds the bottom row first; top-first files are reversed.
    const bool reverse = !(flags & HbmBottomFirst);
    if (flags & HbmCompressed) {
        if (!InflateInto(image.data() + HbmHeaderBytes + 4, packed, pixels, bytes))
            return 0;
        if (reverse) {
            for (uint32_t i = 0; i < height / 2; ++i)
                std::swap_ranges(pixels + size_t(i) * rowBytes, pixels + size_t(i + 1) * rowBytes,
                                 pixels + size_t(height - 1 - i) * rowBytes);
        }
        return 1;
    }
    rows = image.data() + HbmHeaderBytes;
    if (!reverse) {
        std::memcpy(pixels, rows, bytes);
    } else {
        for (uint32_t i = 0; i < height; ++i)
            std::memcpy(pixels + size_t(height - 1 - i) * rowBytes, rows + size_t(i) * rowBytes,
                        rowBytes);
    }
    return 1;
}
