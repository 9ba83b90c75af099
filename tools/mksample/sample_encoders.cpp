// The shared encoders of tools/picture-writers do the library work; these
// turn the sample's RGBA pictures into their input.
#include "sample_encoders.hpp"

#include <string>

#include "picture_writers.hpp"
#include "saf/byte_writer.hpp"

namespace mksample {

namespace {
constexpr int PngRgba = 6;    // PNG_COLOR_TYPE_RGB_ALPHA
constexpr int PngPalette = 3; // PNG_COLOR_TYPE_PALETTE

// An empty result from a picture writer counts as failure and becomes an EncodeError naming the
// format, so the picture encoders below either return bytes or throw.
std::vector<uint8_t> Checked(std::vector<uint8_t> bytes, const char* what) {
    if (bytes.empty())
        throw EncodeError(std::string(what) + " encoding failed");
    return bytes;
}
} // namespace

std::vector<uint8_t> EncodePngRgba(const Rgba& image) {
    picw::PngImage png;
    png.width = static_cast<uint32_t>(image.width);
    png.height = static_cast<uint32_t>(image.height);
    png.colorType = PngRgba;
    // Each row is copied on its own as width * 4 bytes, because the writer takes a list of rows
    // and not one block.
    for (int y = 0; y < image.height; ++y)
        png.rows.emplace_back(image.At(0, y), image.At(0, y) + image.width * 4);
    return Checked(picw::EncodePng(png), "PNG");
}

// Builds the palette while packing the rows: each pixel's colour is looked up among those already
// met and added if new, so indexes follow the scan from the top left.
std::vector<uint8_t> EncodePngPalette2(const Rgba& image) {
    picw::PngImage png;
    png.width = static_cast<uint32_t>(image.width);
    png.height = static_cast<uint32_t>(image.height);
    png.colorType = PngPalette;
    png.bitDepth = 2;
    std::vector<uint32_t> colours; // RGBA, in the order met
    for (int y = 0; y < image.height; ++y) {
        // Two bits a pixel, rounded up to whole bytes: width 5 needs 10 bits, so 2 bytes. The row
        // must start at zero because the pixels are ORed in.
        picw::Bytes row(static_cast<size_t>((image.width * 2 + 7) / 8), 0);
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            // Opacity is part of the key, so one RGB value with two opacities takes two palette
            // entries.
            uint32_t c = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
            size_t i = 0;
            while (i < colours.size() && colours[i] != c)
                ++i;
            if (i == colours.size()) {
                // A fifth colour would get index 4, which does not fit in two bits.
                if (colours.size() == 4)
                    throw EncodeError("more than four colours in a 2-bit picture");
                colours.push_back(c);
                // The palette, its alpha list and colours grow together, so index i means the same
                // entry in all three.
                png.palette.insert(png.palette.end(), {p[0], p[1], p[2]});
                png.paletteAlpha.push_back(p[3]);
            }
            // The leftmost pixel takes the highest bits: x = 5 with index 3 goes to byte 1,
            // shifted by 4, as 0x30.
            row[static_cast<size_t>(x / 4)] |= static_cast<uint8_t>(i << (6 - 2 * (x % 4)));
        }
        png.rows.push_back(std::move(row));
    }
    return Checked(picw::EncodePng(png), "PNG");
}

std::vector<uint8_t> EncodeJpeg(const Rgba& image) {
    picw::JpegImage jpeg;
    jpeg.width = static_cast<uint32_t>(image.width);
    jpeg.height = static_cast<uint32_t>(image.height);
    jpeg.quality = 95;
    jpeg.fullChroma = true;
    jpeg.pixels.reserve(static_cast<size_t>(image.width) * image.height * 3);
    // Steps over four bytes and keeps three, which drops the opacity.
    for (size_t i = 0; i < image.pixels.size(); i += 4)
        jpeg.pixels.insert(jpeg.pixels.end(), {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]});
    return Checked(picw::EncodeJpeg(jpeg), "JPEG");
}

std::vector<uint8_t> EncodeTiff(const Rgba& image) {
    picw::TiffImage tiff;
    tiff.width = static_cast<uint32_t>(image.width);
    tiff.height = static_cast<uint32_t>(image.height);
    tiff.samplesPerPixel = 4;
    tiff.extraAlpha = true;
    tiff.rowsPerStrip = 64;
    tiff.pixels = image.pixels;
    return Checked(picw::EncodeTiff(tiff), "TIFF");
}

std::vector<uint8_t> EncodeBmp32(const Rgba& image) {
    picw::BmpImage bmp;
    bmp.width = image.width;
    bmp.height = image.height; // positive: bottom-up
    bmp.bits = 32;
    // The last picture row goes first to match the positive height. Rows of four-byte pixels
    // already end on the four-byte boundary BMP asks for, so no padding is added.
    for (int y = image.height - 1; y >= 0; --y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            bmp.rows.insert(bmp.rows.end(), {p[2], p[1], p[0], p[3]});
        }
    return Checked(picw::EncodeBmp(bmp), "BMP");
}

std::vector<uint8_t> EncodeWav16(const std::vector<int16_t>& samples, int rate) {
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    saf::ByteWriter w;
    w.Fixed("RIFF", 4, ' ');
    // Counts all that follows this field: 4 for WAVE, 24 for the fmt chunk, 8 for the data header,
    // then the samples. 100 samples give 236.
    w.U32(36 + dataBytes);
    w.Fixed("WAVE", 4, ' ');
    w.Fixed("fmt ", 4, ' ');
    w.U32(16);
    w.U16(1); // PCM
    w.U16(1); // mono
    w.U32(static_cast<uint32_t>(rate));
    // Bytes a second, then bytes a frame and bits a sample; all three must agree with 16-bit mono.
    w.U32(static_cast<uint32_t>(rate) * 2);
    w.U16(2);
    w.U16(16);
    w.Fixed("data", 4, ' ');
    w.U32(dataBytes);
    for (int16_t s : samples)
        w.U16(static_cast<uint16_t>(s));
    return w.Data();
}

} // namespace mksample
