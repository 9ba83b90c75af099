// JPEG pictures: the decoder, then the conversion into a 32-bit surface.
#include <cstddef>
#include <cstdint>

#include "dxdraw/decoders.hpp"
#include "dxdraw/surface.hpp"
#include "fuzz_platform.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzdx::InstallQuietPlatform();
    const PackedDib dib = DecodeJpegToDib({data, size});
    if (!dib)
        return 0;
    const auto view = PackedDibView::Parse(dib.bytes());
    if (!view)
        __builtin_trap();  // every decoder output must be a valid packed DIB
    SurfaceRef s(CreateSurface(32));
    s->ConvertFrom(*view);
    return 0;
}
