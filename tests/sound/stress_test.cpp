// The main thread plays, stops and sets volumes at random while the real
// sound thread refills and a third thread pulls the output. Run under
// ThreadSanitizer by .ci/run; bounded by a count of operations.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ogg_fixtures.hpp"
#include "sound_rig.hpp"

using namespace soundtest;

// Runs random channel operations on the main thread while the sound thread refills and a puller
// thread drains the mixer, so that the three meet on the same channels in many different orders.
// Little is asserted about the sound itself: channels must be empty after the final stop, and at
// least one stream must have started.
class Stress : public SoundRig {};

TEST_F(Stress, RandomOperationsAgainstTheSoundThreadAndAPuller) {
    WriteFixtureFiles(nbtest::TempDir() / "loose");
    SoundInitParams p;
    p.backend = &backend_;
    p.startThread = true;
    p.highPriorityThread = 1;
    ASSERT_EQ(SoundInit(p), 0);

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> pulled{0};
    std::thread puller([&] {
        std::vector<int16_t> block(2 * 441);
        while (!stop.load()) {
            backend_.Pull(block.data(), 441);
            pulled += 441;
            std::this_thread::yield();
        }
    });

    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        // Unsigned overflow wraps by definition here. The low bits of such a generator repeat
        // after short periods, so the result is taken from bit 8 upward. Only the main thread
        // calls this, so the seed needs no lock.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    int played = 0;
    for (int op = 0; op < 4000; ++op) {
        // Reaches one past each end of the valid range 0 to 3.
        const int channel = static_cast<int>(next(6)) - 1; // -1..4
        switch (next(8)) {
        case 0:
        case 1: {
            auto* s = new FakeSource(1000 + next(60000), next(2) ? 44100 : 22050);
            if (OpenStreamChannel(channel, s, 4096, -static_cast<int>(next(3000)), 0, next(2)) < 0)
                s->Release();
            else
                ++played;
            break;
        }
        case 2:
            if (PlayLooseStream("loose", OggFixtures()[next(2)].member, channel, next(2), 4096, 0,
                                0) >= 0)
                ++played;
            break;
        case 3:
            StopStreamChannel(channel);
            break;
        case 4:
            SetStreamChannelVolume(channel, -static_cast<int>(next(10000)));
            break;
        case 5:
            SetMasterVolume(-static_cast<int>(next(2000)));
            break;
        case 6:
            IsChannelPlaying(channel);
            GetStreamChannelState(channel);
            break;
        default:
            std::this_thread::yield();
            break;
        }
    }
    // The puller and the sound thread are still running, so this stop is contested too.
    StopAllChannels();
    for (int c = 0; c < kStreamChannels; ++c)
        EXPECT_EQ(GetStreamChannel(c)->buffer, nullptr) << c;
    stop = true;
    // Joined before the shutdown, so no pull is under way while the sound core is torn down.
    puller.join();
    SoundShutdown();
    EXPECT_GT(played, 0);
}
