// The sample game's start script played in process, loose and packed, with
// a click at every page: the commands run from the first page to the end
// and the sound calls come in the story's order.
#include "play_test_support.hpp"
#include "dxdraw/surface.hpp"
#include "script/game_script.hpp"

namespace gametest {
namespace {

using namespace Game;

class SamplePlayTest : public PlayTest, public testing::WithParamInterface<bool> {};

TEST_P(SamplePlayTest, PlaysToTheEnd) {
    std::string root = std::string(NB_SAMPLE_DIR) + (GetParam() ? "-packed" : "");
    ArchivePtr scripts(GetParam() ? CreateArchive((root + "/script.saf").c_str())
                                  : CreateDirectoryArchive((root + "/script/data").c_str()));
    ASSERT_TRUE(scripts);
    State().ScriptArchive = scripts.get();
    State().DataDirectory = root;
    for (int f = 1; f < 6000; f += 5)
        fake_.pressedAt[f] = InputMouseLeft;
    // The picture on screen at the first frame of each reader's wait.
    std::map<std::string, std::vector<std::vector<int>>> probes;
    struct Probe {
        const char* page;
        int x, y;
    };
    static const Probe points[] = {
        {"page 2", 50, 50},   {"page 3", 200, 200}, {"page 3", 200, 350}, {"page 3", 400, 200},
        {"page 3", 600, 200}, {"page 3", 600, 350}, {"page 3", 50, 50},   {"page 4", 50, 50},
        {"page 4", 600, 300}, {"page 4", 600, 200}, {"page 4", 200, 300}, {"page 4", 200, 200},
        {"page 8", 400, 300},
    };
    fake_.frameBudget = 6000;
    fake_.onFrame = [this, &probes](int) {
        const std::string page = fake_.published["wait"];
        // Each choice takes its first line, each panel screen its first
        // panel: the story ends with END1.
        fake_.cursorX = page.rfind("choice", 0) == 0 ? 400 : page.rfind("panels", 0) == 0 ? 100 : 0;
        fake_.cursorY = page.rfind("choice", 0) == 0 ? 150 : page.rfind("panels", 0) == 0 ? 300 : 0;
        if (probes.count(page) || !State().ShownPicture)
            return;
        for (const Probe& p : points)
            if (page == p.page) {
                const uint8_t* px = State().ShownPicture->PixelAddress(p.x, p.y);
                probes[page].push_back({px[2], px[1], px[0]});
            }
    };
    Install();

    EXPECT_EQ(PlayGame("_start.txt", 0), 1) << "back to the title";
    EXPECT_FALSE(DebugHas("Exception Error"));
    EXPECT_FALSE(DebugHas("not built yet"));
    EXPECT_EQ(fake_.published["run"], "end 1");
    EXPECT_EQ(sound_.Plays(), (std::vector<std::string>{
                                  "0 bgm/BGM03.ogg",
                                  "3 voice/D0001.ogg",
                                  "3 voice/F0001.ogg",
                                  "1 se/SE01.ogg",
                                  "2 se/SE02.ogg",
                                  "1 se/SE01.ogg", // S1B, stopped at once by S1M
                                  "3 voice/D0002.ogg",
                                  "3 voice/D0003.ogg",
                                  "3 voice/D0003.ogg",
                                  "2 se/SE01.ogg",
                                  "0 bgm/BGM01.ogg",
                              }));
    using P = std::vector<std::vector<int>>;
    auto near = [](const P& got, const P& want) {
        if (got.size() != want.size())
            return false;
        for (size_t i = 0; i < got.size(); ++i)
            for (int k = 0; k < 3; ++k)
                if (std::abs(got[i][static_cast<size_t>(k)] - want[i][static_cast<size_t>(k)]) > 3)
                    return false;
        return true;
    };
    EXPECT_TRUE(near(probes["page 2"], P{{0, 0, 160}}));
    // Four layers in four formats, the half-red blend over the blue base.
    EXPECT_TRUE(near(probes["page 3"],
                     P{{255, 0, 0}, {128, 0, 80}, {0, 255, 0}, {255, 255, 0}, {0, 255, 255}, {0, 0, 160}}));
    // Grey background; A's orange body and white face at 414; B's magenta
    // body and black face at 13.
    EXPECT_TRUE(near(probes["page 4"], P{{64, 64, 64}, {255, 128, 0}, {255, 255, 255}, {255, 0, 255}, {0, 0, 0}}));
    EXPECT_TRUE(near(probes["page 8"], P{{128, 0, 128}})) << "the JPEG wins over the PNG";

    auto lines = sound_.Lines();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"stop 0", "stop 1", "stop 2", "stop 3"}));
    // The page-9 break had no text but was marked read.
    EXPECT_EQ(TestPageFlag(8), 1);
    EXPECT_EQ(State().System.ReadPageBitmap[2047] & 1, 1) << "REPR was set";
    EXPECT_EQ(State().StateBlocks[BackgroundBlock].kind, 0) << "cleared at the end of the play";
}

INSTANTIATE_TEST_SUITE_P(LooseAndPacked, SamplePlayTest, testing::Values(false, true));

} // namespace
} // namespace gametest
