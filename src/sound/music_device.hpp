// The holder for a music device: a performance bound to the sound device, a
// loader and up to 30 playing segments. Linux has no music device, so Init
// reports it not ready; streams play without it.
#pragma once

#include "platform/audio/audio.hpp"

class MusicDevice {
public:
    static constexpr int kSegments = 30;

    struct SegmentRecord {
        int playing = 0;
        void* segment = nullptr;
        void* segmentState = nullptr;
    };

    MusicDevice() = default;
    ~MusicDevice() { ReleaseAll(); }
    MusicDevice(const MusicDevice&) = delete;
    MusicDevice& operator=(const MusicDevice&) = delete;

    // Keeps the device; 0, since no performance can be made here.
    int Init(plat::audio::AudioDevice* device);
    // Stops each playing record: 1.
    int StopAll();
    // Clears every record and interface: 1.
    int ReleaseAll();

    const SegmentRecord& Record(int i) const { return records_[i]; }

private:
    void* loader_ = nullptr;
    void* performance_ = nullptr;
    SegmentRecord records_[kSegments];
    plat::audio::AudioDevice* device_ = nullptr;
};
