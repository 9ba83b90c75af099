// picture-tool [--depth 16|32] [--probe x,y] IN OUT.bmp
// Loads a picture the way the program does (Dib::LoadFromMemory for BMP,
// PNG and HBM; the JPEG and TIFF decoders and ConvertFrom otherwise),
// prints what was decoded and every message box, and writes OUT with
// Dib::SaveBmp. Exit status 1 when the picture does not load.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "dxdraw/decoders.hpp"
#include "dxdraw/surface.hpp"
#include "platform/files.hpp"
#include "platform/headless/headless_platform.hpp"

namespace {

void PrintDib(const BitmapInfoHeader& h)
{
    std::printf("%dx%d bits=%u clrUsed=%u\n", h.biWidth, h.biHeight, unsigned(h.biBitCount),
                unsigned(h.biClrUsed));
}

// Returns 2, apart from the 1 that main gives for a failed read, load or write.
int Usage()
{
    std::fprintf(stderr, "usage: picture-tool [--depth 16|32] [--probe x,y] IN OUT.bmp\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int depth = 32;
    std::optional<std::pair<int, int>> probe;
    const char* in = nullptr;
    const char* out = nullptr;
    // An option is recognised when a value follows it. The first two other arguments become IN and
    // OUT, and a third ends in the usage text.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--depth") && i + 1 < argc) {
            depth = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "--probe") && i + 1 < argc) {
            int x = 0, y = 0;
            if (std::sscanf(argv[++i], "%d,%d", &x, &y) != 2)
                return Usage();
            probe = std::make_pair(x, y);
        } else if (!in) {
            in = argv[i];
        } else if (!out) {
            out = argv[i];
        } else {
            return Usage();
        }
    }
    // atoi gives 0 for text that is not a number, so the depth check rejects that as well.
    if (!in || !out || (depth != 16 && depth != 32))
        return Usage();

    // Boxes are captured, never shown.
    std::unique_ptr<plat::ScopedPlatform> installed;
    // A headless platform that is already current is reused. Otherwise one is installed and stays
    // until main returns, because installed owns it and headless merely points to it.
    auto* headless = dynamic_cast<plat::HeadlessPlatform*>(&plat::Current());
    if (!headless) {
        installed = std::make_unique<plat::ScopedPlatform>(std::make_unique<plat::HeadlessPlatform>());
        headless = static_cast<plat::HeadlessPlatform*>(&installed->Get());
    }

    const auto file = plat::ReadFile(in);
    if (!file) {
        std::fprintf(stderr, "picture-tool: cannot read %s\n", in);
        return 1;
    }
    const std::span<const uint8_t> bytes(file->data(), file->size());
    SurfaceRef surface(CreateSurface(depth));
    int loaded = 0;
    const bool jpeg = bytes.size() >= 2 && bytes[0] == 0xff && bytes[1] == 0xd8;
    // Both marks contain a zero byte, so they are compared with memcmp over four bytes. II is the
    // little-endian form, MM the big-endian one.
    const bool tiff = bytes.size() >= 4 && (!std::memcmp(bytes.data(), "II*\0", 4) ||
                                            !std::memcmp(bytes.data(), "MM\0*", 4));
    if (jpeg || tiff) {
        const PackedDib dib = jpeg ? DecodeJpegToDib(bytes) : DecodeTiffToDib(bytes);
        const auto view = dib ? PackedDibView::Parse(dib.bytes()) : std::nullopt;
        if (view) {
            PrintDib(view->header);
            loaded = surface->ConvertFrom(*view);
        }
    } else {
        size_t before = headless->Boxes().size();
        if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
            if (const auto view = ParseBmpImage(bytes))
                PrintDib(view->header);
        } else if (bytes.size() >= 4 && !std::memcmp(bytes.data() + 1, "PNG", 3)) {
            // The header of the DIB that Dib::LoadFromMemory converts.
            const PackedDib dib = DecodePngToDib(bytes);
            if (dib)
                PrintDib(ReadInfoHeader(dib.data()));
            // The index is taken again so that boxes raised by the extra decode above are not
            // listed beside those of LoadFromMemory, which gets the same bytes.
            before = headless->Boxes().size();
        }
        loaded = surface->LoadFromMemory(bytes);
        // The branches above print no header for HBM, so it is read from the surface once the load
        // has succeeded.
        if (loaded && !std::memcmp(bytes.data(), "HBM", 3)) {
            BitmapInfoHeader h = *surface->Header();
            PrintDib(h);
        }
        const auto boxes = headless->Boxes();
        // The boxes come out before the load result is tested, so a failed load still shows its
        // messages.
        for (size_t i = before; i < boxes.size(); ++i)
            std::printf("box: %s: %s\n", boxes[i].captionCp932.c_str(), boxes[i].textCp932.c_str());
        if (!loaded) {
            std::fprintf(stderr, "picture-tool: %s did not load\n", in);
            return 1;
        }
    }
    if (jpeg || tiff) {
        for (const auto& box : headless->Boxes())
            std::printf("box: %s: %s\n", box.captionCp932.c_str(), box.textCp932.c_str());
        if (!loaded) {
            std::fprintf(stderr, "picture-tool: %s did not load\n", in);
            return 1;
        }
    }
    if (probe) {
        const auto [x, y] = *probe;
        // A probe outside the picture is reported but does not stop the run: OUT is still written
        // and the exit status does not change.
        if (x < 0 || y < 0 || x >= surface->GetWidth() || y >= surface->GetAbsHeight()) {
            std::fprintf(stderr, "picture-tool: probe %d,%d outside the picture\n", x, y);
        } else if (depth == 32) {
            const uint8_t* p = surface->PixelAddress(x, y);
            std::printf("pixel %d,%d: B=%u G=%u R=%u T=%u\n", x, y, p[0], p[1], p[2], p[3]);
        } else {
            const uint8_t* p = surface->PixelAddress(x, y);
            // The pixel is a little-endian word with five bits each for B, G and R from the bottom
            // and T in bit 15. Bytes 1F 80 give 0x801F, printed as B=31 G=0 R=0 T=255.
            const unsigned v = p[0] | p[1] << 8;
            std::printf("pixel %d,%d: B=%u G=%u R=%u T=%u\n", x, y, v & 31, (v >> 5) & 31,
                        (v >> 10) & 31, (v >> 15) ? 255u : 0u);
        }
    }
    if (!surface->SaveBmp(out)) {
        std::fprintf(stderr, "picture-tool: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
