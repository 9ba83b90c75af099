// TIFF pictures: the decoder, then the conversion into a 32-bit surface.
#include <cstddef>
#include <cstdint>

#include "fuzz_platform.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzdx::FuzzDecoder(DecodeTiffToDib, data, size);
}
