/*
 * Makes sound only when a caller asks for it: Pull has the open device render straight into the
 * caller's buffer. Open, Close, Pull and the getters share one lock, so the device and its format
 * do not change in the middle of a render.
 */
#include <cstring>
#include <string_view>

#include "platform/audio/audio.hpp"

namespace plat::audio {

bool ManualBackend::Open(AudioDevice* device, uint32_t rate, uint16_t channels) {
    std::lock_guard lock(mutex_);
    rate_ = rate;
    channels_ = channels;
    device_ = device;
    return true;
}

void ManualBackend::Pause(bool) {}

// Waits for a Pull that is running, so no Render follows.
void ManualBackend::Close() {
    std::lock_guard lock(mutex_);
    device_ = nullptr;
}

uint32_t ManualBackend::Rate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

uint16_t ManualBackend::Channels() const {
    std::lock_guard lock(mutex_);
    return channels_;
}

void ManualBackend::Pull(int16_t* out, size_t frames) {
    std::lock_guard lock(mutex_);
    AudioDevice* device = device_;
    if (!device) {
        // With no device the buffer is filled with silence. A channel count of 0 is taken as 2, so
        // 100 frames clear 100 * 2 * 2 = 400 bytes.
        std::memset(out, 0, frames * (channels_ ? channels_ : 2) * sizeof(int16_t));
        return;
    }
    device->Render(out, frames);
}

ManualBackend& ProcessManualBackend() {
    static ManualBackend backend;
    return backend;
}

BackendChoice BackendForPlatform(const char* platformName) {
    if (platformName && std::string_view(platformName) == "headless")
        return {&ProcessManualBackend(), false};
    return {nullptr, true};
}

} // namespace plat::audio
