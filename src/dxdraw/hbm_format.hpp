// Layout of the "HBM" picture format, shared by the reader and the writer:
// offset 0 "HBM", 3 unused, 4 u32 width, 8 u32 height, 12 flags, 13-15
// unused; then the rows (raw) or a u32 size and one zlib stream that
// inflates to height x row bytes. Pixels are X1R5G5B5, bit 15 transparent.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t HbmHeaderBytes = 16;
constexpr uint8_t HbmCompressed = 0x10;
constexpr uint8_t HbmBottomFirst = 0x20;

constexpr size_t HbmRowBytes(uint32_t width) { return (size_t{width} * 2 + 3) & ~size_t{3}; }
