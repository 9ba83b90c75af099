// The client procedures that feed libtiff from a block in memory; the TIFF
// decoder hands them to TIFFClientOpenExt with a state on its stack.
#pragma once

#include <cstdint>

struct TiffMemState {
    const uint8_t* base;
    uint64_t size;
    uint64_t position;
};

// The whole request, or the rest of the block and 0 when it is short.
long TiffMemRead(void* state, void* buffer, long n) noexcept;
// whence 0 / 1 / 2 from the start / position / end; a target outside
// [0, size] answers (uint64_t)-1 and keeps the position.
unsigned long TiffMemSeek(void* state, unsigned long offset, int whence) noexcept;
unsigned long TiffMemSize(void* state) noexcept;
