// Writes the seed corpora of fuzz_ogg_source and fuzz_wave:
//   make_sound_seeds FUZZ_CORPUS_FOLDER
// The same run always gives the same files.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "oggwriter.hpp"
#include "platform/files.hpp"

namespace {

// Appends the low bytes of x, lowest first, as RIFF fields need; bytes is at most 4.
void Put(std::vector<uint8_t>& v, uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i)
        v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// The size field holds the body's length without the pad byte that keeps chunks on even offsets: a
// 5-byte body says 5 but takes 6. The id must have at least four characters.
void Chunk(std::vector<uint8_t>& v, const char* id, const std::vector<uint8_t>& body) {
    v.insert(v.end(), id, id + 4);
    Put(v, static_cast<uint32_t>(body.size()), 4);
    v.insert(v.end(), body.begin(), body.end());
    if (body.size() & 1)
        v.push_back(0);
}

// The 16-byte PCM format body. Byte rate and frame size are derived from the rest: 2 channels of
// 16 bits at 44100 give 4 bytes a frame and 176400 a second.
std::vector<uint8_t> Fmt(int channels, int bits, uint32_t rate) {
    std::vector<uint8_t> f;
    Put(f, 1, 2);
    Put(f, static_cast<uint32_t>(channels), 2);
    Put(f, rate, 4);
    Put(f, rate * static_cast<uint32_t>(channels * bits / 8), 4);
    Put(f, static_cast<uint32_t>(channels * bits / 8), 2);
    Put(f, static_cast<uint32_t>(bits), 2);
    return f;
}

std::vector<uint8_t> Wave(int channels, int bits, uint32_t rate, size_t dataBytes, bool list) {
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
    // Placed before the format and odd in length, this chunk makes a reader skip both an unneeded
    // chunk and its pad byte to find the sound.
    if (list)
        Chunk(body, "LIST", std::vector<uint8_t>{'I', 'N', 'F', 'O', 'x'});
    Chunk(body, "fmt ", Fmt(channels, bits, rate));
    std::vector<uint8_t> data(dataBytes);
    // A fixed pattern that wraps at 256: byte 7 is 259 - 256 = 3.
    for (size_t i = 0; i < dataBytes; ++i)
        data[i] = static_cast<uint8_t>(i * 37);
    Chunk(body, "data", data);
    std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
    // The RIFF size covers the body from WAVE on, not the eight bytes of id and size before it.
    Put(v, static_cast<uint32_t>(body.size()), 4);
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

// The serial also seeds the signal's noise, so streams with different serials carry different
// sound.
std::vector<uint8_t> Ogg(double seconds, int channels, uint32_t rate, int serial) {
    auto pcm = oggwriter::TestSignal(seconds, channels, rate, static_cast<uint32_t>(serial));
    oggwriter::Options o;
    o.quality = 0.0f;
    o.serial = serial;
    return oggwriter::Encode(pcm.data(), pcm.size() / static_cast<size_t>(channels), channels, rate, o);
}

bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    if (!plat::WriteFileAtomic(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sound_seeds FUZZ_CORPUS_FOLDER\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const auto ogg = root / "fuzz_ogg_source";
    const auto wav = root / "fuzz_wave";
    auto mono = Ogg(0.05, 1, 8000, 1);
    auto stereo = Ogg(0.05, 2, 11025, 2);
    // Two complete streams end to end, with serials 1 and 3, so a reader meets a second set of
    // headers midway.
    auto chained = mono;
    auto second = Ogg(0.03, 1, 8000, 3);
    chained.insert(chained.end(), second.begin(), second.end());
    // The chain stops at the first write that fails, leaving the later seeds unwritten.
    bool ok = Write(ogg / "mono.ogg", mono) && Write(ogg / "stereo.ogg", stereo) &&
              Write(ogg / "chained.ogg", chained) &&
              Write(wav / "mono16.wav", Wave(1, 16, 22050, 64, false)) &&
              Write(wav / "stereo8_list.wav", Wave(2, 8, 11025, 33, true)) &&
              Write(wav / "stereo16.wav", Wave(2, 16, 44100, 128, false));
    return ok ? 0 : 1;
}
