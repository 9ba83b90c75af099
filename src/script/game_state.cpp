/*
 * Holds the one GameState object that the play code shares through State(), with the helpers that
 * keep its fixed-size fields well formed. Names are cut on the way in and bounded on the way out,
 * so a reader does not depend on a NUL being there. Records that come from a save pass through
 * SanitizeStateBlocks before their names are used.
 */
#include "script/game_state.hpp"

#include <cstdlib>
#include <cstring>

#include "platform/text.hpp"
#include "shell/misc.hpp"

namespace Game {

// The length is bounded by the array, so a record whose 31 bytes hold no NUL is still read within
// its limits.
std::string_view StateBlock::Name() const { return std::string_view(name, strnlen(name, sizeof name)); }

// Also serves as the constructor's body. Pointers are only set to null and nothing is released, so
// owners must let go of their objects beforehand. It must not call State(), whose object is still
// being built the first time.
void GameState::Reset() {
    RunningGameScript = nullptr;
    StartPage = -1;
    ReplayMode = SkipPrologue = TextOnPage = SkipMode = AutoMode = 0;
    TransitionBits = 0;
    SettingsChanged = 0;
    FlagNumber = 0;
    MessageWait = 200;
    MessageSkip = 600;
    AutoWait = 0;
    TextColor = 0x00FFFFFF;
    System = SystemData{};
    StateBlocks = {};
    Channels = {};
    BackLogList.clear();
    SeenPictureList.clear();
    ShownPicture = BackPicture = nullptr;
    PlayRootLayer = TopLayer = nullptr;
    PlayLayers.fill(nullptr);
    PictureSprite = nullptr;
    BlackCanvas = WhiteCanvas = nullptr;
    PlayMessageWindow = nullptr;
    MainScreen = nullptr;
    SystemPicture = nullptr;
    ScriptArchive = SoundArchive = nullptr;
    DataDirectory.clear();
    const char* trace = std::getenv("NUBERAKI_TRACE");
    Trace = trace && std::strcmp(trace, "1") == 0;
    PictureLoaded = nullptr;
    PictureReleased = nullptr;
}

GameState& State() {
    static GameState state;
    return state;
}

namespace {
constexpr int PageCount = ReadPageBytes * 8;
}

void SetPageFlag(int page) {
    if (page < 0 || page >= PageCount)
        return;
    // Page 10 is byte 1 with mask 0x20: bits count from the high end.
    State().System.ReadPageBitmap[static_cast<size_t>(page / 8)] |= static_cast<uint8_t>(0x80 >> (page % 8));
}

int TestPageFlag(int page) {
    if (page < 0 || page >= PageCount)
        return 0;
    return (State().System.ReadPageBitmap[static_cast<size_t>(page / 8)] & (0x80 >> (page % 8))) ? 1 : 0;
}

void SetStateBlock(StateBlockIndex index, int kind, std::string_view name) {
    StateBlock& block = State().StateBlocks[static_cast<size_t>(index)];
    block.kind = static_cast<uint8_t>(kind);
    std::string cut = plat::CutCp932(name.substr(0, name.find('\0')), sizeof block.name - 1);
    if (cut.size() < name.size())
        DebugPrintf("state: name '%s' is longer than %zu bytes and will not restore\n", cut.c_str(),
                    sizeof block.name - 1);
    // Clearing all 31 bytes removes the rest of a longer old name and guarantees the NUL after at
    // most 30 copied bytes.
    std::memset(block.name, 0, sizeof block.name);
    std::memcpy(block.name, cut.data(), cut.size());
}

bool IsValidStateName(const StateBlock& block) {
    size_t n = 0;
    while (n < sizeof block.name && block.name[n] != '\0') {
        char c = block.name[n];
        bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '@';
        if (!ok)
            return false;
        ++n;
    }
    // A name without a NUL counts 31 and is refused, as is an empty one. The character set leaves
    // out dots, slashes and every byte of a double-byte character.
    return n >= 1 && n <= 30;
}

int SanitizeStateBlocks() {
    int changed = 0;
    for (size_t i = 0; i < State().StateBlocks.size(); ++i) {
        StateBlock& block = State().StateBlocks[i];
        // Background kinds 0 and 1 are plain colours and carry no name, so an empty one is no
        // reason to change them.
        bool usesName = i == BackgroundBlock ? (block.kind == 2 || block.kind == 3) : block.kind != 0;
        if (usesName && !IsValidStateName(block)) {
            DebugPrintf("state: block %zu (kind %d) has no usable name; treated as none\n", i, block.kind);
            block.kind = 0;
            ++changed;
        }
    }
    return changed;
}

void AddBackLog(std::string text, const std::string* voice) {
    BackLogEntry entry;
    entry.text = std::move(text);
    // hasVoice records that a voice was given even if its name is empty; a null pointer leaves it
    // false.
    if (voice) {
        entry.voice = *voice;
        entry.hasVoice = true;
    }
    auto& list = State().BackLogList;
    list.push_back(std::move(entry));
    while (list.size() > static_cast<size_t>(BackLogLimit))
        list.pop_front();
}

std::string_view HeroNameText(const char (&field)[HeroNameBytes]) {
    // At most 63 bytes are read, so the last byte of the field is treated as the NUL's place
    // whatever it holds.
    return std::string_view(field, strnlen(field, HeroNameBytes - 1));
}

void StoreHeroName(char (&field)[HeroNameBytes], std::string_view nameCp932) {
    const std::string cut = plat::CutCp932(nameCp932, HeroNameBytes - 1);
    std::memset(field, 0, sizeof field);
    std::memcpy(field, cut.data(), cut.size());
}

} // namespace Game
