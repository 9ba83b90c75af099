// The settings write-back on any ini text: after the 20 keys are written
// and read back, the values equal what was written, every other line is
// unchanged, and a second write-back changes nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless_platform.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "shell/ini_file.hpp"
#include "shell/settings.hpp"

namespace {

// Takes the values to write from the front of the input.
class Consumer {
public:
    Consumer(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    int Int() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | Byte();
        return static_cast<int>(v & 0x7FFFFFFF);
    }
    std::string_view Rest() const {
        return {reinterpret_cast<const char*>(data_) + pos_, size_ - pos_};
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_ini: %s\n", what);
        std::abort();
    }
}

std::vector<std::string> OtherLines(const IniFile& ini) {
    std::vector<bool> isKey(ini.LineCount(), false);
    for (std::string_view key : SettingsKeys) {
        if (const auto index = ini.KeyLine(SettingsSection, key))
            isKey[*index] = true;
    }
    std::vector<std::string> lines;
    for (size_t i = 0; i < ini.LineCount(); ++i) {
        if (!isKey[i])
            lines.push_back(ini.Line(i));
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static plat::ScopedPlatform platform(std::make_unique<plat::HeadlessPlatform>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Consumer in(data, size);
    g_Settings.Reset();
    SettingsBlock& b = g_Settings.Block;
    const bool fullScreen = in.Byte() & 1;
    b.DisplaySpeed = in.Byte() & 1;
    b.TextSkip1 = in.Byte() & 1;
    b.TextSkip2 = in.Byte() & 1;
    for (uint8_t& c : b.BaseColor)
        c = in.Byte();
    std::string font;
    for (int n = in.Byte() % 32; n > 0; --n) {
        const char c = static_cast<char>(in.Byte());
        if (c != '\0' && c != '\r' && c != '\n')
            font += c;
    }
    font = plat::CutCp932(font, 31);
    if (font.empty())
        font = "x";
    std::memset(b.FontName, 0, sizeof b.FontName);
    std::memcpy(b.FontName, font.data(), font.size());
    for (uint8_t* v : {&b.EnableVoice, &b.EnableBgm, &b.EnableSe})
        *v = in.Byte();
    for (uint8_t* v : {&b.MainVolume, &b.BgmVolume, &b.VoiceVolume, &b.SeVolume})
        *v = in.Byte() % 101;
    for (int* v : {&g_Settings.SkipFrame, &g_Settings.RefreshRate, &g_Settings.SoundFreq,
                   &g_Settings.SoundPriority, &g_Settings.StreamSize})
        *v = in.Int();
    const int waitIndex = in.Byte() % 4;
    const int skipIndex = in.Byte() % 5;
    const std::string_view text = in.Rest();

    const SettingsState written = g_Settings;
    const IniFile before(text);
    Check(before.Text() == text, "the lines do not make up the text");
    const std::string after = UpdateSettingsText(text, fullScreen, waitIndex, skipIndex);

    g_Settings.Reset();
    ReadSettingsText(after);
    const SettingsState& read = g_Settings;
    Check(read.Block.FullScreen == (fullScreen ? 1 : 0), "FullScreen");
    SettingsBlock expected = written.Block;
    expected.FullScreen = read.Block.FullScreen;
    Check(std::memcmp(&read.Block, &expected, sizeof expected) == 0, "a SettingsBlock field");
    Check(read.SkipFrame == written.SkipFrame && read.RefreshRate == written.RefreshRate &&
              read.SoundFreq == written.SoundFreq && read.SoundPriority == written.SoundPriority &&
              read.StreamSize == written.StreamSize,
          "a sister setting");
    Check(read.MessageWaitIndex == waitIndex && read.MessageSkipIndex == skipIndex, "a menu index");

    // Every other line stays, byte for byte and in order; a section that
    // was missing is added at the end.
    const IniFile updated(after);
    std::vector<std::string> oldLines = OtherLines(before);
    std::vector<std::string> newLines = OtherLines(updated);
    if (!before.HasSection(SettingsSection)) {
        Check(!newLines.empty() && newLines.back() == "[NUBERAKI01]\r\n", "the added section");
        newLines.pop_back();
    }
    Check(oldLines.size() == newLines.size(), "the number of other lines");
    const bool unterminated = !text.empty() && text.back() != '\n';
    for (size_t i = 0; i < oldLines.size(); ++i) {
        const bool lastGotLineEnd =
            unterminated && i + 1 == oldLines.size() && before.Line(before.LineCount() - 1) == oldLines[i] &&
            newLines[i] == oldLines[i] + (oldLines[i].back() == '\r' ? "\n" : "\r\n");
        Check(newLines[i] == oldLines[i] || lastGotLineEnd, "another line changed");
    }

    Check(UpdateSettingsText(after, fullScreen, waitIndex, skipIndex) == after, "a second write-back");
    return 0;
}
