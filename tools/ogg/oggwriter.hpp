// Ogg Vorbis writer for test fixtures, benchmarks and the sample game:
// libvorbisenc in VBR mode with a fixed stream serial number, so the same
// samples always give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oggwriter {

struct Options {
    float quality = 0.3f;   // libvorbisenc's VBR quality, -0.1 to 1.0
    int serial = 0x4E425355; // the Ogg stream serial number
};

// Encodes interleaved 16-bit frames (channels 1 or 2). Empty on failure.
std::vector<uint8_t> Encode(const int16_t* samples, size_t frames, int channels, uint32_t rate,
                            const Options& options = {});

// A test signal: a tone sweeping over the seconds with seeded noise on
// top, different on each channel, at about -6 dBFS.
std::vector<int16_t> TestSignal(double seconds, int channels, uint32_t rate, uint32_t seed);

} // namespace oggwriter
