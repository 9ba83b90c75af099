// Picture loading: recognition by the first bytes and the archive / disk
// entry points.
#include <cstring>
#include <string>

#include "archive/archive_loader.hpp"
#include "dxdraw/decoders.hpp"
#include "dxdraw/dib.hpp"
#include "dxdraw/surface.hpp"
#include "dxdraw/surface_loader.hpp"
#include "shell/exception.hpp"
#include "shell/misc.hpp"

int Dib::LoadFromMemory(std::span<const uint8_t> file)
{
    // Four bytes cover the longest signature test below, the PNG one, which reads bytes 1 to 3.
    if (file.size() < 4)
        return 0;
    if (file[0] == 'B' && file[1] == 'M') {
        const auto dib = ParseBmpImage(file);
        return dib ? ConvertFrom(*dib) : 0;
    }
    if (std::memcmp(file.data() + 1, "PNG", 3) == 0) {
        const PackedDib png = DecodePngToDib(file);
        // An empty block means the decode failed. The view parsed below points into png, which
        // therefore has to live until ConvertFrom returns.
        if (!png)
            return 0;
        const auto dib = PackedDibView::Parse(png.bytes());
        return dib ? ConvertFrom(*dib) : 0;
    }
    // This format is taken only by a 16-bit Dib; at another depth the same bytes end in the 0
    // below.
    if (std::memcmp(file.data(), "HBM", 3) == 0 && Depth() == 16)
        return LoadHbm(file);
    return 0;
}

int Dib::Load(Archive* archive, const char* name)
{
    if (!name)
        return 0;
    if (archive)
        return LoadFromMemory(LoadArchiveFile(archive, name));
    const auto file = LoadWholeFile(name);
    return file ? LoadFromMemory(*file) : 0;
}

PackedDib LoadPngFromArchive(Archive* archive, const char* name)
{
    const std::vector<uint8_t> file = LoadArchiveFile(archive, name);
    return DecodePngToDib(file);
}

Surface* LoadSurfaceArchive_Dx(Archive* archive, const char* name)
{
    // SurfaceRef holds the surface while it loads, and release() passes it to the caller. Load
    // also answers 0 for a null name, hence the empty string in the message.
    SurfaceRef surface(CreateSurface(32));
    if (!surface->Load(archive, name))
        RaiseException("dxdraw/dxdraw", 1636, ErrorExit,
                       "LoadSurfaceArchive_Dx: file not found '%s'.\n", name ? name : "");
    return surface.release();
}
