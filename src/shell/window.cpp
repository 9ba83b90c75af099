// The game window's message handling and menu commands.
#include "platform/input_recorder.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "shell/globals.hpp"
#include "shell/input.hpp"
#include "shell/misc.hpp"
#include "shell/settings.hpp"
#include "shell/window.hpp"

namespace {

// Index -> menu mark.
constexpr int WaitMarks[4] = {40020, 40019, 40018, 40017};
// Not a plain reversal: index 0 has the lowest id, while 1 to 4 run down from 40025 to 40022.
// OnCommand's arithmetic for the skip ids must stay the inverse of this table.
constexpr int SkipMarks[5] = {40021, 40025, 40024, 40023, 40022};

// OnCommand finds a row by id - CmdSpeedFirst and does not compare the id field, so the rows must
// stay consecutive and in id order.
struct SpeedRow {
    int id;
    int counter;
    int reload;
};
constexpr SpeedRow SpeedRows[6] = {
    {40004, 0, 1}, {40005, 1, 2}, {40006, 3, 4}, {40007, 7, 8}, {40008, 15, 16}, {40009, 0, 0},
};

void Check(int first, int last, int id) {
    if (plat::MenuModel* menu = GameMenu())
        menu->CheckRadio(first, last, id);
}

} // namespace

// An index outside the table is marked as index 2, command 40018; the skip table below falls back
// to index 3, command 40023.
int WaitIndexCommand(int index) { return WaitMarks[index >= 0 && index < 4 ? index : 2]; }
int SkipIndexCommand(int index) { return SkipMarks[index >= 0 && index < 5 ? index : 3]; }

// Turns a stored SkipFrame back into the menu command. It must agree with the reload column of
// SpeedRows, which OnCommand stores: 4 gives 40006. A value without a case, such as 3, marks
// 40004.
int SkipFrameCommand(int skipFrame) {
    switch (skipFrame) {
    case 0: return 40009;
    case 2: return 40005;
    case 4: return 40006;
    case 8: return 40007;
    case 16: return 40008;
    default: return 40004;
    }
}

Window::~Window() { Destroy(); }

int Window::WindowProc(const plat::Message&) { return 0; }

void Window::Create(std::string_view titleCp932, plat::MenuModel* menu, const plat::Accelerators* keys) {
    window_ = plat::CreateGameWindow(titleCp932, menu, keys);
    // Called after window_ is set, so an override can already use the window.
    OnCreate();
}

void Window::Destroy() {
    // The test makes a second call harmless: GameWindow's destructor destroys the window and the
    // base destructor calls this again.
    if (window_) {
        window_->Destroy();
        window_.reset();
        destroyed = 1;
    }
}

int MainWindow::WindowProc(const plat::Message& message) {
    switch (message.kind) {
    case plat::MessageKind::Activate:
        plat::AcquireInput();
        return 0;
    case plat::MessageKind::Paint:
        // The primary surface is restored before painting on it. Both pointers are null until
        // InitDevices publishes the devices and again after the tear-down.
        if (display && display->PrimaryLost())
            display->RestorePrimary();
        if (display && screen)
            screen->PaintNow(message.rect, WindowPresent());
        return 0;
    case plat::MessageKind::ActivateApp:
        if (message.active) {
            active = 1;
            if (display)
                display->SetActive();
            // A loss seen when the program went to the back is repaired here, once it is in front
            // again. The primary is restored before the other surfaces.
            if (g_Shell.SurfaceLossPending) {
                g_Shell.SurfaceLossPending = 0;
                plat::AcquireInput();
                if (display) {
                    if (display->PrimaryLost())
                        display->RestorePrimary();
                    display->RestoreLostSurfaces();
                }
            }
        } else {
            if (display) {
                display->SetInactive();
                if (display->PrimaryLost())
                    g_Shell.SurfaceLossPending = 1;
            }
            active = 0;
        }
        plat::AcquireInput();
        return 0;
    case plat::MessageKind::MouseMove: {
        plat::GameWindow* w = Handle();
        // Only full screen with a menu goes further. There a move to the top two rows (y of 0 or
        // 1) shows a hidden bar, and the next move hides it again.
        if (!display || display->Windowed() || !hasMenu || !w)
            return Window::WindowProc(message);
        if (!w->MenuBarShown()) {
            if (message.y > 1)
                return Window::WindowProc(message);
            w->ShowMenuBar(true);
        } else {
            w->ShowMenuBar(false);
        }
        return 0;
    }
    default:
        return Window::WindowProc(message);
    }
}

int MainWindow::ToggleFullScreen() {
    if (!display)
        return 0;
    plat::GameWindow* w = Handle();
    if (display->Windowed()) {
        if (w)
            w->ShowMenuBar(false);
        display->SwitchMode(1);
        // Still windowed means the switch did not take effect, so the bar hidden before it is
        // shown again.
        if (display->Windowed() && hasMenu && w)
            w->ShowMenuBar(true);
    } else {
        if (hasMenu && w)
            w->ShowMenuBar(true);
        display->SwitchMode(0);
    }
    return 1;
}

GameWindow::GameWindow() { g_Shell.MainWindow = this; }

GameWindow::~GameWindow() {
    Destroy();
    // Clears the global only if it still names this window, so one registered later is kept.
    if (g_Shell.MainWindow == this)
        g_Shell.MainWindow = nullptr;
}

int GameWindow::WindowProc(const plat::Message& message) {
    switch (message.kind) {
    case plat::MessageKind::Close:
        // Only a flag is set; nothing is closed here. The second button is the default, so a stray
        // Enter does not quit.
        if (plat::MessageBox(true, plat::SjisView(u8"終了してもよろしいですか？"), plat::SjisView(u8"終了"),
                             plat::BoxYesNo | plat::BoxIconQuestion | plat::BoxDefaultSecond) ==
            plat::AnswerYes)
            g_Shell.QuitRequested = 1;
        return 0;
    case plat::MessageKind::Quit:
        // A signal: the settings are still written on the way out.
        g_Shell.QuitRequested = 1;
        return 0;
    case plat::MessageKind::ActivateApp:
        // The base handler goes first because it updates active, which is then copied.
        MainWindow::WindowProc(message);
        g_Shell.AppActive = active;
        if (g_Shell.Trace)
            DebugPrintf("trace: active %d\n", active);
        return 0;
    case plat::MessageKind::Char:
        PostCharInput(message.byte, message.keyData);
        return 0;
    case plat::MessageKind::Command:
        if (g_Shell.Trace)
            DebugPrintf("trace: command %d\n", message.id);
        OnCommand(message.id);
        return 0;
    default:
        return MainWindow::WindowProc(message);
    }
}

void GameWindow::OnCommand(int id) {
    ShellServices& s = Services();
    // Sent through the Close message, so the menu's exit asks the same question as closing the
    // window.
    if (id == CmdExit) {
        plat::Message close;
        close.kind = plat::MessageKind::Close;
        WindowProc(close);
    } else if (id == CmdToggleFullScreen) {
        ToggleFullScreen();
    } else if (id == CmdBackToTitle) {
        g_Shell.MenuRequest = 1;
    } else if (id >= CmdSpeedFirst && id <= CmdSpeedLast) {
        Check(CmdSpeedFirst, CmdSpeedLast, id);
        if (screen) {
            const SpeedRow& row = SpeedRows[id - CmdSpeedFirst];
            screen->SetFrameSkip(row.counter, row.reload);
            // The reload is what gets saved, so SkipFrameCommand marks the same entry at the next
            // start.
            g_Settings.SkipFrame = row.reload;
        }
    } else if (id == CmdSave) {
        if (s.OpenSaveLoadDialog(0) != -1)
            s.ShowNotice(plat::SjisView(u8"セーブしました").data(), 2000);
    } else if (id == CmdLoad) {
        const int slot = s.OpenSaveLoadDialog(1);
        if (slot != -1) {
            // The slot is stored before the request, because PlayLoop reads LoadSlot when the
            // request ends the round.
            SetLoadSlot(slot);
            g_Shell.MenuRequest = 2;
        }
    } else if (id == CmdStepBack) {
        plat::MenuModel* m = GameMenu();
        // SendCommand can bring this id without the menu, so the grey state is checked here too.
        if (m && m->IsEnabled(CmdStepBack) &&
            plat::MessageBox(true, plat::SjisView(u8"シナリオを少し戻ります。よろしいですか？"),
                             plat::SjisView(u8"確認"), plat::BoxYesNo) == plat::AnswerYes)
            g_Shell.MenuRequest = 3;
    } else if (id == CmdDebugWindow) {
        s.OpenDebugWindow();
    } else if (id == CmdFlagNumber) {
        s.OpenFlagNumberDialog();
    } else if (id >= CmdWaitFirst && id <= CmdWaitLast) {
        Check(CmdWaitFirst, CmdWaitLast, id);
        // The inverse of WaitMarks: with 40020 as the last id, 40018 gives index 2.
        s.SetMessageWait(CmdWaitLast - id);
    } else if (id >= CmdSkipFirst && id <= CmdSkipLast) {
        Check(CmdSkipFirst, CmdSkipLast, id);
        // The first id is index 0 and the others count down from the last: 40025 gives 1 and 40022
        // gives 4, as in SkipMarks.
        s.SetMessageSkip(id == CmdSkipFirst ? 0 : CmdSkipLast + 1 - id);
    } else if (id == CmdSoundSettings) {
        s.OpenSoundSettings();
    } else if (id == CmdSystemSettings) {
        s.OpenSystemSettings();
    } else if (id == CmdHeroName) {
        s.OpenHeroNameDialog();
    } else if (id == CmdManual) {
        s.ShowManual();
    }
    // 40002 and unknown ids: nothing.
}

void SendCommand(int id) {
    plat::Message m;
    m.kind = plat::MessageKind::Command;
    m.id = id;
    DispatchMessage(m);
}

// Runs the handler directly, not through a queue, so its work is done on return. Without a main
// window the message is dropped.
void DispatchMessage(const plat::Message& message) {
    if (g_Shell.MainWindow)
        g_Shell.MainWindow->WindowProc(message);
}

void SelectCursorImage(int style) {
    if (style < 0 || style > 2) {
        DebugPrintf("SelectCursorImage: style %d refused\n", style);
        return;
    }
    g_Shell.CursorImageStyle = style;
}

void SetLoadSlot(int slot) { g_Shell.LoadSlot = slot; }

// Null until InitApplication has filled the menu and set hasMenu, and again once the window is
// gone, so callers must test it.
plat::MenuModel* GameMenu() {
    if (!g_Shell.MainWindow || !g_Shell.MainWindow->hasMenu)
        return nullptr;
    return &g_Shell.MainWindow->menu;
}

void EnableCommand(int id, bool enabled) {
    if (plat::MenuModel* m = GameMenu())
        m->SetEnabled(id, enabled);
}
