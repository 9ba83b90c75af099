// How game code reaches the sound layer's stream channels: channel 0 music,
// 1 and 2 effects, 3 voice. Bound to the real layer when it is in the
// program; tests install a recording double.
#pragma once

class Archive;

namespace Game {

class SoundFacade {
public:
    virtual ~SoundFacade() = default;
    // archive null: path is a loose file (folder, member). Returns the
    // channel or -1 (missing or undecodable sound, sound disabled).
    virtual int PlayStream(Archive* archive, const char* folder, const char* path, int channel, int loop,
                           int rateRatio, int attenuation, int pan) = 0;
    virtual void StopStreamChannel(int channel) = 0;
    // 1 while the channel plays.
    virtual int GetStreamChannelState(int channel) = 0;
    virtual void SetStreamChannelVolume(int channel, int attenuation) = 0;
};

// The facade in use: the sound layer's stream channels by default.
SoundFacade& Sound();
// The facade over the sound layer itself.
SoundFacade& SoundLayerFacade();
// Installs a facade for the guard's lifetime (not owned).
class ScopedSound {
public:
    explicit ScopedSound(SoundFacade* facade);
    ~ScopedSound();
    ScopedSound(const ScopedSound&) = delete;
    ScopedSound& operator=(const ScopedSound&) = delete;

private:
    SoundFacade* previous_;
};

} // namespace Game
