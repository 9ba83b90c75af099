/*
 * Owns a bitmap's header, colour table and pixel block, and converts, draws into and saves them.
 * Create drops the old blocks and sets up new ones; ConvertFrom calls it and then fills the rows
 * from a packed view through the row converters. A DrawContext refers to the Dib rather than to
 * its block, so it follows a later Create. In converted 32-bit pixels the top byte is inverted
 * opacity, 0 for opaque, and in 16-bit ones bit 15 plays that part.
 */
#include "dxdraw/dib.hpp"

#include <cstdlib>
#include <cstring>

#include "dxdraw/rect_ops.hpp"
#include "platform/files.hpp"

namespace {

constexpr size_t PixelAlignment = 64;

bool PaletteDepth(int bits) { return bits == 1 || bits == 4 || bits == 8; }

// Repeats the low three bits of c, not the high ones: 1 gives 9, 16 gives 128 and 31 gives 255.
// Shifting right by 3 returns c, so Narrow undoes it exactly.
uint8_t Widen5(uint32_t c) { return static_cast<uint8_t>((c << 3) | (c & 7)); }

// Cuts each channel to its top five bits and leaves bit 15 clear; callers that need the bit OR it
// in.
uint16_t Narrow(uint8_t b, uint8_t g, uint8_t r)
{
    return static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

// Palette index x of a 1-, 4- or 8-bit row, most significant bits first.
uint32_t IndexAt(const uint8_t* row, int bits, int x)
{
    // For 1 bit, x = 10 reads byte 1 and shifts it by 5; for 4 bits, x = 5 reads the low half of
    // byte 2.
    switch (bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
        return (x & 1) ? row[x >> 1] & 0xfu : row[x >> 1] >> 4;
    default:
        return row[x];
    }
}

// The table entry of every pixel of a palette row; an index past the table
// gives black.
template <typename Put>
void ForEachEntry(const PackedDibView& v, const uint8_t* row, Put put)
{
    for (int x = 0; x < v.width; ++x)
        put(x, v.Entry(IndexAt(row, v.bits, x)));
}

void ConvertRowTo32(const PackedDibView& v, const uint8_t* src, uint8_t* dst)
{
    const int w = v.width;
    switch (v.bits) {
    case 1:
    case 4:
    case 8:
        ForEachEntry(v, src, [dst](int x, RgbQuad q) {
            dst[4 * x] = q.blue;
            dst[4 * x + 1] = q.green;
            dst[4 * x + 2] = q.red;
            dst[4 * x + 3] = 0;
        });
        break;
    case 16:
        for (int x = 0; x < w; ++x) {
            const uint32_t p = LoadLe16(src + 2 * x);
            dst[4 * x] = Widen5(p & 31);
            dst[4 * x + 1] = Widen5((p >> 5) & 31);
            dst[4 * x + 2] = Widen5((p >> 10) & 31);
            // Bit 15 marks transparency in 16-bit pixels, so it becomes 255 in the inverted top
            // byte.
            dst[4 * x + 3] = (p & 0x8000) ? 255 : 0;
        }
        break;
    case 24:
        for (int x = 0; x < w; ++x) {
            const uint32_t v = uint32_t{src[3 * x]} | uint32_t{src[3 * x + 1]} << 8 |
                               uint32_t{src[3 * x + 2]} << 16;
            std::memcpy(dst + 4 * x, &v, 4);
        }
        break;
    case 32:
        for (int x = 0; x < w; ++x) {
            uint32_t v;
            std::memcpy(&v, src + 4 * x, 4);
            // The source's top byte is opacity, so flipping it turns 255 into 0 and matches the
            // palette and 24-bit cases, which write 0.
            v ^= 0xff000000u;
            std::memcpy(dst + 4 * x, &v, 4);
        }
        break;
    }
}

void ConvertRowTo16(const PackedDibView& v, const uint8_t* src, uint8_t* dst)
{
    const int w = v.width;
    switch (v.bits) {
    case 1:
    case 4:
    case 8:
        ForEachEntry(v, src, [dst](int x, RgbQuad q) {
            StoreLe16(dst + 2 * x, Narrow(q.blue, q.green, q.red));
        });
        break;
    case 16:
        // Same layout on both sides, so bit 15 travels along unchanged.
        std::memcpy(dst, src, size_t(w) * 2);
        break;
    case 24:
        for (int x = 0; x < w; ++x)
            StoreLe16(dst + 2 * x, Narrow(src[3 * x], src[3 * x + 1], src[3 * x + 2]));
        break;
    case 32:
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = src + 4 * x;
            // One bit cannot hold partial opacity: only a source alpha of exactly 0 sets bit 15,
            // and an alpha of 1 already counts as opaque.
            StoreLe16(dst + 2 * x,
                      static_cast<uint16_t>(Narrow(s[0], s[1], s[2]) | (s[3] == 0 ? 0x8000 : 0)));
        }
        break;
    }
}

} // namespace

int GreyRampStep(int bits) { return bits == 1 ? 255 : bits == 4 ? 17 : 1; }

void Dib::AlignedFree::operator()(uint8_t* p) const { std::free(p); }

Dib::Dib(int bitsPerPixel) : bitsPerPixel_(bitsPerPixel) {}

Dib::~Dib() = default;

// Leaves dc_ and its count alone, so a context handed out earlier stays valid. While there are no
// pixels its FillSolid does nothing.
void Dib::FreeBlocks()
{
    header_.reset();
    table_.clear();
    pixels_.reset();
    pixelBytes_ = 0;
    rowBytes_ = 0;
    absHeight_ = 0;
    topDown_ = false;
}

int Dib::Create(int width, int height)
{
    FreeBlocks();
    // Widened before negating, because the lowest int has no positive counterpart.
    const int64_t absHeight = height < 0 ? -int64_t{height} : int64_t{height};
    const int bits = bitsPerPixel_;
    if (!PictureSizeAllowed(width, absHeight) ||
        !(PaletteDepth(bits) || bits == 16 || bits == 24 || bits == 32))
        return 0;
    const uint64_t bytes = static_cast<uint64_t>(DibRowBytes(bits, width)) * uint64_t(absHeight);
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes become 128.
    // pixelBytes_ keeps the unrounded count.
    const uint64_t rounded = (bytes + PixelAlignment - 1) / PixelAlignment * PixelAlignment;
    auto* block = static_cast<uint8_t*>(std::aligned_alloc(PixelAlignment, rounded));
    if (!block)
        return 0;
    std::memset(block, 0, rounded);
    pixels_.reset(block);
    pixelBytes_ = bytes;
    rowBytes_ = static_cast<int>(DibRowBytes(bits, width));
    absHeight_ = static_cast<int>(absHeight);
    topDown_ = height < 0;
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = static_cast<uint16_t>(bits);
    header_ = h;
    if (PaletteDepth(bits)) {
        const int step = GreyRampStep(bits);
        table_.resize(size_t{1} << bits);
        // The ramp ends at full white: for 4 bits the last entry is 15 * 17 = 255.
        for (size_t i = 0; i < table_.size(); ++i) {
            const auto g = static_cast<uint8_t>(i * step);
            table_[i] = RgbQuad{g, g, g, 0};
        }
    }
    return 1;
}

int Dib::ConvertFrom(const PackedDibView& dib)
{
    // Tested before Create, so a refused depth leaves the existing picture in place. Once Create
    // runs, the old block is gone; the view must therefore not point into this object's own
    // pixels.
    if (bitsPerPixel_ != 16 && bitsPerPixel_ != 32)
        return 0;
    if (!Create(dib.width, dib.height))
        return 0;
    // Source and destination rows are both counted from the top, so the picture stays upright
    // whichever way either one is stored.
    for (int y = 0; y < dib.height; ++y) {
        const uint8_t* src = dib.RowFromTop(y);
        uint8_t* dst = PixelAddress(0, y);
        if (bitsPerPixel_ == 32)
            ConvertRowTo32(dib, src, dst);
        else
            ConvertRowTo16(dib, src, dst);
    }
    return 1;
}

// Holders share one context, and the count records how many there are. Each successful call needs
// its own ReleaseDC, since only the release that brings the count to 0 destroys the context.
DrawContext* Dib::GetDC()
{
    if (!pixels_)
        return nullptr;
    if (!dc_)
        dc_ = std::make_unique<DrawContext>(*this);
    ++dcCount_;
    return dc_.get();
}

int Dib::ReleaseDC()
{
    if (!dc_)
        return 0;
    if (--dcCount_ <= 0) {
        dcCount_ = 0;
        dc_.reset();
    }
    return dcCount_;
}

int Dib::SaveBmp(const char* path)
{
    const int bits = GetBitsPerPixel();
    if (!pixels_ || (bits != 16 && bits != 32) || !path)
        return 0;
    const int width = GetWidth();
    const int rows = GetAbsHeight();
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
    // The padding stays 0 from the vector's fill.
    const size_t outRow = (size_t(width) * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> out(54 + outRow * rows, 0);
    out[0] = 'B';
    out[1] = 'M';
    StoreLe32(&out[2], static_cast<uint32_t>(out.size()));
    // Pixels start after the 14-byte file header and the 40-byte info header; a 24-bit picture has
    // no colour table between them.
    StoreLe32(&out[10], 54);
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = GetHeight();
    h.biBitCount = 24;
    WriteInfoHeader(&out[14], h);
    // Rows in memory order, so the header's height keeps its meaning.
    const size_t inRow = size_t(GetRowBytes());
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src = pixels_.get() + size_t(r) * inRow;
        uint8_t* dst = &out[54 + size_t(r) * outRow];
        for (int x = 0; x < width; ++x, dst += 3) {
            if (bits == 16) {
                const uint32_t p = LoadLe16(src + 2 * x);
                dst[0] = Widen5(p & 31);
                dst[1] = Widen5((p >> 5) & 31);
                dst[2] = Widen5((p >> 10) & 31);
            } else {
                // Copies blue, green and red and drops the top byte, so transparency is not saved.
                std::memcpy(dst, src + 4 * x, 3);
            }
        }
    }
    return plat::WriteFileAtomic(path, out) ? 1 : 0;
}

void DrawContext::FillSolid(const Rect& r, uint32_t colorRef)
{
    if (!dib_.HasPixels())
        return;
    // Clipping comes first because the pixel writes below have no bounds checks of their own.
    const Rect area = IntersectRects(r, Rect{0, 0, dib_.GetWidth(), dib_.GetAbsHeight()});
    if (RectIsEmpty(area))
        return;
    // A COLORREF holds red in its low byte: 0x00FF8000 gives red 0, green 128 and blue 255.
    const auto red = static_cast<uint8_t>(colorRef);
    const auto green = static_cast<uint8_t>(colorRef >> 8);
    const auto blue = static_cast<uint8_t>(colorRef >> 16);
    const int bits = dib_.GetBitsPerPixel();
    uint32_t index = 0;
    if (PaletteDepth(bits)) {
        // The start value exceeds the largest possible distance, 3 * 255 * 255 = 195075, so the
        // first entry is always taken. The strict comparison keeps the lowest index on a tie. With
        // the two-entry grey ramp, grey 127 picks index 0 and grey 128 picks index 1.
        int best = 1 << 30;
        const auto& table = dib_.ColorTable();
        for (uint32_t i = 0; i < table.size(); ++i) {
            const int db = table[i].blue - blue, dg = table[i].green - green,
                      dr = table[i].red - red;
            const int d = db * db + dg * dg + dr * dr;
            if (d < best) {
                best = d;
                index = i;
            }
        }
    }
    for (int y = area.top; y < area.bottom; ++y) {
        // Taken at x = 0 so that the cases below can do their own addressing; 1- and 4-bit pixels
        // share bytes.
        uint8_t* row = dib_.PixelAddress(0, y);
        for (int x = area.left; x < area.right; ++x) {
            switch (bits) {
            case 32: {
                uint8_t* p = row + 4 * x;
                p[0] = blue;
                p[1] = green;
                p[2] = red;
                p[3] = 0;
                break;
            }
            case 24: {
                uint8_t* p = row + 3 * x;
                p[0] = blue;
                p[1] = green;
                p[2] = red;
                break;
            }
            case 16:
                StoreLe16(row + 2 * x, Narrow(blue, green, red));
                break;
            case 8:
                row[x] = static_cast<uint8_t>(index);
                break;
            case 4: {
                uint8_t& b = row[x >> 1];
                // Even x is the high half of the byte. The neighbour's half is kept, which matters
                // at the edges of an area that starts or ends inside a byte.
                b = (x & 1) ? static_cast<uint8_t>((b & 0xf0) | index)
                            : static_cast<uint8_t>((b & 0x0f) | index << 4);
                break;
            }
            case 1: {
                uint8_t& b = row[x >> 3];
                const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
                b = index ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
                break;
            }
            }
        }
    }
}
