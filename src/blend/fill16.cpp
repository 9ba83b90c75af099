// The 16-bit fills and flag changes. Plain: pixel pairs as 32-bit words,
// then an odd last pixel. SIMD: groups of eight pixels, then the rest one
// pixel at a time. No alignment is assumed; a width below 1 writes nothing.
#include <cstddef>
#include <cstring>
#include <emmintrin.h>

#include "blend/blend.hpp"

namespace {

// Copying through memcpy lets the pixel sit at any address, and single sees the old value so that
// flag changes can keep the colour.
template <typename Single>
void OnePixel(uint8_t* at, Single single)
{
    uint16_t v;
    std::memcpy(&v, at, 2);
    v = single(v);
    std::memcpy(at, &v, 2);
}

// pair must do to both halves of a word exactly what single does to one pixel, or the odd last
// column would differ. Width 5 takes pairs at x = 0 and 2, then one pixel at x = 4, byte offset 8.
template <typename Pair, typename Single>
void PlainRows(uint16_t* p, int width, int pitch, int height, Pair pair, Single single)
{
    auto* row = reinterpret_cast<uint8_t*>(p);
    // The row pointer counts bytes because the pitch does, and a negative pitch moves it back
    // through memory.
    for (int y = 0; y < height; ++y, row += ptrdiff_t{pitch}) {
        int x = 0;
        for (; x + 2 <= width; x += 2) {
            uint32_t w;
            std::memcpy(&w, row + 2 * x, 4);
            w = pair(w);
            std::memcpy(row + 2 * x, &w, 4);
        }
        if (x < width)
            OnePixel(row + 2 * x, single);
    }
}

template <typename Group, typename Single>
void SimdRows(uint16_t* p, int width, int pitch, int height, Group group, Single single)
{
    auto* row = reinterpret_cast<uint8_t*>(p);
    for (int y = 0; y < height; ++y, row += ptrdiff_t{pitch}) {
        int x = 0;
        // Eight two-byte pixels fill one 16-byte register. Width 19 takes groups at x = 0 and 8,
        // then single pixels 16 to 18.
        for (; x + 8 <= width; x += 8) {
            auto* at = reinterpret_cast<__m128i*>(row + 2 * x);
            _mm_storeu_si128(at, group(_mm_loadu_si128(at)));
        }
        // The rest goes one pixel at a time because another full group would overwrite pixels to
        // the right of the rectangle.
        for (; x < width; ++x)
            OnePixel(row + 2 * x, single);
    }
}

uint16_t SetFlag(uint16_t v) { return static_cast<uint16_t>(v | 0x8000u); }
uint16_t ClearFlag(uint16_t v) { return static_cast<uint16_t>(v & 0x7fffu); }

} // namespace

void FillRect16(uint16_t* p, int width, int pitch, uint16_t colour, int height)
{
    // The multiplication repeats the colour in both halves of the word: 0x7c1f becomes 0x7c1f7c1f.
    const uint32_t both = uint32_t{colour} * 0x10001u;
    PlainRows(p, width, pitch, height, [both](uint32_t) { return both; },
              [colour](uint16_t) { return colour; });
}

void FillRect16Mmx(uint16_t* p, int width, int pitch, uint16_t colour, int height)
{
    // The cast changes only the type the intrinsic expects; the sixteen bits stay the same.
    const __m128i v = _mm_set1_epi16(static_cast<short>(colour));
    SimdRows(p, width, pitch, height, [v](__m128i) { return v; },
             [colour](uint16_t) { return colour; });
}

void SetFlagRect16(uint16_t* p, int width, int pitch, int height)
{
    // One OR sets bit 15 of both pixels and keeps their colours: 0x03e0001f becomes 0x83e0801f.
    PlainRows(p, width, pitch, height, [](uint32_t w) { return w | 0x80008000u; }, SetFlag);
}

void SetFlagRect16Mmx(uint16_t* p, int width, int pitch, int height)
{
    const __m128i flag = _mm_set1_epi16(static_cast<short>(0x8000));
    SimdRows(p, width, pitch, height, [flag](__m128i w) { return _mm_or_si128(w, flag); }, SetFlag);
}

void ClearFlagRect16(uint16_t* p, int width, int pitch, int height)
{
    PlainRows(p, width, pitch, height, [](uint32_t w) { return w & 0x7fff7fffu; }, ClearFlag);
}

void ClearFlagRect16Mmx(uint16_t* p, int width, int pitch, int height)
{
    // This mask is the complement of the flag bit, so the AND clears bit 15 in all eight pixels
    // and keeps the fifteen colour bits.
    const __m128i colourBits = _mm_set1_epi16(0x7fff);
    SimdRows(p, width, pitch, height, [colourBits](__m128i w) { return _mm_and_si128(w, colourBits); },
             ClearFlag);
}
