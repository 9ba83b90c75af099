// The backlog's layout over texts as a save file may hold them: the input
// is split at NUL bytes into entries; an entry starting with 'V' has the
// next five bytes as its voice name.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <string_view>

#include "platform/text.hpp"
#include "script/backlog.hpp"

namespace {

// Trapping ends the process, which makes the fuzzer report the input.
void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::deque<Game::BackLogEntry> entries;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Allowing start to equal the size gives an empty input one empty entry, and "a" followed by
    // NUL gives "a" and an empty one.
    for (size_t start = 0; start <= input.size() && entries.size() < Game::BackLogLimit;) {
        size_t end = input.find('\0', start);
        if (end == std::string_view::npos)
            end = input.size();
        Game::BackLogEntry e;
        std::string_view chunk = input.substr(start, end - start);
        if (!chunk.empty() && chunk[0] == 'V') {
            e.hasVoice = true;
            e.voice = std::string(chunk.substr(1, 5));
            // "Vabcdefgh" gives the voice "abcde" and the text "fgh"; the minimum lets a short
            // "Vab" leave an empty text instead of cutting past the end.
            chunk.remove_prefix(std::min<size_t>(6, chunk.size()));
        }
        e.text = std::string(chunk);
        entries.push_back(std::move(e));
        start = end + 1;
    }
    // The lines point into the texts of the entries, so the deque must stay unchanged from here
    // on.
    const Game::BackLogLayout layout = Game::LayoutBackLog(entries);
    // Both indexes run on across the entries, which ties the order of lines and hot spots to the
    // order of entries.
    size_t line = 0, spot = 0;
    for (const Game::BackLogEntry& e : entries) {
        const std::string_view text = e.text;
        // Character boundaries: a lead byte and a trail byte are one.
        std::set<size_t> starts;
        for (size_t i = 0; i < text.size();) {
            starts.insert(i);
            const bool pair = plat::IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
                              static_cast<unsigned char>(text[i + 1]) >= 0x40 &&
                              static_cast<unsigned char>(text[i + 1]) != 0x7F &&
                              static_cast<unsigned char>(text[i + 1]) <= 0xFC;
            i += pair ? 2 : 1;
        }
        // The end of the text counts as a boundary too, since an empty line may start there.
        starts.insert(text.size());
        if (e.hasVoice) {
            Check(spot < layout.hotSpots.size() && layout.hotSpots[spot].top == static_cast<int>(line) * 24);
            ++spot;
        }
        size_t bytes = 0;
        // An entry's lines run up to a blank one. The bounds check comes first, so a missing blank
        // line traps instead of reading past the end.
        for (;; ++line) {
            Check(line < layout.lines.size());
            const Game::BackLogLine& l = layout.lines[line];
            if (l.blank)
                break;
            Check(l.bytes.size() <= static_cast<size_t>(Game::BackLogLineBytes));
            Check(l.bytes.find('\n') == std::string_view::npos);
            // The offset is unsigned, so a line that begins before the text becomes a huge value
            // and fails the next check.
            const size_t offset = static_cast<size_t>(l.bytes.data() - text.data());
            Check(offset <= text.size() && offset + l.bytes.size() <= text.size());
            // A line starting at any other offset would have split a two-byte character.
            Check(starts.count(offset) == 1);
            bytes += l.bytes.size();
        }
        ++line;
        size_t feeds = 0;
        for (char c : text)
            feeds += c == '\n';
        // Line feeds are the only bytes a layout may leave out: "ab\ncd" has 4 bytes in lines plus
        // 1 feed, 5 in all.
        Check(bytes + feeds == text.size());
    }
    // Nothing may be left over once the last entry has been matched.
    Check(line == layout.lines.size() && spot == layout.hotSpots.size());
    const int lines = layout.LineCount();
    // Only a backlog longer than the view can scroll; its top line then ranges from 0 to the line
    // count less the visible lines.
    if (lines > Game::BackLogVisibleLines) {
        for (int top : {0, lines - Game::BackLogVisibleLines, (lines - Game::BackLogVisibleLines) / 2}) {
            const int y = Game::BackLogKnobY(top, lines);
            Check(y >= Game::BackLogKnobTop && y <= Game::BackLogKnobBottom);
        }
        for (int y : {Game::BackLogKnobTop, Game::BackLogKnobBottom, 300}) {
            const int top = Game::BackLogDragTopLine(y, lines);
            Check(top >= 0 && top <= lines - Game::BackLogVisibleLines);
        }
    }
    return 0;
}
