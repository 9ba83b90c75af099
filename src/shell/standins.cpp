// Stand-ins for the calls whose subsystems are not in the program yet.
// Each writes "stand-in: NAME" to the debug output on first use.
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/menu_model.hpp"
#include "shell/exception.hpp"
#include "shell/frame.hpp"
#include "shell/globals.hpp"
#include "shell/input.hpp"
#include "shell/misc.hpp"
#include "shell/services.hpp"
#include "shell/settings.hpp"
#include "shell/standins.hpp"
#include "shell/window.hpp"

namespace {

void Note(const char* name) {
    static std::set<std::string> noted;
    if (noted.insert(name).second)
        DebugPrintf("stand-in: %s\n", name);
}

// What the archive and picture stand-ins hand out: never dereferenced.
alignas(16) unsigned char g_token[16];
template <typename T>
T* Token() {
    return reinterpret_cast<T*>(g_token);
}

int g_waitIndex = 0;
int g_skipIndex = 0;

class StandInScene : public FrameScene {
public:
    void Tick() override {}
    void Render(plat::PresentTarget*) override {
        // Counts down; draws (nothing) when the count runs out.
        if (counter_ > 0) {
            --counter_;
            return;
        }
        counter_ = reload_;
    }
    int FrameSkipCounter() const override { return counter_; }
    int FrameSkipReload() const override { return reload_; }
    void SetFrameSkip(int counter, int reload) override {
        counter_ = counter;
        reload_ = reload;
    }
    void PaintNow(const plat::Rect&, plat::PresentTarget*) override {}
    void DestroyScreen() override {}

private:
    int counter_ = 0;
    int reload_ = 0;
};


class StandInDisplay : public ShellDisplay {
public:
    int Init(bool, int, int) override { return 0; }
    bool Windowed() const override { return true; }
    void SwitchMode(int) override {}
    void Clear(uint32_t) override {}
    void SetActive() override {}
    void SetInactive() override {}
    bool PrimaryLost() const override { return false; }
    void RestorePrimary() override {}
    void RestoreLostSurfaces() override {}
    void RestoreDisplayMode() override {}
};

} // namespace

std::unique_ptr<FrameScene> CreateStandInScene() { return std::make_unique<StandInScene>(); }

std::unique_ptr<ShellDisplay> CreateStandInDisplay() { return std::make_unique<StandInDisplay>(); }

std::vector<uint8_t> TestCardPixels(int startMode) {
    static constexpr uint32_t Bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                         0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
    std::vector<uint8_t> bytes(static_cast<size_t>(ScreenWidth) * ScreenHeight * 4);
    const int grey = std::min(40 * (startMode + 1), 255);
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            uint32_t c = Bars[x / 100];
            if (x >= 16 && x < 48 && y >= 16 && y < 48)
                c = static_cast<uint32_t>(grey) * 0x010101u;
            uint8_t* p = &bytes[(static_cast<size_t>(y) * ScreenWidth + x) * 4];
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
            p[3] = 0;
        }
    return bytes;
}

int TestCardPlay(const char*, int startMode) {
    EnableCommand(CmdBackToTitle, true);
    EnableCommand(CmdLoad, true);
    if (plat::PresentTarget* target = WindowPresent()) {
        const std::vector<uint8_t> card = TestCardPixels(startMode);
        target->PresentRect(plat::Rect{0, 0, ScreenWidth, ScreenHeight}, card.data(), ScreenWidth * 4);
    }
    const uint32_t word = WaitInput(0, WaitOnClick);
    return (word & (InputCancel | InputMouseRight)) ? 0 : 1;
}

ShellServices StandInServices() {
    ShellServices s;
    s.PlayGame = [](const char* script, int mode) {
        Note("PlayGame");
        return TestCardPlay(script, mode);
    };
    s.LoadPicture = [](Archive* archive, const char* name) -> ShellPicture* {
        Note("LoadPicture");
        if (!archive)
            RaiseException("picture", 0, ErrorExit, "Script Error: file not found '%s'.", name);
        return Token<ShellPicture>();
    };
    s.ReleasePicture = [](ShellPicture*) {};
    s.SetMessageWait = [](int index) {
        Note("SetMessageWait");
        g_waitIndex = index;
    };
    s.SetMessageSkip = [](int index) {
        Note("SetMessageSkip");
        g_skipIndex = index;
    };
    s.GetMessageWaitIndex = [] { return g_waitIndex; };
    s.GetMessageSkipIndex = [] { return g_skipIndex; };
    s.ClearReadPageBitmap = [] { Note("ReadPageBitmap"); };
    s.ShowNotice = [](const char*, int) { Note("ShowNotice"); };
    s.ReadDefaultHeroName = [] { Note("ReadDefaultHeroName"); };
    s.ShowBrandLogo = [] { Note("ShowBrandLogo"); };



    s.ApplyBgmVolume = [](int, int) { Note("ApplyBgmVolume"); };
    s.ApplyVoiceVolume = [](int, int) { Note("ApplyVoiceVolume"); };
    s.ApplySeVolume = [](int, int) { Note("ApplySeVolume"); };
    s.OpenSoundSettings = [] { DebugPrintf("stand-in: OpenSoundSettings\n"); };
    s.OpenSystemSettings = [] { DebugPrintf("stand-in: OpenSystemSettings\n"); };
    s.OpenFlagNumberDialog = [] { DebugPrintf("stand-in: OpenFlagNumberDialog\n"); };

    s.CommandPoolUsed = [] { return 0; };
    return s;
}
