// The program in a copy of the sample game (loose and packed), headless,
// played from its first page to an ending by one input script that waits
// for the published states: how it ends, what the pages show, the order of
// the sounds; and a copy whose script names a missing picture.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dxdraw/support/scene_support.hpp"
#include "platform/png_writer.hpp"
#include "support/test_support.hpp"
#include "trace_log.hpp"

namespace gametest {
namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};

// The logo clicked away, then the title's start button.
constexpr const char* StartPlay =
    "1 await wait \"logo\"\n+1 click 400 300\n+1 await wait \"title\"\n+1 click 596 372\n";

class SampleRun : public testing::Test {
protected:
    // The program and its data, copied: the run writes its settings back.
    void Copy(bool packed) {
        fs::copy(std::string(NB_SAMPLE_DIR) + (packed ? "-packed" : ""), dir_, fs::copy_options::recursive);
    }

    // Runs the program with the script; the exit status (-1: a signal).
    int Run(const std::string& script) {
        nbtest::WriteBytes(nbtest::TempDir() / "input.txt", script);
        fs::remove(log_);
        const std::vector<std::string> env{
            "NUBERAKI_PLATFORM=headless", "NUBERAKI_TRACE=1",
            "NUBERAKI_INPUT_SCRIPT=" + (nbtest::TempDir() / "input.txt").string(),
            "NUBERAKI_DEBUG_LOG=" + log_.string(), "SDL_AUDIODRIVER=dummy"};
        const pid_t pid = fork();
        if (pid == 0) {
            for (const std::string& e : env)
                putenv(const_cast<char*>(e.c_str()));
            if (chdir(nbtest::TempDir().c_str()) != 0)
                _exit(126);
            const std::string program = (dir_ / "nuberaki01").string();
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Log() const { return nbtest::ReadBytes(log_); }
    fs::path Shot(const std::string& name) const { return nbtest::TempDir() / (name + ".png"); }
    plat::FrontImage Image(const std::string& name) const {
        const std::string bytes = nbtest::ReadBytes(Shot(name));
        auto image = plat::DecodePng(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        EXPECT_TRUE(image) << name;
        return image.value_or(plat::FrontImage{});
    }

    // The page-by-page script: a dump two frames into the waits it probes
    // (the first of them draws the page), clicks at a point off every
    // button and choice line, the right click that hides the window and the
    // clicks that show it again and turn, the auto button on page 6, a click
    // in the auto pause of page 8, and the route through the turn select to
    // the first ending.
    std::string PlayScript() const {
        auto dump = [&](const char* name) { return "+2 dump " + Shot(name).string() + "\n"; };
        return std::string(StartPlay) + "+1 await wait \"page 2\"\n" + dump("pb2") +
               "+1 click 400 300\n"
               "+0 await wait \"page 3\"\n" +
               dump("pb3") +
               "+1 button down right\n"
               "+1 button up right\n"
               "+1 dump " + Shot("pb3-hidden").string() + "\n"
               "+1 click 400 300\n"
               "+3 click 400 300\n"
               "+0 await wait \"page 4\"\n" +
               dump("pb4") +
               "+1 click 400 300\n"
               "+0 await wait \"page 5\"\n"
               "+2 click 400 300\n"
               "+0 await wait \"page 6\"\n"
               "+2 click 770 500\n"
               // D0003 lasts 2 s of virtual time (125 frames), then the pause.
               "+0 await wait \"voice 7\"\n"
               "+0 await wait \"auto 7\" 140\n"
               "+0 await wait \"auto 8\"\n"
               "+1 click 400 300\n"
               "+0 await wait \"page 8\"\n" +
               dump("pb8") +
               "+1 click 400 300\n"
               "+0 await wait \"page 10\"\n"
               "+2 click 400 300\n"
               "+0 await wait \"page 11\"\n"
               "+2 click 400 300\n"
               "+0 await wait \"choice 3\"\n"
               "+2 click 400 150\n"
               "+0 await wait \"panels A B C D\"\n"
               "+2 click 100 300\n"
               "+0 await wait \"panels AB C D\"\n"
               "+2 click 100 300\n"
               "+0 await wait \"page 29\"\n"
               "+2 click 400 300\n"
               "+0 await wait \"choice 3\"\n"
               "+2 click 400 150\n"
               "+0 await run \"end 1\"\n"
               "+1 await wait \"title\"\n"
               "+1 click 596 564\n";
    }

    fs::path dir_ = nbtest::TempDir() / "game";
    fs::path log_ = nbtest::TempDir() / "debug.log";
};

class PlayE2e : public SampleRun, public testing::WithParamInterface<bool> {
protected:
    PlayE2e() { Copy(GetParam()); }
};

Rgb At(const plat::FrontImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return {-1, -1, -1};
    const uint32_t p = image.At(x, y);
    return {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF), static_cast<int>(p & 0xFF)};
}

void ExpectNear(const plat::FrontImage& image, int x, int y, Rgb want, int tolerance, const std::string& what) {
    const Rgb got = At(image, x, y);
    EXPECT_NEAR(got.r, want.r, tolerance) << what << " at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, tolerance) << what << " at " << x << "," << y;
    EXPECT_NEAR(got.b, want.b, tolerance) << what << " at " << x << "," << y;
}

// The text layer's rectangle, where the glyphs' edges may differ.
bool InText(int x, int y) { return x >= 24 && x < 760 && y >= 444 && y < 584; }

TEST_P(PlayE2e, PlaysFromTheFirstPageToAnEnding) {
    ASSERT_EQ(Run(PlayScript()), 0) << Log();
    const std::string log = Log();
    EXPECT_EQ(log.find("Exception Error"), std::string::npos) << log;
    EXPECT_EQ(log.find("headless:"), std::string::npos) << log;
    const auto events = ParseTrace(log);
    ASSERT_FALSE(events.empty());
    // The first ending goes back to the title, whose quit button ends the run.
    EXPECT_NE(log.find("trace: run end 1\nReset Start\n"), std::string::npos) << log;

    // Page 2: the JPEG's blue, button 0 (red at level 128) over the frame,
    // the reader's cursor.
    const auto pb2 = Image("pb2");
    ExpectNear(pb2, 50, 50, {0, 0, 160}, 3, "pb 2 background");
    const Rgb frame = At(pb2, 10, 420);
    ExpectNear(pb2, 10, 420, {40, 40, 210}, 3, "pb 2 frame");
    ExpectNear(pb2, 776, 452, {(255 * 128 + frame.r * 127) / 255, frame.g * 127 / 255, frame.b * 127 / 255}, 2,
               "pb 2 button 0");
    ExpectNear(pb2, 764, 572, {255, 255, 255}, 0, "pb 2 cursor");

    // Page 3: four layers in four formats, the half-red blend over blue;
    // then the window hidden over the plain base.
    const auto pb3 = Image("pb3");
    ExpectNear(pb3, 200, 200, {255, 0, 0}, 0, "pb 3 png");
    ExpectNear(pb3, 200, 350, {128, 0, 80}, 2, "pb 3 half red");
    ExpectNear(pb3, 400, 200, {0, 255, 0}, 0, "pb 3 tif");
    ExpectNear(pb3, 600, 200, {255, 255, 0}, 0, "pb 3 bmp");
    ExpectNear(pb3, 600, 350, {0, 255, 255}, 0, "pb 3 palette png");
    ExpectNear(pb3, 50, 50, {0, 0, 160}, 3, "pb 3 base");
    ExpectNear(Image("pb3-hidden"), 400, 500, {0, 0, 160}, 3, "pb 3 without the window");

    // Page 4: grey 64; A at 414 (orange body, white face); B at 13
    // (magenta body, black face).
    const auto pb4 = Image("pb4");
    ExpectNear(pb4, 50, 50, {64, 64, 64}, 0, "pb 4 background");
    ExpectNear(pb4, 600, 300, {255, 128, 0}, 0, "pb 4 A's body");
    ExpectNear(pb4, 600, 200, {255, 255, 255}, 0, "pb 4 A's face");
    ExpectNear(pb4, 200, 300, {255, 0, 255}, 0, "pb 4 B's body");
    ExpectNear(pb4, 200, 200, {0, 0, 0}, 0, "pb 4 B's face");

    // Page 8: the JPEG wins over the PNG of the same name.
    ExpectNear(Image("pb8"), 400, 300, {128, 0, 128}, 3, "pb 8");

    // Pages 3 and 4 as the goldens show them, outside the text.
    auto allowed = [](int x, int y) {
        return InText(x, y) ? scenetest::ChannelRange{-255, 255} : scenetest::ChannelRange{-3, 3};
    };
    EXPECT_TRUE(scenetest::MatchesGolden(pb3, "e2e/golden/pb3.png", allowed));
    EXPECT_TRUE(scenetest::MatchesGolden(pb4, "e2e/golden/pb4.png", allowed));

    // The sounds in the story's order.
    const auto sounds = SoundLines(events);
    std::string missing;
    EXPECT_TRUE(InOrder(sounds,
                        {
                            "play 0 bgm/BGM03.ogg loop=1",
                            "play 3 voice/D0001.ogg loop=0",
                            "stop 3",
                            "play 3 voice/F0001.ogg loop=0",
                            "play 1 se/SE01.ogg loop=0",
                            "play 2 se/SE02.ogg loop=1",
                            "play 3 voice/D0002.ogg loop=0",
                            "play 3 voice/D0003.ogg loop=0",
                            "play 3 voice/D0003.ogg loop=0",
                            "stop 0",
                            "play 2 se/SE01.ogg loop=0",
                            "play 0 bgm/BGM01.ogg loop=1",
                            "stop 0",
                            "stop 1",
                            "stop 2",
                            "stop 3",
                        },
                        &missing))
        << missing;
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "play 0 bgm/BGM03.ogg loop=1"), 1);
    EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "play 3 voice/D0003.ogg loop=0"), 2);
    // The story's closing stops, then the title's music until its quit.
    ASSERT_GE(sounds.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(sounds.end() - 7, sounds.end()),
              (std::vector<std::string>{"stop 0", "stop 1", "stop 2", "stop 3", "stop 0",
                                        "play 0 bgm/BGM01.ogg loop=1", "stop 0"}));
}

// The engine's runner reports the picture's error and ends the run
// quietly: the run's result 0 quits the program normally.
TEST_F(SampleRun, AMissingPictureEndsTheRunWithTheErrorBlock) {
    Copy(false);
    const fs::path start = dir_ / "script" / "data" / "_start.txt";
    std::string text = nbtest::ReadBytes(start);
    const std::string good = ".GRP bg10000\r\n";
    const size_t at = text.find(good);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, good.size(), ".GRP zz10000\r\n");
    nbtest::WriteBytes(start, text);
    EXPECT_EQ(Run(std::string("1 limit 5000\n") + StartPlay), 0);
    const std::string log = Log();
    const size_t block = log.find("Exception Error:\n");
    ASSERT_NE(block, std::string::npos) << log;
    EXPECT_NE(log.find(" Message: Script Error: file not found 'ZZ10000'.\n", block), std::string::npos) << log;
    EXPECT_NE(log.find("trace: run end 0\n", block), std::string::npos) << log;
    EXPECT_EQ(log.find("trace: page 2"), std::string::npos) << log;
    EXPECT_EQ(log.find("headless:"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Sample, PlayE2e, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Packed" : "Loose"; });

} // namespace
} // namespace gametest
