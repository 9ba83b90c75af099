/*
 * Runs the BGM mode over a made-up picture whose backdrop and five highlights are flat colours, so
 * a pixel or a shown flag tells what is lit. Each test queues input by frame and calls BgmMode(),
 * which runs until a right click, the back button or an exception ends it. The sound calls are
 * read back afterwards: a new track is preceded by a stop of channel 0, and the exits tested here
 * all stop that channel.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "screen_fixture.hpp"
#include "script/extras.hpp"
#include "script/sound_commands.hpp"
#include "shell/input.hpp"

using namespace Game;
using screentest::RectsPng;

namespace {

class BgmModeTest : public screentest::ScreenTest {
protected:
    BgmModeTest() {
        MakeScriptFolder({{"title/bgm_mode.png", RectsPng(800, 860, {{0, 0, 800, 600, 0x202020ff},
                                                                     {0, 608, 600, 668, 0xff0000ff},
                                                                     {0, 672, 600, 732, 0x00ff00ff},
                                                                     {0, 736, 600, 796, 0x0000ffff},
                                                                     {0, 800, 600, 860, 0xffff00ff},
                                                                     {608, 608, 656, 656, 0xffffffff}})}});
        g_Settings.Block.EnableBgm = 1;
    }

    // Which highlights are shown, by index.
    std::string Shown() {
        std::string out;
        std::vector<SpriteNode*> sprites = Sprites();
        // Sprite 0 is the backdrop. The digits that follow stand for tracks 1 to 4 and the back
        // button.
        for (size_t i = 1; i < sprites.size(); ++i)
            out += sprites[i]->IsShown() ? '1' : '0';
        return out;
    }
};

TEST_F(BgmModeTest, OneHighlightFollowsThePointer) {
    std::map<int, std::string> shown;
    std::map<int, uint32_t> colour;
    perFrame_ = [&](int frame) {
        shown[frame] = Shown();
        colour[frame] = FrontPixel(300, 240);
    };
    MoveAt(2, 300, 240);  // track 2
    MoveAt(4, 300, 350);  // track 3
    MoveAt(6, 300, 300);  // between the buttons
    MoveAt(8, 730, 540);  // back
    RightClickAt(10);
    BgmMode();
    EXPECT_EQ(shown[1], "00000");
    EXPECT_EQ(shown[3], "01000");
    EXPECT_EQ(colour[3], 0x00ff00u);
    EXPECT_EQ(shown[5], "00100");
    // The sampled point lies on track 2's button, so the backdrop shows there again once the
    // pointer has gone to track 3.
    EXPECT_EQ(colour[5], 0x202020u);
    EXPECT_EQ(shown[7], "00000");
    EXPECT_EQ(shown[9], "00001");
}

TEST_F(BgmModeTest, ATrackStartsOnceAndAnotherSwitchesAndLeavingSilences) {
    ClickAt(3, 300, 140);  // track 1
    ClickAt(5, 300, 145);  // the same: goes on
    ClickAt(7, 300, 460);  // track 4
    ClickAt(9, 50, 50);    // outside every button
    ClickAt(11, 730, 540); // back
    BgmMode();
    EXPECT_EQ(sound_.Lines(), (std::vector<std::string>{"stop 0", "play 0 bgm/BGM01.ogg", "stop 0",
                                                         "play 0 bgm/BGM04.ogg", "stop 0"}));
    // The emptied name matters to the next start: a track whose name is still on the channel
    // counts as playing and is not started again.
    EXPECT_EQ(State().Channels[0].name, "");
    EXPECT_EQ(NodeCount(), 1);
    // The title's music starts again afterwards, even BGM01.
    sound_.calls.clear();
    PlayBgmOrVoice(0, "BGM01", 0);
    EXPECT_EQ(sound_.Plays(), (std::vector<std::string>{"0 bgm/BGM01.ogg"}));
}

TEST_F(BgmModeTest, LeavingWithoutAChoiceStillStopsTheMusic) {
    PlayBgmOrVoice(0, "BGM01", 0);
    // Drops the calls of the start above, so the one stop expected below is the screen's own.
    sound_.calls.clear();
    RightClickAt(2);
    BgmMode();
    EXPECT_EQ(sound_.Lines(), (std::vector<std::string>{"stop 0"}));
    EXPECT_EQ(State().Channels[0].name, "");
}

TEST_F(BgmModeTest, ARequestDestroysTheSixSpritesAndPassesOn) {
    int during = 0;
    perFrame_ = [&](int frame) {
        during = NodeCount();
        if (frame == 3)
            throw ScriptException{BackToTitle};
    };
    EXPECT_THROW(BgmMode(), ScriptException);
    // The main screen itself, the backdrop and the five highlights.
    EXPECT_EQ(during, 1 + 6);
    EXPECT_EQ(NodeCount(), 1);
    EXPECT_EQ(sound_.Lines(), (std::vector<std::string>{"stop 0"}));
}

} // namespace
