// The stream channels on the manual back end, driven by pulls and passes:
// exact output, the ends of streams, seamless loops, channel choice, stop,
// state and volume, and sound switched off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>

#include "sound/sound_state.hpp"
#include "sound_rig.hpp"

using namespace soundtest;

namespace {

// Drives the stream channels by hand, without a sound thread, and compares what comes out with
// what the sources are known to hold. After Start, a test opens a FakeSource on a channel; Run
// then alternates pulls of up to 441 frames with sound passes and appends the output to out_. As
// frame i of the ramp has a known value, a lost, repeated or shifted frame shows at its exact
// index. FakeSource::destroyed, zeroed before each case, checks ownership: a channel releases its
// source when it stops, while a refused open leaves the source with the caller.
int Play(SoundSource* source, int channel, int loop, int volume = 0) {
    int used = OpenStreamChannel(channel, source, 4096, volume, 0, loop);
    // The destructor is protected, so a refused source can only go through Release. Without this
    // the destroyed counts below would fall short by one for each refusal.
    if (used < 0)
        source->Release();
    return used;
}

} // namespace

TEST(VolumeToAttenuation, FollowsTheLevelTable) {
    const int levels[] = {-5, 0, 1, 12, 25, 64, 128, 254, 255, 300};
    // The values agree with 1000 * log10(level / 255), cut toward zero: level 64 gives -600.3, so
    // -600. Levels of 0 and below sit at the floor of -10000, and those above 255 stay at 0.
    const int expect[] = {-10000, -10000, -2406, -1327, -1008, -600, -299, -1, 0, 0};
    for (size_t i = 0; i < std::size(levels); ++i)
        EXPECT_EQ(VolumeToAttenuation(levels[i]), expect[i]) << levels[i];
}

TEST(StreamSizes, SegmentsAndRingsIn64Bits) {
    PcmFormat f;
    f.channels = 2;
    f.bitsPerSample = 16;
    f.blockAlign = 4;
    f.samplesPerSec = 44100;
    uint32_t segment = 0, ring = 0;
    // The ring lasts as many seconds as the setting and is split into eight segments: 4 * 44100 *
    // 4 = 705600 bytes, and an eighth of that is 88200, or half a second.
    EXPECT_TRUE(ComputeStreamSizes(f, 4, &segment, &ring));
    EXPECT_EQ(segment, 88200u);
    EXPECT_EQ(ring, 705600u);
    f.samplesPerSec = 22050;
    f.channels = 1;
    f.blockAlign = 2;
    EXPECT_TRUE(ComputeStreamSizes(f, 3, &segment, &ring));
    EXPECT_EQ(segment, 16538u); // 16537.5 rounded up to the block align
    EXPECT_FALSE(ComputeStreamSizes(f, 0, &segment, &ring));
    // At 44100 bytes per second this asks for 4,410,000,000 bytes, which in 32 bits would wrap to
    // 115,032,704 and look like a usable size.
    EXPECT_FALSE(ComputeStreamSizes(f, 100000, &segment, &ring)); // past the buffer limit
    // A refusal leaves zero here, not the ring size of the last good call.
    EXPECT_EQ(ring, 0u);
}

class Streaming : public SoundRig {};

TEST_F(Streaming, NonLoopingStreamPlaysItsFramesThenSilenceAndFreesTheChannel) {
    ASSERT_EQ(Start(), 0);
    const uint32_t n = 50000; // 2.3 segments
    ASSERT_EQ(Play(new FakeSource(n), BgmChannel, 0), 0);
    EXPECT_EQ(IsChannelPlaying(0), 1);
    size_t freedAt = 0;
    // The limit of ten seconds ends the test even if the channel is never freed. Once it is freed,
    // pulling goes on for over 2000 frames so that there is a tail to check for silence.
    Run(10 * 44100, [&] {
        if (!freedAt && !GetStreamChannel(0)->buffer)
            freedAt = Frames();
        return freedAt && Frames() > freedAt + 2000;
    });
    ASSERT_NE(freedAt, 0u);
    for (uint32_t i = 0; i < n; ++i) {
        ASSERT_EQ(Left(i), RampLeft(i)) << i;
        ASSERT_EQ(Right(i), RampRight(i)) << i;
    }
    // The OR of both samples is zero only when left and right are both zero.
    for (size_t i = n; i < Frames(); ++i)
        ASSERT_EQ(out_[2 * i] | out_[2 * i + 1], 0) << i;
    // Freed before frame 50000, the channel would cut off its own tail. The upper bound allows one
    // segment plus one pull: 50000 + 22050 + 441 = 72491.
    EXPECT_GE(freedAt, n);
    EXPECT_LE(freedAt, n + kSegmentFrames + 441);
    EXPECT_EQ(FakeSource::destroyed, 1);
    EXPECT_EQ(IsChannelPlaying(0), 0);
}

TEST_F(Streaming, LoopingStreamsAreSeamless) {
    // Longer than a segment, shorter than one, and shorter than a pull.
    for (uint32_t n : {30000u, 5000u, 300u}) {
        SCOPED_TRACE(n);
        out_.clear();
        ASSERT_EQ(Start(), 0);
        ASSERT_EQ(Play(new FakeSource(n), BgmChannel, 1), 0);
        // Six seconds outlast the four-second ring, so the seams are checked across the ring's own
        // wrap as well.
        Run(6 * 44100);
        for (size_t i = 0; i < Frames(); ++i) {
            // With n = 300, output frame 441 must be source frame 141; the first pull already
            // crosses the loop point once.
            uint32_t k = static_cast<uint32_t>(i % n);
            ASSERT_EQ(Left(i), RampLeft(k)) << i;
            ASSERT_EQ(Right(i), RampRight(k)) << i;
        }
        EXPECT_EQ(IsChannelPlaying(0), 1);
        SoundShutdown();
    }
}

// Rewinding gives such a source nothing new to decode, so a refill that loops until its segment is
// full would never return. The channel has to fill with silence instead and stay busy until it is
// stopped.
TEST_F(Streaming, LoopingSourceOfNoSamplesStartsAndStaysSilent) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Play(new FakeSource(0), SeChannel1, 1), 1);
    Run(3 * 44100);
    EXPECT_TRUE(std::all_of(out_.begin(), out_.end(), [](int16_t s) { return s == 0; }));
    EXPECT_EQ(IsChannelPlaying(1), 1);
    StopStreamChannel(1);
    EXPECT_EQ(FakeSource::destroyed, 1);
}

TEST_F(Streaming, HalfRateSourceIsResampledToTheOutput) {
    ASSERT_EQ(Start(), 0);
    const uint32_t n = 20000;
    ASSERT_EQ(Play(new FakeSource(n, 22050), VoiceChannel, 0), 3);
    // Each source frame lasts two output frames; the extra second leaves time for the channel to
    // be freed.
    Run(2 * n + 44100);
    // The last source frame has no successor to interpolate toward, so the loop ends one short of
    // it.
    for (uint32_t k = 0; k + 1 < n; ++k) {
        ASSERT_EQ(Left(2 * k), RampLeft(k)) << k;
        // Odd output frames lie midway between two source frames. At k = 16383 the ramp falls from
        // 16384 to 1, so the midpoint is 8192.5; the tolerance of 1 covers rounding.
        ASSERT_NEAR(Left(2 * k + 1), (RampLeft(k) + RampLeft(k + 1)) / 2.0, 1.0) << k;
    }
    EXPECT_EQ(GetStreamChannel(3)->buffer, nullptr);
}

TEST_F(Streaming, SoundFreqRatesResampleTheMix) {
    ASSERT_EQ(Start(22050), 0);
    const uint32_t n = 8000;
    ASSERT_EQ(Play(new FakeSource(n), BgmChannel, 0), 0);
    std::vector<int16_t> block(2 * 220);
    // Twenty pulls of 220 give 4400 output frames, enough for the 4000 that 8000 source frames
    // become at half the rate.
    for (int i = 0; i < 20; ++i) {
        backend_.Pull(block.data(), 220);
        out_.insert(out_.end(), block.begin(), block.end());
        RunSoundPass();
    }
    // Output frame 3 must equal source frame 6, which is 7 on the left.
    for (uint32_t i = 0; i < n / 2; ++i)
        ASSERT_EQ(Left(i), RampLeft(2 * i)) << i;
}

TEST_F(Streaming, RateRatioScalesThePlaybackRate) {
    ASSERT_EQ(Start(), 0);
    const uint32_t n = 20000;
    // A 22,050-Hz source at twice its rate plays at the output's own rate.
    ASSERT_EQ(OpenStreamChannel(0, new FakeSource(n, 22050), 8192, 0, 0, 0), 0);
    // The ratio is fixed point with 4096 as one: 22050 * 8192 / 4096 = 44100. The channel's format
    // holds the scaled rate, not the source's.
    EXPECT_EQ(GetStreamChannel(0)->format.samplesPerSec, 44100u);
    Run(n + 441);
    for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(Left(i), RampLeft(i)) << i;
}

namespace {

// Throws from inside a refill, as a failed allocation would.
class ThrowingSource : public FakeSource {
public:
    using FakeSource::FakeSource;
    // Stays false while the channel opens, because opening already decodes the first data; the
    // throw then comes from a later refill.
    bool armed = false;

protected:
    uint32_t DecodePcm(void* dst, uint32_t bytes) override {
        if (armed)
            throw std::bad_alloc();
        return FakeSource::DecodePcm(dst, bytes);
    }
};

} // namespace

TEST_F(Streaming, AnErrorInARefillStopsOnlyThatChannel) {
    ASSERT_EQ(Start(), 0);
    auto* bad = new ThrowingSource(200000);
    ASSERT_EQ(OpenStreamChannel(1, bad, 4096, 0, 0, 1), 1);
    ASSERT_EQ(Play(new FakeSource(200000), 2, 1), 2);
    // The channel holds the source, so this pointer can be used until the refill fails. After Run
    // it dangles and must not be touched.
    bad->armed = true;
    // Two segments of playback are enough for a refill to fall due on both channels.
    Run(2 * kSegmentFrames);
    EXPECT_EQ(GetStreamChannel(1)->buffer, nullptr);
    EXPECT_EQ(FakeSource::destroyed, 1);
    EXPECT_TRUE(LogHas("channel 1 stopped"));
    EXPECT_EQ(IsChannelPlaying(2), 1);
}

TEST_F(Streaming, RefillThatReleasesItsOwnSourceIsSafe) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Play(new FakeSource(200000), 0, 1), 0);
    StreamChannel* ch = GetStreamChannel(0);
    // With the stop request set, the refill called directly below ends the channel and drops the
    // last reference to the source while still running. Nothing after that point may use the
    // source, but the channel record itself outlives it and can be read.
    ch->flags |= ChannelStopRequest;
    EXPECT_EQ(OnChannelRefill(ch, 0), 1); // the source ends inside its own call
    EXPECT_EQ(ch->buffer, nullptr);
    EXPECT_EQ(ch->source, nullptr);
    EXPECT_EQ(FakeSource::destroyed, 1);
}

class Channels : public SoundRig {};

TEST_F(Channels, BusyChannelIsNeverReplaced) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Play(new FakeSource(100000), BgmChannel, 0), 0);
    Run(4410);
    // The constant level of 1000 would stand out from the ramp at once if the second source had
    // taken over.
    EXPECT_EQ(Play(new FakeSource(100000, 44100, 1000), BgmChannel, 0), -1);
    EXPECT_EQ(FakeSource::destroyed, 1); // the refused one
    Run(44100);
    for (uint32_t i = 0; i < Frames(); ++i)
        ASSERT_EQ(Left(i), RampLeft(i)) << i;
}

TEST_F(Channels, AnyChannelTakesTheLowestFree) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Play(new FakeSource(100000), 0, 1), 0);
    ASSERT_EQ(Play(new FakeSource(100000), 2, 1), 2);
    // Asking for a free channel does not claim it, so the next open still gets channel 1.
    EXPECT_EQ(FindFreeStreamChannel(), 1);
    EXPECT_EQ(Play(new FakeSource(100000), AnyChannel, 1), 1);
    EXPECT_EQ(Play(new FakeSource(100000), AnyChannel, 1), 3);
    EXPECT_EQ(FindFreeStreamChannel(), -1);
    EXPECT_EQ(Play(new FakeSource(100000), AnyChannel, 1), -1);
    EXPECT_EQ(FakeSource::destroyed, 1);
    StopAllChannels();
    // The refused source plus the four that were playing.
    EXPECT_EQ(FakeSource::destroyed, 5);
    for (int c = 0; c < kStreamChannels; ++c)
        EXPECT_EQ(GetStreamChannel(c)->buffer, nullptr);
}

TEST_F(Channels, StopFreesTheChannelAtOnceAndSilencesTheNextPull) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Play(new FakeSource(100000), SeChannel2, 1), 2);
    Run(2000);
    EXPECT_EQ(IsChannelPlaying(2), 1);
    EXPECT_EQ(GetStreamChannelState(2), 1);
    StopStreamChannel(2);
    // No sound pass has run since the stop, so the stop itself must have freed the buffer and
    // released the source.
    EXPECT_EQ(GetStreamChannel(2)->buffer, nullptr);
    EXPECT_EQ(FakeSource::destroyed, 1);
    EXPECT_EQ(IsChannelPlaying(2), 0);
    EXPECT_EQ(GetStreamChannelState(2), 0);
    out_.clear();
    Run(882);
    EXPECT_TRUE(std::all_of(out_.begin(), out_.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(Channels, IdleAndOutOfRangeChannelsAreHarmless) {
    ASSERT_EQ(Start(), 0);
    StopAllChannels();
    for (int c : {-2, -1, 4, 99, -100000}) {
        StopStreamChannel(c);
        EXPECT_EQ(IsChannelPlaying(c), 0);
        EXPECT_EQ(GetStreamChannelState(c), 0);
        EXPECT_EQ(SetStreamChannelVolume(c, -100), 0);
        EXPECT_EQ(GetStreamChannel(c), nullptr);
    }
    EXPECT_EQ(Play(new FakeSource(1000), 4, 0), -1);
    // Not just any negative number selects a free channel: -7 is refused like 4.
    EXPECT_EQ(Play(new FakeSource(1000), -7, 0), -1);
    EXPECT_EQ(FakeSource::destroyed, 2);
    // A valid but idle channel answers 0, the same as one out of range.
    EXPECT_EQ(SetStreamChannelVolume(0, -100), 0); // no buffer
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Channels, VolumeAndStateFollowTheChannel) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Play(new FakeSource(100000, 44100, 20000), 1, 1), 1);
    // Volumes are in hundredths of a decibel: -2000 is -20 dB, a factor of 0.1, which turns 20000
    // into 2000.
    EXPECT_EQ(SetStreamChannelVolume(1, -2000), 1);
    Run(441);
    out_.clear();
    Run(441);
    EXPECT_NEAR(Left(100), 2000, 1);
    // The flag alone moves the state of a playing channel from 1 to 2.
    GetStreamChannel(1)->flags |= ChannelFading;
    EXPECT_EQ(GetStreamChannelState(1), 2);
}

TEST_F(Channels, UnmakeableRingsGiveMinusOneWithTheBox) {
    ASSERT_EQ(Start(), 0);
    // The setting is read when a channel opens, so a change after Start takes effect on the next
    // Play.
    StreamSizeSetting = 0;
    EXPECT_EQ(Play(new FakeSource(1000), 0, 0), -1);
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "DirectSound|CreateStreamBuffer(80070057)\r\n  wFormatTag=   1\r\n  nChannels=2\r\n"
              "  nSamplesPerSec=44100\r\n  nAvgBytesPerSec=176400\r\n  nBlockAlign=4\r\n"
              "  wBitsPerSample=16\r\n  cbSize=0\r\n");
    StreamSizeSetting = 100000; // 64-bit sizes: no wrap into a small ring
    EXPECT_EQ(Play(new FakeSource(1000), 0, 0), -1);
    EXPECT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(GetStreamChannel(0)->buffer, nullptr);
    EXPECT_EQ(FakeSource::destroyed, 2);
}

TEST_F(Channels, TwoChannelsSumAndSaturate) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Play(new FakeSource(100000, 44100, 12000), 1, 1), 1);
    ASSERT_EQ(Play(new FakeSource(100000, 44100, 10000), 2, 1), 2);
    Run(441);
    EXPECT_EQ(Left(10), 22000);
    ASSERT_EQ(Play(new FakeSource(100000, 44100, 20000), 3, 1), 3);
    out_.clear();
    Run(441);
    // 12000 + 10000 + 20000 = 42000 must clamp to 32767; wrapped to 16 bits it would come out as
    // -23536.
    EXPECT_EQ(Left(10), 32767);
    EXPECT_EQ(Right(10), 32767);
}

TEST_F(Channels, MasterVolumeScalesTheMix) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Play(new FakeSource(100000, 44100, 20000), 0, 1), 0);
    SetMasterVolume(-600);
    Run(441);
    // -600 is -6 dB, a factor of about 0.501, so the level is near 10024.
    EXPECT_NEAR(Left(5), 20000 * std::pow(10.0, -0.3), 1);
}

TEST_F(Channels, ShutdownStopsOpenChannels) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(Play(new FakeSource(100000), 0, 1), 0);
    ASSERT_EQ(Play(new FakeSource(100000), 3, 1), 3);
    SoundShutdown();
    EXPECT_EQ(FakeSource::destroyed, 2);
    EXPECT_EQ(IsSoundEnabled(), 0);
}

TEST_F(Channels, AdvancePullsMillisecondsWithTheRemainder) {
    ASSERT_EQ(Start(22050), 0);
    size_t frames = 0;
    SetSoundSink([&](const int16_t*, size_t n) { frames += n; });
    // One millisecond at 22050 Hz is 22.05 frames. Dropping the fraction in each call would give
    // 22000 frames after a thousand calls; carrying it over gives the full 22050.
    for (int i = 0; i < 1000; ++i)
        SoundAdvance(1);
    EXPECT_EQ(frames, 22050u);
}

TEST_F(Channels, MusicFlagGivesNoMusicButStreamsPlay) {
    ASSERT_EQ(Start(44100, 1), 0);
    EXPECT_FALSE(GetSoundState().musicReady);
    ASSERT_EQ(Play(new FakeSource(1000), 0, 0), 0);
    Run(441);
    EXPECT_EQ(Left(7), RampLeft(7));
}

class SoundOff : public SoundRig {
protected:
    // With sound off, the play calls fail with -1 before they need an archive, so a null one will
    // do. The remaining calls must do nothing and show no box, and shutting down is still allowed.
    void ExpectHarmless() {
        EXPECT_EQ(IsSoundEnabled(), 0);
        EXPECT_TRUE(Boxes().empty());
        EXPECT_TRUE(LogHas("Sound disabled: "));
        EXPECT_EQ(PlayStream(nullptr, "x.ogg", 0, 0, 4096, 0, 0), -1);
        EXPECT_EQ(PlayLooseStream(".", "x.ogg", 0, 0, 4096, 0, 0), -1);
        // Reports 1 here, while an idle channel with sound on reports 0.
        EXPECT_EQ(SetStreamChannelVolume(0, 0), 1);
        EXPECT_EQ(IsChannelPlaying(0), 0);
        EXPECT_EQ(GetStreamChannelState(0), 0);
        StopAllChannels();
        SetMasterVolume(-100);
        SoundAdvance(10);
        SoundShutdown();
    }
};

TEST_F(SoundOff, EnableZero) {
    SoundInitParams p;
    p.enable = 0;
    p.backend = &backend_;
    EXPECT_EQ(SoundInit(p), 0);
    ExpectHarmless();
}

TEST_F(SoundOff, NoSdlDriver) {
    setenv("SDL_AUDIODRIVER", "nosuch", 1);
    SoundInitParams p;
    // A driver that cannot be opened is not an error to the caller: the result is 0 and sound is
    // merely disabled. Being an EXPECT, a failure here still reaches the unsetenv below, so the
    // bad driver name does not leak into later tests.
    EXPECT_EQ(SoundInit(p), 0);
    unsetenv("SDL_AUDIODRIVER");
    ExpectHarmless();
}

TEST_F(SoundOff, BadPrimaryFormatShowsItsBox) {
    SoundInitParams p;
    p.backend = &backend_;
    p.bitsPerSample = 12;
    // The code is negative as an int, hence the cast before comparing. Unlike a missing driver, a
    // bad format is returned as an error and shown in a box.
    EXPECT_EQ(static_cast<uint32_t>(SoundInit(p)), 0x80070057u);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "DirectSound|SetPrimaryFormat(80070057)");
    EXPECT_EQ(IsSoundEnabled(), 0);
    EXPECT_EQ(GetSoundDevice(), nullptr);
}
