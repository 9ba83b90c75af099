/*
 * Unpacks groups of up to eight items, each group led by a flag byte read from its lowest bit: 1
 * is a literal, 0 a two-byte reference into the window.
 */
#include "archive/lzss.hpp"

#include <array>

size_t LzssDecode(uint8_t* dst, size_t capacity, const uint8_t* src, size_t srcLength) {
    constexpr unsigned kWindow = 4096;
    std::array<uint8_t, kWindow> window{};
    unsigned r = 0xFEE;
    size_t in = 0;
    size_t out = 0;
    unsigned flags = 0; // high byte counts the bits left
    while (out < capacity) {
        if ((flags & 0xFF00) == 0) {
            if (in >= srcLength)
                break;
            // The eight ones above the flags shift down with them, so the high byte is zero after
            // eight items.
            flags = src[in++] | 0xFF00u;
        }
        bool literal = flags & 1;
        flags >>= 1;
        if (literal) {
            if (in >= srcLength)
                break;
            uint8_t b = src[in++];
            dst[out++] = b;
            window[r] = b;
            r = (r + 1) % kWindow;
        } else {
            if (srcLength - in < 2)
                break;
            unsigned b0 = src[in];
            unsigned b1 = src[in + 1];
            in += 2;
            // Bytes 0x34 0x12 give position 0x134 and length 5.
            unsigned p = b0 | ((b1 & 0xF0) << 4);
            unsigned len = (b1 & 0x0F) + 3;
            for (unsigned k = 0; k < len && out < capacity; ++k) {
                uint8_t b = window[(p + k) % kWindow];
                dst[out++] = b;
                // Writing back while copying lets a reference repeat bytes it has just produced.
                window[r] = b;
                r = (r + 1) % kWindow;
            }
        }
    }
    return out;
}
