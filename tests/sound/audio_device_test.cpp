// The audio layer on the manual back end: the mixer's exact output, the
// volume and pan law, resampling, buffer limits and locks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/audio/audio.hpp"

using namespace plat::audio;

namespace {

// Plays short sample buffers through an AudioDevice on a manual back end and compares the 16-bit
// output with values worked out by hand or by formula. The mixer and buffer tests build a Rig,
// which creates, formats and starts the device, fill buffers through Lock and Unlock, start them,
// and then have Pull render an exact number of frames. Samples are interleaved, so frame i of
// stereo output sits at 2 * i and 2 * i + 1. The Rig is declared before the buffers made from it,
// so they are released while their device still exists.
struct Rig {
    // Declared before the device, which is created with its address, so that it is destroyed after
    // the device.
    ManualBackend backend;
    std::unique_ptr<AudioDevice> device;

    explicit Rig(uint32_t rate = 44100, uint16_t channels = 2) {
        std::string error;
        EXPECT_EQ(AudioDevice::Create(&backend, &device, &error), Ok);
        EXPECT_EQ(device->SetPrimaryFormat(rate, channels, 16), Ok);
        device->Start();
    }

    std::vector<int16_t> Pull(size_t frames) {
        std::vector<int16_t> out(frames * device->Channels());
        backend.Pull(out.data(), frames);
        return out;
    }
};

PcmFormat Format(uint32_t rate, uint16_t channels, uint16_t bits) {
    PcmFormat f;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    // Frame size in bytes, 2 * 16 / 8 = 4 for 16-bit stereo, which makes 176,400 bytes a second at
    // 44,100 Hz. Nothing is checked here, so the limit tests can also build formats that must be
    // refused.
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

// A buffer holding bytes, released with the guard.
struct Buf {
    AudioBuffer* b = nullptr;
    ~Buf() {
        if (b)
            b->Release();
    }
    AudioBuffer* operator->() const { return b; }
};

// Lock may hand back two spans when the range runs past the end of the buffer; the second
// continues at byte n1 of the source and is skipped when null. A failed ASSERT leaves this helper
// alone, and the calling test carries on.
void Fill(AudioBuffer* b, const void* bytes, uint32_t n, uint32_t offset = 0) {
    void* p1;
    void* p2;
    uint32_t n1, n2;
    ASSERT_EQ(b->Lock(offset, n, &p1, &n1, &p2, &n2), Ok);
    std::memcpy(p1, bytes, n1);
    if (p2)
        std::memcpy(p2, static_cast<const uint8_t*>(bytes) + n1, n2);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), Ok);
}

Buf MakeBuffer(Rig& rig, const PcmFormat& f, const std::vector<int16_t>& samples) {
    Buf buf;
    uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    EXPECT_EQ(rig.device->CreateBuffer(f, bytes, BufferKind::Streaming, &buf.b), Ok);
    Fill(buf.b, samples.data(), bytes);
    return buf;
}

std::vector<int16_t> Noise(size_t n, uint32_t seed) {
    std::vector<int16_t> v(n);
    for (auto& s : v) {
        // A linear congruential step in wrapping 32-bit arithmetic; the upper 16 bits become the
        // sample, so the same seed gives the same data. Seed 7 gives -13204 first.
        seed = seed * 1103515245u + 12345u;
        s = static_cast<int16_t>(seed >> 16);
    }
    return v;
}

std::vector<int16_t> Constant(size_t n, int16_t value) { return std::vector<int16_t>(n, value); }

} // namespace

TEST(AudioMixer, EqualRatesAtZeroDecibelsPassSamplesBitForBit) {
    Rig rig;
    auto samples = Noise(2 * 1000, 7);
    Buf b = MakeBuffer(rig, Format(44100, 2, 16), samples);
    b->Play(false);
    EXPECT_EQ(rig.Pull(1000), samples);
    EXPECT_EQ(rig.Pull(10), Constant(20, 0)); // ended, then silence
}

TEST(AudioMixer, VolumePanAndMasterFollowTheDecibelLaw) {
    struct Case {
        int volume, pan, master;
        double left, right; // expected gains
    };
    // Levels are in hundredths of a decibel: the gain is 10 to the power of v / 2000, so -2000
    // gives 0.1 and -600 about 0.501, while -10000 and below count as silence. Volume, pan and
    // master gains multiply: with volume and master both at -600, the level 20000 comes out near
    // 5024.
    auto g = [](int v) { return v <= -10000 ? 0.0 : std::pow(10.0, v / 2000.0); };
    const Case cases[] = {
        {0, 0, 0, 1, 1},
        {-1, 0, 0, g(-1), g(-1)},
        {-600, 0, 0, g(-600), g(-600)},
        {-2000, 0, 0, 0.1, 0.1},
        {-6000, 0, 0, g(-6000), g(-6000)},
        {-10000, 0, 0, 0, 0},
        {-20000, 0, 0, 0, 0},      // clamped
        {500, 0, 0, 1, 1},         // clamped to 0 dB
        {0, 600, 0, g(-600), 1},   // right: the left channel falls
        {0, -600, 0, 1, g(-600)},  // left: the right channel falls
        {-300, 10000, 0, 0, g(-300)},
        {0, 0, -600, g(-600), g(-600)},
        {-600, 0, -600, g(-600) * g(-600), g(-600) * g(-600)},
        {0, 0, -10000, 0, 0},
    };
    for (const Case& c : cases) {
        // A new Rig per case keeps one case's master volume out of the next.
        Rig rig;
        const int16_t level = 20000;
        Buf b = MakeBuffer(rig, Format(44100, 2, 16), Constant(2 * 64, level));
        b->SetVolume(c.volume);
        b->SetPan(c.pan);
        rig.device->SetMasterVolume(c.master);
        b->Play(true);
        auto out = rig.Pull(64);
        SCOPED_TRACE(testing::Message() << "volume " << c.volume << " pan " << c.pan << " master "
                                        << c.master);
        EXPECT_NEAR(out[0], level * c.left, 1.0);
        EXPECT_NEAR(out[1], level * c.right, 1.0);
        EXPECT_NEAR(out[126], level * c.left, 1.0);
    }
}

TEST(AudioMixer, HalfRateSourceGivesTwiceTheFramesOnTheInterpolation) {
    Rig rig;
    const size_t frames = 500;
    auto samples = Noise(2 * frames, 3);
    Buf b = MakeBuffer(rig, Format(22050, 2, 16), samples);
    b->Play(false);
    auto out = rig.Pull(2 * frames);
    // Source frame k lands unchanged on output frame 2k, at index 4k; output frame 2k + 1 is the
    // midpoint of k and k + 1. The last source frame has no successor, so the loop stops one
    // short.
    for (size_t k = 0; k + 1 < frames; ++k) {
        for (int c = 0; c < 2; ++c) {
            int a = samples[2 * k + c];
            int n = samples[2 * (k + 1) + c];
            ASSERT_EQ(out[4 * k + c], a) << k;
            ASSERT_NEAR(out[4 * k + 2 + c], (a + n) / 2.0, 1.0) << k;
        }
    }
    uint32_t status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status & StatusPlaying, 0u);
}

TEST(AudioMixer, OutputAtHalfRateTakesEverySecondFrame) {
    Rig rig(22050);
    auto samples = Noise(2 * 200, 11);
    Buf b = MakeBuffer(rig, Format(44100, 2, 16), samples);
    b->Play(false);
    auto out = rig.Pull(100);
    // Output frame i is source frame 2i, taken as it is, without averaging in the skipped
    // neighbour.
    for (size_t i = 0; i < 100; ++i) {
        ASSERT_EQ(out[2 * i], samples[4 * i]);
        ASSERT_EQ(out[2 * i + 1], samples[4 * i + 1]);
    }
}

TEST(AudioMixer, EightBitAndMonoSourcesFeedBothChannels) {
    Rig rig;
    const uint8_t bytes8[] = {0x80, 0x00, 0xFF, 0x81};
    Buf b8;
    ASSERT_EQ(rig.device->CreateBuffer(Format(44100, 1, 8), 4, BufferKind::Static, &b8.b), Ok);
    Fill(b8.b, bytes8, 4);
    b8->Play(false);
    auto out = rig.Pull(4);
    // Unsigned 8-bit samples become (byte - 128) * 256: 0x80 gives 0, 0x00 gives -32768 and 0xFF
    // gives 127 * 256 = 32512. Each mono value appears twice, left and right.
    const int16_t expect8[] = {0, 0, -32768, -32768, 32512, 32512, 256, 256};
    EXPECT_EQ(out, std::vector<int16_t>(expect8, expect8 + 8));
    b8->Stop();

    const uint8_t stereo8[] = {0x90, 0x70};
    Buf s8;
    ASSERT_EQ(rig.device->CreateBuffer(Format(44100, 2, 8), 4, BufferKind::Static, &s8.b), Ok);
    Fill(s8.b, stereo8, 2);
    s8->Play(false);
    out = rig.Pull(1);
    EXPECT_EQ(out[0], 16 << 8);
    EXPECT_EQ(out[1], -(16 << 8));
    s8->Stop();

    auto mono = Noise(50, 5);
    Buf m = MakeBuffer(rig, Format(44100, 1, 16), mono);
    m->Play(false);
    out = rig.Pull(50);
    for (size_t i = 0; i < 50; ++i) {
        ASSERT_EQ(out[2 * i], mono[i]);
        ASSERT_EQ(out[2 * i + 1], mono[i]);
    }
}

TEST(AudioMixer, NewBuffersHoldSilence) {
    Rig rig;
    Buf b8, b16;
    ASSERT_EQ(rig.device->CreateBuffer(Format(44100, 2, 8), 400, BufferKind::Static, &b8.b), Ok);
    ASSERT_EQ(rig.device->CreateBuffer(Format(44100, 2, 16), 400, BufferKind::Static, &b16.b), Ok);
    b8->Play(true);
    b16->Play(true);
    // Silence is a different byte for each width, 0x80 for unsigned 8-bit and 0 for 16-bit; zero
    // bytes in the first buffer would come out as -32768. The buffers hold 200 and 100 frames, so
    // 300 frames run past the end of both.
    EXPECT_EQ(rig.Pull(300), Constant(600, 0));
}

TEST(AudioMixer, SumsSaturate) {
    Rig rig;
    Buf a = MakeBuffer(rig, Format(44100, 2, 16), std::vector<int16_t>(20, 30000));
    std::vector<int16_t> negative(20, -30000);
    // Just the left sample of the first frame is positive, so one pull reaches both limits: a sum
    // of 120000 on the left and -60000 on the right.
    negative[0] = 30000;
    Buf b = MakeBuffer(rig, Format(44100, 2, 16), std::vector<int16_t>(20, 30000));
    Buf c = MakeBuffer(rig, Format(44100, 2, 16), negative);
    Buf d = MakeBuffer(rig, Format(44100, 2, 16), negative);
    Buf e = MakeBuffer(rig, Format(44100, 2, 16), negative);
    a->Play(false);
    b->Play(false);
    auto out = rig.Pull(10);
    EXPECT_EQ(out, Constant(20, 32767));
    b->Stop();
    // The first pull ran this buffer to its end, where the position stays, so it has to go back to
    // 0 to sound again.
    a->SetCurrentPosition(0);
    c->Play(false);
    d->Play(false);
    e->Play(false);
    a->Play(false);
    out = rig.Pull(2);
    EXPECT_EQ(out[0], 32767);  // 4 × 30000 - 0
    EXPECT_EQ(out[1], -32768); // 30000 - 3 × 30000
}

TEST(AudioMixer, LoopingWrapsAndNonLoopingStopsAtItsEnd) {
    Rig rig;
    auto samples = Noise(2 * 100, 9);
    Buf b = MakeBuffer(rig, Format(44100, 2, 16), samples);
    b->Play(true);
    auto out = rig.Pull(250);
    for (size_t i = 0; i < 250; ++i)
        ASSERT_EQ(out[2 * i], samples[2 * (i % 100)]) << i;
    uint32_t play = 0;
    b->GetCurrentPosition(&play, nullptr);
    // 250 frames over a 100-frame buffer leave the cursor at frame 50, and positions are in bytes,
    // 4 per stereo frame.
    EXPECT_EQ(play, 50u * 4);

    b->Stop();
    b->SetCurrentPosition(90 * 4);
    b->Play(false);
    out = rig.Pull(20);
    for (size_t i = 0; i < 10; ++i)
        ASSERT_EQ(out[2 * i], samples[2 * (90 + i)]);
    for (size_t i = 10; i < 20; ++i)
        ASSERT_EQ(out[2 * i], 0);
    uint32_t status = 1;
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    b->GetCurrentPosition(&play, nullptr);
    // A buffer that ran out stays at its end, 100 frames * 4 bytes, and does not go back to 0.
    EXPECT_EQ(play, 400u);
}

TEST(AudioBuffer, LockWrapsIntoASecondPart) {
    Rig rig;
    Buf b;
    ASSERT_EQ(rig.device->CreateBuffer(Format(44100, 1, 16), 16, BufferKind::Streaming, &b.b), Ok);
    void *p1, *p2;
    uint32_t n1, n2;
    // 8 bytes from offset 12 of a 16-byte buffer: 4 up to the end, then 4 from the start. So tail
    // becomes frames 6 and 7 and head frames 0 and 1 in the pull below.
    ASSERT_EQ(b->Lock(12, 8, &p1, &n1, &p2, &n2), Ok);
    EXPECT_EQ(n1, 4u);
    EXPECT_EQ(n2, 4u);
    ASSERT_NE(p2, nullptr);
    void *q1, *q2;
    uint32_t m1, m2;
    EXPECT_EQ(b->Lock(0, 4, &q1, &m1, &q2, &m2), InvalidCall); // one lock at a time
    const int16_t tail[] = {100, 200};
    const int16_t head[] = {300, 400};
    std::memcpy(p1, tail, 4);
    std::memcpy(p2, head, 4);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), Ok);
    // Without room for a second part a wrapping lock is refused.
    EXPECT_EQ(b->Lock(12, 8, &q1, &m1, nullptr, nullptr), InvalidParam);
    b->Play(false);
    auto out = rig.Pull(8);
    const int16_t expect[] = {300, 300, 400, 400, 0, 0, 0, 0, 0, 0, 0, 0, 100, 100, 200, 200};
    EXPECT_EQ(out, std::vector<int16_t>(expect, expect + 16));
}

TEST(AudioBuffer, SizeAndFormatLimitsGiveTheirCodes) {
    Rig rig;
    struct Case {
        PcmFormat format;
        uint32_t bytes;
        Result expect;
    };
    auto with = [](PcmFormat f, auto change) {
        change(f);
        return f;
    };
    const PcmFormat good = Format(44100, 2, 16);
    // The rate limits are tested from both sides: 100 and 200000 pass, 99 and 200001 do not. A
    // size of 3 is no whole 4-byte frame, and a blockAlign of 2 contradicts 2 channels of 16 bits.
    const Case cases[] = {
        {good, 4, Ok},
        {good, 3, InvalidParam},
        {good, 0, InvalidParam},
        {good, 0x10000000, InvalidParam},
        {good, 0xFFFFFFFF, InvalidParam},
        {Format(100, 1, 8), 4, Ok},
        {Format(200000, 2, 16), 4, Ok},
        {Format(99, 2, 16), 4, InvalidParam},
        {Format(200001, 2, 16), 4, InvalidParam},
        {Format(44100, 3, 16), 6, InvalidParam},
        {Format(44100, 0, 16), 4, InvalidParam},
        {Format(44100, 2, 24), 6, InvalidParam},
        {with(good, [](PcmFormat& f) { f.formatTag = 3; }), 4, InvalidParam},
        {with(good, [](PcmFormat& f) { f.blockAlign = 2; }), 4, InvalidParam},
    };
    for (const Case& c : cases) {
        AudioBuffer* b = nullptr;
        EXPECT_EQ(rig.device->CreateBuffer(c.format, c.bytes, BufferKind::Static, &b), c.expect)
            << c.format.channels << "ch " << c.format.bitsPerSample << "bit " << c.format.samplesPerSec
            << " Hz, " << c.bytes << " bytes";
        EXPECT_EQ(b != nullptr, c.expect == Ok);
        if (b)
            b->Release();
    }
    EXPECT_EQ(static_cast<uint32_t>(InvalidParam), 0x80070057u);
    EXPECT_EQ(static_cast<uint32_t>(OutOfMemory), 0x8007000Eu);
    EXPECT_EQ(static_cast<uint32_t>(Generic), 0x80004005u);
    EXPECT_EQ(static_cast<uint32_t>(NoDriver), 0x88780078u);
    EXPECT_EQ(rig.device->SetPrimaryFormat(44100, 2, 12), InvalidParam);
}

TEST(AudioBuffer, LostBufferIsSilentUntilRestoredAndRefilled) {
    Rig rig;
    auto samples = Noise(2 * 64, 13);
    Buf b = MakeBuffer(rig, Format(44100, 2, 16), samples);
    b->Play(true);
    b->SimulateLost();
    uint32_t status = 0;
    b->GetStatus(&status);
    // Equality and not a bit test: losing the buffer also clears the playing bit that Play had
    // set.
    EXPECT_EQ(status, uint32_t{StatusLost});
    void *p1, *p2;
    uint32_t n1, n2;
    EXPECT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2), BufferLost);
    EXPECT_EQ(b->Play(true), BufferLost);
    EXPECT_EQ(rig.Pull(64), Constant(128, 0));
    // Restore has to come before Fill, because Lock answers BufferLost until then.
    EXPECT_EQ(b->Restore(), Ok);
    Fill(b.b, samples.data(), static_cast<uint32_t>(samples.size() * 2));
    b->SetCurrentPosition(0);
    b->Play(true);
    EXPECT_EQ(rig.Pull(64), samples);
}

TEST(AudioDevice, StoppedDeviceRendersSilenceAndKeepsPositions) {
    Rig rig;
    auto samples = Noise(2 * 100, 17);
    Buf b = MakeBuffer(rig, Format(44100, 2, 16), samples);
    b->Play(true);
    rig.device->Stop();
    EXPECT_EQ(rig.Pull(10), Constant(20, 0));
    rig.device->Start();
    auto out = rig.Pull(1);
    // The 10 frames pulled while stopped were not taken from the buffer; otherwise this would be
    // samples[20].
    EXPECT_EQ(out[0], samples[0]);
}

TEST(AudioDevice, SdlWithAnUnknownDriverIsNoDriver) {
    setenv("SDL_AUDIODRIVER", "nosuch", 1);
    std::unique_ptr<AudioDevice> device;
    std::string error;
    // A null back end selects SDL, which reads the driver name from the environment variable set
    // above; unsetting it afterwards keeps it out of later tests.
    EXPECT_EQ(AudioDevice::Create(nullptr, &device, &error), NoDriver);
    EXPECT_EQ(device, nullptr);
    EXPECT_FALSE(error.empty());
    unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioDevice, PlatformsPickTheirBackEnds) {
    BackendChoice headless = BackendForPlatform("headless");
    EXPECT_EQ(headless.backend, &ProcessManualBackend());
    EXPECT_FALSE(headless.startThread);
    BackendChoice gtk = BackendForPlatform("gtk");
    EXPECT_EQ(gtk.backend, nullptr); // SDL
    EXPECT_TRUE(gtk.startThread);
}
