// A stream channel's record and the sources it plays. A source delivers
// 16-bit PCM on demand from the DataStream it owns; the buffer-side
// operations (making the ring, priming it, refilling one segment) are the
// same for every source.
#pragma once

#include <cstdint>

#include "archive/ref_counted.hpp"
#include "platform/audio/audio.hpp"
#include "sound/data_stream.hpp"

using plat::audio::PcmFormat;

class SoundSource;

enum ChannelFlags : uint32_t {
    ChannelPlaying = 1,
    ChannelSourceDone = 2,
    ChannelLoop = 4,
    ChannelStopRequest = 8,
    ChannelFading = 0x10,
};

struct StreamChannel {
    int number = 0;
    uint32_t startPosition = 0; // data-stream position when the buffer was made
    uint32_t total = 0;         // PCM bytes of the whole source
    uint32_t savedPosition = 0; // data-stream position after the last refill
    uint32_t remaining = 0;     // PCM bytes still to come before the end
    uint32_t writeOffset = 0;   // ring offset of the next segment to fill
    uint32_t watchOffset = 0;   // passing it triggers the next refill
    uint32_t passed = 0;        // bytes played since the start
    uint32_t segment = 0;
    uint32_t ring = 0;          // 8 segments
    uint32_t flags = 0;         // ChannelFlags
    PcmFormat format;           // the source's, with the rate scaled
    plat::audio::AudioBuffer* buffer = nullptr; // null: the channel is free
    int (*refill)(StreamChannel*, int end) = nullptr;
    SoundSource* source = nullptr; // the channel holds one reference
    int fadeLevel = 0;
    int fadeStep = 0;
    uint32_t lastFadeTime = 0;
};

constexpr uint32_t kRingSegments = 8;
constexpr uint32_t kPrimeSegments = 4;

class SoundSource : public RefCounted {
public:
    explicit SoundSource(DataStream* stream) : stream_(stream) {}

    // Opens the stream's named file or member and reads its headers: 1 or 0.
    virtual int Open(const char* name) = 0;
    // SilenceStreamChannel; 1.
    virtual int Stop(StreamChannel* ch);
    // Makes, primes and starts the channel's ring: 1, else 0 or -1.
    virtual int CreateBuffer(StreamChannel* ch, int rateRatio, int volume, int pan, int loop);
    // passed = 0, then the decoder back to its first sample.
    virtual int Rewind(StreamChannel* ch);
    // PCM into dst, then silence after the end of the data. A looping source
    // that ends inside dst starts again from its beginning and goes on
    // filling; one that yields nothing after a rewind gives silence.
    // Returns the PCM bytes delivered.
    virtual uint32_t Read(StreamChannel* ch, void* dst, uint32_t bytes);
    const PcmFormat* GetFormat() const { return &format_; }
    virtual uint32_t GetLength() const = 0;
    DataStream* GetDataStream() const { return stream_; }
    // Refills one segment behind the play cursor (end 0), or handles the
    // end of a non-looping source (end 1): 1, or 0 when the lock failed.
    virtual int RefillBlock(StreamChannel* ch, int end);
    // flags 0, total = remaining = the length, the segment and ring sizes:
    // 1, or 0 when they exceed a buffer.
    virtual int SetupStreamSizes(StreamChannel* ch);
    // Fills the first 4 segments: 1, or 0 when the lock failed.
    virtual int PrimeBuffer(StreamChannel* ch);

protected:
    ~SoundSource() override;
    // Decodes up to bytes of PCM into dst; fewer means the data ended.
    virtual uint32_t DecodePcm(void* dst, uint32_t bytes) = 0;
    // Puts the decoder back at the first sample.
    virtual void RewindPcm() = 0;

    PcmFormat format_;
    DataStream* stream_; // owned: released by the destructor
};

// Segment = (rate × block align × streamSize) / 8 rounded up to the block
// align, ring = 8 segments, both in 64 bits. False when the ring lies
// outside the buffer limits (which covers a streamSize of 0).
bool ComputeStreamSizes(const PcmFormat& f, int streamSize, uint32_t* segment, uint32_t* ring);

// Fills bytes with the format's silence (0x80 for 8-bit data, else 0).
void FillSilence(const PcmFormat& f, void* dst, uint32_t bytes);

// Holds one reference for its lifetime.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    explicit RefPtr(T* p) : p_(p) {}
    ~RefPtr() { reset(); }
    RefPtr(const RefPtr&) = delete;
    RefPtr& operator=(const RefPtr&) = delete;
    RefPtr(RefPtr&& other) noexcept : p_(other.release()) {}
    RefPtr& operator=(RefPtr&& other) noexcept {
        reset(other.release());
        return *this;
    }
    void reset(T* p = nullptr) {
        if (p_)
            p_->Release();
        p_ = p;
    }
    T* release() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};
