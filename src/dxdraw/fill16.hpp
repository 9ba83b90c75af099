// The 16-bit rectangle fills behind Surface16::Fill and SetTransparency:
// a pointer to the top-left pixel, the width in pixels, the signed pitch in
// bytes and the height. A width or height below 1 writes nothing.
#pragma once

#include <cstdint>

// Plain or SIMD form by UseMmx (src/blend). Every pixel := value (all 16
// bits).
void RunFill16(uint16_t* p, int width, int pitch, uint16_t value, int height);
// Every pixel's bit 15 set (transparent) / cleared (opaque).
void RunSetFlag16(uint16_t* p, int width, int pitch, int height);
void RunClearFlag16(uint16_t* p, int width, int pitch, int height);
