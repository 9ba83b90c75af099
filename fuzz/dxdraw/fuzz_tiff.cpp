// TIFF pictures: the decoder, then the conversion into a 32-bit surface.
#include <cstddef>
#include <cstdint>

#include "dxdraw/decoders.hpp"
#include "dxdraw/surface.hpp"
#include "fuzz_platform.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzdx::InstallQuietPlatform();
    const PackedDib dib = DecodeTiffToDib({data, size});
    if (!dib)
        return 0;
    const auto view = PackedDibView::Parse(dib.bytes());
    // Every decoder output is a valid packed DIB, but for a TIFF's height 0.
    if (!view) {
        if (ReadInfoHeader(dib.data()).biHeight != 0)
            __builtin_trap();
        return 0;
    }
    SurfaceRef s(CreateSurface(32));
    s->ConvertFrom(*view);
    return 0;
}
