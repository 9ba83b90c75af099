/*
 * Mixes PCM buffers into one 16-bit output, each at its own rate, volume and pan. A device creates
 * the buffers and lists them; callers fill one through Lock and Unlock and start it with Play. The
 * back end calls Render, which sends each listed buffer through MixBuffer and MixInto into a
 * 32-bit accumulator, then applies the master gain and saturates. The device's mixer_ mutex keeps
 * callers and the output thread apart. Until a format is set and Start is called, Render writes
 * only silence.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/audio/audio.hpp"

namespace plat::audio {

bool IsValidFormat(const PcmFormat& f) {
    if (f.formatTag != kFormatPcm)
        return false;
    if (f.channels != 1 && f.channels != 2)
        return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16)
        return false;
    if (f.samplesPerSec < kMinRate || f.samplesPerSec > kMaxRate)
        return false;
    // A 16-bit stereo format must give 2 * 16 / 8 = 4. avgBytesPerSec is not checked, and the
    // mixer doesn't use it.
    return f.blockAlign == f.channels * f.bitsPerSample / 8;
}

int32_t GainFromVolume(int volume) {
    if (volume <= kVolumeMin)
        return 0;
    if (volume >= kVolumeMax)
        return kUnityGain;
    // 2000 hundredths of a decibel are a factor of ten, so -2000 gives 65536 * 0.1, rounded to
    // 6554. Both ends are handled above, which makes unity exact and the minimum truly silent.
    return static_cast<int32_t>(std::lround(kUnityGain * std::pow(10.0, volume / 2000.0)));
}

// ---------------------------------------------------------------- buffer

AudioBuffer::AudioBuffer(AudioDevice* device, const PcmFormat& format, uint32_t bytes,
                         BufferKind kind)
    : device_(device), format_(format), size_(bytes), frames_(bytes / format.blockAlign),
      kind_(kind), rate_(format.samplesPerSec) {
    // 8-bit PCM is unsigned with its midpoint at 0x80, so zero bytes there would be full negative
    // scale, not silence.
    uint8_t silence = format.bitsPerSample == 8 ? 0x80 : 0;
    ring_.assign(bytes, silence);
    staging_.assign(bytes, silence);
}

AudioBuffer::~AudioBuffer() = default;

int AudioBuffer::AddRef() { return ++refs_; }

int AudioBuffer::Release() {
    int n = refs_.load();
    if (n <= 0)
        return 0;
    n = --refs_;
    if (n == 0) {
        // A buffer that outlived its device has a null device_ and is in no list, so it is just
        // freed. Otherwise it leaves the list under the mixer mutex, so that Render can't be
        // reading it when it is deleted.
        if (device_) {
            std::lock_guard lock(device_->mixer_);
            auto& v = device_->buffers_;
            v.erase(std::remove(v.begin(), v.end(), this), v.end());
        }
        delete this;
    }
    return n;
}

Result AudioBuffer::Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                         uint32_t* n2) {
    if (!p1 || !n1)
        return InvalidParam;
    *p1 = nullptr;
    *n1 = 0;
    // The outputs are cleared before the checks, so a failed Lock leaves null pointers and zero
    // sizes.
    if (p2)
        *p2 = nullptr;
    if (n2)
        *n2 = 0;
    if (offset >= size_ || bytes == 0 || bytes > size_)
        return InvalidParam;
    if (!device_)
        return Generic;
    std::lock_guard lock(device_->mixer_);
    if (lost_)
        return BufferLost;
    if (locked_)
        return InvalidCall;
    // With a size of 100, locking 50 bytes at offset 80 gives 20 bytes at 80 and 30 at the start.
    // A region that wraps needs both p2 and n2; without them the call fails before the buffer
    // counts as locked.
    uint32_t first = std::min(bytes, size_ - offset);
    uint32_t second = bytes - first;
    if (second && (!p2 || !n2))
        return InvalidParam;
    locked_ = true;
    lockOffset_ = offset;
    lockBytes_ = bytes;
    *p1 = staging_.data() + offset;
    *n1 = first;
    if (second) {
        *p2 = staging_.data();
        *n2 = second;
    }
    return Ok;
}

Result AudioBuffer::Unlock(void* p1, uint32_t n1, void* p2, uint32_t n2) {
    if (!device_)
        return Generic;
    std::lock_guard lock(device_->mixer_);
    if (!locked_)
        return InvalidCall;
    uint32_t first = std::min(lockBytes_, size_ - lockOffset_);
    uint32_t second = lockBytes_ - first;
    // The pointers must be the ones Lock gave, but the sizes may be smaller if less was written. A
    // rejected call leaves the buffer locked, so Unlock can be tried again with the right values.
    if (p1 != staging_.data() + lockOffset_ || n1 > first || (p2 && p2 != staging_.data()) ||
        n2 > second || (!p2 && n2))
        return InvalidParam;
    locked_ = false;
    // The mixer reads only ring_, so data still being written to staging_ is not heard before this
    // copy, which runs under the mixer mutex.
    std::memcpy(ring_.data() + lockOffset_, p1, n1);
    if (p2 && n2)
        std::memcpy(ring_.data(), p2, n2);
    return Ok;
}

Result AudioBuffer::Play(bool looping) {
    if (!device_)
        return Generic;
    std::lock_guard lock(device_->mixer_);
    if (lost_)
        return BufferLost;
    // A buffer that played to its end is parked at frames_ and starts over here; one halted by
    // Stop goes on from where it was.
    if ((position_ >> 32) >= frames_)
        position_ = 0;
    playing_ = true;
    looping_ = looping;
    return Ok;
}

Result AudioBuffer::Stop() {
    if (!device_)
        return Generic;
    std::lock_guard lock(device_->mixer_);
    playing_ = false;
    return Ok;
}

Result AudioBuffer::SetCurrentPosition(uint32_t offset) {
    if (offset >= size_)
        return InvalidParam;
    if (!device_)
        return Generic;
    std::lock_guard lock(device_->mixer_);
    // The division rounds an offset inside a frame down to the frame's start: with 4-byte frames,
    // offset 10 becomes frame 2. The shift also clears the fraction.
    position_ = static_cast<uint64_t>(offset / format_.blockAlign) << 32;
    return Ok;
}

Result AudioBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
    if (!device_)
        return Generic;
    std::lock_guard lock(device_->mixer_);
    // After a non-looping buffer has ended this gives the byte count of all its whole frames, one
    // past the last valid offset.
    uint64_t frame = std::min<uint64_t>(position_ >> 32, frames_);
    uint32_t bytes = static_cast<uint32_t>(frame * format_.blockAlign);
    if (play)
        *play = bytes;
    if (write)
        *write = bytes;
    return Ok;
}

Result AudioBuffer::GetStatus(uint32_t* status) {
    if (!status)
        return InvalidParam;
    if (!device_)
        return Generic;
    std::lock_guard lock(device_->mixer_);
    uint32_t s = 0;
    if (playing_)
        s |= StatusPlaying;
    if (lost_)
        s |= StatusLost;
    // Stop leaves looping_ as it was, so the looping bit is reported only together with playing.
    if (playing_ && looping_)
        s |= StatusLooping;
    *status = s;
    return Ok;
}

Result AudioBuffer::Restore() {
    if (!device_)
        return Generic;
    std::lock_guard lock(device_->mixer_);
    // Only the flag is cleared: the contents stay silent and the buffer stays stopped, so the
    // caller has to refill it and call Play again.
    lost_ = false;
    return Ok;
}

void AudioBuffer::UpdateGains() {
    // Pan only attenuates the far side: volume -1000 with pan 500 gives left -1500 and right
    // -1000. Sums below the minimum become silence in GainFromVolume.
    int left = volume_ - std::max(pan_, 0);
    int right = volume_ - std::max(-pan_, 0);
    gainLeft_ = GainFromVolume(left);
    gainRight_ = GainFromVolume(right);
}

Result AudioBuffer::SetVolume(int volume) {
    if (!device_)
        return Generic;
    std::lock_guard lock(device_->mixer_);
    volume_ = std::clamp(volume, kVolumeMin, kVolumeMax);
    UpdateGains();
    return Ok;
}

Result AudioBuffer::SetPan(int pan) {
    if (!device_)
        return Generic;
    std::lock_guard lock(device_->mixer_);
    pan_ = std::clamp(pan, kPanLeft, kPanRight);
    UpdateGains();
    return Ok;
}

Result AudioBuffer::SetFrequency(uint32_t rate) {
    if (rate != 0 && (rate < kMinRate || rate > kMaxRate))
        return InvalidParam;
    if (!device_)
        return Generic;
    std::lock_guard lock(device_->mixer_);
    // MixBuffer works out its step from rate_ on each pass, so a playing buffer changes pitch
    // without losing its position.
    rate_ = rate ? rate : format_.samplesPerSec;
    return Ok;
}

void AudioBuffer::SimulateLost() {
    if (!device_)
        return;
    std::lock_guard lock(device_->mixer_);
    lost_ = true;
    playing_ = false;
    uint8_t silence = format_.bitsPerSample == 8 ? 0x80 : 0;
    std::fill(ring_.begin(), ring_.end(), silence);
    // While a lock is held the caller may be writing to staging_, so it is left alone.
    if (!locked_)
        std::fill(staging_.begin(), staging_.end(), silence);
}

// ---------------------------------------------------------------- device

AudioDevice::AudioDevice(AudioBackend* backend, std::unique_ptr<AudioBackend> owned)
    : backend_(backend), owned_(std::move(owned)) {}

AudioDevice::~AudioDevice() {
    // No Render runs once the back end is closed.
    backend_->Close();
    // The mutex is taken only after Close: Render takes it too, so waiting for the output to
    // finish while holding it could deadlock. Buffers still referenced are detached, not freed;
    // their later calls return Generic, and Release still deletes them.
    std::lock_guard lock(mixer_);
    for (AudioBuffer* b : buffers_)
        b->device_ = nullptr;
    buffers_.clear();
}

Result AudioDevice::Create(AudioBackend* backend, std::unique_ptr<AudioDevice>* out,
                           std::string* errorText) {
    out->reset();
    std::unique_ptr<AudioBackend> owned;
    if (!backend) {
        owned = CreateSdlBackend();
        backend = owned.get();
    }
    if (!backend->Init()) {
        // The text is copied now because a back end created here is destroyed on return. One
        // passed in by the caller is not owned and must outlive the device, whose destructor
        // closes it.
        if (errorText)
            *errorText = backend->ErrorText();
        return NoDriver;
    }
    out->reset(new AudioDevice(backend, std::move(owned)));
    return Ok;
}

Result AudioDevice::SetPrimaryFormat(uint32_t rate, uint16_t channels, uint16_t bits) {
    PcmFormat f;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.samplesPerSec = rate;
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    if (!IsValidFormat(f))
        return InvalidParam;
    if (open_) {
        // A change of bits alone needs no reopening.
        if (rate == rate_ && channels == channels_)
            return Ok;
        backend_->Close();
        open_ = false;
        // Close shuts down the driver as well as the output, so it has to be initialised again
        // before Open.
        if (!backend_->Init())
            return NoDriver;
    }
    // Output is always 16-bit; the back end converts for the hardware.
    rate_ = rate;
    // Rate and channels are set before Open because Render reads them and may be called as soon as
    // the output exists.
    channels_ = channels;
    if (!backend_->Open(this, rate, channels))
        return NoDriver;
    open_ = true;
    // Start may have come before any output was open and then only set the flag, so the output is
    // released here.
    if (started_)
        backend_->Pause(false);
    return Ok;
}

Result AudioDevice::Start() {
    started_ = true;
    if (open_)
        backend_->Pause(false);
    return Ok;
}

Result AudioDevice::Stop() {
    started_ = false;
    if (open_)
        backend_->Pause(true);
    return Ok;
}

void AudioDevice::SetMasterVolume(int volume) {
    // Relaxed order is enough, as no other data depends on this value.
    masterGain_.store(GainFromVolume(volume), std::memory_order_relaxed);
}

Result AudioDevice::CreateBuffer(const PcmFormat& format, uint32_t bytes, BufferKind kind,
                                 AudioBuffer** out) {
    if (!out)
        return InvalidParam;
    *out = nullptr;
    // The last test makes sure that the buffer holds at least one whole frame.
    if (!IsValidFormat(format) || bytes < kMinBufferBytes || bytes > kMaxBufferBytes ||
        bytes < format.blockAlign)
        return InvalidParam;
    AudioBuffer* b = nullptr;
    try {
        b = new AudioBuffer(this, format, bytes, kind);
        std::lock_guard lock(mixer_);
        buffers_.push_back(b);
    } catch (const std::bad_alloc&) {
        // If the list can't grow, b is a complete buffer that has to be freed; if creating it
        // failed, b is still null and the delete does nothing.
        delete b;
        return OutOfMemory;
    }
    *out = b;
    return Ok;
}

const char* AudioDevice::DriverName() const { return backend_->DriverName(); }
std::string AudioDevice::ErrorText() const { return backend_->ErrorText(); }

namespace {

struct Frame {
    int32_t left;
    int32_t right;
};

template <int Bits, int Channels>
inline Frame ReadFrame(const uint8_t* data, uint32_t index) {
    // 8-bit samples are widened to the 16-bit range: 0 gives -32768, 128 gives 0 and 255 gives
    // 32512. Mono data fills both sides.
    if constexpr (Bits == 8) {
        const uint8_t* p = data + static_cast<size_t>(index) * Channels;
        int32_t l = (static_cast<int32_t>(p[0]) - 128) * 256;
        int32_t r = Channels == 2 ? (static_cast<int32_t>(p[Channels - 1]) - 128) * 256 : l;
        return {l, r};
    } else {
        const uint8_t* p = data + static_cast<size_t>(index) * Channels * 2;
        // The sample is put together from bytes, low byte first, so neither host byte order nor
        // alignment matters.
        int32_t l = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
        int32_t r = l;
        if constexpr (Channels == 2)
            r = static_cast<int16_t>(static_cast<uint16_t>(p[2] | (p[3] << 8)));
        return {l, r};
    }
}

inline int32_t Lerp(int32_t a, int32_t b, uint32_t frac) {
    // frac is a fraction of 2^32: from 0 to 1000 with frac 0x80000000 gives 500. The product needs
    // 64 bits.
    return a + static_cast<int32_t>((static_cast<int64_t>(b - a) * frac) >> 32);
}

// Adds up to `frames` output frames of one buffer into acc (stereo pairs);
// returns false when a non-looping buffer reached its end.
template <int Bits, int Channels>
bool MixInto(const uint8_t* data, uint32_t totalFrames, uint64_t& position, uint64_t step,
             bool looping, int32_t gl, int32_t gr, int32_t* acc, size_t frames) {
    // Positions are 32.32 fixed point, whole frames in the high half. position must be below end
    // on entry, since its frame is read before any check.
    uint64_t end = static_cast<uint64_t>(totalFrames) << 32;
    for (size_t i = 0; i < frames; ++i) {
        uint32_t index = static_cast<uint32_t>(position >> 32);
        uint32_t frac = static_cast<uint32_t>(position);
        Frame f = ReadFrame<Bits, Channels>(data, index);
        if (frac) {
            uint32_t next = index + 1;
            // Past the last frame a loop blends into its first frame, while a one-shot holds its
            // last value.
            if (next >= totalFrames)
                next = looping ? 0 : index;
            Frame g = ReadFrame<Bits, Channels>(data, next);
            f.left = Lerp(f.left, g.left, frac);
            f.right = Lerp(f.right, g.right, frac);
        }
        acc[2 * i] += static_cast<int32_t>((static_cast<int64_t>(f.left) * gl) >> 16);
        acc[2 * i + 1] += static_cast<int32_t>((static_cast<int64_t>(f.right) * gr) >> 16);
        position += step;
        if (position >= end) {
            // A one-shot parks exactly at end, which GetCurrentPosition and Play rely on. The rest
            // of the block gets nothing from it.
            if (!looping) {
                position = end;
                return false;
            }
            // A remainder, not a subtraction, because one step can exceed the whole buffer: with 2
            // frames and a step of 5, position 1 goes to 6 and wraps to 0.
            position %= end;
        }
    }
    return true;
}

} // namespace

void AudioDevice::MixBuffer(AudioBuffer& b, int32_t* acc, size_t frames) {
    if (!b.playing_ || b.lost_ || b.frames_ == 0)
        return;
    // A 22050 Hz buffer on a 44100 Hz output steps by 0x80000000, half a frame. Render has already
    // returned if the output rate is 0.
    uint64_t step = (static_cast<uint64_t>(b.rate_) << 32) / rate_;
    const uint8_t* data = b.ring_.data();
    bool more;
    if (b.format_.bitsPerSample == 8) {
        more = b.format_.channels == 2
                   ? MixInto<8, 2>(data, b.frames_, b.position_, step, b.looping_, b.gainLeft_,
                                   b.gainRight_, acc, frames)
                   : MixInto<8, 1>(data, b.frames_, b.position_, step, b.looping_, b.gainLeft_,
                                   b.gainRight_, acc, frames);
    } else {
        more = b.format_.channels == 2
                   ? MixInto<16, 2>(data, b.frames_, b.position_, step, b.looping_,
                                    b.gainLeft_, b.gainRight_, acc, frames)
                   : MixInto<16, 1>(data, b.frames_, b.position_, step, b.looping_,
                                    b.gainLeft_, b.gainRight_, acc, frames);
    }
    if (!more)
        b.playing_ = false;
}

void AudioDevice::Render(int16_t* out, size_t frames) noexcept {
    const size_t ch = channels_ ? channels_ : 2;
    if (!started_.load() || rate_ == 0) {
        std::memset(out, 0, frames * ch * sizeof(int16_t));
        return;
    }
    // Working in chunks of 256 frames keeps the accumulator a small fixed array on the stack,
    // whatever size the back end asks for.
    constexpr size_t kChunk = 256;
    int32_t acc[2 * kChunk];
    std::lock_guard lock(mixer_);
    const int64_t master = masterGain_.load(std::memory_order_relaxed);
    while (frames) {
        size_t n = std::min(frames, kChunk);
        std::memset(acc, 0, sizeof(int32_t) * 2 * n);
        for (AudioBuffer* b : buffers_)
            MixBuffer(*b, acc, n);
        for (size_t i = 0; i < n; ++i) {
            int64_t l = acc[2 * i];
            int64_t r = acc[2 * i + 1];
            // The master gain comes before the clamp, so a loud sum can still be brought into
            // range: 40000 at half gain gives 20000, not a clipped 16383.
            if (master != kUnityGain) {
                l = (l * master) >> 16;
                r = (r * master) >> 16;
            }
            if (ch == 2) {
                out[2 * i] = static_cast<int16_t>(std::clamp<int64_t>(l, -32768, 32767));
                out[2 * i + 1] = static_cast<int16_t>(std::clamp<int64_t>(r, -32768, 32767));
            } else {
                // Mono output is the average of both sides, so a centred mono buffer keeps its
                // level.
                out[i] = static_cast<int16_t>(std::clamp<int64_t>((l + r) >> 1, -32768, 32767));
            }
        }
        out += n * ch;
        frames -= n;
    }
}

} // namespace plat::audio
