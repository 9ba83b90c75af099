// Plain forms: pixel pairs as one 32-bit word, then an odd last pixel.
#include "dxdraw/fill16.hpp"

#include <cstddef>
#include <cstring>

namespace {

template <typename Pair, typename Single>
void ForEachRow(uint16_t* p, int width, int pitch, int height, Pair pair, Single single)
{
    if (width < 1 || height < 1)
        return;
    auto* row = reinterpret_cast<uint8_t*>(p);
    for (int y = 0; y < height; ++y, row += ptrdiff_t{pitch}) {
        int x = 0;
        for (; x + 2 <= width; x += 2) {
            uint32_t w;
            std::memcpy(&w, row + 2 * x, 4);
            w = pair(w);
            std::memcpy(row + 2 * x, &w, 4);
        }
        if (x < width) {
            uint16_t v;
            std::memcpy(&v, row + 2 * x, 2);
            v = single(v);
            std::memcpy(row + 2 * x, &v, 2);
        }
    }
}

} // namespace

void RunFill16(uint16_t* p, int width, int pitch, uint16_t value, int height)
{
    const uint32_t both = uint32_t{value} | uint32_t{value} << 16;
    ForEachRow(p, width, pitch, height, [both](uint32_t) { return both; },
               [value](uint16_t) { return value; });
}

void RunSetFlag16(uint16_t* p, int width, int pitch, int height)
{
    ForEachRow(p, width, pitch, height, [](uint32_t w) { return w | 0x80008000u; },
               [](uint16_t v) { return static_cast<uint16_t>(v | 0x8000); });
}

void RunClearFlag16(uint16_t* p, int width, int pitch, int height)
{
    ForEachRow(p, width, pitch, height, [](uint32_t w) { return w & 0x7fff7fffu; },
               [](uint16_t v) { return static_cast<uint16_t>(v & 0x7fff); });
}
