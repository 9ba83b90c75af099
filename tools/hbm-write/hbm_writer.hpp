// Writes the "HBM" picture format (see src/dxdraw/hbm_format.hpp).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// rowsTopFirst: height rows of (width x 2 + 3) & ~3 bytes each, top row
// first, padding included. flags: 0x10 zlib, 0x20 rows stored bottom first.
std::vector<uint8_t> WriteHbm(uint32_t width, uint32_t height,
                              std::span<const uint8_t> rowsTopFirst, uint8_t flags);
// The same from X1R5G5B5 pixels, top row first, padding zero.
std::vector<uint8_t> WriteHbm(uint32_t width, uint32_t height,
                              const std::vector<uint16_t>& pixelsTopFirst, uint8_t flags);
