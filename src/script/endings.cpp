#include <algorithm>
#include <cstdio>
#include <optional>

#include "dxdraw/surface.hpp"
#include "platform/clock.hpp"
#include "platform/text.hpp"
#include "script/game_script.hpp"
#include "script/game_state.hpp"
#include "script/pictures.hpp"
#include "script/play_services.hpp"
#include "script/sound_commands.hpp"
#include "script/sound_facade.hpp"
#include "script/story_commands.hpp"
#include "script/story_internal.hpp"
#include "script/trace.hpp"
#include "shell/exception.hpp"
#include "shell/settings.hpp"
#include "sound/sound.hpp"
#include "textscript/command.hpp"
#include "textscript/variables.hpp"

namespace Game {

using TextScript::Command;

namespace {

constexpr int MusicFadeSteps = 40;

// One step of the music fade: v falls by step, not below 0.
double FadeStep(double v, double step) { return std::max(0.0, v - step); }

} // namespace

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
    double v = g_Settings.Block.EnableBgm ? BgmLevel() : 0;
    double step = v * 0.025;
    uint32_t start = plat::NowMs();
    for (int done = 0; done < MusicFadeSteps;) {
        Frame();
        if (plat::NowMs() - start < 100)
            continue;
        start = plat::NowMs();
        v = FadeStep(v, step);
        int attenuation = ::VolumeToAttenuation(static_cast<int>(v));
        Trace("volume 0 %d", attenuation);
        Sound().SetStreamChannelVolume(0, attenuation);
        ++done;
    }
    StopChannel(0);
}

// The ending sprite, removed on every exit.
struct EndingGuard {
    EndingGuard() = default;
    ~EndingGuard() {
        Screen().endingPicture.clear();
        Screen().endingLevel = 0;
    }
    EndingGuard(const EndingGuard&) = delete;
    EndingGuard& operator=(const EndingGuard&) = delete;
};

void EndingLevel(int level) {
    Screen().endingLevel = level;
    Frame();
}

void PlayEnding() {
    EndingGuard sprite;
    SurfaceRef picture;
    std::optional<ScriptException> kept;
    for (int i = 2; i <= 8 && !kept; ++i) {
        try {
            char name[16];
            std::snprintf(name, sizeof name, "ed%02d", i);
            Screen().endingPicture.clear();
            if (Surface* last = picture.release())
                last->Release();
            picture.surface = LoadPicture(State().ScriptArchive, name, 0, 0);
            Screen().endingPicture = name;
            Trace("ending %d", i);
            for (int level = 0; level < 256; level += 16)
                EndingLevel(level);
            EndingLevel(255);
            Publish("wait", "ending " + std::to_string(i));
            WaitInputFor(i == 8 ? 20000 : 5000, WaitOnClick);
            for (int level = 255; level > 0; level -= 16)
                EndingLevel(level);
            EndingLevel(0);
            if (i == 8)
                FadeOutMusic();
        } catch (const ScriptException& e) {
            kept = e;
        }
    }
    if (kept)
        throw *kept;
}

// Steps 1 to 4 of every ending: the black curtain over the play.
void Curtain() {
    StoryScreen& s = Screen();
    s.curtainShown = true;
    for (int level = 0; level <= 255; level += 5) {
        s.curtainLevel = level;
        Frame();
    }
    s.windowShown = false;
    State().TextOnPage = 0;
    Frame();
    Publish("wait", "end1");
    WaitInputFor(3000, 0);
}

// The white canvas of a flash, destroyed on every exit.
struct FlashGuard {
    FlashGuard() { Screen().flashCanvas = true; }
    ~FlashGuard() {
        Screen().flashCanvas = false;
        Screen().flashShown = false;
    }
    FlashGuard(const FlashGuard&) = delete;
    FlashGuard& operator=(const FlashGuard&) = delete;
};

} // namespace

Command* Ending(Command& c) {
    Curtain();
    if (c.type != TextScript::CmdEnd1)
        PlayEnding();
    throw ScriptException{BackToTitle};
}

Command* Fls(Command& c) {
    int n = TextScript::ValueOf(c.OperandText(0), 0);
    Trace("fls %d", n);
    {
        FlashGuard canvas;
        for (int k = 1; k <= n; ++k) {
            Screen().flashShown = true;
            Publish("wait", "flash " + std::to_string(k));
            WaitInputFor(100, 0);
            if (k == n)
                break;
            Screen().flashShown = false;
            WaitInputFor(100, 0);
        }
        State().TransitionBits |= SlowTransition;
        ShowPlainPicture(0xFFFFFF);
        Screen().shownPicture = "white";
    }
    Frame();
    return c.Next();
}

Command* Sfs(Command& c) {
    std::string_view word = c.OperandText(0);
    auto& flags = static_cast<GameScript*>(c.OwnerScript())->SceneFlagList;
    bool present = std::any_of(flags.begin(), flags.end(),
                               [&](const std::string& f) { return plat::CompareFoldCp932(f, word) == 0; });
    std::string name = plat::FoldAsciiCp932(word);
    Trace("sfs %s %s", name.c_str(), present ? "present" : "added");
    if (!present)
        flags.push_back(std::move(name));
    return c.Next();
}

Command* Tof(Command& c) {
    if (Screen().windowShown) {
        // The window's close animation: one frame a step until it ends.
        Screen().windowShown = false;
        Frame();
    }
    State().TextOnPage = 0;
    return c.Next();
}

} // namespace story
} // namespace Game
