/*
 * Expands the hero name tags of a message in one pass over its CP932 bytes, bounded by the message
 * size.
 */
#include "script/name_tags.hpp"

#include <cstring>

#include "platform/text.hpp"
#include "script/game_state.hpp"

namespace Game {

std::string ReplaceNameTags(std::string_view text) {
    std::string out;
    size_t i = 0;
    // Reads past the end give 0, so the end of the text and a NUL stop the loop alike and looking
    // one byte ahead is always allowed.
    auto at = [&](size_t k) -> unsigned char { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0; };
    while (at(i) != 0 && out.size() <= MessageBytes) {
        unsigned char b = at(i);
        if (plat::IsSjisLead(b)) {
            if (at(i + 1) == 0)
                break;
            out.push_back(static_cast<char>(b));
            out.push_back(static_cast<char>(at(i + 1)));
            i += 2;
        } else if (b == '#' && (at(i + 1) == '1' || at(i + 1) == '2')) {
            // The name goes straight to the output and is not scanned again, so a "#1" inside a
            // name stays as typed.
            out += plat::CutCp932(HeroNameText(at(i + 1) == '1' ? State().System.heroFirst : State().System.heroLast),
                                  HeroNameBytes - 1);
            i += 2;
        } else {
            out.push_back(static_cast<char>(b));
            ++i;
        }
    }
    return out.size() > MessageBytes ? plat::CutCp932(out, MessageBytes) : out;
}

} // namespace Game
