// Name tags in a message: the input's first 128 bytes are the two hero
// name fields (64 each, not necessarily terminated), the rest the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/text.hpp"
#include "script/game_state.hpp"
#include "script/name_tags.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 * Game::HeroNameBytes)
        return 0;
    Game::SystemData& sys = Game::State().System;
    std::memcpy(sys.heroFirst, data, Game::HeroNameBytes);
    std::memcpy(sys.heroLast, data + Game::HeroNameBytes, Game::HeroNameBytes);
    std::string_view text(reinterpret_cast<const char*>(data) + 2 * Game::HeroNameBytes,
                          size - 2 * Game::HeroNameBytes);
    std::string out = Game::ReplaceNameTags(text);
    if (out.size() > Game::MessageBytes || out.find('\0') != std::string::npos)
        __builtin_trap();
    // Never ends in a lone lead byte.
    size_t i = 0;
    while (i < out.size())
        i += plat::IsSjisLead(static_cast<unsigned char>(out[i])) ? 2 : 1;
    if (i != out.size())
        __builtin_trap();
    return 0;
}
