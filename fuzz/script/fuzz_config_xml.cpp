// "config.xml" as the screens read it: any text gives a tree (or none) and
// entries whose sizes stay in an image part's range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/config_xml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<DEFELEM> root = Game::ParseConfigXml(text);
    for (const char* element : {"sceneplay", "cgalbum"}) {
        Game::ConfigScreen s = Game::ReadConfigScreen(root.get(), element);
        if (s.width <= 0 || s.width > 32767 || s.height <= 0 || s.height > 32767)
            std::abort();
        for (const Game::ConfigEntry& e : s.entries)
            if (!e.hasFlag && !e.flag.empty())
                std::abort();
    }
    int x = 0, y = 0;
    Game::ScanPosition(text, x, y);
    return 0;
}
