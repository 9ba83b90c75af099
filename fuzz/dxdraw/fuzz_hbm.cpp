// HBM pictures into a 16-bit surface.
#include <cstddef>
#include <cstdint>

#include "dxdraw/surface.hpp"
#include "fuzz_platform.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzdx::InstallQuietPlatform();
    SurfaceRef s(CreateSurface(16));
    s->LoadFromMemory({data, size});
    return 0;
}
