// The picture fuzz targets run on the headless back end with every box answered
// at once and nothing kept, so long runs do not grow.
#pragma once

#include <memory>

#include "dxdraw/decoders.hpp"
#include "dxdraw/surface.hpp"
#include "platform/headless/headless_platform.hpp"

namespace fuzzdx {

class QuietPlatform : public plat::HeadlessPlatform {
public:
    plat::BoxAnswer MessageBox(const plat::BoxOwner&, std::string_view, std::string_view, unsigned style) override
    {
        return plat::DefaultAnswer(style);
    }
    void OnDebugLine(std::string_view) override {}
};

inline void InstallQuietPlatform()
{
    static plat::ScopedPlatform platform(std::make_unique<QuietPlatform>());
}

// One decoder, then the conversion of its DIB into a 32-bit surface. Every
// decoder output is a valid packed DIB, but for a TIFF's height 0.
inline int FuzzDecoder(PackedDib (*decode)(std::span<const uint8_t>), const uint8_t* data,
                       size_t size)
{
    InstallQuietPlatform();
    const PackedDib dib = decode({data, size});
    if (!dib)
        return 0;
    const auto view = PackedDibView::Parse(dib.bytes());
    if (!view) {
        if (ReadInfoHeader(dib.data()).biHeight != 0)
            __builtin_trap();
        return 0;
    }
    SurfaceRef s(CreateSurface(32));
    s->ConvertFrom(*view);
    return 0;
}

} // namespace fuzzdx
