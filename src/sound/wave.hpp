// Static wave slots: whole RIFF WAVE files kept in memory with a static
// buffer made from each, and one-shot slots for duplicated buffers. Slots 0
// and 1 hold the system sounds "SUBMIT.WAV" and "CANCEL.WAV". Nothing plays
// them; the sound thread keeps their buffers restored.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/audio/audio.hpp"

class Archive;

constexpr int kStaticWaveSlots = 128;
constexpr int kOneShotSlots = 32;

struct StaticWaveSlot {
    std::vector<uint8_t> copy; // the whole file
    plat::audio::AudioBuffer* buffer = nullptr;
};

// Finds the "fmt " and "data" chunks of a RIFF WAVE image of imageSize
// bytes: 1, or 0 after the debug line "Could not parse wave resource!".
// Each given output is cleared first; a null output is not looked for.
// Chunks are walked only while a whole header lies inside both the RIFF
// size and the image, and a body found must lie inside too.
int ParseWave(const void* image, uint32_t imageSize, const uint8_t** fmt, uint32_t* fmtSize,
              const uint8_t** data, uint32_t* dataSize);
// Copies bytes into the buffer from offset 0: 1, or 0 after "Could not fill
// sound buffer!".
int FillSoundBuffer(plat::audio::AudioBuffer* buffer, const void* data, uint32_t bytes);
// A static buffer holding the image's samples; null unless the fmt chunk has
// at least 16 bytes, the PCM tag, 1 or 2 channels and 8 or 16 bits.
plat::audio::AudioBuffer* CreateStaticBuffer(plat::audio::AudioDevice* device, const void* image,
                                             uint32_t imageSize);
// Keeps a copy of the image in the slot and makes its buffer. A slot outside
// 0..127 does nothing; a failed allocation leaves the slot empty.
void LoadStaticWave(int slot, const void* image, uint32_t bytes);
// Frees every slot.
void ResetWaveSlots();
// The sound thread's first step: restores and refills lost static buffers,
// drops one-shot buffers that ended.
void ReloadLostBuffers();
// "SUBMIT.WAV" and "CANCEL.WAV" from the system archive into slots 0 and 1,
// only while sound is on. A missing member throws the archive's
// "File not found '%s'.".
void LoadSystemSounds(Archive* systemArchive);

const StaticWaveSlot& GetStaticWaveSlot(int slot);
