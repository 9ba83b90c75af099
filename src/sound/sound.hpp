// The sound core: the output device, four streamed channels (0 BGM, 1 and 2
// effects, 3 voice) and the sound thread that refills their rings every
// 10 ms. One recursive lock, the sound lock, serialises the main thread and
// the sound thread; it is always taken before the mixer's own mutex.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/audio/audio.hpp"
#include "sound/sound_source.hpp"

class Archive;

enum SoundChannel : int {
    AnyChannel = -1,
    BgmChannel = 0,
    SeChannel1 = 1,
    SeChannel2 = 2,
    VoiceChannel = 3,
};
constexpr int kStreamChannels = 4;

struct SoundInitParams {
    int enable = 1;
    int samplesPerSec = 44100;
    uint16_t channels = 2;
    uint16_t bitsPerSample = 16;
    int cooperativeLevel = 2;
    int highPriorityThread = 0;
    int createMusicDevice = 0;
    // Null: SDL. The headless platform gives the manual back end.
    plat::audio::AudioBackend* backend = nullptr;
    // Without the thread, RunSoundPass or SoundAdvance drive the channels.
    bool startThread = true;
};

// Set from the StreamSize setting before SoundInit; 4 at start.
extern int& StreamSizeSetting;

// 0, or the failing code after its "DirectSound" box. No output device
// (or enable 0) leaves sound off silently and gives 0.
int SoundInit(const SoundInitParams& params);
// Stops the channels still open, ends the thread, frees the slots and
// the device.
void SoundShutdown();
int IsSoundEnabled();

// Enter and leave the sound lock (recursive).
void LockSound();
void UnlockSound();
class SoundLockGuard {
public:
    SoundLockGuard() { LockSound(); }
    ~SoundLockGuard() { UnlockSound(); }
    SoundLockGuard(const SoundLockGuard&) = delete;
    SoundLockGuard& operator=(const SoundLockGuard&) = delete;
};

// Plays name from a packed or folder archive, or (archive null) a loose
// file path, on channel (or -1 for the lowest free one). rateRatio is in
// 1/4096 of the source's rate, volume in hundredths of a dB, pan in the
// same units (0 centre). Returns the channel, or -1.
int PlayStream(Archive* archive, const char* name, int channel, int loop, int rateRatio,
               int volume, int pan);
// A loose file: folder is a program-built path (plat::FindFile), member a
// name from data (plat::ResolveMember, never leaving the folder).
int PlayLooseStream(const char* folder, const char* member, int channel, int loop,
                    int rateRatio, int volume, int pan);
void StopStreamChannel(int channel);
void StopAllChannels();
int IsChannelPlaying(int channel);
// 0 without a buffer, 2 while fading, else 1 while playing, 0 stopped.
int GetStreamChannelState(int channel);
// 1 when sound is off (nothing done) or the volume was set; 0 for -1 or a
// channel without a buffer.
int SetStreamChannelVolume(int channel, int volume);
// The output's volume; takes no lock.
void SetMasterVolume(int volume);
// Level 0..255 to hundredths of a dB: <= 0 is -10000, >= 255 is 0, else
// 1000 × log10(level / 255) truncated toward zero.
int VolumeToAttenuation(int level);

// Channel operations (under the sound lock).
int FindFreeStreamChannel();
// Null outside 0..3.
StreamChannel* GetStreamChannel(int channel);
void ReleaseStreamChannel(StreamChannel* ch);
void SilenceStreamChannel(StreamChannel* ch);
// Null after the "CreateStreamBuffer" box.
plat::audio::AudioBuffer* CreateStreamBuffer(const PcmFormat& format, uint32_t bytes);
// Takes over the caller's reference to source on success; on failure the
// caller keeps it.
int OpenStreamChannel(int channel, SoundSource* source, int rateRatio, int volume, int pan,
                      int loop);
int OnChannelRefill(StreamChannel* ch, int end);
void ServiceStreamChannels();

// One pass of the sound thread: lost static buffers, then the channels.
void RunSoundPass();
// The headless frame step: pulls ms of audio from the manual back end
// (carrying the remainder), hands it to the sink and runs one pass.
void SoundAdvance(uint32_t ms);
using SoundSink = std::function<void(const int16_t* samples, size_t frames)>;
void SetSoundSink(SoundSink sink);

// The device while sound is on (tests and the slots).
plat::audio::AudioDevice* GetSoundDevice();
// Ends sound and clears every channel and slot (tests).
void ResetSoundState();
