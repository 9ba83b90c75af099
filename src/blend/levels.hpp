// Level ranges of the operations, shared by the preparation and the kernels.
#pragma once

#include <algorithm>
#include <cstdint>

// 32 bits: brightness, alpha and rule fade take 0..512, add, subtract,
// XOR and destination alpha 0..256; copy reads no level.
constexpr int MaxLevel32(uint32_t op)
{
    switch (op) {
    case 1: case 2: case 5: return 512;
    case 3: case 4: case 10: case 11: return 256;
    default: return -1;
    }
}

// 16 bits: brightness and rule fade 0..64, the other ops that read the
// level 0..32.
constexpr int MaxLevel16(uint32_t op)
{
    switch (op) {
    case 1: case 5: return 64;
    case 2: case 3: case 4: case 6: case 7: case 8: case 9: case 11: case 12: return 32;
    default: return -1;
    }
}

// The level clamped to [0, max]; a max of -1 leaves it alone.
constexpr int16_t ClampLevel(int16_t level, int max)
{
    return max < 0 ? level : static_cast<int16_t>(std::clamp<int>(level, 0, max));
}
