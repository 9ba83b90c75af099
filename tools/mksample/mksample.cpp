// mksample: writes the sample game from the sources in sample/.
//
//   mksample SAMPLE_DIR OUT_DIR [--packed]
//
// Scripts and texts become CP932 with CRLF line ends (a character without a
// CP932 form is an error); pictures.txt is drawn and encoded; system.saf
// holds SYSTEM.png and the two system sounds; tones.txt becomes Ogg Vorbis
// files. Loose: OUT/script/data and
// OUT/script/sound; packed: OUT/script.saf and OUT/sound.saf. A second run
// gives the same bytes.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hbm_writer.hpp"
#include "sample_encoders.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "oggwriter.hpp"
#include "saf/safwriter.hpp"

namespace fs = std::filesystem;
using namespace mksample;

namespace {

// Derives from std::runtime_error so that the one handler in main prints it along with library
// exceptions.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string ReadFile(const fs::path& path) {
    // Binary mode keeps the line ends as they are; GameText normalises them.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Failure("cannot read " + path.string());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    // Creates the folders on the way, so OUT_DIR need not exist beforehand.
    fs::create_directories(path.parent_path());
    if (!plat::WriteFileAtomic(path, bytes))
        throw Failure("cannot write " + path.string());
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// UTF-8 text to the game's form: CP932, CRLF, a final CRLF.
std::string GameText(const std::string& utf8, const std::string& name) {
    std::string out;
    std::istringstream in(utf8);
    std::string line;
    int number = 0;
    // A last line without a line end gets one too: "a\nb" becomes "a\r\nb\r\n". Empty input stays
    // empty.
    while (std::getline(in, line)) {
        ++number;
        // Without this a source with CRLF ends would come out with "\r\r\n".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Converting line by line lets the error name the line.
        auto cp = plat::ToCp932(line);
        if (!cp)
            throw Failure(name + ":" + std::to_string(number) + ": a character has no CP932 form");
        out += *cp + "\r\n";
    }
    return out;
}

// One entry of pictures.txt: the output name, the encoder that Encode() picks, and the canvas
// painted so far.
struct Picture {
    std::string file;
    std::string format;
    Rgba image;
};

// A "picture" line opens a new canvas and each "rect" line paints on the latest one, so the order
// of lines matters and a rect before the first picture is an error.
std::vector<Picture> ReadPictures(const std::string& text) {
    std::vector<Picture> pictures;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind) || kind[0] == '#')
            continue;
        // Builds the exception and leaves the throw to the caller.
        auto bad = [&] { return Failure("pictures.txt:" + std::to_string(number) + ": bad line"); };
        if (kind == "picture") {
            std::string file, format;
            int w = 0, h = 0;
            if (!(words >> file >> w >> h >> format) || w <= 0 || h <= 0 || w > 4096 || h > 4096)
                throw bad();
            Picture p{file, format, Rgba(w, h)};
            if (format == "jpg")
                for (size_t i = 3; i < p.image.pixels.size(); i += 4)
                    p.image.pixels[i] = 255;
            pictures.push_back(std::move(p));
        } else if (kind == "rect") {
            int l, t, r, b, c[4];
            if (pictures.empty() || !(words >> l >> t >> r >> b >> c[0] >> c[1] >> c[2] >> c[3]))
                throw bad();
            Rgba& img = pictures.back().image;
            // Right and bottom are exclusive: "0 0 2 2" paints four pixels, and r may equal the
            // width. Empty or reversed rectangles are refused.
            if (l < 0 || t < 0 || r > img.width || b > img.height || l >= r || t >= b)
                throw bad();
            // Overwrites the four channels, opacity included; nothing is blended, so later
            // rectangles cover earlier ones.
            for (int y = t; y < b; ++y)
                for (int x = l; x < r; ++x)
                    for (int k = 0; k < 4; ++k)
                        img.At(x, y)[k] = static_cast<uint8_t>(c[k]);
        } else {
            throw bad();
        }
    }
    return pictures;
}

// X1R5G5B5 through the project's writer, zlib-packed; opacity 0 sets the
// transparent bit.
std::vector<uint8_t> EncodeHbm(const Rgba& image) {
    std::vector<uint16_t> pixels;
    pixels.reserve(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Each channel keeps its top 5 bits. Opaque 255, 128, 8 gives 31 << 10 | 16 << 5 | 1 =
            // 0x7E01. Opacity 1 already counts as opaque.
            const uint8_t* c = image.At(x, y);
            pixels.push_back(static_cast<uint16_t>((c[3] == 0 ? 0x8000 : 0) | (c[0] >> 3) << 10 | (c[1] >> 3) << 5 |
                                                   c[2] >> 3));
        }
    return WriteHbm(static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height), pixels, 0x10);
}

// An unknown format passes ReadPictures and is reported here, without a line number.
std::vector<uint8_t> Encode(const Picture& p) {
    if (p.format == "png")
        return EncodePngRgba(p.image);
    if (p.format == "png2")
        return EncodePngPalette2(p.image);
    if (p.format == "jpg")
        return EncodeJpeg(p.image);
    if (p.format == "tif")
        return EncodeTiff(p.image);
    if (p.format == "bmp")
        return EncodeBmp32(p.image);
    if (p.format == "hbm")
        return EncodeHbm(p.image);
    throw Failure("unknown picture format " + p.format);
}

// 0.1 s of a tone at 44 100 Hz.
std::vector<uint8_t> SystemSound(double hz) {
    // 4410 samples hold a whole number of cycles for both tones in use, 88 at 880 Hz and 44 at 440
    // Hz, so the sound ends close to zero and does not break off in mid-wave.
    std::vector<int16_t> samples(4410);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / 44100.0));
    return EncodeWav16(samples, 44100);
}

// tones.txt: FILE SECONDS HZ lines; HZ 0 is seeded noise. 44 100 Hz
// stereo Ogg Vorbis, the tone at about -12 dBFS.
std::map<std::string, std::vector<uint8_t>> ReadTones(const std::string& text) {
    // The map sorts by file name, which fixes the order of archive members. A repeated name
    // replaces the earlier sound.
    std::map<std::string, std::vector<uint8_t>> out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // The seed is fixed, so runs agree, and it carries over from one noise line to the next:
    // moving or resizing a noise entry changes the noise after it.
    uint32_t seed = 12345;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string file;
        double seconds = 0, hz = 0;
        if (!(words >> file) || file[0] == '#')
            continue;
        if (!(words >> seconds >> hz) || seconds <= 0 || seconds > 60 || hz < 0 || hz > 20000)
            throw Failure("tones.txt:" + std::to_string(number) + ": bad line");
        // Counts frames, not samples: 0.5 s is 22050 frames and 44100 interleaved values.
        const size_t frames = static_cast<size_t>(seconds * 44100.0);
        std::vector<int16_t> samples(frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            double v;
            if (hz > 0) {
                v = 8000.0 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / 44100.0);
            } else {
                // A linear congruential step that wraps at 32 bits. Fifteen of the upper bits, 0
                // to 32767, are centred and halved to -8192 to 8191.5, about as loud as the tones.
                seed = seed * 1103515245u + 12345u;
                v = static_cast<double>(static_cast<int>((seed >> 16) & 0x7fff) - 16384) / 2.0;
            }
            samples[i * 2] = samples[i * 2 + 1] = static_cast<int16_t>(v);
        }
        auto ogg = oggwriter::Encode(samples.data(), frames, 2, 44100);
        // An empty result is how the encoder's failure shows.
        if (ogg.empty())
            throw Failure("cannot encode " + file);
        out[file] = std::move(ogg);
    }
    return out;
}

// Scripts and pictures are converted in memory before the first write, so an error in them leaves
// no output. The tones are read after the ini file and system.saf have been written.
void Run(const fs::path& sample, const fs::path& out, bool packed) {
    std::map<std::string, std::vector<uint8_t>> scriptFiles;
    for (const char* name : {"_start.txt", "iv.txt", "config.xml"})
        scriptFiles[name] = Bytes(GameText(ReadFile(sample / name), name));
    std::vector<uint8_t> systemPng;
    for (const Picture& p : ReadPictures(ReadFile(sample / "pictures.txt"))) {
        // The system picture goes into system.saf, not among the script files.
        if (p.file == "SYSTEM.png")
            systemPng = Encode(p);
        else
            scriptFiles[p.file] = Encode(p);
    }
    if (systemPng.empty())
        throw Failure("pictures.txt has no SYSTEM.png");

    WriteFile(out / "nuberaki01.ini", Bytes(GameText(ReadFile(sample / "nuberaki01.ini"), "nuberaki01.ini")));
    saf::Options v3;
    v3.version = 3;
    // The false in each member means stored without compression.
    WriteFile(out / "system.saf", saf::WriteSaf({{"SYSTEM.png", systemPng, false},
                                                 {"SUBMIT.WAV", SystemSound(880), false},
                                                 {"CANCEL.WAV", SystemSound(440), false}},
                                                v3));
    auto sounds = ReadTones(ReadFile(sample / "tones.txt"));
    if (!packed) {
        for (const auto& [name, bytes] : scriptFiles)
            WriteFile(out / "script" / "data" / name, bytes);
        for (const auto& [name, bytes] : sounds)
            WriteFile(out / "script" / "sound" / name, bytes);
        return;
    }
    saf::Options v6;
    v6.version = 6;
    std::vector<saf::Member> members;
    // Of the script members, _start.txt alone is marked for compression.
    for (const auto& [name, bytes] : scriptFiles)
        members.push_back({name, bytes, name == "_start.txt"});
    WriteFile(out / "script.saf", saf::WriteSaf(members, v6));
    std::vector<saf::Member> soundMembers;
    for (const auto& [name, bytes] : sounds)
        soundMembers.push_back({name, bytes, false}); // sound members are streamed: stored plain
    WriteFile(out / "sound.saf", saf::WriteSaf(soundMembers, v6));
}

} // namespace

int main(int argc, char** argv) {
    // A fourth argument passes only if it is --packed, which is why argc == 4 can serve as the
    // packed flag below.
    if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "--packed")) {
        std::fprintf(stderr, "usage: mksample SAMPLE_DIR OUT_DIR [--packed]\n");
        return 2;
    }
    try {
        Run(argv[1], argv[2], argc == 4);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mksample: %s\n", e.what());
        return 1;
    }
    return 0;
}
