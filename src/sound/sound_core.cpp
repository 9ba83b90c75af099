/*
 * Runs the output device, the streamed channels and the thread that keeps their ring buffers
 * filled. A play call wraps a byte stream in an Ogg source, and OpenStreamChannel binds that
 * source to a channel without a buffer. From then on each service pass restores lost buffers,
 * steps fades, carries out stop requests and calls the refill when the play cursor passes the
 * watch offset. All of this state lives in one SoundState; its lock is recursive because these
 * functions call each other while holding it. SoundInit has to enable sound before a play call can
 * succeed, and SoundShutdown joins the thread before it frees the device.
 */
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

#include "platform/clock.hpp"
#include "shell/misc.hpp"
#include "sound/archive_data_stream.hpp"
#include "sound/ogg_sound_source.hpp"
#include "sound/sound_state.hpp"

using plat::audio::AudioBuffer;
using plat::audio::AudioDevice;
using plat::audio::Failed;
using plat::audio::Result;

namespace {

constexpr const char* kCaption = "DirectSound";

// Overwrites the records without releasing what they point to, so buffers and sources must already
// be gone. The number is set again because the fresh record loses it.
void ClearChannels(SoundState& s) {
    for (int i = 0; i < kStreamChannels; ++i) {
        s.channels[i] = StreamChannel{};
        s.channels[i].number = i;
    }
}

void SoundThreadMain() {
    SoundState& s = GetSoundState();
    // Best effort: a raised priority needs the right to it.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), s.highPriority ? -5 : -2);
    // The lock is taken inside RunSoundPass and not held during the sleep, which lets the main
    // thread in between passes. Since quit is read once per round, a join waits for about one pass
    // and one sleep.
    while (!s.quit.load()) {
        RunSoundPass();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Zeroes the first 4 segments of the channel's ring, when it can be locked.
void ZeroPrimedSegments(StreamChannel* ch) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0;
    uint32_t n2 = 0;
    // A ring shorter than the primed span would make the lock range too long, hence the minimum.
    uint32_t bytes = std::min(kPrimeSegments * ch->segment, ch->buffer->Size());
    if (bytes && !Failed(ch->buffer->Lock(0, bytes, &p1, &n1, &p2, &n2))) {
        std::memset(p1, 0, n1);
        if (p2)
            std::memset(p2, 0, n2);
        ch->buffer->Unlock(p1, n1, p2, n2);
    }
}

// The buffer of a channel whose source could not start: zeroed and
// released, the source left to the caller.
void DropChannelBuffer(StreamChannel* ch) {
    if (ch->buffer) {
        ZeroPrimedSegments(ch);
        ch->buffer->Stop();
        ch->buffer->Release();
        ch->buffer = nullptr;
    }
}

int PlayStreamUnlocked(DataStream* stream, const char* folder, const char* name, int channel,
                       int loop, int rateRatio, int volume, int pan) {
    // The source takes over the stream, and this RefPtr owns the source, so each failure return
    // below frees both. The callers hold the sound lock.
    RefPtr<SoundSource> source(CreateOggSoundSource(stream));
    int opened = 0;
    // The cast holds because CreateOggSoundSource makes nothing but an OggSoundSource. A null
    // folder means that name alone identifies the file or member.
    if (folder)
        opened = static_cast<OggSoundSource*>(source.get())->Open(folder, name);
    else
        opened = source->Open(name);
    if (!opened)
        return -1;
    int used = OpenStreamChannel(channel, source.get(), rateRatio, volume, pan, loop);
    if (used < 0)
        return -1;
    source.release(); // the channel holds it now
    return used;
}

} // namespace

void SoundState::Reset() {
    // Must come before the lock is taken, since it waits for a thread that may itself need the
    // lock.
    SoundShutdown();
    std::lock_guard guard(lock);
    // SoundShutdown returns early when sound is off, so channels are released here in either case.
    for (StreamChannel& ch : channels)
        ReleaseStreamChannel(&ch);
    ClearChannels(*this);
    ResetWaveSlots();
    streamSize = 4;
    advanceCarry = 0;
    scratch.clear();
    sink = nullptr;
    backend = nullptr;
}

SoundState& GetSoundState() {
    static SoundState state;
    return state;
}

// GetSoundState builds its static on first use, so this reference binds to a live object whatever
// the order of static initialisation between source files. Writing through it changes streamSize
// directly.
int& StreamSizeSetting = GetSoundState().streamSize;

void LockSound() { GetSoundState().lock.lock(); }
void UnlockSound() { GetSoundState().lock.unlock(); }

int SoundInit(const SoundInitParams& params) {
    SoundState& s = GetSoundState();
    if (s.enabled)
        SoundShutdown();
    ResetWaveSlots();
    {
        SoundLockGuard guard;
        ClearChannels(s);
    }
    s.quit = false;
    s.highPriority = params.highPriorityThread != 0;
    s.advanceCarry = 0;
    if (!params.enable) {
        DebugPrintf("Sound disabled: %s\n", "switched off");
        return 0;
    }
    // The device stays local until its format is accepted. Each early return below therefore
    // destroys it and leaves enabled at 0.
    std::unique_ptr<AudioDevice> device;
    std::string error;
    if (Failed(AudioDevice::Create(params.backend, &device, &error))) {
        DebugPrintf("Sound disabled: %s\n", error.c_str());
        return 0;
    }
    // The cooperative level and the primary buffer have no counterpart and
    // cannot fail; opening the output is part of setting its format, and an
    // output that will not open means there is no sound device.
    Result r = device->SetPrimaryFormat(static_cast<uint32_t>(params.samplesPerSec),
                                        params.channels, params.bitsPerSample);
    if (r == plat::audio::NoDriver) {
        DebugPrintf("Sound disabled: %s\n", device->ErrorText().c_str());
        return 0;
    }
    if (Failed(r)) {
        MessageBoxF(false, kCaption, "SetPrimaryFormat(%x)", static_cast<unsigned>(r));
        return static_cast<int>(r);
    }
    s.device = std::move(device);
    s.backend = params.backend;
    s.enabled = 1;
    s.device->Start();
    DebugPrintf("Sound: %s %d Hz\n", s.device->DriverName(), params.samplesPerSec);
    if (params.createMusicDevice) {
        s.music = std::make_unique<MusicDevice>();
        s.musicReady = s.music->Init(s.device.get()) != 0;
    }
    // The thread starts last, after the device, the backend and the flags it works with are in
    // place.
    if (params.startThread)
        s.thread = std::thread(SoundThreadMain);
    return 0;
}

void SoundShutdown() {
    SoundState& s = GetSoundState();
    if (!s.enabled)
        return;
    if (s.music) {
        s.music->StopAll();
        s.music->ReleaseAll();
        s.music.reset();
        s.musicReady = false;
    }
    // Channels flagged as playing are stopped while the thread may still be running; this is
    // possible because StopStreamChannel does the servicing itself under the lock.
    StopAllChannels();
    s.quit = true;
    // Joined without holding the lock: the thread's last pass needs it, and waiting with the lock
    // held would deadlock.
    if (s.thread.joinable())
        s.thread.join();
    {
        SoundLockGuard guard;
        // Catches channels that StopAllChannels passed over, namely those with a buffer but
        // without ChannelPlaying. Buffers come from the device, so they are released before it is
        // reset.
        for (StreamChannel& ch : s.channels)
            ReleaseStreamChannel(&ch);
        ResetWaveSlots();
        s.enabled = 0;
    }
    s.device->Stop();
    s.device.reset();
    s.backend = nullptr;
}

int IsSoundEnabled() { return GetSoundState().enabled; }

AudioDevice* GetSoundDevice() { return GetSoundState().device.get(); }

void ResetSoundState() { GetSoundState().Reset(); }

int FindFreeStreamChannel() {
    SoundState& s = GetSoundState();
    for (int i = 0; i < kStreamChannels; ++i) {
        // A channel counts as free when it has no buffer. The answer holds only while the caller
        // keeps the lock.
        if (!s.channels[i].buffer)
            return i;
    }
    return -1;
}

StreamChannel* GetStreamChannel(int channel) {
    if (channel < 0 || channel >= kStreamChannels)
        return nullptr;
    return &GetSoundState().channels[channel];
}

void ReleaseStreamChannel(StreamChannel* ch) {
    if (!ch)
        return;
    if (ch->buffer) {
        ch->buffer->Stop();
        ch->buffer->Release();
        ch->buffer = nullptr;
    }
    // The pointer is cleared before Release, so the channel never refers to a source that may just
    // have been destroyed. Calling this on a channel already released does nothing harmful.
    if (SoundSource* source = ch->source) {
        ch->source = nullptr;
        source->Release();
    }
    ch->refill = nullptr;
    ch->flags = 0;
}

void SilenceStreamChannel(StreamChannel* ch) {
    if (!ch)
        return;
    if (ch->buffer)
        ZeroPrimedSegments(ch);
    ReleaseStreamChannel(ch);
}

AudioBuffer* CreateStreamBuffer(const PcmFormat& f, uint32_t bytes) {
    AudioDevice* device = GetSoundDevice();
    AudioBuffer* buffer = nullptr;
    // Without a device the result is Generic, so that case ends in the same box and null return as
    // a failed creation.
    Result r = device ? device->CreateBuffer(f, bytes, plat::audio::BufferKind::Streaming, &buffer)
                      : plat::audio::Generic;
    if (Failed(r)) {
        // Raised under the sound lock: the other channels wait for the box.
        MessageBoxF(false, kCaption,
                    "CreateStreamBuffer(%X)\r\n  wFormatTag=%4X\r\n  nChannels=%d\r\n"
                    "  nSamplesPerSec=%d\r\n  nAvgBytesPerSec=%d\r\n  nBlockAlign=%d\r\n"
                    "  wBitsPerSample=%d\r\n  cbSize=%d\r\n",
                    static_cast<unsigned>(r), f.formatTag, f.channels,
                    static_cast<int>(f.samplesPerSec), static_cast<int>(f.avgBytesPerSec),
                    f.blockAlign, f.bitsPerSample, f.cbSize);
        return nullptr;
    }
    return buffer;
}

int OpenStreamChannel(int channel, SoundSource* source, int rateRatio, int volume, int pan,
                      int loop) {
    SoundLockGuard guard;
    if (channel == AnyChannel) {
        channel = FindFreeStreamChannel();
        if (channel < 0)
            return -1;
    }
    StreamChannel* ch = GetStreamChannel(channel);
    if (!ch || ch->buffer)
        return -1; // a busy channel is never replaced
    // Both fields are set before CreateBuffer, which is handed the channel and may already rely on
    // them.
    ch->refill = OnChannelRefill;
    ch->source = source;
    if (source->CreateBuffer(ch, rateRatio, volume, pan, loop) == 1)
        return channel;
    // Cleared without Release, because on failure the reference still belongs to the caller;
    // ReleaseStreamChannel would drop it. CreateBuffer may have made a buffer before failing,
    // which the next call removes.
    ch->source = nullptr;
    DropChannelBuffer(ch);
    ch->refill = nullptr;
    ch->flags = 0;
    return -1;
}

int OnChannelRefill(StreamChannel* ch, int end) {
    if (!ch || !ch->source)
        return 0;
    SoundLockGuard guard;
    // The refill may release the channel's source; keep it alive until the
    // call returns.
    ch->source->AddRef();
    // RefPtr adopts the count added just above instead of adding another, so its destructor
    // balances that AddRef.
    RefPtr<SoundSource> hold(ch->source);
    return hold->RefillBlock(ch, end);
}

namespace {

void ServiceChannel(StreamChannel* ch) {
    // The caller holds the lock and has checked that the buffer is not null.
    AudioBuffer* b = ch->buffer;
    uint32_t status = 0;
    if (!Failed(b->GetStatus(&status)) && (status & plat::audio::StatusLost))
        b->Restore();
    if (ch->flags & ChannelFading) {
        uint32_t now = plat::NowMs();
        // Unsigned subtraction gives the right interval even when the millisecond clock wraps.
        uint32_t elapsed = now - ch->lastFadeTime;
        if (elapsed >= 100) {
            // Zero is tested before the step, so a channel that has just faded to silence stays
            // open for at least another 100 ms before it is stopped.
            if (ch->fadeLevel == 0) {
                ch->flags |= ChannelStopRequest;
            } else {
                // One step is taken for each full 100 ms. With level 255, step 50 and 250 ms
                // elapsed, the level becomes 155; the odd 50 ms are dropped, as lastFadeTime moves
                // to now.
                int64_t level = ch->fadeLevel - static_cast<int64_t>(elapsed / 100) * ch->fadeStep;
                ch->fadeLevel = static_cast<int>(std::max<int64_t>(level, 0));
                b->SetVolume(VolumeToAttenuation(ch->fadeLevel));
            }
            ch->lastFadeTime = now;
        }
    }
    // Finished fades and StopStreamChannel both end here. The return matters, since b is no longer
    // usable after the release.
    if (ch->flags & ChannelStopRequest) {
        ReleaseStreamChannel(ch);
        return;
    }
    uint32_t play = 0;
    if (Failed(b->GetCurrentPosition(&play, nullptr)))
        return;
    // Widened to 64 bits so that the sums below cannot wrap.
    const uint64_t watch = ch->watchOffset;
    bool due;
    uint32_t next;
    // The watch offset is the last byte of a segment. With a ring of 4000 and segments of 1000, a
    // watch at 999 is due while play is 1000 to 1998, and the next watch is 1999. At 3999 the
    // following segment starts over at the ring's beginning, so play below 1000 is due and the
    // watch returns to 999.
    if (watch + 1 < ch->ring) {
        due = watch < play && play < watch + ch->segment;
        next = static_cast<uint32_t>((watch + ch->segment) % ch->ring);
    } else {
        due = play < ch->segment;
        next = ch->segment - 1;
    }
    if (due) {
        ch->passed += ch->segment;
        if (ch->refill)
            ch->refill(ch, 0);
        // The refill may have released the channel, in which case nothing after this point may
        // touch the buffer.
        if (!ch->buffer)
            return;
        ch->watchOffset = next;
    }
    // The end call waits until playback, not just decoding, has covered the total. Since passed
    // grows by whole segments, a total of 2500 with segments of 1000 is reached at 3000, counting
    // from 0.
    if ((ch->flags & ChannelSourceDone) && !(ch->flags & ChannelLoop) && ch->passed >= ch->total &&
        ch->refill)
        ch->refill(ch, 1);
}

} // namespace

void ServiceStreamChannels() {
    SoundState& s = GetSoundState();
    SoundLockGuard guard;
    for (StreamChannel& ch : s.channels) {
        if (!ch.buffer)
            continue;
        // Caught per channel, so a failure in one leaves the others playing.
        try {
            ServiceChannel(&ch);
        } catch (...) {
            // Nothing may escape the sound thread: that channel ends.
            DebugPrintf("Sound: channel %d stopped after an error\n", ch.number);
            try {
                ReleaseStreamChannel(&ch);
            } catch (...) {
            }
        }
    }
}

void RunSoundPass() {
    // Errors inside a channel are already caught further down; this outer handler covers
    // ReloadLostBuffers and the locking.
    try {
        SoundLockGuard guard;
        ReloadLostBuffers();
        ServiceStreamChannels();
    } catch (...) {
        DebugPrintf("Sound: pass failed\n");
    }
}

void SoundAdvance(uint32_t ms) {
    SoundState& s = GetSoundState();
    if (!s.enabled)
        return;
    // With a null or different back end the cast gives null, nothing is pulled and only the
    // service pass runs.
    auto* manual = dynamic_cast<plat::audio::ManualBackend*>(s.backend);
    if (manual) {
        const uint32_t rate = s.device->Rate();
        const uint16_t channels = s.device->Channels();
        // The carry is in thousandths of a frame. At 44100 Hz, 16 ms give 705600, so 705 frames
        // and a carry of 600; the next 16 ms give 706200, so 706 frames and 200.
        uint64_t scaled = static_cast<uint64_t>(ms) * rate + s.advanceCarry;
        size_t frames = static_cast<size_t>(scaled / 1000);
        s.advanceCarry = scaled % 1000;
        s.scratch.resize(frames * channels);
        manual->Pull(s.scratch.data(), frames);
        if (s.sink)
            s.sink(s.scratch.data(), frames);
    }
    RunSoundPass();
}

void SetSoundSink(SoundSink sink) { GetSoundState().sink = std::move(sink); }

int PlayStream(Archive* archive, const char* name, int channel, int loop, int rateRatio,
               int volume, int pan) {
    // Held from the enabled check until the channel is open, so a service pass cannot see a
    // half-opened channel.
    SoundLockGuard guard;
    if (!GetSoundState().enabled || !name)
        return -1;
    DataStream* stream = archive ? static_cast<DataStream*>(NewArchiveDataStream(archive))
                                 : static_cast<DataStream*>(NewFileDataStream());
    return PlayStreamUnlocked(stream, nullptr, name, channel, loop, rateRatio, volume, pan);
}

int PlayLooseStream(const char* folder, const char* member, int channel, int loop,
                    int rateRatio, int volume, int pan) {
    SoundLockGuard guard;
    if (!GetSoundState().enabled || !folder || !member)
        return -1;
    return PlayStreamUnlocked(NewFileDataStream(), folder, member, channel, loop, rateRatio,
                              volume, pan);
}

void StopStreamChannel(int channel) {
    SoundLockGuard guard;
    StreamChannel* ch = GetStreamChannel(channel);
    if (!ch || !ch->buffer || !(ch->flags & ChannelPlaying))
        return;
    // Servicing at once on the calling thread carries out the request before returning, without
    // waiting for the next pass. The other open channels are serviced along with it.
    ch->flags |= ChannelStopRequest;
    ServiceStreamChannels();
}

void StopAllChannels() {
    for (int i = 0; i < kStreamChannels; ++i)
        StopStreamChannel(i);
}

int IsChannelPlaying(int channel) {
    SoundLockGuard guard;
    StreamChannel* ch = GetStreamChannel(channel);
    return ch && ch->buffer && (ch->flags & ChannelPlaying) ? 1 : 0;
}

int GetStreamChannelState(int channel) {
    SoundLockGuard guard;
    StreamChannel* ch = GetStreamChannel(channel);
    if (!ch || !ch->buffer)
        return 0;
    // Tested first, so a channel that is both fading and playing reports 2.
    if (ch->flags & ChannelFading)
        return 2;
    return (ch->flags & ChannelPlaying) ? 1 : 0;
}

int SetStreamChannelVolume(int channel, int volume) {
    if (!GetSoundState().enabled)
        return 1;
    if (channel == AnyChannel)
        return 0;
    SoundLockGuard guard;
    StreamChannel* ch = GetStreamChannel(channel);
    if (!ch || !ch->buffer)
        return 0;
    // Only the buffer changes, not fadeLevel, so a running fade replaces this volume at its next
    // step.
    ch->buffer->SetVolume(volume);
    return 1;
}

void SetMasterVolume(int volume) {
    // No lock: the device exists from SoundInit to SoundShutdown on the main
    // thread, and the gain is one atomic store.
    if (AudioDevice* device = GetSoundDevice())
        device->SetMasterVolume(volume);
}

int VolumeToAttenuation(int level) {
    if (level <= 0)
        return -10000;
    if (level >= 255)
        return 0;
    // The factor is 1/255. Level 128 gives about -299.3 and returns -299; level 1 returns -2406,
    // still well above the -10000 used for silence.
    return static_cast<int>(1000.0 * std::log10(level * 0.00392156862745098));
}
