// Ogg Vorbis fixtures made at test time with oggwriter, and libvorbisfile's
// own decode of them as the reference.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "oggwriter.hpp"
#include "support/test_support.hpp"

namespace soundtest {

struct OggFixture {
    const char* member; // in the archive and under the loose folder
    double seconds;
    int channels;
    uint32_t rate;
    std::vector<uint8_t> bytes;
};

// 1 s of 44,100-Hz stereo, 0.3 s of 22,050-Hz mono and a 10-s piece;
// encoded once per process.
inline std::vector<OggFixture>& OggFixtures() {
    static std::vector<OggFixture> fixtures = [] {
        std::vector<OggFixture> f = {
            {"bgm/one.ogg", 1.0, 2, 44100, {}},
            {"se/short.ogg", 0.3, 1, 22050, {}},
            {"bgm/long.ogg", 10.0, 2, 44100, {}},
        };
        uint32_t seed = 1;
        for (auto& x : f) {
            auto pcm = oggwriter::TestSignal(x.seconds, x.channels, x.rate, seed++);
            x.bytes = oggwriter::Encode(pcm.data(), pcm.size() / x.channels, x.channels, x.rate);
        }
        return f;
    }();
    return fixtures;
}

// libvorbisfile's own output: ov_read to the end, then for each further
// loop ov_pcm_seek (0) and ov_read again.
inline std::vector<uint8_t> ReferenceDecode(const std::vector<uint8_t>& ogg, int loops = 1) {
    std::vector<uint8_t> out;
    FILE* f = fmemopen(const_cast<uint8_t*>(ogg.data()), ogg.size(), "rb");
    if (!f)
        return out;
    OggVorbis_File vf;
    if (ov_open(f, &vf, nullptr, 0) != 0) {
        fclose(f);
        return out;
    }
    char buf[4096];
    for (int l = 0; l < loops; ++l) {
        if (l)
            ov_pcm_seek(&vf, 0);
        int section = 0;
        long n;
        while ((n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section)) != 0) {
            if (n > 0)
                out.insert(out.end(), buf, buf + n);
        }
    }
    ov_clear(&vf); // closes f
    return out;
}

inline void WriteFixtureFiles(const std::filesystem::path& folder) {
    for (auto& x : OggFixtures())
        nbtest::WriteBytes(folder / x.member, std::string(x.bytes.begin(), x.bytes.end()));
}

} // namespace soundtest
