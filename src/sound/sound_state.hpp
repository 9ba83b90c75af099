// The sound core's process-wide state, shared by its source files.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sound/music_device.hpp"
#include "sound/sound.hpp"
#include "sound/wave.hpp"

struct SoundState {
    std::unique_ptr<plat::audio::AudioDevice> device;
    plat::audio::AudioBackend* backend = nullptr;
    int enabled = 0;
    std::recursive_mutex lock;
    std::atomic<bool> quit{false};
    std::thread thread;
    bool highPriority = false;
    std::unique_ptr<MusicDevice> music;
    bool musicReady = false;
    int streamSize = 4;
    StreamChannel channels[kStreamChannels];
    StaticWaveSlot slots[kStaticWaveSlots];
    plat::audio::AudioBuffer* oneShot[kOneShotSlots] = {};
    // SoundAdvance
    uint64_t advanceCarry = 0;
    std::vector<int16_t> scratch;
    SoundSink sink;

    // Ends sound and clears everything (tests).
    void Reset();
    // A thread still running at exit is ended, never left joinable.
    ~SoundState() {
        quit = true;
        if (thread.joinable())
            thread.join();
    }
};

SoundState& GetSoundState();
