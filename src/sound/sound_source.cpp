/*
 * Streams decoded PCM into a ring buffer of kRingSegments equal segments. CreateBuffer sizes and
 * makes the ring, and PrimeBuffer fills its first half before play begins; after that RefillBlock
 * writes one segment per call. Both take their data from Read, which wraps DecodePcm with end,
 * loop and silence handling. Progress lives in the StreamChannel, including the stream position,
 * which is saved after decoding and sought again before the next refill.
 */
#include "sound/sound_source.hpp"

#include <cassert>
#include <cstring>

#include "sound/sound.hpp"

using plat::audio::AudioBuffer;

SoundSource::~SoundSource() {
    if (stream_)
        stream_->Release();
}

bool ComputeStreamSizes(const PcmFormat& f, int streamSize, uint32_t* segment, uint32_t* ring) {
    *segment = 0;
    *ring = 0;
    if (streamSize <= 0 || f.blockAlign == 0)
        return false;
    // 22050 Hz with 4-byte frames and a streamSize of 1 gives 88200 / 8 = 11025 bytes, an eighth
    // of a second.
    uint64_t seg = static_cast<uint64_t>(f.samplesPerSec) * f.blockAlign *
                   static_cast<uint64_t>(streamSize) / 8;
    // Rounds up to whole frames, 11025 to 11028 here, so no segment boundary splits a frame.
    seg = (seg + f.blockAlign - 1) / f.blockAlign * f.blockAlign;
    uint64_t whole = seg * kRingSegments;
    if (seg == 0 || whole > plat::audio::kMaxBufferBytes)
        return false;
    *segment = static_cast<uint32_t>(seg);
    *ring = static_cast<uint32_t>(whole);
    return true;
}

void FillSilence(const PcmFormat& f, void* dst, uint32_t bytes) {
    // 8-bit PCM is unsigned and rests at 0x80; zeros there would be a full negative swing.
    std::memset(dst, f.bitsPerSample == 8 ? 0x80 : 0, bytes);
}

int SoundSource::Stop(StreamChannel* ch) {
    SilenceStreamChannel(ch);
    return 1;
}

int SoundSource::Rewind(StreamChannel* ch) {
    // Read comes here too when a loop wraps, so passed restarts then; remaining and
    // ChannelSourceDone are left to the caller.
    ch->passed = 0;
    RewindPcm();
    return 1;
}

int SoundSource::SetupStreamSizes(StreamChannel* ch) {
    ch->flags = 0;
    ch->total = ch->remaining = GetLength();
    // Sizes beyond a buffer become 0, so creating the ring fails with its
    // box instead of wrapping.
    ComputeStreamSizes(format_, StreamSizeSetting, &ch->segment, &ch->ring);
    return 1;
}

uint32_t SoundSource::Read(StreamChannel* ch, void* dst, uint32_t bytes) {
    auto* out = static_cast<uint8_t*>(dst);
    const bool loop = (ch->flags & ChannelLoop) != 0;
    // Set when an earlier call used up the data; a looping source starts over only now, when more
    // is wanted.
    if (ch->flags & ChannelSourceDone) {
        if (!loop)
            return 0;
        ch->flags &= ~ChannelSourceDone;
        ch->remaining = ch->total;
        Rewind(ch);
    }
    uint32_t got = 0;
    uint32_t sinceRewind = 0;
    bool rewound = false;
    while (got < bytes) {
        uint32_t want = bytes - got;
        if (want > ch->remaining)
            want = ch->remaining;
        uint32_t n = want ? DecodePcm(out + got, want) : 0;
        if (n > want)
            n = want;
        got += n;
        sinceRewind += n;
        ch->remaining = n < want ? 0 : ch->remaining - n;
        // Bytes remain only if want was the whole rest of the block and was delivered in full, so
        // this ends the loop.
        if (ch->remaining != 0)
            continue;
        ch->flags |= ChannelSourceDone;
        if (got == bytes)
            break;
        // The data ended inside the block. A looping source goes on from its
        // beginning; one that gave nothing since its last rewind would never
        // fill the block, so the rest stays silent.
        if (!loop || (rewound && sinceRewind == 0))
            break;
        // A looping source of 1000 bytes asked for 2500 delivers 1000, 1000 and 500, rewinding
        // twice and leaving remaining at 500.
        ch->flags &= ~ChannelSourceDone;
        ch->remaining = ch->total;
        Rewind(ch);
        rewound = true;
        sinceRewind = 0;
        if (ch->total == 0)
            break;
    }
    if (got < bytes)
        FillSilence(format_, out + got, bytes - got);
    return got;
}

int SoundSource::PrimeBuffer(StreamChannel* ch) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0;
    uint32_t n2 = 0;
    if (plat::audio::Failed(ch->buffer->Lock(0, kPrimeSegments * ch->segment, &p1, &n1, &p2, &n2)))
        return 0;
    assert(p2 == nullptr); // lpWrite2 == NULL
    assert(n2 == 0);       // dwLen2 == 0
    Read(ch, p1, n1);
    ch->writeOffset = n1 % ch->ring;
    // Last byte of the first segment: the first refill falls due while three primed segments are
    // still ahead.
    ch->watchOffset = ch->segment - 1;
    ch->passed = 0;
    ch->savedPosition = static_cast<uint32_t>(stream_->Tell());
    ch->buffer->Unlock(p1, n1, p2, n2);
    return 1;
}

int SoundSource::CreateBuffer(StreamChannel* ch, int rateRatio, int volume, int pan, int loop) {
    ch->startPosition = ch->savedPosition = static_cast<uint32_t>(stream_->Tell());
    ch->writeOffset = 0;
    ch->passed = 0;
    ch->format = format_;
    const uint32_t ratio = static_cast<uint32_t>(rateRatio);
    // rateRatio is 12-bit fixed point: 4096 keeps the rate, 8192 turns 22050 into 44100.
    ch->format.samplesPerSec = (format_.samplesPerSec * ratio) >> 12;
    ch->format.avgBytesPerSec = (format_.avgBytesPerSec * ratio) >> 12;
    SetupStreamSizes(ch);
    ch->buffer = CreateStreamBuffer(ch->format, ch->ring);
    if (!ch->buffer)
        return -1;
    // Set after SetupStreamSizes, which clears the flags, and before priming, since Read needs
    // ChannelLoop to wrap a short source.
    ch->flags |= ChannelPlaying;
    if (loop)
        ch->flags |= ChannelLoop;
    if (!PrimeBuffer(ch))
        return 0;
    AudioBuffer* b = ch->buffer;
    b->SetPan(pan);
    b->SetVolume(volume);
    b->SetCurrentPosition(0);
    b->Play(true);
    return 1;
}

namespace {

// One segment at the write offset, or false when it cannot be locked.
struct SegmentLock {
    AudioBuffer* buffer;
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0;
    uint32_t n2 = 0;
    bool locked = false;

    SegmentLock(StreamChannel* ch) : buffer(ch->buffer) {
        locked = !plat::audio::Failed(
            buffer->Lock(ch->writeOffset, ch->segment, &p1, &n1, &p2, &n2));
    }
    ~SegmentLock() {
        if (locked)
            buffer->Unlock(p1, n1, p2, n2);
    }
    SegmentLock(const SegmentLock&) = delete;
    SegmentLock& operator=(const SegmentLock&) = delete;
};

void AdvanceWrite(StreamChannel* ch) { ch->writeOffset = (ch->writeOffset + ch->segment) % ch->ring; }

} // namespace

int SoundSource::RefillBlock(StreamChannel* ch, int end) {
    const bool loop = (ch->flags & ChannelLoop) != 0;
    const bool done = (ch->flags & ChannelSourceDone) != 0;
    if (ch->flags & ChannelStopRequest) {
        ch->buffer->Stop();
        SilenceStreamChannel(ch);
        return 1;
    }
    if (end == 0) {
        SegmentLock lock(ch);
        if (!lock.locked)
            return 0;
        // Without this, segments left from the previous lap would be heard again after the data
        // ends.
        if (done && !loop) {
            FillSilence(ch->format, lock.p1, lock.n1);
            if (lock.p2)
                FillSilence(ch->format, lock.p2, lock.n2);
        } else {
            // Puts the stream back where the last decode left it, so moves made between refills do
            // no harm.
            stream_->Seek(ch->savedPosition, SeekSet);
            Read(ch, lock.p1, lock.n1);
            if (lock.p2)
                Read(ch, lock.p2, lock.n2);
            ch->savedPosition = static_cast<uint32_t>(stream_->Tell());
        }
        AdvanceWrite(ch);
        return 1;
    }
    if (done && !loop) {
        ch->buffer->Stop();
        SilenceStreamChannel(ch);
    }
    return 1;
}
