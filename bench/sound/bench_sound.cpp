// The cost of sound per second of audio, as a fraction of real time, side
// by side with its reference in one run:
//   decode and mix: four looping channels (44,100-Hz stereo music, two
//     effects, a 22,050-Hz mono voice) for 10 s of output, through
//     PlayLooseStream, pulls and RunSoundPass on the manual back end;
//     reference: a bare ov_read loop decoding the same audio;
//   the mixer alone over four playing buffers; reference: a memcpy of the
//     output.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "oggwriter.hpp"
#include "platform/files.hpp"
#include "sound/sound.hpp"

namespace {

constexpr double kAudioSeconds = 10.0;
// At 44,100 Hz, 441 frames are 10 ms of output.
constexpr size_t kPull = 441;
// 10 * 44100 / 441 = 1000 pulls, which make exactly the 10 s that main divides by.
constexpr size_t kPulls = static_cast<size_t>(kAudioSeconds * 44100 / kPull);

struct Clip {
    const char* member;
    double seconds;
    int channels;
    uint32_t rate;
};
// The index of a clip is also its channel number in BM_DecodeAndMix, whose loop runs over exactly
// four entries.
const Clip kClips[] = {
    {"bgm/music.ogg", 10.0, 2, 44100},
    {"se/effect1.ogg", 2.0, 2, 44100},
    {"se/effect2.ogg", 1.5, 2, 44100},
    {"voice/voice.ogg", 3.0, 1, 22050},
};

// The first call encodes the clips and writes them; later calls only return the path. Callers
// therefore ask for the folder before their timed loop, so that encoding stays out of the figure.
const std::filesystem::path& Folder() {
    static std::filesystem::path folder = [] {
        auto dir = std::filesystem::temp_directory_path() / ("bench_sound." + std::to_string(getpid()));
        uint32_t seed = 1;
        for (const Clip& c : kClips) {
            auto pcm = oggwriter::TestSignal(c.seconds, c.channels, c.rate, seed++);
            // Encode gets a count of frames, so the interleaved samples are divided by the
            // channels: 882,000 samples of 10 s stereo become 441,000 frames.
            auto ogg = oggwriter::Encode(pcm.data(), pcm.size() / c.channels, c.channels, c.rate);
            std::filesystem::create_directories((dir / c.member).parent_path());
            plat::WriteFileAtomic(dir / c.member, ogg);
        }
        return dir;
    }();
    return folder;
}

// Sound is started and shut down inside the timed loop, so the cost of opening the four streams
// counts towards the figure.
void BM_DecodeAndMix(benchmark::State& state) {
    const std::string folder = Folder().string();
    plat::audio::ManualBackend backend;
    std::vector<int16_t> out(2 * kPull);
    for (auto _ : state) {
        SoundInitParams p;
        p.backend = &backend;
        // With no sound thread, the passes run only where the loop below calls them, on the thread
        // whose CPU time is measured.
        p.startThread = false;
        SoundInit(p);
        for (int c = 0; c < 4; ++c)
            PlayLooseStream(folder.c_str(), kClips[c].member, c, 1, 4096, 0, 0);
        for (size_t i = 0; i < kPulls; ++i) {
            // The pull consumes 10 ms of output before the pass runs, so decoding keeps step with
            // the audio taken instead of with the wall clock.
            backend.Pull(out.data(), kPull);
            RunSoundPass();
        }
        benchmark::DoNotOptimize(out.data());
        SoundShutdown();
    }
}

// The same audio decoded by a bare loop: each clip for 10 s, rewound with
// ov_pcm_seek at its end.
void BM_ReferenceDecode(benchmark::State& state) {
    Folder();
    std::vector<char> buf(4096);
    for (auto _ : state) {
        for (const Clip& c : kClips) {
            OggVorbis_File vf;
            if (ov_fopen((Folder() / c.member).c_str(), &vf) != 0)
                continue;
            // The target is in bytes of 16-bit samples: 10 * 22050 * 2 * 1 = 441,000 for the
            // voice, 1,764,000 for the music.
            size_t want = static_cast<size_t>(kAudioSeconds * c.rate) * 2 * c.channels;
            int section = 0;
            while (want) {
                // The arguments ask for little-endian, 2-byte, signed samples. A return of 0 is
                // the end of the clip, and the minimum keeps the last read from passing the
                // target.
                long n = ov_read(&vf, buf.data(), static_cast<int>(std::min(buf.size(), want)), 0, 2, 1,
                                 &section);
                if (n == 0)
                    ov_pcm_seek(&vf, 0);
                else if (n > 0)
                    want -= static_cast<size_t>(n);
            }
            benchmark::DoNotOptimize(buf.data());
            ov_clear(&vf);
        }
    }
}

// Setup is done once, outside the timed loop, so only the pulls are measured. The backend is
// declared before the device and so outlives it.
void BM_Mixer(benchmark::State& state) {
    plat::audio::ManualBackend backend;
    std::unique_ptr<plat::audio::AudioDevice> device;
    std::string error;
    plat::audio::AudioDevice::Create(&backend, &device, &error);
    device->SetPrimaryFormat(44100, 2, 16);
    device->Start();
    std::vector<plat::audio::AudioBuffer*> buffers;
    for (const Clip& c : kClips) {
        plat::audio::PcmFormat f;
        f.channels = static_cast<uint16_t>(c.channels);
        f.bitsPerSample = 16;
        f.blockAlign = static_cast<uint16_t>(2 * c.channels);
        f.samplesPerSec = c.rate;
        f.avgBytesPerSec = c.rate * f.blockAlign;
        plat::audio::AudioBuffer* b = nullptr;
        // The size is 8 * rate / 2, four seconds of audio: 705,600 bytes for 44,100-Hz stereo.
        device->CreateBuffer(f, 8 * f.avgBytesPerSec / 2, plat::audio::BufferKind::Streaming, &b);
        b->SetVolume(-300);
        b->Play(true);
        buffers.push_back(b);
    }
    std::vector<int16_t> out(2 * kPull);
    for (auto _ : state) {
        for (size_t i = 0; i < kPulls; ++i)
            backend.Pull(out.data(), kPull);
        benchmark::DoNotOptimize(out.data());
    }
    // The buffers are released here while the device still exists; it is destroyed only when the
    // function returns.
    for (auto* b : buffers)
        b->Release();
}

void BM_MemcpyOutput(benchmark::State& state) {
    std::vector<int16_t> src(2 * kPull, 7), out(2 * kPull);
    for (auto _ : state) {
        for (size_t i = 0; i < kPulls; ++i) {
            std::memcpy(out.data(), src.data(), out.size() * sizeof(int16_t));
            // The same bytes are copied at each turn, so without this barrier the compiler could
            // drop the repeated copies.
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_DecodeAndMix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mixer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyOutput)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's CPU seconds per iteration.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    // The accumulated time is in seconds for the whole run, whatever unit the table shows, so
    // dividing by the iterations gives seconds per 10 s of audio. Runs without iterations are
    // skipped to avoid a division by zero.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.iterations > 0)
                seconds[r.benchmark_name()] = r.cpu_accumulated_time / static_cast<double>(r.iterations);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // Looking up a benchmark that was filtered out inserts 0, which is why the ratios below test
    // their divisor. For example, 0.05 s per iteration gives 0.005, printed as 0.5%.
    auto share = [&](const char* name) { return collector.seconds[name] / kAudioSeconds; };
    const double mix = share("BM_DecodeAndMix"), ref = share("BM_ReferenceDecode");
    const double mixer = share("BM_Mixer"), copy = share("BM_MemcpyOutput");
    std::printf("decode and mix: %.3f%% of one core per second of audio, bare ov_read %.3f%%, ratio %.3f\n",
                100 * mix, 100 * ref, ref > 0 ? mix / ref : 0.0);
    std::printf("mixer alone:    %.4f%% of one core, memcpy of the output %.4f%%, ratio %.1f\n",
                100 * mixer, 100 * copy, copy > 0 ? mixer / copy : 0.0);
    // This must come after the benchmarks: Folder() would not write the clips a second time.
    std::filesystem::remove_all(Folder());
    benchmark::Shutdown();
    return 0;
}
