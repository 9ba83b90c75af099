// Shared by the sound tests: the sound core on the manual back end under a
// headless platform, a source with a known ramp, and the pull loop.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/platform.hpp"
#include "sound/sound.hpp"

namespace soundtest {

// Frame i of the ramp: left (i & 0x3FFF) + 1, right (i >> 14) + 1; never
// silence, and every frame differs.
inline int16_t RampLeft(uint32_t i) { return static_cast<int16_t>((i & 0x3FFF) + 1); }
inline int16_t RampRight(uint32_t i) { return static_cast<int16_t>((i >> 14) + 1); }

// 16-bit stereo PCM: the ramp, or a constant level on both channels.
class FakeSource : public SoundSource {
public:
    static inline std::atomic<int> destroyed{0};

    FakeSource(uint32_t frames, uint32_t rate = 44100, int constant = 0)
        : SoundSource(new MemoryDataStream({})), frames_(frames), constant_(constant) {
        format_.channels = 2;
        format_.bitsPerSample = 16;
        format_.blockAlign = 4;
        format_.samplesPerSec = rate;
        format_.avgBytesPerSec = rate * 4;
    }
    int Open(const char*) override { return 1; }
    uint32_t GetLength() const override { return frames_ * 4; }
    int rewinds = 0;

protected:
    ~FakeSource() override { ++destroyed; }
    uint32_t DecodePcm(void* dst, uint32_t bytes) override {
        auto* out = static_cast<int16_t*>(dst);
        uint32_t n = std::min(bytes / 4, frames_ - cursor_);
        for (uint32_t k = 0; k < n; ++k, ++cursor_) {
            out[2 * k] = constant_ ? static_cast<int16_t>(constant_) : RampLeft(cursor_);
            out[2 * k + 1] = constant_ ? static_cast<int16_t>(constant_) : RampRight(cursor_);
        }
        return n * 4;
    }
    void RewindPcm() override {
        cursor_ = 0;
        ++rewinds;
    }

private:
    uint32_t frames_;
    uint32_t cursor_ = 0;
    int constant_;
};

// A headless platform (boxes and debug lines recorded) and sound on the
// manual back end without a thread, reset after each case.
class SoundRig : public testing::Test {
protected:
    void SetUp() override {
        auto headless = std::make_unique<plat::HeadlessPlatform>();
        platform_ = headless.get();
        scoped_ = std::make_unique<plat::ScopedPlatform>(std::move(headless));
        ResetSoundState();
        FakeSource::destroyed = 0;
    }
    void TearDown() override {
        ResetSoundState();
        scoped_.reset();
    }

    int Start(int rate = 44100, int music = 0) {
        SoundInitParams p;
        p.samplesPerSec = rate;
        p.backend = &backend_;
        p.startThread = false;
        p.createMusicDevice = music;
        return SoundInit(p);
    }

    // Pulls 441-frame blocks with a sound pass after each, appending the
    // output; stops early when until() holds after a pass.
    template <class Until>
    size_t Run(size_t frames, Until until) {
        std::vector<int16_t> block(441 * 2);
        size_t done = 0;
        while (done < frames) {
            size_t n = std::min<size_t>(441, frames - done);
            backend_.Pull(block.data(), n);
            out_.insert(out_.end(), block.begin(), block.begin() + static_cast<long>(2 * n));
            done += n;
            RunSoundPass();
            if (until())
                break;
        }
        return done;
    }
    size_t Run(size_t frames) {
        return Run(frames, [] { return false; });
    }

    size_t Frames() const { return out_.size() / 2; }
    int16_t Left(size_t i) const { return out_[2 * i]; }
    int16_t Right(size_t i) const { return out_[2 * i + 1]; }

    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (auto& b : platform_->Boxes())
            texts.push_back(b.captionCp932 + "|" + b.textCp932);
        return texts;
    }
    bool LogHas(const std::string& fragment) const {
        for (auto& line : platform_->DebugLines()) {
            if (line.find(fragment) != std::string::npos)
                return true;
        }
        return false;
    }

    plat::HeadlessPlatform* platform_ = nullptr;
    std::unique_ptr<plat::ScopedPlatform> scoped_;
    plat::audio::ManualBackend backend_;
    std::vector<int16_t> out_;
};

// Bytes per segment at 44,100 Hz stereo and StreamSize 4.
constexpr uint32_t kSegmentFrames = 22050;

} // namespace soundtest
