// LZSS with a 4096-byte window, the base archive's default unpacking.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes src into dst and returns the bytes written. Stops when the source
// runs out (also inside an item) or dst holds capacity bytes. The window is
// local and cleared on every call.
size_t LzssDecode(uint8_t* dst, size_t capacity, const uint8_t* src, size_t srcLength);
