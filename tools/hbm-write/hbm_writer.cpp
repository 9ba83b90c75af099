/*
 * Builds an HBM picture in memory: a header, then the pixel rows, plain or as one zlib stream. The
 * overload that takes pixels pads them into rows and hands these to the overload that takes bytes,
 * where row order, header and compression are dealt with.
 */
#include "hbm_writer.hpp"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "dxdraw/hbm_format.hpp"
#include "dxdraw/packed_dib.hpp"

std::vector<uint8_t> WriteHbm(uint32_t width, uint32_t height,
                              std::span<const uint8_t> rowsTopFirst, uint8_t flags)
{
    const size_t rowBytes = HbmRowBytes(width);
    std::vector<uint8_t> rows(rowBytes * height, 0);
    for (uint32_t i = 0; i < height; ++i) {
        // With 4 rows stored bottom first, input row 0 lands in stored row 3.
        const uint32_t stored = (flags & HbmBottomFirst) ? height - 1 - i : i;
        // Rows that the input does not cover completely stay zero.
        if ((size_t(i) + 1) * rowBytes <= rowsTopFirst.size())
            std::memcpy(&rows[stored * rowBytes], rowsTopFirst.data() + i * rowBytes, rowBytes);
    }
    std::vector<uint8_t> out(HbmHeaderBytes, 0);
    std::memcpy(out.data(), "HBM", 3);
    StoreLe32(&out[4], width);
    StoreLe32(&out[8], height);
    out[12] = flags;
    if (!(flags & HbmCompressed)) {
        out.insert(out.end(), rows.begin(), rows.end());
        return out;
    }
    // compressBound gives the worst case, so the buffer cannot be too small. compress2 then
    // replaces packedSize with the real length.
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 9) != Z_OK)
        std::abort();
    out.resize(HbmHeaderBytes + 4);
    // The compressed form alone has this length field between header and data.
    StoreLe32(&out[HbmHeaderBytes], static_cast<uint32_t>(packedSize));
    out.insert(out.end(), packed.begin(), packed.begin() + static_cast<ptrdiff_t>(packedSize));
    return out;
}

std::vector<uint8_t> WriteHbm(uint32_t width, uint32_t height,
                              const std::vector<uint16_t>& pixelsTopFirst, uint8_t flags)
{
    const size_t rowBytes = HbmRowBytes(width);
    std::vector<uint8_t> rows(rowBytes * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Computed as size_t so that large pictures do not wrap at 32 bits. Pixels absent from
            // the input stay zero.
            const size_t i = size_t(y) * width + x;
            if (i < pixelsTopFirst.size())
                StoreLe16(&rows[y * rowBytes + 2 * x], pixelsTopFirst[i]);
        }
    return WriteHbm(width, height, rows, flags);
}
