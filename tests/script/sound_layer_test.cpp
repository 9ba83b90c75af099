// The music command on the real sound layer with the manual back end and
// no sound thread: the sample's BGM01 comes out as a 440 Hz tone at the
// music level's gain.
#include <cmath>

#include "play_test_support.hpp"
#include "script/sound_commands.hpp"
#include "sound/sound.hpp"

namespace gametest {
namespace {

using namespace Game;

class SoundLayerTest : public PlayTest {
protected:
    ~SoundLayerTest() override {
        SetSoundSink(nullptr);
        ResetSoundState();
    }
    ScopedSound layer_{&SoundLayerFacade()};
    plat::audio::ManualBackend backend_;
};

TEST_F(SoundLayerTest, MusicPlaysAsATone) {
    SoundInitParams p;
    p.backend = &backend_;
    p.startThread = false;
    ASSERT_EQ(SoundInit(p), 0);
    ASSERT_EQ(IsSoundEnabled(), 1);
    std::vector<int16_t> out;
    SetSoundSink([&](const int16_t* s, size_t frames) { out.insert(out.end(), s, s + frames * 2); });
    g_Settings.Block.BgmVolume = 100; // level 25, as in the sample
    State().DataDirectory = NB_SAMPLE_DIR;
    PlayBgmOrVoice(0, "BGM01", 0);
    EXPECT_EQ(GetStreamChannelState(0), 1);
    for (int i = 0; i < 100; ++i)
        SoundAdvance(10);
    ASSERT_GE(out.size(), 44100u * 2 - 2);
    // The second half second: past the start-up of the stream.
    int peak = 0, crossings = 0;
    for (size_t i = 44100; i + 2 < 88200; i += 2) {
        peak = std::max(peak, std::abs(static_cast<int>(out[i])));
        if ((out[i] < 0) != (out[i + 2] < 0))
            ++crossings;
    }
    EXPECT_NEAR(crossings, 440, 10) << "two crossings a cycle over half a second";
    // Level 25 is -1008 hundredths of a dB: a gain of 0.313 on a peak of 8000.
    EXPECT_NEAR(peak, 8000 * std::pow(10.0, -1008 / 2000.0), 300);
}

} // namespace
} // namespace gametest
