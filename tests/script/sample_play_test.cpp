// The sample game's start script played in process, loose and packed, with
// a click at every page: the commands run from the first page to the end
// and the sound calls come in the story's order.
#include "play_test_support.hpp"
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
    for (int f = 1; f < 3000; f += 5)
        fake_.pressedAt[f] = KeyMouseLeft;
    Install();

    EXPECT_EQ(PlayGame("_start.txt", 0), 0);
    EXPECT_FALSE(DebugHas("Exception Error"));
    EXPECT_FALSE(DebugHas("not built yet"));
    EXPECT_EQ(fake_.published["run"], "end 0");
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
