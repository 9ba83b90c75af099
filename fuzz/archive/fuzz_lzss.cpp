// The input is an LZSS stream; its first byte picks the output capacity.
#include <cstdint>
#include <vector>

#include "archive/lzss.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::vector<uint8_t> out(static_cast<size_t>(data[0]) * 64);
    LzssDecode(out.data(), out.size(), data + 1, size - 1);
    return 0;
}
