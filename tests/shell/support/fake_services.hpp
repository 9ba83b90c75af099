// Recording fakes of the shell's outward calls, and the fixture of the
// frame, input, window and start-up tests: a headless platform, fresh
// shell state and a game window with menu 110.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/globals.hpp"
#include "shell/input.hpp"
#include "shell/services.hpp"
#include "shell/window.hpp"
#include "shell/shell_test.hpp"

class FakeServices {
public:
    // Every call by name, in order ("PlayGame 1", "SoundShutdown", ...).
    std::vector<std::string> log;

    // PlayGame: the hook when set, else the next of results (0 when none).
    std::function<int(int mode)> play;
    std::deque<int> playResults;

    uint32_t directXLevel = 0x800;
    int displayInit = 0;
    bool fullScreenWorks = false; // SwitchMode succeeds
    int soundInit = 0;
    int inputInit = 1;
    int operandUsed = 0, linkUsed = 0, commandUsed = 0;
    int saveLoadResult = -1;
    bool systemPictureMissing = false; // LoadPicture of a null archive raises
    std::function<void()> initBlitter;
    // Virtual ms the scene's Render takes (the headless clock moves by it).
    uint32_t renderMs = 0;
    int waitIndex = 2, skipIndex = 3;
    SoundParams soundParams{};
    // Called with every entry as it is logged.
    std::function<void(const std::string&)> onCall;
    int masterVolume = -1;

    ShellServices Make();
    bool Called(const std::string& entry) const;
    // Index of the first entry equal to name, or -1.
    int IndexOf(const std::string& entry) const;
};

class WindowTest : public ShellTest {
protected:
    WindowTest();
    ~WindowTest() override;

    // The window of InitApplication without the devices: menu (with the
    // debug popup when debug), accelerators, the toolkit window.
    void OpenWindow(bool debug = false);
    // A fake scene and display bound to the window (as InitDevices does).
    void AttachDevices();
    plat::MenuModel& Menu() { return window_->menu; }
    GameWindow& Win() { return *window_; }
    void Script(const char* utf8) { Headless().LoadInputScript(utf8); }
    std::vector<std::string> Lines();
    bool HasLine(std::string_view line);

    FakeServices fakes_;
    std::unique_ptr<ScopedServices> services_;
    std::unique_ptr<GameWindow> window_;
    std::unique_ptr<FrameScene> scene_;
    std::unique_ptr<ShellDisplay> display_;
};
