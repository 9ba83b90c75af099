// Running one kernel over small top-down pixel buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "blend/blend.hpp"

namespace blendtest {

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> dst;
    std::vector<uint32_t> src;
    std::vector<uint32_t> mask;

    Pixels(int w, int h) : width(w), height(h), dst(w * h), src(w * h), mask(w * h) {}
    int Pitch() const { return width * 4; }
};

// Calls the table's kernel for the block's index over the whole buffer.
inline void RunSlot(const KernelTable& table, const BltParams& params, Pixels& px)
{
    table[KernelIndex(params.mode)](px.dst.data(), px.src.data(), px.mask.data(), px.width,
                                    &params, px.Pitch(), px.Pitch(), px.Pitch(), px.height);
}

// The ops that have 32-bit kernels.
inline constexpr uint32_t Ops32[] = {OpCopy, OpBrightness, OpAlpha, OpAdd,
                                     OpSubtract, OpRuleFade, OpXor, OpDestAlpha};

// A block as PrepareParams32 would hand it on.
inline BltParams Block32(uint32_t mode, int level, uint32_t color = 0xffffffffu)
{
    BltParams p;
    p.mode = mode;
    p.level = static_cast<int16_t>(level);
    p.color = color;
    return PrepareParams32(&p);
}

} // namespace blendtest
