#include "script/sound_facade.hpp"

#include <cmath>

namespace Game {

namespace {
class SilentSound : public SoundFacade {
public:
    int PlayStream(Archive*, const char*, const char*, int, int, int, int, int) override { return -1; }
    void StopStreamChannel(int) override {}
    int GetStreamChannelState(int) override { return 0; }
    void SetStreamChannelVolume(int, int) override {}
};

SoundFacade*& Current() {
    static SilentSound silent;
    static SoundFacade* current = &silent;
    return current;
}
} // namespace

SoundFacade& Sound() { return *Current(); }

ScopedSound::ScopedSound(SoundFacade* facade) : previous_(Current()) { Current() = facade; }
ScopedSound::~ScopedSound() { Current() = previous_; }

int VolumeToAttenuation(int level) {
    if (level <= 0)
        return -10000;
    if (level >= 255)
        return 0;
    return static_cast<int>(1000.0 * std::log10(level * 0.00392156862745098));
}

} // namespace Game
