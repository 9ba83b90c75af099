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

// The set is a function static, so it lasts for the whole run; insert reports true only for a name
// it has not held before, which keeps a call made every frame to one line of output.
void Note(const char* name) {
    static std::set<std::string> noted;
    if (noted.insert(name).second)
        DebugPrintf("stand-in: %s\n", name);
}

// These two remember what the setters below were last given, so that the getters, and through them
// the write-back in InitApplication, return the player's latest choice.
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
        // Reloading takes a call of its own: with a reload of 3, three calls count 3, 2, 1 down to
        // 0 and the fourth sets 3 again, a cycle of four. A reload of 0 comes here on every call.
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
    // InitDevices takes 0 as success; any other value would end the start-up with a message box.
    int Init(bool, int, int) override { return 0; }
    // Being always windowed, this display makes ToggleFullScreen put the menu bar back after
    // SwitchMode, and makes the tear-down record window mode.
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

ShellServices StandInServices() {
    ShellServices s;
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




    // PlayLoop checks this count after each round and asserts when it is not 0.
    s.CommandPoolUsed = [] { return 0; };
    return s;
}
