/*
 * Loads the configuration text from the script archive, parses it into an element tree and turns
 * parts of that tree into plain values. The screens pass the tree and an element name to
 * ReadConfigScreen, whose result holds its own strings and so can outlive the tree;
 * ReadDefaultHeroName loads a tree itself and writes into the shared system data. Missing or
 * malformed values do not stop a read: a default takes their place.
 */
#include "script/config_xml.hpp"

#include <climits>
#include <cstring>

#include "archive/archive_loader.hpp"
#include "archive/defparse.hpp"
#include "platform/text.hpp"
#include "script/game_state.hpp"
#include "script/savedata.hpp"
#include "shell/misc.hpp"

namespace Game {

namespace {

constexpr const char* ConfigName = "config.xml";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// One "%d": blanks, a sign, digits; saturated at the int range.
bool ScanInt(std::string_view s, size_t& i, int& out) {
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    const size_t digits = i;
    long long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Stops growing once past INT_MAX, so v cannot overflow, yet the remaining digits are
        // still consumed and the comma after them is found. "99999999999" stops at 9999999999 and
        // comes out as INT_MAX.
        if (v <= INT_MAX)
            v = v * 10 + (s[i] - '0');
        ++i;
    }
    // A sign without digits is no number, and out stays as it was.
    if (i == digits)
        return false;
    v = negative ? -v : v;
    out = static_cast<int>(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v);
    return true;
}

void CopyHeroName(char (&dst)[HeroNameBytes], const std::string& value) {
    const std::string name =
        ReadHeroName(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(value.data()), value.size()));
    // Clearing the whole array and copying at most one byte less than its size keeps the name
    // terminated and leaves no rest of a longer one.
    std::memset(dst, 0, sizeof dst);
    std::memcpy(dst, name.data(), std::min(name.size(), sizeof dst - 1));
}

} // namespace

std::unique_ptr<DEFELEM> ParseConfigXml(std::string_view text) {
    DefParse parser;
    TextCharSource source(text);
    DefTreeBuilder builder;
    if (parser.Parse(&source, &DefTreeBuilder::kCallbacks, &builder, DefParseTrim) == DefParseSyntaxError)
        DebugPrintf("%s(%d): syntax error\n", ConfigName, parser.Line());
    return builder.TakeRoot();
}

std::unique_ptr<DEFELEM> ReadConfigXml() {
    Archive* archive = State().ScriptArchive;
    if (!ArchiveFileExists(archive, ConfigName)) {
        DebugPrintf("%s: not found\n", ConfigName);
        return nullptr;
    }
    std::vector<char> text = LoadArchiveText(archive, ConfigName);
    // The text ends at its first NUL, or at the buffer's end if it has none.
    return ParseConfigXml(std::string_view(text.data(), strnlen(text.data(), text.size())));
}

int ConfigDimension(std::string_view value, int fallback) {
    // Five characters at most keep v below 100000, so the product cannot overflow. "00140" gives
    // 140, while "0", "+140" and "40000" give the fallback.
    if (value.empty() || value.size() > 5)
        return fallback;
    int v = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return fallback;
        v = v * 10 + (c - '0');
    }
    return v > 0 && v <= 32767 ? v : fallback;
}

// Blanks may precede either number but not the comma: "12, -5" gives 12 and -5, "12 ,5" fails.
// Whatever follows the second number is ignored.
bool ScanPosition(std::string_view value, int& x, int& y) {
    size_t i = 0;
    int a = 0, b = 0;
    if (!ScanInt(value, i, a) || i >= value.size() || value[i] != ',')
        return false;
    ++i;
    if (!ScanInt(value, i, b))
        return false;
    x = a;
    y = b;
    return true;
}

ConfigScreen ReadConfigScreen(const DEFELEM* root, std::string_view element) {
    ConfigScreen screen;
    const DEFELEM* e = root ? root->FindChild(element) : nullptr;
    if (!e) {
        DebugPrintf("%s: no %.*s\n", ConfigName, static_cast<int>(element.size()), element.data());
        return screen;
    }
    screen.width = ConfigDimension(AttributeOr(e, "width", ""), DefaultThumbWidth);
    screen.height = ConfigDimension(AttributeOr(e, "height", ""), DefaultThumbHeight);
    for (const DEFELEM* cg : e->FindChildren("cg")) {
        ConfigEntry entry;
        const std::string pos = AttributeOr(cg, "pos", "");
        // An entry with a bad position is reported but kept at (0, 0), so the entries after it
        // keep their index.
        if (!ScanPosition(pos, entry.x, entry.y))
            DebugPrintf("%s: %.*s entry %zu: pos \"%s\" is not x,y\n", ConfigName, static_cast<int>(element.size()),
                        element.data(), screen.entries.size(), pos.c_str());
        // Kept apart from the text, as a missing flag and an empty one both read as "".
        entry.hasFlag = cg->FindAttribute("flag") != nullptr;
        entry.flag = AttributeOr(cg, "flag", "");
        entry.text = cg->GetText();
        screen.entries.push_back(std::move(entry));
    }
    return screen;
}

bool HoldsFolded(const std::vector<std::string>& list, std::string_view name) {
    for (const std::string& item : list)
        if (plat::CompareFoldCp932(item, name) == 0)
            return true;
    return false;
}

bool IsUnlocked(const ConfigEntry& entry, const std::vector<std::string>& list) {
    return entry.hasFlag && HoldsFolded(list, entry.flag);
}

void ReadDefaultHeroName() {
    SystemData& system = State().System;
    std::unique_ptr<DEFELEM> root = ReadConfigXml();
    const DEFELEM* systemElement = root ? root->FindChild("system") : nullptr;
    const DEFELEM* name = systemElement ? systemElement->FindChild("name") : nullptr;
    if (!name)
        DebugPrintf("%s: no system > name; the hero's names are empty\n", ConfigName);
    // Runs for both parts even without the element, so neither name keeps an earlier value. A
    // missing element is reported once above, a missing attribute once for each part.
    for (const char* part : {"first", "last"}) {
        const bool present = name && name->FindAttribute(part);
        if (name && !present)
            DebugPrintf("%s: system > name has no %s; it is empty\n", ConfigName, part);
        CopyHeroName(std::strcmp(part, "first") == 0 ? system.heroFirst : system.heroLast,
                     AttributeOr(name, part, ""));
    }
}

} // namespace Game
