// Dib: a device-independent bitmap in memory with its info header, colour
// table (1, 4 and 8 bits) and one 64-byte aligned, zero-filled pixel block.
// Rows are bottom-up for a positive height (the stride is then negative)
// and top-down for a negative one; PixelAddress counts y from the top row
// either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "dxdraw/packed_dib.hpp"
#include "shell/misc.hpp"

class Archive;
class Dib;

// What a GDI memory DC did for a Dib: drawing into its pixels. Made on the
// first Dib::GetDC and destroyed when the last holder lets it go.
class DrawContext {
public:
    explicit DrawContext(Dib& dib) : dib_(dib) {}
    Dib& Target() { return dib_; }
    // Fills r, clipped to the bitmap, with a COLORREF (0x00BBGGRR); a 32-bit
    // pixel gets a top byte of 0, a palette bitmap the nearest table entry.
    void FillSolid(const Rect& r, uint32_t colorRef);

private:
    Dib& dib_;
};

class Dib {
public:
    explicit Dib(int bitsPerPixel);
    virtual ~Dib();
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    // Slot 1. Width 1..16384, height +-1..16384 (negative: top-down), at
    // most 64 Mi pixels; else 0 and no header. Re-creating drops the old
    // blocks. Palette depths get a grey ramp.
    virtual int Create(int width, int height);
    // Slot 2. Creates this object at (width, |height|) through the virtual
    // Create and converts every pixel into its depth. 1 for a 16- or 32-bit
    // object, 0 for any other depth or a failed Create.
    virtual int ConvertFrom(const PackedDibView& dib);
    // Slot 3. Reads the archive member (archive non-null) or the disk file
    // whole and loads it with LoadFromMemory. A missing member throws the
    // archive layer's "File not found '%s'.".
    virtual int Load(Archive* archive, const char* name);
    // Slot 4. A 24-bit BMP of a 16- or 32-bit object, written atomically;
    // 0 when there is nothing to write or the write fails.
    virtual int SaveBmp(const char* path);
    // Slots 5 and 6. Null only while the Dib has no pixels.
    virtual DrawContext* GetDC();
    virtual int ReleaseDC();

    // BMP ("BM"), PNG (bytes 1-3 "PNG") or, into a 16-bit object, HBM.
    int LoadFromMemory(std::span<const uint8_t> file);
    // The program's own 16-bit format; 1 on success.
    int LoadHbm(std::span<const uint8_t> image);

    bool HasPixels() const { return pixels_ != nullptr; }
    int GetWidth() const { return header_ ? header_->biWidth : 0; }
    int GetHeight() const { return header_ ? header_->biHeight : 0; }
    int GetAbsHeight() const { return absHeight_; }
    int GetBitsPerPixel() const { return header_ ? header_->biBitCount : 0; }
    int Depth() const { return bitsPerPixel_; }
    int GetRowBytes() const { return rowBytes_; }
    // The signed pitch to the row below: -row bytes for bottom-up rows.
    int GetStride() const { return topDown_ ? rowBytes_ : -rowBytes_; }
    uint8_t* Pixels() { return pixels_.get(); }
    const uint8_t* Pixels() const { return pixels_.get(); }
    size_t PixelBytes() const { return pixelBytes_; }
    // Pixel (x, y) with y counted from the top row; the Dib has pixels.
    uint8_t* PixelAddress(int x, int y)
    {
        return const_cast<uint8_t*>(static_cast<const Dib*>(this)->PixelAddress(x, y));
    }
    const uint8_t* PixelAddress(int x, int y) const
    {
        if (!pixels_)
            return nullptr;
        const ptrdiff_t row = topDown_ ? y : absHeight_ - 1 - y;
        return pixels_.get() + row * rowBytes_ + ptrdiff_t{x} * bitsPerPixel_ / 8;
    }
    const std::optional<BitmapInfoHeader>& Header() const { return header_; }
    const std::vector<RgbQuad>& ColorTable() const { return table_; }
    int DcCount() const { return dcCount_; }

protected:
    void FreeBlocks();

private:
    struct AlignedFree {
        void operator()(uint8_t* p) const;
    };

    int bitsPerPixel_;
    std::optional<BitmapInfoHeader> header_;
    std::vector<RgbQuad> table_;
    std::unique_ptr<uint8_t, AlignedFree> pixels_;
    size_t pixelBytes_ = 0;
    int rowBytes_ = 0;
    int absHeight_ = 0;
    bool topDown_ = false;
    std::unique_ptr<DrawContext> dc_;
    int dcCount_ = 0;
};

// Grey ramp step of the default table: 255, 17, 1 for 1, 4, 8 bits.
int GreyRampStep(int bits);
