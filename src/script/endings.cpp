/*
 * Runs the script commands that end the story, flash the screen white, record a scene flag and
 * take the message window away. An ending lowers a black curtain over the play and, for types
 * other than CmdEnd1, fades a row of pictures in and out and lets the music die away; it leaves by
 * throwing BackToTitle. The other commands hand back the one that follows them. Fades and
 * animations advance through Frame(), so a handler holds the script until its effect is over.
 */
#include <algorithm>
#include <cstdio>
#include <optional>

#include "dxdraw/sprite.hpp"
#include "dxdraw/surface.hpp"
#include "platform/text.hpp"
#include "script/game_script.hpp"
#include "script/game_state.hpp"
#include "script/pictures.hpp"
#include "script/play_scene.hpp"
#include "script/play_services.hpp"
#include "script/sound_commands.hpp"
#include "script/sound_facade.hpp"
#include "script/story_commands.hpp"
#include "script/story_internal.hpp"
#include "script/trace.hpp"
#include "shell/act.hpp"
#include "shell/exception.hpp"
#include "shell/frame.hpp"
#include "shell/settings.hpp"
#include "sound/sound.hpp"
#include "textscript/command.hpp"
#include "textscript/variables.hpp"

namespace Game {

using TextScript::Command;

namespace {

// The fades step by 0.025 of the starting level, which is 1/40, so this count and that factor have
// to change together.
constexpr int MusicFadeSteps = 40;

// One step of the music fade: v falls by step, not below 0.
double FadeStep(double v, double step) { return std::max(0.0, v - step); }

} // namespace

// Gives the attenuations that FadeOutMusic steps through, without playing anything. The first is
// already one step down: level 80 has a step of 2 and yields the attenuations of 78, 76 and so on
// to 0.
std::vector<int> MusicFadeAttenuations(int level) {
    std::vector<int> out;
    double v = level;
    double step = v * 0.025;
    for (int i = 0; i < MusicFadeSteps; ++i) {
        v = FadeStep(v, step);
        out.push_back(::VolumeToAttenuation(static_cast<int>(v)));
    }
    return out;
}

namespace story {

namespace {

// The music on channel 0 fades out over 40 steps of 100 ms, then stops.
void FadeOutMusic() {
    if (Sound().GetStreamChannelState(0) != 1)
        return;
    // With music switched off the level and the step are both 0: the loop still takes its 40 steps
    // and the channel is stopped after them.
    double v = g_Settings.Block.EnableBgm ? BgmLevel() : 0;
    double step = v * 0.025;
    MilliTimer timer;
    timer.Start();
    for (int done = 0; done < MusicFadeSteps;) {
        Frame();
        // Only a full 100 ms counts as a step. The timer starts afresh each time, so slow frames
        // lengthen the fade instead of skipping levels.
        if (!timer.HasElapsed(100))
            continue;
        timer.Start();
        v = FadeStep(v, step);
        int attenuation = ::VolumeToAttenuation(static_cast<int>(v));
        Trace("volume 0 %d", attenuation);
        Sound().SetStreamChannelVolume(0, attenuation);
        ++done;
    }
    StopChannel(0);
}

constexpr uint32_t FadeMode = MakeMode(OpAlpha, 0, 0);

void PlayEnding() {
    // The sprite borrows the pictures: it goes first.
    SurfaceRef picture;
    // A ScriptException raised during a picture is kept here, ends the loop and is thrown on only
    // after the sprite's scope has closed.
    std::optional<ScriptException> kept;
    {
        HeldNode<SpriteNode> sprite(AboveThePlay(), NodePtr<SpriteNode>(new SpriteNode(nullptr, nullptr, FadeMode)),
                                    &Nodes().ending);
        auto level = [&](int v) {
            SetLevel(sprite.get(), v);
            Frame();
        };
        for (int i = 2; i <= 8 && !kept; ++i) {
            try {
                char name[16];
                std::snprintf(name, sizeof name, "ed%02d", i);
                // The sprite lets go of the old surface before that is released, so it is not left
                // pointing at a freed picture.
                sprite->SetSurface(nullptr);
                if (Surface* last = picture.release())
                    last->Release();
                picture.surface = LoadPicture(State().ScriptArchive, name, 0, 0);
                sprite->SetSurface(picture.get());
                sprite->SetImagePart(nullptr);
                Trace("ending %d", i);
                // Sixteen frames from 0 to 240; 255 is not a multiple of 16 and needs its own
                // call. The way down runs 255, 239 to 15 and sets 0 separately.
                for (int v = 0; v < 256; v += 16)
                    level(v);
                level(255);
                Publish("wait", "ending " + std::to_string(i));
                WaitInputFor(i == 8 ? 20000 : 5000, WaitOnClick);
                for (int v = 255; v > 0; v -= 16)
                    level(v);
                level(0);
                if (i == 8)
                    FadeOutMusic();
            } catch (const ScriptException& e) {
                kept = e;
            }
        }
    }
    if (kept)
        throw *kept;
}

// The start of every ending: the black curtain over the play, which stays
// in the window's layer until the play's teardown, and three seconds.
void Curtain() {
    GameState& g = State();
    NodePtr<CanvasNode> made(new CanvasNode(PictureWidth, PictureHeight));
    made->Canvas().Fill(nullptr, 0x000000, 255);
    made->Params().mode = FadeMode;
    CanvasNode* curtain = made.get();
    // The layer owns the node only if AddChild succeeds. Otherwise made keeps it until the
    // function ends, so the curtain pointer stays valid for the loop either way.
    if (NodeGroup* layer = g.PlayLayers[WindowLayer]; layer && layer->AddChild(curtain))
        made.release();
    for (int v = 0; v <= 255; v += 5) {
        SetLevel(curtain, v);
        Frame();
    }
    ShowWindow(false);
    g.TextOnPage = 0;
    Frame();
    Publish("wait", "end1");
    WaitInputFor(3000, 0);
}

} // namespace

Command* Ending(Command& c) {
    Curtain();
    if (c.type != TextScript::CmdEnd1)
        PlayEnding();
    throw ScriptException{BackToTitle};
}

Command* Fls(Command& c) {
    GameState& g = State();
    int n = TextScript::ValueOf(c.OperandText(0), 0);
    Trace("fls %d", n);
    {
        // Above everything of the play; gone before an exception passes on.
        HeldNode<CanvasNode> canvas(AboveThePlay(), NodePtr<CanvasNode>(new CanvasNode(PictureWidth, PictureHeight)),
                                    &Nodes().flash);
        canvas->Canvas().Fill(nullptr, 0xFFFFFF, 255);
        canvas->Hide();
        for (int k = 1; k <= n; ++k) {
            canvas->Show();
            canvas->AddChangeBits(ChangeContent);
            Publish("wait", "flash " + std::to_string(k));
            WaitInputFor(100, 0);
            // The last flash stays up while the white picture is put in place, so the old picture
            // does not show again in between. With n = 3 the waits add up to 500 ms; with n = 0
            // only the white picture is set.
            if (k == n)
                break;
            canvas->Hide();
            WaitInputFor(100, 0);
        }
        g.TransitionBits |= SlowTransition;
        ShowPlainPicture(0xFFFFFF);
    }
    Frame();
    return c.Next();
}

Command* Sfs(Command& c) {
    std::string_view word = c.OperandText(0);
    // The cast is unchecked: the command has to belong to a GameScript.
    auto& flags = static_cast<GameScript*>(c.OwnerScript())->SceneFlagList;
    bool present = std::any_of(flags.begin(), flags.end(),
                               [&](const std::string& f) { return plat::CompareFoldCp932(f, word) == 0; });
    // Flags are stored folded and compared folded, so a word differing only in ASCII case is not
    // added twice.
    std::string name = plat::FoldAsciiCp932(word);
    Trace("sfs %s %s", name.c_str(), present ? "present" : "added");
    if (!present)
        flags.push_back(std::move(name));
    return c.Next();
}

Command* Tof(Command& c) {
    GameMessageWindow* window = State().PlayMessageWindow;
    if (window && window->IsShown()) {
        // The window's close animation, one frame a step.
        ScopedACT task(window->Close());
        while (task->status != -1) {
            UpdateACT(task.Get());
            Frame();
        }
    }
    State().TextOnPage = 0;
    return c.Next();
}

} // namespace story
} // namespace Game
