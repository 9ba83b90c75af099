// text-demo [--size N] [--flags F] [--width W] [--sjis] TEXT out.bmp
// Types TEXT (UTF-8, or raw CP932 bytes with --sjis) through a text layer
// W pixels wide in "ＭＳ 明朝" and writes it over mid-grey as a BMP.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dxdraw/surface.hpp"
#include "dxdraw/text_layer.hpp"
#include "platform/text.hpp"

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: text-demo [--size N] [--flags F] [--width W] [--sjis] TEXT out.bmp\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int size = 32;
    uint32_t flags = 3 | 0x8000;
    int width = 800;
    bool sjis = false;
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        std::string opt = argv[i];
        if (opt == "--sjis") {
            sjis = true;
        } else if (i + 1 < argc && (opt == "--size" || opt == "--flags" || opt == "--width")) {
            const long v = std::strtol(argv[++i], nullptr, 0);
            if (opt == "--size")
                size = static_cast<int>(v);
            else if (opt == "--flags")
                flags = static_cast<uint32_t>(v);
            else
                width = static_cast<int>(v);
        } else {
            return Usage();
        }
    }
    if (argc - i != 2 || size < 1 || size > 256 || width < 16 || width > 4096)
        return Usage();
    std::string text = argv[i];
    if (!sjis) {
        std::optional<std::string> cp = plat::ToCp932(text);
        if (!cp) {
            std::fprintf(stderr, "text-demo: the text has characters without a CP932 form\n");
            return 1;
        }
        text = *cp;
    }
    const int spacing = size / 8;
    // Enough rows for every character at full width plus the line feeds.
    int lines = 1;
    for (char c : text)
        lines += c == '\n';
    lines += static_cast<int>(text.size()) * (size / 2) / width + 1;
    const int height = std::min(4096, lines * (size + spacing) + 8);

    NodePtr<TextLayer> layer(new TextLayer(width, height));
    layer->SetFont(size, spacing, plat::SjisView(u8"ＭＳ 明朝").data());
    layer->SetTextFlags(flags);
    layer->Print(0, 0xFFFFFF, 0, text.c_str(), nullptr, nullptr);
    if (!layer->State().SelectedFont()->HasFace())
        std::fprintf(stderr, "text-demo: no Japanese font found; nothing drawn\n");

    // Over mid-grey: colour × opacity + grey × (1 - opacity).
    SurfaceRef out(CreateSurface(32));
    if (!out->Create(width, height))
        return 1;
    Surface32& canvas = layer->Canvas();
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = canvas.PixelAddress(0, y);
        uint8_t* dst = out->PixelAddress(0, y);
        for (int x = 0; x < width; ++x) {
            const int t = src[4 * x + 3];
            for (int c = 0; c < 3; ++c)
                dst[4 * x + c] = static_cast<uint8_t>((src[4 * x + c] * (255 - t) + 128 * t) / 255);
            dst[4 * x + 3] = 0;
        }
    }
    if (!out->SaveBmp(argv[i + 1])) {
        std::fprintf(stderr, "text-demo: cannot write %s\n", argv[i + 1]);
        return 1;
    }
    return 0;
}
