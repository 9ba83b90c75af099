// The product tables of the plain 32-bit kernels: every multiplication and
// division of a plain kernel is one byte lookup, a row per weight.
// The SIMD forms compute their weights, clamps and T rules in registers,
// so the weight-quad, T and clamp tables they would index are not kept.
#pragma once

#include <array>
#include <cstdint>

using ByteRow = std::array<uint8_t, 256>;

// MulDiv255[k][v] = floor(v * k / 255), k = 0..255.
// MulShr8[k][v] = floor(v * k / 256), k = 0..256 (row 256 is the identity).
struct ProductTables {
    std::array<ByteRow, 256> mulDiv255{};
    std::array<ByteRow, 257> mulShr8{};
};

constexpr ProductTables MakeProductTables()
{
    ProductTables t;
    for (unsigned k = 0; k < 257; ++k) {
        for (unsigned v = 0; v < 256; ++v) {
            if (k < 256)
                t.mulDiv255[k][v] = static_cast<uint8_t>(v * k / 255);
            t.mulShr8[k][v] = static_cast<uint8_t>(v * k >> 8);
        }
    }
    return t;
}

inline constexpr ProductTables Products = MakeProductTables();
inline constexpr const std::array<ByteRow, 256>& MulDiv255 = Products.mulDiv255;
inline constexpr const std::array<ByteRow, 257>& MulShr8 = Products.mulShr8;
