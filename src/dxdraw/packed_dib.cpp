/*
 * Turns raw header bytes into checked picture geometry and back, so that later code can index
 * pixel rows without testing bounds again. Fields pass through the little-endian helpers byte by
 * byte, which keeps the result free of host byte order and alignment. A BMP file goes through
 * ParseBmpImage, which strips the file header and hands the rest to PackedDibView::Parse. The view
 * returned by Parse points into the caller's bytes and owns nothing, so those bytes must outlive
 * it.
 */
#include "dxdraw/packed_dib.hpp"

#include <cstring>

// The sides are tested first, so the product cannot overflow: 16384 x 4096 is exactly 64 Mi pixels
// and passes, 16384 x 4097 is refused.
bool PictureSizeAllowed(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= MaxPictureSide && height <= MaxPictureSide &&
           width * height <= MaxPicturePixels;
}

uint16_t LoadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t LoadLe32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift, because shifting a promoted int by 24
    // could reach the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void StoreLe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void StoreLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

BitmapInfoHeader ReadInfoHeader(const uint8_t* p)
{
    BitmapInfoHeader h;
    h.biSize = LoadLe32(p);
    h.biWidth = static_cast<int32_t>(LoadLe32(p + 4));
    h.biHeight = static_cast<int32_t>(LoadLe32(p + 8));
    h.biPlanes = LoadLe16(p + 12);
    h.biBitCount = LoadLe16(p + 14);
    h.biCompression = LoadLe32(p + 16);
    h.biSizeImage = LoadLe32(p + 20);
    h.biXPelsPerMeter = static_cast<int32_t>(LoadLe32(p + 24));
    h.biYPelsPerMeter = static_cast<int32_t>(LoadLe32(p + 28));
    h.biClrUsed = LoadLe32(p + 32);
    h.biClrImportant = LoadLe32(p + 36);
    return h;
}

void WriteInfoHeader(uint8_t* p, const BitmapInfoHeader& h)
{
    StoreLe32(p, h.biSize);
    StoreLe32(p + 4, static_cast<uint32_t>(h.biWidth));
    StoreLe32(p + 8, static_cast<uint32_t>(h.biHeight));
    StoreLe16(p + 12, h.biPlanes);
    StoreLe16(p + 14, h.biBitCount);
    StoreLe32(p + 16, h.biCompression);
    StoreLe32(p + 20, h.biSizeImage);
    StoreLe32(p + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
    StoreLe32(p + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
    StoreLe32(p + 32, h.biClrUsed);
    StoreLe32(p + 36, h.biClrImportant);
}

PackedDib PackedDib::Adopt(uint8_t* bytes, size_t size)
{
    PackedDib dib;
    dib.bytes_.reset(bytes);
    // A null block gets size 0 whatever the caller passed, so bytes() is then an empty span.
    dib.size_ = bytes ? size : 0;
    return dib;
}

PackedDib PackedDib::Allocate(size_t size)
{
    // A request for 0 bytes still allocates one, so a null block means only that the allocation
    // failed.
    return Adopt(static_cast<uint8_t*>(std::calloc(size ? size : 1, 1)), size);
}

namespace {

bool KnownDepth(int bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The three colour masks of a bit-field header: inside a V4/V5 header, or
// the 12 bytes after a 40-byte one. Only the layouts the pixel conversion
// reads the same way as compression 0 are accepted.
bool StandardMasks(std::span<const uint8_t> dib, const BitmapInfoHeader& h, size_t& tableOffset)
{
    size_t at = 40;
    // Headers shorter than 52 bytes have no room for masks, so the masks follow the header and
    // push the colour table 12 bytes on: from 40 to 52 for a plain header. Parse has already
    // checked biSize against the data, so the subtraction cannot wrap.
    if (h.biSize < 52) {
        at = h.biSize;
        if (dib.size() - at < 12)
            return false;
        tableOffset = at + 12;
    }
    const uint32_t red = LoadLe32(dib.data() + at);
    const uint32_t green = LoadLe32(dib.data() + at + 4);
    const uint32_t blue = LoadLe32(dib.data() + at + 8);
    const bool hasAlphaMask = h.biSize >= 56;
    const uint32_t alpha = hasAlphaMask ? LoadLe32(dib.data() + 52) : 0;
    if (h.biBitCount == 16)
        return red == 0x7c00 && green == 0x03e0 && blue == 0x001f && (alpha == 0 || alpha == 0x8000);
    if (h.biBitCount == 32)
        return red == 0xff0000 && green == 0xff00 && blue == 0xff &&
               (!hasAlphaMask || alpha == 0xff000000u);
    return false;
}

} // namespace

std::optional<PackedDibView> PackedDibView::Parse(std::span<const uint8_t> dib, size_t bitsOffset)
{
    if (dib.size() < InfoHeaderBytes)
        return std::nullopt;
    PackedDibView v;
    v.header = ReadInfoHeader(dib.data());
    const BitmapInfoHeader& h = v.header;
    if (h.biSize < InfoHeaderBytes || h.biSize > dib.size() || h.biPlanes != 1 ||
        !KnownDepth(h.biBitCount))
        return std::nullopt;
    // Widened before negation, since the lowest 32-bit height has no positive 32-bit counterpart;
    // PictureSizeAllowed then refuses it.
    const int64_t height = h.biHeight < 0 ? -int64_t{h.biHeight} : int64_t{h.biHeight};
    if (!PictureSizeAllowed(h.biWidth, height))
        return std::nullopt;
    size_t tableOffset = h.biSize;
    if (h.biCompression == CompressionBitfields) {
        if (!StandardMasks(dib, h, tableOffset))
            return std::nullopt;
    } else if (h.biCompression != CompressionRgb) {
        return std::nullopt;
    }
    v.bits = h.biBitCount;
    if (v.bits <= 8) {
        const uint32_t full = 1u << v.bits;
        if (h.biClrUsed > full)
            return std::nullopt;
        // A count of 0 stands for the full table, 256 entries at 8 bits; a smaller count moves the
        // rows forward to match.
        v.tableEntries = h.biClrUsed ? h.biClrUsed : full;
    } else {
        // A true-colour DIB may still carry a table before its rows.
        if (h.biClrUsed > 256)
            return std::nullopt;
        v.tableEntries = 0;
        tableOffset += size_t{h.biClrUsed} * 4;
    }
    const uint64_t tableEnd = uint64_t{tableOffset} + uint64_t{v.tableEntries} * 4;
    const uint64_t pixelsAt = bitsOffset ? bitsOffset : tableEnd;
    v.rowBytes = DibRowBytes(v.bits, h.biWidth);
    const uint64_t image = static_cast<uint64_t>(v.rowBytes) * static_cast<uint64_t>(height);
    // The order matters: pixelsAt is known to lie within the data before it is subtracted, so the
    // remaining length cannot wrap below zero.
    if (tableEnd > dib.size() || pixelsAt < tableEnd || pixelsAt > dib.size() ||
        image > dib.size() - pixelsAt)
        return std::nullopt;
    v.width = h.biWidth;
    v.height = static_cast<int>(height);
    v.topDown = h.biHeight < 0;
    v.table = v.tableEntries ? reinterpret_cast<const RgbQuad*>(dib.data() + tableOffset) : nullptr;
    v.pixels = dib.data() + pixelsAt;
    return v;
}

RgbQuad PackedDibView::Entry(uint32_t index) const
{
    RgbQuad q;
    // A pixel may name an index past a short table; it then gets the zeroed default, which is
    // black.
    if (index < tableEntries)
        std::memcpy(&q, reinterpret_cast<const uint8_t*>(table) + size_t{index} * 4, 4);
    return q;
}

const uint8_t* PackedDibView::RowFromTop(int y) const
{
    // In a bottom-up picture of height 4, y = 0 maps to stored row 3. The caller keeps y within 0
    // to height - 1.
    const int64_t stored = topDown ? y : height - 1 - y;
    return pixels + stored * rowBytes;
}

std::optional<BmpFileInfo> ParseBmpFile(const uint8_t* file, size_t size)
{
    if (!file || size < BmpFileHeaderBytes + InfoHeaderBytes)
        return std::nullopt;
    BmpFileInfo info;
    info.bitsOffset = LoadLe32(file + 10);
    info.header = ReadInfoHeader(file + BmpFileHeaderBytes);
    const int64_t height =
        info.header.biHeight < 0 ? -int64_t{info.header.biHeight} : int64_t{info.header.biHeight};
    // An unusable size or depth does not fail the call; it leaves rowBytes and imageSize at 0,
    // which ParseBmpImage takes as a sign not to use the offset.
    if (PictureSizeAllowed(info.header.biWidth, height) && info.header.biBitCount <= 32) {
        info.rowBytes = DibRowBytes(info.header.biBitCount, info.header.biWidth);
        info.imageSize = info.rowBytes * height;
    }
    return info;
}

std::optional<PackedDibView> ParseBmpImage(std::span<const uint8_t> file)
{
    const auto info = ParseBmpFile(file.data(), file.size());
    if (!info)
        return std::nullopt;
    const auto dib = file.subspan(BmpFileHeaderBytes);
    const uint64_t offBits = info->bitsOffset;
    if (offBits >= BmpFileHeaderBytes + InfoHeaderBytes && info->imageSize > 0 &&
        offBits + static_cast<uint64_t>(info->imageSize) <= file.size()) {
        // The file's offset counts from the file header, Parse's from the info header: 1078
        // becomes 1064 for a 256-colour file. If Parse refuses the offset, the call below tries
        // again with the rows right after the table.
        if (auto v = PackedDibView::Parse(dib, offBits - BmpFileHeaderBytes))
            return v;
    }
    return PackedDibView::Parse(dib);
}
