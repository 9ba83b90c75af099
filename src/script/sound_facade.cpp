/*
 * Forwards stream requests from game code to the global sound functions, through a pointer that
 * can be swapped. Sound() reads that pointer on each call, so a facade installed by ScopedSound
 * takes effect at once.
 */
#include "script/sound_facade.hpp"

#include "sound/sound.hpp"

namespace Game {

namespace {
// The sound layer's channels; with sound off every start gives -1.
class LayerSound : public SoundFacade {
public:
    int PlayStream(Archive* archive, const char* folder, const char* path, int channel, int loop, int rateRatio,
                   int attenuation, int pan) override {
        // The archive alone picks the source; folder matters only for the loose file.
        if (archive)
            return ::PlayStream(archive, path, channel, loop, rateRatio, attenuation, pan);
        return ::PlayLooseStream(folder, path, channel, loop, rateRatio, attenuation, pan);
    }
    void StopStreamChannel(int channel) override { ::StopStreamChannel(channel); }
    int GetStreamChannelState(int channel) override { return ::GetStreamChannelState(channel); }
    void SetStreamChannelVolume(int channel, int attenuation) override {
        ::SetStreamChannelVolume(channel, attenuation);
    }
};

SoundFacade*& Current() {
    static SoundFacade* current = &SoundLayerFacade();
    return current;
}
} // namespace

SoundFacade& SoundLayerFacade() {
    static LayerSound layer;
    return layer;
}

SoundFacade& Sound() { return *Current(); }

// Each guard restores the facade it found, so guards must end in reverse order of their creation.
ScopedSound::ScopedSound(SoundFacade* facade) : previous_(Current()) { Current() = facade; }
ScopedSound::~ScopedSound() { Current() = previous_; }

} // namespace Game
