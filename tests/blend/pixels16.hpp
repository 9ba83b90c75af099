// 16-bit pixel planes for the kernel tests: rows with canary pixels on
// both sides, viewed top-down or bottom-up.
#pragma once

#include <cstdint>
#include <vector>

#include "blend/blend.hpp"

namespace blendtest {

constexpr uint16_t Grey16(int v) { return static_cast<uint16_t>(v * 0x421); }
constexpr uint16_t Canary16 = 0x5a5a;

// width x height pixels; each row has Pad canaries before and after it.
struct Plane16 {
    static constexpr int Pad = 8;
    int width, height;
    std::vector<uint16_t> mem;

    Plane16(int w, int h) : width(w), height(h), mem(size_t(w + 2 * Pad) * h + 2 * Pad, Canary16) {}
    int Stride() const { return width + 2 * Pad; }
    uint16_t& At(int x, int y) { return mem[size_t(Pad + y * Stride() + Pad + x)]; }
    uint16_t At(int x, int y) const { return mem[size_t(Pad + y * Stride() + Pad + x)]; }
    // The row that shows on top, and the pitch to the next one.
    uint16_t* Row0(bool bottomUp) { return &At(0, bottomUp ? height - 1 : 0); }
    int Pitch(bool bottomUp) const { return (bottomUp ? -2 : 2) * Stride(); }
    // Pixel (x, y) of the view.
    uint16_t& View(bool bottomUp, int x, int y) { return At(x, bottomUp ? height - 1 - y : y); }
    bool CanariesIntact() const
    {
        for (size_t i = 0; i < mem.size(); ++i) {
            const bool margin = i < size_t(Pad) || i >= mem.size() - Pad;
            const size_t o = margin ? 0 : (i - Pad) % size_t(Stride());
            const bool pixel = !margin && o >= size_t(Pad) && o < size_t(Pad + width);
            if (!pixel && mem[i] != Canary16)
                return false;
        }
        return true;
    }
};

// A block as PrepareParams16 hands it on.
inline BltParams Block16(uint32_t mode, int level, uint32_t colorKey = 0, uint32_t destKey = 0,
                         uint32_t color = 0)
{
    BltParams p;
    p.mode = mode;
    p.level = static_cast<int16_t>(level);
    p.colorKey = colorKey;
    p.destKey = destKey;
    p.color = color;
    return PrepareParams16(&p);
}

inline void Run16(const KernelTable& table, const BltParams& params, void* dst, const void* src,
                  const void* rule, int width, int dstPitch, int srcPitch, int rulePitch,
                  int height)
{
    table[KernelIndex(params.mode)](dst, src, rule, width, &params, dstPitch, srcPitch, rulePitch,
                                    height);
}

// x87 arithmetic fails while the MMX state is set.
inline bool FloatingPointWorks()
{
    volatile long double a = 1.5L;
    return a * 2.0L == 3.0L;
}

} // namespace blendtest
