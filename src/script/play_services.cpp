/*
 * Keeps the one table of callbacks through which the play reaches screens, save files, input and
 * the frame step. Current() creates it with the default bindings on first use, and Services()
 * hands out a reference to it. The small functions such as Frame() and Held() look the row up on
 * each call, so a table swapped in by ScopedPlayServices takes effect at once.
 */
#include "script/play_services.hpp"

#include <utility>

#include "script/backlog.hpp"
#include "platform/platform.hpp"
#include "script/config_xml.hpp"
#include "script/game_state.hpp"
#include "script/play_saves.hpp"
#include "script/prompts.hpp"
#include "script/title.hpp"
#include "shell/frame.hpp"
#include "shell/globals.hpp"
#include "shell/input.hpp"
#include "shell/misc.hpp"
#include "shell/window.hpp"
#include "shell/settings.hpp"

namespace Game {

PlayServices DefaultPlayServices() {
    PlayServices s;
    s.TitleScreen = [](int) { return TitleScreen(); };
    s.ShowBrandLogo = [] { ShowBrandLogo(); };
    s.LoadSystemData = [] { DebugPrintf("play: interim system data: kept in memory\n"); };
    s.SaveSystemData = [] { DebugPrintf("play: interim system data: not written\n"); };
    s.LoadGame = [](int fileNumber) { DebugPrintf("play: interim load of save %d: nothing loaded\n", fileNumber); };
    // The interim answers are the "nothing happened" values of their rows: 0 for no quick save
    // written, -1 for none found.
    s.QuickSave = [] {
        DebugPrintf("play: interim quick save: not written\n");
        return 0;
    };
    s.FindQuickSave = [] {
        DebugPrintf("play: interim quick save search: none\n");
        return -1;
    };
    s.BackLog = [] { BackLog(); };
    s.ConfirmBox = [](const std::string& question) { return Game::ConfirmBox(question); };
    s.ShowNotice = [](const std::string& text, int ms) { Game::ShowNotice(text, ms); };
    s.ReadDefaultHeroName = [] { ReadDefaultHeroName(); };
    s.DebugLevel = [] { return g_Settings.DebugLevel; };
    // The shell's frame step, input words, menu and request words.
    s.WaitFrame = [] { ::WaitFrame(); };
    s.WaitInput = [](uint32_t ms, int mask) { return ::WaitInput(ms, mask); };
    s.WaitClick = [] { return ::WaitClick(); };
    s.HeldKeys = [] { return g_Input.HeldKeys; };
    s.PressedKeys = [] { return g_Input.PressedKeys; };
    s.CursorPosition = [](int& x, int& y) {
        x = g_Input.CursorX;
        y = g_Input.CursorY;
    };
    s.EnableMenuItem = [](int item, bool on) { EnableCommand(item, on); };
    // The slot is stored before the request, so code that sees the new MenuRequest finds the
    // matching slot.
    s.SetMenuRequest = [](int request, int slot) {
        g_Shell.LoadSlot = slot;
        g_Shell.MenuRequest = request;
    };
    s.LoadSlot = [] { return g_Shell.LoadSlot; };
    s.PublishState = [](const std::string& key, const std::string& value) { plat::PublishState(key, value); };
    // Comes last and receives the table by reference, so the rows it sets replace the interim ones
    // above.
    BindSaveServices(s);
    return s;
}

namespace {
PlayServices& Current() {
    // A local static is built on the first call, not at program start, so the bindings do not
    // depend on the order in which globals are initialised.
    static PlayServices services = DefaultPlayServices();
    return services;
}
} // namespace

PlayServices& Services() { return Current(); }

void Frame() {
    // Services() returns a plain reference, so an empty std::function must be tested for here;
    // calling one throws std::bad_function_call.
    if (Services().WaitFrame)
        Services().WaitFrame();
}

uint32_t Held() { return Services().HeldKeys ? Services().HeldKeys() : 0; }
uint32_t Pressed() { return Services().PressedKeys ? Services().PressedKeys() : 0; }

uint32_t WaitInputFor(uint32_t ms, int mask) { return Services().WaitInput ? Services().WaitInput(ms, mask) : 0; }

void EnableMenu(int item, bool on) {
    if (Services().EnableMenuItem)
        Services().EnableMenuItem(item, on);
}

void Publish(const std::string& key, const std::string& value) {
    if (Services().PublishState)
        Services().PublishState(key, value);
}

// The old table is moved into the guard and moved back by the destructor, so nested guards must
// end in reverse order. If A were destroyed before a later B, B would afterwards put A's table
// back.
ScopedPlayServices::ScopedPlayServices(PlayServices services) : previous_(std::move(Current())) {
    Current() = std::move(services);
}

ScopedPlayServices::~ScopedPlayServices() { Current() = std::move(previous_); }

} // namespace Game
