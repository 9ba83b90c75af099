/*
 * Turns sound requests into calls on stream channels: a volume setting becomes a level, the level
 * an attenuation, and OpenSound starts the named file with it. PlayBgmOrVoice handles music on
 * channel 0 and voice on channel 3, PlaySoundEffect the effects, and both stop their channel
 * before opening a new sound.
 */
#include "script/sound_commands.hpp"

#include <string>

#include "archive/archive_loader.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "script/game_state.hpp"
#include "script/play_services.hpp"
#include "script/sound_facade.hpp"
#include "script/trace.hpp"
#include "shell/settings.hpp"
#include "sound/sound.hpp"

namespace Game {

// Both divisions truncate: 50 gives 127 and then 12, and 100 gives 25.
int BgmLevel(int volume) { return volume * 255 / 100 / 10; }
int SeLevel(int volume) { return volume * 255 / 100 / 10; }
int VoiceLevel(int volume) { return volume * 255 / 100; }
int BgmLevel() { return BgmLevel(g_Settings.Block.BgmVolume); }
int SeLevel() { return SeLevel(g_Settings.Block.SeVolume); }
int VoiceLevel() { return VoiceLevel(g_Settings.Block.VoiceVolume); }

namespace {
int EnabledAttenuation(int enabled, int level) { return ::VolumeToAttenuation(enabled ? level : 0); }
} // namespace

int OpenSound(std::string_view path, int attenuation, Archive* archive, int channel, int loop, int rateRatio,
              int pan) {
    std::string member = std::string(path) + ".ogg";
    int r;
    // Without an archive, or when its directory cannot be had, the sound is read from the
    // script/sound folder under the data directory.
    if (archive && GetArchiveDirectory(archive, nullptr)) {
        r = Sound().PlayStream(archive, nullptr, member.c_str(), channel, loop, rateRatio, attenuation, pan);
    } else {
        auto folder = plat::FindFile(State().DataDirectory + "/script/sound");
        // If the lookup finds nothing, the plain path is still tried and PlayStream's result is
        // returned.
        std::string folderText = folder ? folder->string() : State().DataDirectory + "/script/sound";
        r = Sound().PlayStream(nullptr, folderText.c_str(), member.c_str(), channel, loop, rateRatio, attenuation,
                               pan);
    }
    Trace("play %d %s loop=%d att=%d -> %d", channel, member.c_str(), loop, attenuation, r);
    return r;
}

void StopChannel(int channel) {
    Sound().StopStreamChannel(channel);
    Trace("stop %d", channel);
}

void PlayBgmOrVoice(int channel, std::string_view name, int force) {
    const SettingsBlock& s = g_Settings.Block;
    if (channel == 3 && !s.EnableVoice) {
        StopChannel(3);
        return;
    }
    if (channel == 3 && !force) {
        // The old line stops before the skip test, so skipping silences it without starting the
        // next.
        StopChannel(3);
        uint32_t held = Services().HeldKeys ? Services().HeldKeys() : 0;
        if (State().SkipMode != 0 || (held & HoldSkipKeys))
            return;
    }
    ChannelRecord& record = State().Channels[static_cast<size_t>(channel)];
    // Music asked for again under the same name plays on instead of restarting.
    if (Sound().GetStreamChannelState(channel) == 1 && plat::CompareFoldCp932(record.name, name) == 0)
        return;
    StopChannel(channel);
    // Music that is switched off still starts, at level 0, so ApplyBgmVolume can make it audible
    // later without reopening it.
    int level = channel == 0 ? (s.EnableBgm ? BgmLevel() : 0) : VoiceLevel();
    int attenuation = ::VolumeToAttenuation(level);
    record.state = 0;
    record.volume = level;
    record.name = std::string(name);
    if (channel == 0)
        OpenSound("bgm/" + std::string(name), attenuation, State().SoundArchive, 0, 1, 4096, 0);
    else
        OpenSound("voice/" + std::string(name), attenuation, State().SoundArchive, 3, 0, 4096, 0);
}

void PlaySoundEffect(int channel, std::string_view name, int loop) {
    StopChannel(channel);
    OpenSound("se/" + std::string(name), EnabledAttenuation(g_Settings.Block.EnableSe, SeLevel()),
              State().SoundArchive, channel, loop, 4096, 0);
}

} // namespace Game
