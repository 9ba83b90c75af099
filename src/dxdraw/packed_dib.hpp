// The packed DIB: a 40-byte info header, its colour table and the pixel
// rows, bottom row first for a positive height, each row padded to 4 bytes.
// Every picture decoder produces one and Dib::ConvertFrom reads one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

// The Windows info header, field for field. Files are read and written
// through ReadInfoHeader / WriteInfoHeader, never by casting a buffer.
struct BitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
static_assert(sizeof(BitmapInfoHeader) == 40);

struct RgbQuad {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
};
static_assert(sizeof(RgbQuad) == 4);

constexpr size_t InfoHeaderBytes = 40;
constexpr size_t BmpFileHeaderBytes = 14;
constexpr uint32_t CompressionRgb = 0;
constexpr uint32_t CompressionBitfields = 3;

// Picture size limits for every header and caller: sides 1..16384, at most
// 64 Mi pixels.
constexpr int64_t MaxPictureSide = 16384;
constexpr int64_t MaxPicturePixels = int64_t{64} * 1024 * 1024;
bool PictureSizeAllowed(int64_t width, int64_t height);

// ((bits x width + 31) / 32) x 4, in 64 bits.
constexpr int64_t DibRowBytes(int64_t bits, int64_t width) { return (bits * width + 31) / 32 * 4; }

// Little-endian field access; the caller has checked the bounds.
uint16_t LoadLe16(const uint8_t* p);
uint32_t LoadLe32(const uint8_t* p);
void StoreLe16(uint8_t* p, uint16_t v);
void StoreLe32(uint8_t* p, uint32_t v);

// Reads / writes exactly InfoHeaderBytes bytes.
BitmapInfoHeader ReadInfoHeader(const uint8_t* p);
void WriteInfoHeader(uint8_t* p, const BitmapInfoHeader& h);

// An owned packed DIB block (malloc'd; the decoders hand it over after a
// normal return).
class PackedDib {
public:
    PackedDib() = default;
    // Takes ownership of a malloc'd block.
    static PackedDib Adopt(uint8_t* bytes, size_t size);
    // A zero-filled block of size bytes; empty when the allocation fails.
    static PackedDib Allocate(size_t size);

    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    std::span<const uint8_t> bytes() const { return {bytes_.get(), size_}; }
    explicit operator bool() const { return bytes_ != nullptr; }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> bytes_;
    size_t size_ = 0;
};

// A validated view of a packed DIB in memory. Parse accepts: biSize >= 40
// (the table follows biSize bytes), planes 1, 1/4/8/16/24/32 bits,
// compression 0, or 3 with the standard masks (16 bits 5-5-5; 32 bits
// 8-8-8 with alpha on top), biClrUsed <= 2^bits, a size within the limits
// and every row inside the bytes. A negative height is top-down.
struct PackedDibView {
    BitmapInfoHeader header;
    int width = 0;
    int height = 0;      // |biHeight|
    bool topDown = false;
    int bits = 0;
    const RgbQuad* table = nullptr;  // unaligned bytes; read with memcpy
    uint32_t tableEntries = 0;
    const uint8_t* pixels = nullptr;
    int64_t rowBytes = 0;

    // bitsOffset: where the rows start, counted from the header; 0 = right
    // after the colour table.
    static std::optional<PackedDibView> Parse(std::span<const uint8_t> dib, size_t bitsOffset = 0);

    RgbQuad Entry(uint32_t index) const;
    // The stored row that is row y from the top of the picture.
    const uint8_t* RowFromTop(int y) const;
};

// A BMP file image: the info header after the 14-byte file header, with the
// file header's pixel offset and the row geometry. Fails below 54 bytes.
struct BmpFileInfo {
    BitmapInfoHeader header;
    uint32_t bitsOffset = 0;  // bfOffBits
    int64_t rowBytes = 0;
    int64_t imageSize = 0;    // |height| x rowBytes
};
std::optional<BmpFileInfo> ParseBmpFile(const uint8_t* file, size_t size);

// The packed DIB of a BMP file image: bfOffBits is used when it is at least
// 54 and the rows fit after it, else the rows follow the colour table.
std::optional<PackedDibView> ParseBmpImage(std::span<const uint8_t> file);
