// The sample's encoders: RGBA pixels (top row first) to PNG, 2-bit palette
// PNG, JPEG, TIFF and BMP bytes, and 16-bit mono RIFF sounds. Same input,
// same bytes.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace mksample {

struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // R, G, B, A per pixel

    Rgba(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0) {}
    uint8_t* At(int x, int y) { return &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4]; }
    const uint8_t* At(int x, int y) const {
        return &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4];
    }
};

struct EncodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// 8-bit RGBA, no time chunk.
std::vector<uint8_t> EncodePngRgba(const Rgba& image);
// 2-bit palette with a tRNS chunk: at most four distinct colours (with
// their opacity), the first one met at index 0.
std::vector<uint8_t> EncodePngPalette2(const Rgba& image);
// 24-bit baseline JPEG, quality 95 (opacity dropped).
std::vector<uint8_t> EncodeJpeg(const Rgba& image);
// RGBA with unassociated alpha, 64 rows a strip, no date.
std::vector<uint8_t> EncodeTiff(const Rgba& image);
// 32-bit BMP, bottom-up rows, positive height, the fourth byte the opacity.
std::vector<uint8_t> EncodeBmp32(const Rgba& image);
// 16-bit mono PCM RIFF file.
std::vector<uint8_t> EncodeWav16(const std::vector<int16_t>& samples, int rate);

} // namespace mksample
