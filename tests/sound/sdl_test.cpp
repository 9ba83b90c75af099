// The real SDL back end: the dummy driver plays an effect to its end, and
// sndplay's disk capture holds the reference decode, loop point included.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "archive/archive_loader.hpp"
#include "ogg_fixtures.hpp"
#include "saf/safwriter.hpp"
#include "sound_rig.hpp"

using namespace soundtest;

namespace {

class Sdl : public SoundRig {
protected:
    void WriteArchive() {
        std::vector<saf::Member> members;
        for (auto& x : OggFixtures())
            members.push_back({x.member, x.bytes, false});
        saf::Options o;
        o.version = 5;
        ASSERT_TRUE(saf::WriteSafFile("sound.saf", saf::WriteSaf(members, o)));
    }
};

// Index of needle in hay, or -1.
long Find(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
    return it == hay.end() ? -1 : static_cast<long>(it - hay.begin());
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    std::string s = nbtest::ReadBytes(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

} // namespace

TEST_F(Sdl, DummyDriverPlaysAnEffectToItsEnd) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    WriteArchive();
    SoundInitParams p; // SDL, with the sound thread
    ASSERT_EQ(SoundInit(p), 0);
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_EQ(IsSoundEnabled(), 1);
    EXPECT_TRUE(LogHas("Sound: dummy 44100 Hz"));
    ArchivePtr archive(CreateArchive("sound.saf"));
    ASSERT_EQ(PlayStream(archive.get(), "se/short.ogg", SeChannel1, 0, 4096, 0, 0), 1);
    // Polled, at most 10 s of 10-ms sleeps: the 0.3-s effect ends within
    // one segment after its data.
    int polls = 0;
    while (IsChannelPlaying(1) && polls < 1000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ++polls;
    }
    EXPECT_EQ(IsChannelPlaying(1), 0);
    EXPECT_EQ(GetStreamChannel(1)->buffer, nullptr);
    SoundShutdown();
}

TEST_F(Sdl, DiskCaptureOfALoopHoldsTheReference) {
    WriteArchive();
    const std::string capture = std::string(NB_CAPTURE_DIR) + "/loop_capture.raw";
    std::remove(capture.c_str());
    const std::string command = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + capture + "' '" +
                                NB_SNDPLAY + "' --loop --seconds 2 sound.saf bgm/one.ogg 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto bytes = ReadFileBytes(capture);
    auto ref = ReferenceDecode(OggFixtures()[0].bytes, 2);
    // The whole first pass, the loop point and half a second after it.
    ref.resize(ref.size() * 3 / 4 / 4 * 4);
    EXPECT_GT(bytes.size(), ref.size());
    long at = Find(bytes, ref);
    EXPECT_GE(at, 0);
    EXPECT_EQ(at % 4, 0);
}

TEST_F(Sdl, SndplayExitCodes) {
    WriteArchive();
    const std::string run = std::string("'") + NB_SNDPLAY + "' ";
    auto status = [](const std::string& c) {
        int s = std::system((c + " 2>/dev/null").c_str());
        return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    };
    EXPECT_EQ(status("SDL_AUDIODRIVER=nosuch " + run + "sound.saf bgm/one.ogg"), 2);
    EXPECT_EQ(status("SDL_AUDIODRIVER=dummy " + run + "sound.saf bgm/none.ogg"), 1);
    WriteFixtureFiles("loose");
    EXPECT_EQ(status("SDL_AUDIODRIVER=dummy " + run + "--seconds 0.1 - LOOSE/BGM/ONE.OGG"), 0);
    EXPECT_EQ(status("SDL_AUDIODRIVER=dummy " + run + "--seconds 0.1 loose se/short.ogg"), 0);
}
