// The game window: the class tree the pump dispatches messages to, the
// menu commands and the two request words through which they reach
// running game code (MenuRequest, LoadSlot).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/accelerators.hpp"
#include "platform/menu_model.hpp"
#include "platform/message.hpp"
#include "platform/window.hpp"
#include "shell/services.hpp"

// Menu 110's command ids.
enum MenuCommand : int {
    CmdExit = 40000,
    CmdToggleFullScreen = 40001,
    CmdNothing = 40002,
    CmdBackToTitle = 40003,
    CmdSpeedFirst = 40004, // 40004-40009 drawing speed
    CmdSpeedLast = 40009,
    CmdSave = 40010,
    CmdLoad = 40011,
    CmdStepBack = 40012,
    CmdDebugWindow = 40013,
    CmdFlagNumber = 40014,
    CmdWaitFirst = 40017, // 40017-40020 typing speed
    CmdWaitLast = 40020,
    CmdSkipFirst = 40021, // 40021-40025 skip speed
    CmdSkipLast = 40025,
    CmdSoundSettings = 40027,
    CmdSystemSettings = 40028,
    CmdHeroName = 40029,
    CmdManual = 40030,
};

class Window {
public:
    virtual ~Window();
    virtual void OnCreate() {}
    // The default handling of every message: nothing.
    virtual int WindowProc(const plat::Message& message);

    // The toolkit window, or null before Create / after Destroy.
    plat::GameWindow* Handle() const { return window_.get(); }
    // Makes the toolkit window with the object's menu and accelerators.
    void Create(std::string_view titleCp932, plat::MenuModel* menu, const plat::Accelerators* keys);
    void Destroy();
    int destroyed = 0;

private:
    std::unique_ptr<plat::GameWindow> window_;
};

class MainWindow : public Window {
public:
    int WindowProc(const plat::Message& message) override;
    // 0 without a display device, else 1.
    int ToggleFullScreen();

    ShellDisplay* display = nullptr;
    FrameScene* screen = nullptr;
    int active = 1;
    plat::MenuModel menu;
    plat::Accelerators accelerators;
    bool hasMenu = false;
};

class GameWindow : public MainWindow {
public:
    GameWindow();
    ~GameWindow() override;
    int WindowProc(const plat::Message& message) override;

    // Start-up (startup.cpp).
    int InitApplication(int argc, const char* const* argv);
    int InitDevices();

private:
    void OnCommand(int id);
};

// Dispatches Command(id) to the game window now.
void SendCommand(int id);
// The pump's dispatch.
void DispatchMessage(const plat::Message& message);
// Stores style 0..2 (the screen has no cursor sprite); others are refused.
void SelectCursorImage(int style);
void SetLoadSlot(int slot);
// The game window's menu model, or null.
plat::MenuModel* GameMenu();
// Greys or enables a command (when the menu exists).
void EnableCommand(int id, bool enabled);

// The typing- and skip-speed menu marks for an index, and back.
int WaitIndexCommand(int index);
int SkipIndexCommand(int index);
// The drawing-speed mark for a SkipFrame value.
int SkipFrameCommand(int skipFrame);
