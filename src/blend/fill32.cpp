// The 32-bit fills and the transparency change.
#include <cstddef>
#include <cstring>
#include <emmintrin.h>

#include "blend/blend.hpp"

void FillRect32(uint32_t* p, int width, int pitch, uint32_t value, int height)
{
    auto* row = reinterpret_cast<uint8_t*>(p);
    for (int y = 0; y < height; ++y, row += static_cast<ptrdiff_t>(pitch)) {
        for (int i = 0; i < width; ++i)
            std::memcpy(row + 4 * i, &value, 4);
    }
}

void FillRect32Mmx(uint32_t* p, int width, int pitch, uint32_t value, int height)
{
    // A width of 1 has no even part to write; RunFill32 gives that column to FillRect32.
    if (width < 2)
        return;
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    auto* row = reinterpret_cast<uint8_t*>(p);
    for (int y = 0; y < height; ++y, row += static_cast<ptrdiff_t>(pitch)) {
        int i = 0;
        for (; i + 4 <= width; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 4 * i), v);
        // At most three pixels remain here, and this store writes the low eight bytes, which is
        // two of them. For width 7 it covers pixels 4 and 5 and leaves pixel 6 untouched.
        if (width - i >= 2)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(row + 4 * i), v);
    }
    EmptyMmxState();
}

void SetTransparencyRect32(uint32_t* p, int width, int pitch, int height, int value)
{
    // Only the low byte counts, so 256 gives 0 (opaque) and -1 gives 255 (fully transparent).
    const auto t = static_cast<uint8_t>(value & 0xff);
    auto* row = reinterpret_cast<uint8_t*>(p);
    for (int y = 0; y < height; ++y, row += static_cast<ptrdiff_t>(pitch)) {
        // T is byte 3 of each pixel, so a single byte store leaves B, G and R alone without
        // reading them.
        for (int i = 0; i < width; ++i)
            row[4 * i + 3] = t;
    }
}

void RunFill32(bool useSimd, uint32_t* p, int width, int pitch, uint32_t value, int height)
{
    if (width < 1 || height < 1)
        return;
    if (!useSimd) {
        FillRect32(p, width, pitch, value, height);
        return;
    }
    // Width 7 splits into 6 and 1. Width 1 gives 0 here, and the plain fill then does all the
    // work.
    const int even = width & ~1;
    if (even > 0)
        FillRect32Mmx(p, even, pitch, value, height);
    // p + even counts whole pixels, while pitch stays in bytes.
    if (width & 1)
        FillRect32(p + even, 1, pitch, value, height);
}

void RunFill32(uint32_t* p, int width, int pitch, uint32_t value, int height)
{
    RunFill32(UseMmx() != 0, p, width, pitch, value, height);
}
