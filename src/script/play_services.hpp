// What the play reaches of the screens, save files and dialogs that are
// built elsewhere, and of the frame step, through one table. Tests install
// recording fakes; the program binds each row to its real function, or to
// an interim form that writes one debug line when it is used.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "shell/frame.hpp"
#include "shell/input.hpp"

namespace Game {

struct PlayServices {
    // The title screen for a start mode of 0 or 1: -1 back to the title,
    // 0 quit, 1 start, n >= 2 load slot n - 2.
    std::function<int(int startMode)> TitleScreen;
    std::function<void()> ShowBrandLogo;
    // "save00.dat": the system data, the scene flags and the seen pictures.
    std::function<void()> LoadSystemData;
    std::function<void()> SaveSystemData;
    // Restores the state blocks, the backlog, the variables and StartPage
    // from save file number n.
    std::function<void(int fileNumber)> LoadGame;
    // 1 when the quick save was written.
    std::function<int()> QuickSave;
    // The slot of the newest quick save, or -1.
    std::function<int()> FindQuickSave;
    // Before a load is requested: false, after the refusal box, when save
    // file n cannot be loaded (damaged, or a page the script lacks).
    std::function<bool(int fileNumber)> CheckSave;
    std::function<void()> BackLog;
    // 1 for yes.
    std::function<int(const std::string& textCp932)> ConfirmBox;
    std::function<void(const std::string& textCp932, int ms)> ShowNotice;
    std::function<void()> ReadDefaultHeroName;

    // The frame step and the input words (bound to the shell's). Without a
    // frame step (an empty row) the reader's wait ends at once.
    std::function<void()> WaitFrame;
    // The input word that ended the wait, 0 on time-out.
    std::function<uint32_t(uint32_t ms, int mask)> WaitInput;
    std::function<uint32_t()> WaitClick;
    std::function<uint32_t()> HeldKeys;
    std::function<uint32_t()> PressedKeys;
    std::function<void(int& x, int& y)> CursorPosition;
    std::function<void(int item, bool enabled)> EnableMenuItem;
    // The shell's request words: MenuRequest and LoadSlot.
    std::function<void(int request, int slot)> SetMenuRequest;
    std::function<int()> LoadSlot;
    // The debug level of the switches.
    std::function<int()> DebugLevel;
    // Publishes a state for the headless back end's awaits.
    std::function<void(const std::string& key, const std::string& value)> PublishState;
};

// The table in use: the program's bindings on first use.
PlayServices& Services();

// The rows every game command and screen uses; each does nothing (or gives
// 0) while its row is unbound.
void Frame();
uint32_t Held();
uint32_t Pressed();
uint32_t WaitInputFor(uint32_t ms, int mask);
void EnableMenu(int item, bool on);
void Publish(const std::string& key, const std::string& value);
// The interim bindings.
PlayServices DefaultPlayServices();

// Installs a table for the guard's lifetime (tests).
class ScopedPlayServices {
public:
    explicit ScopedPlayServices(PlayServices services);
    ~ScopedPlayServices();
    ScopedPlayServices(const ScopedPlayServices&) = delete;
    ScopedPlayServices& operator=(const ScopedPlayServices&) = delete;

private:
    PlayServices previous_;
};

// The two skip keys (left or right Shift, keypad 7 or 9).
inline constexpr uint32_t SkipKeys = InputSkip1 | InputSkip2;

} // namespace Game
