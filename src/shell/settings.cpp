/*
 * Turns the ini text into g_Settings and back. On reading, the file's bytes go through IniFile and
 * SettingsReader, which supplies a default for each key, and the numbers are brought into range
 * before they are stored. A missing file is read as empty text, the same path Reset takes to set
 * the defaults. On writing, the file's present text is loaded again and only the known keys are
 * set in it. The screen mode and the two message indexes are then taken from the caller's
 * arguments, not from g_Settings.
 */
#include "shell/settings.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/files.hpp"
#include "platform/text.hpp"
#include "shell/ini_file.hpp"
#include "shell/misc.hpp"

SettingsState g_Settings;

namespace {

// "ＭＳ 明朝"
constexpr std::string_view kDefaultFont = "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9";
constexpr uint8_t kDefaultColor[4] = {64, 64, 240, 160};

// Clamps before the cast, which alone would wrap: 300 would become 44 instead of 255.
uint8_t ClampByte(int value, int high = 255) { return static_cast<uint8_t>(std::clamp(value, 0, high)); }

void SetFontName(SettingsBlock& block, std::string_view name) {
    // Leaves room for a terminating zero. Clearing the whole field then removes what a longer
    // earlier name left behind.
    const std::string cut = plat::CutCp932(name, sizeof block.FontName - 1);
    std::memset(block.FontName, 0, sizeof block.FontName);
    std::memcpy(block.FontName, cut.data(), cut.size());
}

// One "%d" of a scanf: blanks, a sign and at least one digit.
std::optional<int> ScanInt(std::string_view text, size_t& pos) {
    size_t i = pos;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    // A sign without a digit is no number here, whereas AtoI would read it as 0.
    size_t digits = i;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-'))
        ++digits;
    if (digits >= text.size() || text[digits] < '0' || text[digits] > '9')
        return std::nullopt;
    size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    // The position moves only on success, to just after the last digit, where ReadBaseColor
    // expects the comma.
    pos = end;
    return AtoI(text.substr(i, end - i));
}

// "%d,%d,%d,%d"; a component that is not there keeps its default.
void ReadBaseColor(uint8_t (&color)[4], std::string_view text) {
    // Defaults go in first, so each early return leaves the remaining components set: "10,20"
    // gives 10, 20, 240, 160.
    std::copy(std::begin(kDefaultColor), std::end(kDefaultColor), color);
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            // The comma must directly follow the number. "10 ,20" stops after the first component,
            // while a blank after the comma is skipped by ScanInt.
            if (pos >= text.size() || text[pos] != ',')
                return;
            ++pos;
        }
        const auto value = ScanInt(text, pos);
        if (!value)
            return;
        color[i] = ClampByte(*value);
    }
}

// Reads the settings text: every key with its default.
class SettingsReader {
public:
    explicit SettingsReader(const IniFile& ini) : ini_(ini) {}

    // An empty value counts as absent.
    std::string Text(std::string_view key, std::string_view fallback) const {
        auto value = ini_.Get(SettingsSection, key);
        if (!value || value->empty())
            return std::string(fallback);
        return *value;
    }
    // The default replaces only an absent or empty value. Text that is no number goes through AtoI
    // and gives 0, so "MainVolume=abc" is 0, not 50.
    int Int(std::string_view key, std::string_view fallback) const { return AtoI(Text(key, fallback)); }
    // A negative number gives `negative`.
    int NonNegative(std::string_view key, int fallback, int negative) const {
        // The two fallbacks can differ: EnableBgm is 1 when absent but 0 when negative.
        const int value = Int(key, std::to_string(fallback));
        return value < 0 ? negative : value;
    }

private:
    // A reference only, so the IniFile must outlive the reader.
    const IniFile& ini_;
};

// Copies nothing; the view is valid only while the vector lives unchanged.
std::string_view AsText(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Assigns every field that has a key, so a key missing from the new text returns to its default
// instead of keeping the earlier value.
void ApplySettingsText(SettingsState& settings, std::string_view text) {
    const IniFile ini(text);
    const SettingsReader in(ini);
    SettingsBlock& b = settings.Block;

    // "2", the default, and any text but "0" and "1" mean window mode.
    b.FullScreen = in.Text("FullScreen", "2") == "1" ? 1 : 0;
    b.DisplaySpeed = ClampByte(in.Int("DisplaySpeed", "0"));
    b.TextSkip1 = ClampByte(in.Int("TextSkip1", "1"));
    b.TextSkip2 = ClampByte(in.Int("TextSkip2", "1"));
    ReadBaseColor(b.BaseColor, in.Text("BaseColor", "64,64,240,160"));
    SetFontName(b, in.Text("FontName", kDefaultFont));
    b.EnableVoice = ClampByte(in.NonNegative("EnableVoice", 1, 0));
    b.EnableBgm = ClampByte(in.NonNegative("EnableBgm", 1, 0));
    b.EnableSe = ClampByte(in.NonNegative("EnableSe", 1, 0));
    b.MainVolume = ClampByte(in.Int("MainVolume", "50"), 100);
    b.BgmVolume = ClampByte(in.Int("BgmVolume", "50"), 100);
    b.VoiceVolume = ClampByte(in.Int("VoiceVolume", "50"), 100);
    b.SeVolume = ClampByte(in.Int("SeVolume", "50"), 100);
    settings.SkipFrame = in.NonNegative("SkipFrame", 1, 1);
    settings.RefreshRate = in.NonNegative("RefreshRate", 0, 0);
    settings.SoundFreq = in.NonNegative("SoundFreq", 0, 0);
    settings.SoundPriority = in.NonNegative("SoundPriority", 0, 0);
    settings.StreamSize = in.NonNegative("StreamSize", 4, 4);
    // They index the 4- and 5-entry speed tables.
    const int wait = in.NonNegative("MessageWait", 2, 2);
    // A value past the table goes back to the default, not to the nearest end: 7 gives 2, while 3
    // stays 3.
    settings.MessageWaitIndex = wait > 3 ? 2 : wait;
    const int skip = in.NonNegative("MessageSkip", 3, 3);
    settings.MessageSkipIndex = skip > 4 ? 3 : skip;
    settings.Options = in.Text("Options", "");
}

} // namespace

void SettingsState::Reset() {
    // These have no key in the settings text, so ApplySettingsText would leave them as they were.
    DebugLevel = ForceArchives = RelativeMouse = NoMmx = SelectDriver = ExtraFlag = 0;
    SoundEnabled = 1;
    OptionPath.clear();
    ProgramDirectory.clear();
    ApplySettingsText(*this, {}); // the defaults of a missing file
}

// Joined without a separator, so ProgramDirectory must end in one or be empty.
std::string SettingsFilePath() { return g_Settings.ProgramDirectory + "nuberaki01.ini"; }

void ReadSettingsText(std::string_view text) { ApplySettingsText(g_Settings, text); }

void ReadSettings(std::string_view file) {
    std::optional<std::vector<uint8_t>> bytes;
    // A file that is missing or cannot be read leaves bytes empty, and the defaults apply.
    if (const auto found = plat::FindFile(file))
        bytes = plat::ReadFile(*found);
    ReadSettingsText(bytes ? AsText(*bytes) : std::string_view());
}

std::string UpdateSettingsText(std::string_view text, bool fullScreen, int waitIndex, int skipIndex) {
    IniFile ini(text);
    const SettingsBlock& b = g_Settings.Block;
    // Paired with SettingsKeys by position, so both must keep the same order, and a new key needs
    // its value at the same index. DisplaySpeed and the two TextSkip values are reduced to 0 or 1
    // here: a stored 5 is written as 1.
    const std::string values[20] = {
        fullScreen ? "1" : "0",
        b.DisplaySpeed ? "1" : "0",
        b.TextSkip1 ? "1" : "0",
        b.TextSkip2 ? "1" : "0",
        FormatText("%d,%d,%d,%d", b.BaseColor[0], b.BaseColor[1], b.BaseColor[2], b.BaseColor[3]),
        std::string(b.FontName, strnlen(b.FontName, sizeof b.FontName)),
        std::to_string(b.EnableVoice),
        std::to_string(b.EnableBgm),
        std::to_string(b.EnableSe),
        std::to_string(b.MainVolume),
        std::to_string(b.BgmVolume),
        std::to_string(b.VoiceVolume),
        std::to_string(b.SeVolume),
        std::to_string(g_Settings.SkipFrame),
        std::to_string(g_Settings.RefreshRate),
        std::to_string(g_Settings.SoundFreq),
        std::to_string(g_Settings.SoundPriority),
        std::to_string(g_Settings.StreamSize),
        std::to_string(waitIndex),
        std::to_string(skipIndex),
    };
    for (size_t i = 0; i < std::size(SettingsKeys); ++i)
        ini.Set(SettingsSection, SettingsKeys[i], values[i]);
    return ini.Text();
}

bool WriteSettings(std::string_view file, bool fullScreen, int waitIndex, int skipIndex) {
    // The file as it is at exit, rewritten under its own name.
    std::string target(file);
    std::optional<std::vector<uint8_t>> bytes;
    if (const auto found = plat::FindFile(file)) {
        bytes = plat::ReadFile(*found);
        // Found but unreadable is kept apart from not found: only a missing file may start from
        // empty text.
        if (!bytes) {
            // Writing now would lose its other lines.
            DebugPrintf("WriteSettings: cannot read %s\n", found->c_str());
            return false;
        }
        // Writes to the name that was found; if it is spelled differently from the one asked for,
        // using the latter could leave two files.
        target = found->string();
    }
    // With no file yet, this builds a new text holding the section and all its keys.
    const std::string text = UpdateSettingsText(bytes ? AsText(*bytes) : std::string_view(), fullScreen,
                                                waitIndex, skipIndex);
    if (!plat::WriteFileAtomic(target, text.data(), text.size())) {
        DebugPrintf("WriteSettings: cannot write %s\n", target.c_str());
        return false;
    }
    return true;
}
