// In-memory encoders for test fixtures, fuzz seeds and benchmarks: PNG
// through libpng, JPEG through libjpeg, TIFF through libtiff, and BMP
// files written by hand. Rows are given top row first.
#pragma once

#include <cstdint>
#include <vector>

namespace picw {

using Bytes = std::vector<uint8_t>;

struct PngImage {
    uint32_t width = 0;
    uint32_t height = 0;
    int colorType = 2;  // PNG_COLOR_TYPE_*
    int bitDepth = 8;
    bool interlaced = false;
    // Each row in PNG byte order (big-endian 16-bit samples), packed.
    std::vector<Bytes> rows;
    // R, G, B triples for colour type 3.
    Bytes palette;
    // tRNS: alphas for a palette, or the 16-bit key values (grey: [0];
    // RGB: [0..2]).
    Bytes paletteAlpha;
    std::vector<uint16_t> transparentKey;
};
Bytes EncodePng(const PngImage& image);

struct JpegImage {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 3;  // 1 grey, 3 RGB, 4 CMYK
    Bytes pixels;         // rows top first, width x components bytes each
    int quality = 90;
    bool fullChroma = false;  // 4:4:4 instead of 4:2:0
    // CMYK stored inverted with an Adobe marker, as Photoshop writes it.
    bool adobeInverted = true;
};
Bytes EncodeJpeg(const JpegImage& image);

struct TiffImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 8;
    uint16_t samplesPerPixel = 3;
    uint16_t photometric = 2;  // PHOTOMETRIC_*
    uint16_t planar = 1;       // PLANARCONFIG_*
    uint16_t compression = 1;  // COMPRESSION_*
    uint32_t rowsPerStrip = 0;  // 0: the whole picture in one strip
    uint32_t tileSize = 0;      // non-zero: tiles of this size (multiple of 16)
    bool extraAlpha = false;    // the fourth sample is unassociated alpha
    // Contiguous: rows top first in file order. Separate planes: plane
    // after plane, each top row first.
    Bytes pixels;
    std::vector<uint16_t> red, green, blue;  // colour map
};
Bytes EncodeTiff(const TiffImage& image);

// A BMP file: 14-byte file header, a 40-byte header (or infoSize bytes with
// the extra bytes zero), then table and rows as given.
struct BmpImage {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t infoSize = 40;
    uint32_t clrUsed = 0;
    Bytes masks;     // written right after the info header
    Bytes table;     // B, G, R, 0 entries
    Bytes gap;       // bytes between table and rows (bfOffBits follows)
    Bytes rows;      // stored order
};
Bytes EncodeBmp(const BmpImage& image);

// A deterministic 800 x 600-style test picture: gradients with noise, as
// R, G, B(, A) bytes top row first.
Bytes GradientPixels(uint32_t width, uint32_t height, int channels, uint32_t seed);

} // namespace picw
