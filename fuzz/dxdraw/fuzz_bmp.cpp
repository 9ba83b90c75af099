// BMP files: Dib::LoadFromMemory into both surface depths, and the packed
// DIB after the 14-byte file header as the game's ".bmp" loader reads it.
#include <cstddef>
#include <cstdint>

#include "dxdraw/surface.hpp"
#include "fuzz_platform.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzdx::InstallQuietPlatform();
    const std::span<const uint8_t> file(data, size);
    for (int bits : {32, 16}) {
        SurfaceRef s(CreateSurface(bits));
        s->LoadFromMemory(file);
        if (size >= 14) {
            if (const auto dib = PackedDibView::Parse(file.subspan(14)))
                s->ConvertFrom(*dib);
        }
    }
    return 0;
}
