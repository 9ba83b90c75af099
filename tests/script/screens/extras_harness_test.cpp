// The album, the replay, the BGM mode and the backlog on the sample game,
// driven through the real poll and frame step of the screen harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dxdraw/surface.hpp"
#include "platform/keymap.hpp"
#include "platform/menu_model.hpp"
#include "screen_harness.hpp"
#include "script/backlog.hpp"
#include "script/extras.hpp"
#include "script/game_script.hpp"
#include "script/game_state.hpp"
#include "script/pictures.hpp"
#include "shell/exception.hpp"
#include "shell/settings.hpp"
#include "shell/window.hpp"

using namespace Game;
using gametest::Cp;
using screentest::Button;
using screentest::DrawnNode;
using screentest::ScreenHarness;

namespace {

// The sample's start script, compiled as the play has it while the title
// (and so the extras) is shown.
class SampleScript {
public:
    // Reads its two texts through the script archive, so UseSample() has to come first. Each
    // length passed on leaves out the last byte of the buffer.
    SampleScript() {
        std::vector<char> iv = ReadScriptText("iv.txt");
        script_.LoadBranchTable(iv.data(), iv.size() - 1, "iv.txt");
        std::vector<char> text = ReadScriptText("_start.txt");
        script_.Compile(text.data(), text.size() - 1, "_start.txt");
        // The state gets a raw pointer to this object's member, so the object has to stay in place
        // until the screen calls are over.
        State().RunningGameScript = &script_;
    }
    ~SampleScript() { State().RunningGameScript = nullptr; }
    GameScript& operator*() { return script_; }
    GameScript* operator->() { return &script_; }

private:
    GameScript script_;
};

std::vector<std::string> Plays(const ScreenHarness& h) { return h.sound.Plays(); }

TEST(ExtrasOnTheSample, TheReplayRunsSceneOneToItsSedAndComesBack) {
    ScreenHarness h;
    h.UseSample();
    SampleScript script;
    // Unlocks the first scene only; the thumbnail check at the end relies on the second staying
    // locked.
    script->SceneFlagList = {"SCENE1"};
    const std::string label = GameMenu()->GetLabel(CmdBackToTitle);
    // Stays -1 if no scene frame is ever seen, which would fail the check for 1.
    int replayDuring = -1;
    std::string labelDuring;
    int sceneFrames = 0;
    h.OnFrame([&](int) {
        // A shown picture marks the frames that belong to the scene and not to the replay menu.
        if (State().ShownPicture) {
            ++sceneFrames;
            replayDuring = State().ReplayMode;
            labelDuring = GameMenu()->GetLabel(CmdBackToTitle);
        }
    });
    h.At(2, [&] { h.MoveTo(60, 110); });
    h.At(3, [&] { h.Click(60, 110); });
    // The reader turns the page at the scene's SED.
    for (int f = 60; f < 300; f += 30)
        h.At(f, [&] { h.Click(400, 300); });
    // Leaves the replay menu itself, well after the last page click at frame 270.
    h.At(320, [&] { h.RightClick(); });
    SceneReplay();
    EXPECT_GT(sceneFrames, 0);
    EXPECT_EQ(replayDuring, 1);
    EXPECT_EQ(labelDuring, Cp(u8"再生メニューに戻る(&X)"));
    EXPECT_EQ(GameMenu()->GetLabel(CmdBackToTitle), label);
    EXPECT_EQ(State().ReplayMode, 0);
    const std::vector<std::string> plays = Plays(h);
    // front() and back() below need entries, and two or more plays show that music was started
    // again after the menu's first start.
    ASSERT_GE(plays.size(), 2u);
    EXPECT_EQ(plays.front(), "0 bgm/BGM01.ogg");
    EXPECT_EQ(plays.back(), "0 bgm/BGM01.ogg");
    // The scene showed its picture; the screen's own pictures went at the end.
    const std::vector<std::string> pictures = h.PictureLines();
    // Looks for each line anywhere in the list; their order is not checked.
    for (const char* line : {"load BG10000", "release title/s_p1", "release title/s_thumb1"})
        EXPECT_NE(std::find(pictures.begin(), pictures.end(), line), pictures.end()) << line;
    EXPECT_EQ(h.NodeCountNow(), 1);
    // SCENE2 stays locked: the second thumbnail is the locked row.
    const std::vector<DrawnNode> before = h.At(2).Visible();
    ASSERT_EQ(before.size(), 4u); // page, two thumbnails, back
    // The source row tells the state of a thumbnail: top 0 is the unlocked picture, 224 the locked
    // one.
    EXPECT_EQ(before[1].source.top, 0);
    EXPECT_EQ(before[2].source.top, 224);
}

TEST(ExtrasOnTheSample, BackToTitleInASceneReturnsAndALoadLeavesEverything) {
    ScreenHarness h;
    h.UseSample();
    SampleScript script;
    // Lower case on purpose: the flag has to unlock SCENE1 all the same.
    script->SceneFlagList = {"scene1"};
    h.At(3, [&] { h.Click(60, 110); });
    // Request 1 during the scene ends only the scene. SceneReplay() catches it and shows its menu
    // again, which is why a right click is still needed at frame 60.
    h.RequestAt(40, 1);
    h.At(60, [&] { h.RightClick(); });
    SceneReplay();
    EXPECT_EQ(h.Frame(), 60);
    EXPECT_EQ(Plays(h).back(), "0 bgm/BGM01.ogg");

    // Frames count on over both calls, so the second run's input is placed relative to this.
    const int start = h.Frame();
    h.At(start + 3, [&] { h.Click(60, 110); });
    // A load request, unlike the one for the title, has to come out of SceneReplay() itself.
    h.RequestAt(start + 40, 2, 7);
    try {
        SceneReplay();
        FAIL() << "no load request";
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.code, LoadRequest);
    }
    EXPECT_EQ(h.NodeCountNow(), 1);
    // The replay mode has to be reset on the way out by exception too, or the loaded game would
    // start with it set.
    EXPECT_EQ(State().ReplayMode, 0);
}

TEST(ExtrasOnTheSample, TheAlbumComposesEachCodeFromItsLayersInOrder) {
    ScreenHarness h;
    h.UseSample();
    // Lower case again; the layer names loaded below carry the same case.
    State().SeenPictureList = {"bg1"};
    h.At(3, [&] { h.Click(60, 110); });
    h.At(6, [&] { h.Click(400, 300); });
    h.At(9, [&] { h.Click(400, 300); });
    // The first right click closes the picture, the second leaves the album.
    h.At(12, [&] { h.RightClick(); });
    h.At(15, [&] { h.RightClick(); });
    CgAlbum();
    std::vector<std::string> layers;
    // Keeps the picture layers and drops the album's own pictures, whose names start differently;
    // 5 is the length of "load ".
    for (const std::string& line : h.PictureLines())
        if (line.rfind("load bg", 0) == 0)
            layers.push_back(line.substr(5));
    // Three clicks show three codes, made of one, two and three layers. Each code is composed
    // afresh from bg10000 upwards, not added to the one before.
    EXPECT_EQ(layers, (std::vector<std::string>{"bg10000", "bg10000", "bg11000", "bg10000", "bg11000", "bg10200"}));
    EXPECT_EQ(h.PicturesHeld(), 0);
    EXPECT_EQ(h.NodeCountNow(), 1);
    EXPECT_EQ(Plays(h), (std::vector<std::string>{"0 bgm/BGM02.ogg"}));
}

TEST(ExtrasOnTheSample, TheBgmModePlaysATrackAndARequestClearsItsSprites) {
    ScreenHarness h;
    h.UseSample();
    h.At(2, [&] { h.MoveTo(300, 350); });
    h.At(3, [&] { h.Click(300, 350); });
    int during = 0;
    h.OnFrame([&](int frame) {
        if (frame == 5)
            during = h.NodeCountNow();
    });
    // Placed after the sample at frame 5, so the sprites are counted while the screen is still
    // whole.
    h.RequestAt(8, 1);
    EXPECT_THROW(BgmMode(), ScriptException);
    EXPECT_EQ(during, 1 + 6);
    EXPECT_EQ(h.NodeCountNow(), 1);
    EXPECT_EQ(Plays(h), (std::vector<std::string>{"0 bgm/BGM03.ogg"}));
    // Looks at the last call only: whatever was played, the exit by exception ends with channel 0
    // silent.
    EXPECT_EQ(h.sound.Lines().back(), "stop 0");
    EXPECT_EQ(State().Channels[0].name, "");
    EXPECT_EQ(h.PicturesHeld(), 0);
}

class BackLogOnTheSample : public testing::Test {
protected:
    // Uses the sample's real system picture, so the knob is found by its true place in that
    // picture. Voice is switched on, as the icon test needs it.
    BackLogOnTheSample() {
        h_.UseSample();
        systemArchive_.reset(CreateArchive((std::string(NB_SAMPLE_DIR) + "/system.saf").c_str()));
        system_.reset(LoadPicture(systemArchive_.get(), "SYSTEM", 0, 0));
        State().SystemPicture = system_.get();
        g_Settings.Block.EnableVoice = 1;
        g_Settings.Block.VoiceVolume = 100;
    }
    ~BackLogOnTheSample() override { State().SystemPicture = nullptr; }

    // The knob's top in a frame, -1 without one.
    int KnobAt(int frame) {
        // Goes by the knob's source corner and only over visible nodes, so a hidden knob counts as
        // none.
        for (const DrawnNode& n : h_.At(frame).Visible())
            if (n.source.left == 32 && n.source.top == 240)
                return n.y;
        return -1;
    }

    // Destruction runs from the bottom up: the picture goes first, then its archive, and the
    // harness with its platform last.
    ScreenHarness h_;
    ArchivePtr systemArchive_;
    PictureRef system_;
};

TEST_F(BackLogOnTheSample, SixtyEntriesScrollByTheWheelOneLineAFrame) {
    for (int i = 0; i < 61; ++i)
        AddBackLog(Cp(u8"同じページを繰り返します。"), nullptr);
    ASSERT_EQ(State().BackLogList.size(), 60u);
    h_.At(2, [&] { h_.MoveTo(400, 300); }); // buttons count inside the window
    h_.At(3, [&] { h_.Wheel(3); });
    h_.At(4, [&] { h_.Wheel(1); });
    h_.At(6, [&] { h_.Wheel(1); });
    h_.At(9, [&] { h_.RightClick(); });
    BackLog();
    // 120 lines: the knob runs 496 pixels over 95 lines.
    // The knob moves after its frame's poll and shows in the next frame.
    EXPECT_EQ(KnobAt(3), 532);
    EXPECT_EQ(KnobAt(4), BackLogKnobY(94, 120));
    EXPECT_EQ(KnobAt(5), BackLogKnobY(93, 120));
    // No wheel turn was made in frame 5, so the knob stands still here; the turn of frame 6 shows
    // at frame 7.
    EXPECT_EQ(KnobAt(6), BackLogKnobY(93, 120));
    EXPECT_EQ(KnobAt(7), BackLogKnobY(92, 120));
    EXPECT_EQ(h_.Frame(), 10); // one frame after leaving
    EXPECT_EQ(h_.NodeCountNow(), 1);
}

TEST_F(BackLogOnTheSample, AVoiceIconPlaysItsVoiceAndTheMovedCharacterPrintsOnce) {
    const std::string voice = "D0001";
    const std::string text = std::string(45, 'x') + Cp(u8"あ") + "b";
    AddBackLog(text, &voice);
    h_.At(3, [&] { h_.Click(40, 20); });
    // Escape through the real key poll leaves the screen as the right click does.
    h_.At(5, [&] { h_.Key(plat::dik::Escape); });
    BackLog();
    EXPECT_EQ(h_.sound.Lines(),
              (std::vector<std::string>{"stop 3", "stop 3", "play 3 voice/D0001.ogg", "stop 3"}));
    std::string printed;
    for (const screentest::PrintRecord& p : h_.Prints())
        printed += p.text;
    // Each laid-out line is printed with a line feed, and the entry's blank line is a line feed
    // alone. Joining all prints shows a character printed twice or lost at the break after byte
    // 45.
    EXPECT_EQ(printed, std::string(45, 'x') + "\n" + Cp(u8"あ") + "b\n\n");
}

TEST_F(BackLogOnTheSample, DraggingTheKnobAndARequestAfterTheCleanUp) {
    for (int i = 0; i < 28; ++i)
        AddBackLog("a", nullptr);
    AddBackLog("a\nb", nullptr); // 59 lines: top 34
    h_.At(2, [&] { h_.MoveTo(700, 540); });
    h_.At(3, [&] { h_.Hold(Button::Left); });
    h_.At(4, [&] { h_.MoveTo(700, 292); });
    h_.At(6, [&] { h_.Release(Button::Left); });
    h_.RequestAt(9, 2, 3);
    EXPECT_THROW(BackLog(), ScriptException);
    EXPECT_EQ(KnobAt(2), 532);
    EXPECT_EQ(KnobAt(5), 284);
    // The request is thrown in frame 9 and no closing frame follows, whereas a right click would
    // add one.
    EXPECT_EQ(h_.Frame(), 9);
    EXPECT_EQ(h_.NodeCountNow(), 1);
    EXPECT_EQ(h_.sound.Lines(), (std::vector<std::string>{"stop 3"}));
}

} // namespace
