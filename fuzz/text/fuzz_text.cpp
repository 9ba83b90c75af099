// Script text and hero names through the name tags and the typing of a
// small text layer (box font: no font files), and font names from the
// settings file through the face copy and the name fold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dxdraw/text_layer.hpp"
#include "platform/font/font.hpp"
#include "platform/text.hpp"

namespace {

struct Setup {
    Setup()
    {
        auto box = std::make_shared<plat::BoxFont>();
        box->glyph = [](uint32_t u, int h) -> std::optional<plat::BoxGlyph> {
            int w = u >= 0x3000 ? h : h / 2;
            return plat::BoxGlyph{w - (int(u) % 3), h - (int(u) % 5), int(u % 7) - 3, h - int(u % 4), w};
        };
        plat::Fonts().boxFont = box;
    }
};

std::string g_first, g_last;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    // Layout: flags byte, name-length byte, the first name, then the text.
    if (size < 2)
        return 0;
    const uint32_t flags = data[0];
    const size_t nameLen = std::min<size_t>(data[1], size - 2);
    g_first.assign(reinterpret_cast<const char*>(data + 2), nameLen);
    g_last = g_first.substr(0, nameLen / 2);
    std::string text(reinterpret_cast<const char*>(data + 2 + nameLen), size - 2 - nameLen);
    TextGlobal().hooks.firstName = [] { return g_first; };
    TextGlobal().hooks.lastName = [] { return g_last; };

    plat::LogFont lf;
    lf.SetFace(text);
    (void)lf.Face();

    NodePtr<TextLayer> layer(new TextLayer(48, 40));
    layer->SetTextFlags((flags & 0x0F) | ((flags & 0x80) ? 0x8000u : 0u));
    if (flags & 0x40)
        layer->SetFont(8 + (flags & 0x0F), flags >> 4 & 3, g_first.c_str());
    layer->SetCursor(static_cast<int>(flags % 13) - 6, static_cast<int>(flags % 11) - 5);
    layer->Print(0, 0xFF8040, 0, text.c_str(), nullptr, nullptr);
    return 0;
}
