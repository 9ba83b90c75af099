// Shared pieces of the surface and picture tests: the headless back end,
// recording kernels and pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "blend/blend.hpp"
#include "dxdraw/surface.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/platform.hpp"

namespace dxtest {

// Installs the headless back end and restores the kernel choice and the
// surface tables after the case.
class DxDrawTest : public testing::Test {
protected:
    DxDrawTest()
        : platform_(std::make_unique<plat::HeadlessPlatform>()),
          headless_(static_cast<plat::HeadlessPlatform&>(platform_.Get()))
    {
        DxDraw().Reset();
        savedBlend_ = Blend();
    }
    ~DxDrawTest() override
    {
        DxDraw().Reset();
        Blend() = savedBlend_;
    }
    plat::HeadlessPlatform& Headless() { return headless_; }

private:
    plat::ScopedPlatform platform_;
    plat::HeadlessPlatform& headless_;
    BlendState savedBlend_;
};

struct KernelCall {
    int table;  // 0 plain, 1 simd
    int slot;
    void* dst;
    const void* src;
    const void* mask;
    int width;
    BltParams params;
    const BltParams* paramsAddress;
    int dstPitch, srcPitch, maskPitch, height;
};

std::vector<KernelCall>& Calls();

// Tables whose every slot (or the listed ones) records its calls.
KernelTable RecordingTable(int table, const std::vector<int>& slots = {});
inline KernelTable EmptyTable() { return KernelTable{}; }

// Owns a surface reference for a test.
using SurfacePtr = std::unique_ptr<Surface, void (*)(Surface*)>;
SurfacePtr MakeSurface(int bits, int width, int height);
SurfacePtr Adopt(Surface* s);

uint32_t Pixel32(Surface& s, int x, int y);
void SetPixel32(Surface& s, int x, int y, uint32_t v);
uint16_t Pixel16(Surface& s, int x, int y);
void SetPixel16(Surface& s, int x, int y, uint16_t v);

std::span<const uint8_t> AsSpan(const std::vector<uint8_t>& v);

} // namespace dxtest
