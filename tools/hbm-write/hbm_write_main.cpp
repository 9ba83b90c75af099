// hbm-write [--zlib] [--bottom-first] in.png out.hbm
// Converts a picture the program reads (PNG, BMP) into the 16-bit HBM
// format: opacity 0 becomes the transparent flag.
#include <cstdio>
#include <cstring>
#include <string>

#include "dxdraw/surface.hpp"
#include "hbm_writer.hpp"
#include "platform/files.hpp"

int main(int argc, char** argv)
{
    uint8_t flags = 0;
    const char* in = nullptr;
    const char* out = nullptr;
    // The first two arguments that are not known flags become the input and output names, so a
    // misspelt flag is taken as a name. One argument too many clears both names and ends the loop,
    // which leads to the usage text.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--zlib"))
            flags |= 0x10;
        else if (!std::strcmp(argv[i], "--bottom-first"))
            flags |= 0x20;
        else if (!in)
            in = argv[i];
        else if (!out)
            out = argv[i];
        else
            in = nullptr, out = nullptr, i = argc;
    }
    if (!in || !out) {
        std::fprintf(stderr, "usage: hbm-write [--zlib] [--bottom-first] in.png out.hbm\n");
        return 2;
    }
    const auto file = plat::ReadFile(in);
    if (!file) {
        std::fprintf(stderr, "hbm-write: cannot read %s\n", in);
        return 1;
    }
    // The surface is created with 16 bits per pixel, the depth WriteHbm expects of its rows.
    SurfaceRef picture(CreateSurface(16));
    if (!picture->LoadFromMemory(*file)) {
        std::fprintf(stderr, "hbm-write: %s is no picture the program reads\n", in);
        return 1;
    }
    const int w = picture->GetWidth(), h = picture->GetAbsHeight();
    // The row size includes the padding to 4 bytes: 3 pixels take (3 x 2 + 3) & ~3 = 8 bytes.
    // WriteHbm steps through the block with this same size.
    const size_t rowBytes = size_t(picture->GetRowBytes());
    std::vector<uint8_t> rows(rowBytes * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(&rows[y * rowBytes], picture->PixelAddress(0, y), rowBytes);
    const auto bytes = WriteHbm(uint32_t(w), uint32_t(h), rows, flags);
    if (!plat::WriteFileAtomic(out, bytes)) {
        std::fprintf(stderr, "hbm-write: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
