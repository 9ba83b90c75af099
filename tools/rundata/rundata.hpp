// The smallest data the program starts on: "system.saf" with the two system
// sounds, and empty "script.saf" and "sound.saf". Used by `make run` until
// the sample game is there, and by the whole-program tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace rundata {

// A 0.1-s silent 16-bit mono RIFF wave.
std::vector<uint8_t> SilentWave();

// Writes the three archives into folder; false when a write fails.
bool WriteStartData(const std::filesystem::path& folder);

} // namespace rundata
