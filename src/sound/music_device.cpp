#include "sound/music_device.hpp"

int MusicDevice::Init(plat::audio::AudioDevice* device) {
    device_ = device;
    // No performance exists on this system: music stays not ready.
    performance_ = nullptr;
    return 0;
}

int MusicDevice::StopAll() {
    if (!performance_)
        return 1;
    for (SegmentRecord& r : records_)
        r.playing = 0;
    return 1;
}

int MusicDevice::ReleaseAll() {
    for (SegmentRecord& r : records_)
        r = SegmentRecord{};
    loader_ = nullptr;
    performance_ = nullptr;
    return 1;
}
