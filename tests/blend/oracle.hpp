// Straight transcriptions of the two columns of the 32-bit formula table,
// with plain divisions, to check the table-driven and the SIMD kernels.
#pragma once

#include <cstdint>

#include "blend/blend.hpp"

namespace blendtest {

enum class Form { Plain, Simd };

constexpr uint32_t Pixel(uint32_t b, uint32_t g, uint32_t r, uint32_t t)
{
    return (t & 0xff) << 24 | (r & 0xff) << 16 | (g & 0xff) << 8 | (b & 0xff);
}

// The written pixel of one form for a prepared block: s source, d
// destination, m rule-image pixel.
uint32_t OraclePixel(Form form, const BltParams& params, uint32_t s, uint32_t d, uint32_t m);

} // namespace blendtest
