// Music, voices and effects: the only way the game layer starts sounds.
// Channel 0 music (looped), 1 and 2 effects, 3 voice.
#pragma once

#include <string_view>

class Archive;

namespace Game {

// Levels 0..255 from the volume settings: music and effects
// setting * 255 / 100 / 10, the voice setting * 255 / 100.
int BgmLevel();
int SeLevel();
int VoiceLevel();
// The same of a given volume setting 0..100.
int BgmLevel(int volume);
int SeLevel(int volume);
int VoiceLevel(int volume);

// path: "bgm/NAME" and the like, without extension. A packed archive
// streams the member path + ".ogg"; a folder archive the loose file of
// that name under DataDirectory + "/script/sound".
int OpenSound(std::string_view path, int attenuation, Archive* archive, int channel, int loop, int rateRatio,
              int pan);
// Channel 0 or 3. An unforced voice stops the voice first and starts
// nothing while skipping or while a hold-skip key is held; a channel that
// already plays the same name (folded) goes on.
void PlayBgmOrVoice(int channel, std::string_view name, int force);
// Channel 1 or 2; restarts the effect every time.
void PlaySoundEffect(int channel, std::string_view name, int loop);
void StopChannel(int channel);

} // namespace Game
