// The lookup tables of the 16-bit kernels and the one-pixel blend that
// reads them. A row holds one level's results, indexed s * 32 + d by the
// source and destination channel (0..31 each). The tables are constant
// data, so a kernel can never read them before start-up.
#pragma once

#include <array>
#include <cstdint>

using BlendRow16 = std::array<uint8_t, 1024>;

// [k][s * 32 + d] = (k * s + (32 - k) * d) >> 5, k = 0..32.
extern const std::array<BlendRow16, 33> AlphaTable;
// k <= 32: min(31, d + ((s * k) >> 5)); k = 33..64: (31 * (k - 32) +
// s * (64 - k)) >> 5 for every d (toward white).
extern const std::array<BlendRow16, 65> AddTable;
// max(0, d - ((s * k + 31) >> 5)), k = 0..32: the scaled source rounded up.
extern const std::array<BlendRow16, 33> SubTable;
// r << 10 | g << 5 | b spread to r << 20 | g << 10 | b.
extern const std::array<uint32_t, 32768> SpreadTable;

// Each channel of s and d through one row; bit 15 of both ignored, clear
// in the result.
inline uint16_t TableBlendPixel16(const uint8_t* row, uint16_t s, uint16_t d)
{
    const uint32_t i = SpreadTable[s & 0x7fffu] << 5 | SpreadTable[d & 0x7fffu];
    return static_cast<uint16_t>(row[i >> 20 & 0x3ffu] << 10 | row[i >> 10 & 0x3ffu] << 5 |
                                 row[i & 0x3ffu]);
}
