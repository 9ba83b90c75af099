/*
 * Builds the table of functions through which the shell reaches the game: GameServices starts from
 * DefaultServices and replaces entries with lambdas that forward to the archives, sound, drawing,
 * dialogs and script engine. BindShellState copies the shell's archives, data folder, main screen
 * and system picture into State() and installs the text hooks. Code that reads this state needs it
 * to run first, so the entries for the play, the default hero name and the brand logo call it
 * before their own work.
 */
#include "script/shell_bindings.hpp"

#include <cstring>

#include "archive/archive_loader.hpp"
#include "blend/blend.hpp"
#include "dxdraw/display_service.hpp"
#include "dxdraw/font_services.hpp"
#include "dxdraw/scene_services.hpp"
#include "dxdraw/screen.hpp"
#include "dxdraw/surface.hpp"
#include "dxdraw/text_layer.hpp"
#include "platform/audio/audio.hpp"
#include "platform/platform.hpp"
#include "script/play_saves.hpp"
#include "script/game_script.hpp"
#include "script/flag_number.hpp"
#include "script/game_state.hpp"
#include "script/pictures.hpp"
#include "script/debug_window.hpp"
#include "script/hero_name.hpp"
#include "script/prompts.hpp"
#include "script/play_services.hpp"
#include "script/settings.hpp"
#include "script/sound_commands.hpp"
#include "script/sound_facade.hpp"
#include "script/speed_tables.hpp"
#include "sound/sound.hpp"
#include "shell/globals.hpp"
#include "sound/wave.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/variables.hpp"

namespace Game {

// May run repeatedly: each call overwrites the same fields and hooks with what the shell holds at
// that moment.
void BindShellState() {
    GameState& g = State();
    g.ScriptArchive = g_Shell.ScriptArchive;
    g.SoundArchive = g_Shell.SoundArchive;
    g.DataDirectory = g_Shell.DataDirectory;
    g.MainScreen = SceneMainScreen(g_Shell.Scene);
    g.SystemPicture = g_Shell.SystemPicture ? g_Shell.SystemPicture->surface : nullptr;
    TextHooks& hooks = TextGlobal().hooks;
    // Reads at most HeroNameBytes - 1 bytes, so a field without a terminating zero still ends
    // there.
    auto name = [](const char* field) { return std::string(field, strnlen(field, HeroNameBytes - 1)); };
    // The hooks look into State() when they are called instead of capturing the text now, so a
    // name changed later is picked up without binding again.
    hooks.firstName = [name] { return name(State().System.heroFirst); };
    hooks.lastName = [name] { return name(State().System.heroLast); };
    hooks.systemPicture = [] { return State().SystemPicture; };
    // State 1 counts as playing, the same test PlayBgmOrVoice uses.
    hooks.voicePlaying = [](int channel) { return Sound().GetStreamChannelState(channel) == 1; };
    hooks.stopVoice = [](int channel) { StopChannel(channel); };
}

} // namespace Game

ShellServices GameServices() {
    // Entries that are set neither below nor by the Bind calls keep their default.
    ShellServices s = DefaultServices();

    // The play and the one picture loader.
    s.PlayGame = [](const char* startScript, int startMode) {
        Game::BindShellState();
        return Game::PlayGame(startScript, startMode);
    };
    s.LoadPicture = [](Archive* archive, const char* name) -> ShellPicture* {
        // The reference is held here while the ShellPicture is allocated, then release hands it to
        // the picture. ReleasePicture gives it back.
        SurfaceRef surface(Game::LoadPicture(archive, name, 0, 0));
        auto* picture = new ShellPicture;
        // The picture object is returned whatever LoadPicture gave, so a null surface has to be
        // looked for inside it.
        picture->surface = surface.release();
        return picture;
    };
    s.ReleasePicture = [](ShellPicture* picture) {
        if (!picture)
            return;
        // The surface reference is dropped before the holder is deleted, since deleting a
        // ShellPicture does not release it.
        if (picture->surface)
            picture->surface->Release();
        delete picture;
    };

    s.CreateArchive = [](const char* path) { return ::CreateArchive(path); };
    s.CreateDirectoryArchive = [](const char* folder) { return ::CreateDirectoryArchive(folder); };
    s.CloseArchive = [](Archive* archive) { ::CloseArchive(archive); };

    s.LoadSystemSounds = [](Archive* system) { ::LoadSystemSounds(system); };
    s.SoundInit = [](const SoundParams& p) {
        SoundInitParams params;
        params.enable = p.enable;
        params.samplesPerSec = p.rate;
        params.channels = static_cast<uint16_t>(p.channels);
        params.bitsPerSample = static_cast<uint16_t>(p.bits);
        params.cooperativeLevel = p.cooperativeLevel;
        params.highPriorityThread = p.highPriorityThread;
        params.createMusicDevice = p.musicDevice;
        // The headless platform mixes by hand, with no sound thread.
        const plat::audio::BackendChoice choice = plat::audio::BackendForPlatform(plat::Current().Name());
        // One choice sets both the backend and the thread. The same flag decides below whether the
        // listener is installed, so the sound is moved either by the thread or by virtual time,
        // not by both.
        params.backend = choice.backend;
        params.startThread = choice.startThread;
        // Initialisation comes before the listener is set, so this listener cannot call
        // SoundAdvance ahead of it.
        const int result = ::SoundInit(params);
        // Without the thread the headless frame step moves the sound by
        // its virtual time.
        if (!choice.startThread)
            plat::Current().SetVirtualTimeListener([](uint32_t ms) { ::SoundAdvance(ms); });
        return result;
    };
    s.SoundShutdown = [] {
        // The listener is removed first because it calls SoundAdvance, which must not arrive once
        // the sound has shut down.
        plat::Current().SetVirtualTimeListener({});
        ::SoundShutdown();
    };
    s.StopAllChannels = [] { ::StopAllChannels(); };
    s.SetMasterVolume = [](int attenuation) { ::SetMasterVolume(attenuation); };
    s.VolumeToAttenuation = [](int level) { return ::VolumeToAttenuation(level); };
    s.SetStreamSize = [](int streamSize) { StreamSizeSetting = streamSize; };

    s.InitBlitter = [] { ::InitBlitter(); };
    s.SetUseMmx = [](int on) { ::SetUseMmx(on); };

    // These take the table by reference and fill in entries of their own. Where an assignment
    // below names the same entry, the later one wins.
    BindSceneServices(s);
    BindFontServices(s);
    BindDisplayServices(s);

    s.OpenSaveLoadDialog = [](int mode) { return Game::OpenSaveLoadDialog(mode); };
    s.SetLastSavedSlot = [](int slot) { Game::SetLastSavedSlot(slot); };
    // The live variables and their snapshot are cleared by separate entries, so a full reset needs
    // both.
    s.ClearScriptVariables = [] { TextScript::ClearVariables(TextScript::Engine().variables); };
    s.ClearVariableSnapshot = [] { TextScript::ClearSnapshot(); };
    s.OpenHeroNameDialog = [] { Game::OpenHeroNameDialog(); };
    s.OpenDebugWindow = [] { Game::OpenDebugWindow(); };
    s.ShowManual = [] { Game::ShowManual(); };
    // The three volume entries share their functions with the sound dialog, so a setting gives the
    // same channel level from either side.
    s.ApplyBgmVolume = [](int enable, int volume) { Game::ApplyBgmVolume(enable, volume); };
    s.ApplyVoiceVolume = [](int enable, int volume) { Game::ApplyVoiceVolume(enable, volume); };
    s.ApplySeVolume = [](int enable, int volume) { Game::ApplySeVolume(enable, volume); };
    s.OpenSoundSettings = [] { Game::OpenSoundSettings(); };
    s.OpenSystemSettings = [] { Game::OpenSystemSettings(); };
    s.OpenFlagNumberDialog = [] { Game::OpenFlagNumberDialog(); };

    // The play's speed tables, read-page marks and pool; the notice, the
    // hero name and the brand logo through the play's services (one
    // implementation each).
    s.SetMessageWait = [](int index) { Game::SetMessageWait(index); };
    s.SetMessageSkip = [](int index) { Game::SetMessageSkip(index); };
    s.GetMessageWaitIndex = [] { return Game::GetMessageWaitIndex(); };
    s.GetMessageSkipIndex = [] { return Game::GetMessageSkipIndex(); };
    // Zeroes the marks in place, so the bitmap keeps its size.
    s.ClearReadPageBitmap = [] { Game::State().System.ReadPageBitmap.fill(0); };
    // A null text is turned into an empty one before it reaches the service.
    s.ShowNotice = [](const char* text, int ms) { Game::Services().ShowNotice(text ? text : "", ms); };
    // Both run before the first play: the archives and the scene are bound
    // here too.
    s.ReadDefaultHeroName = [] {
        Game::BindShellState();
        Game::Services().ReadDefaultHeroName();
    };
    s.ShowBrandLogo = [] {
        Game::BindShellState();
        Game::Services().ShowBrandLogo();
    };
    s.CommandPoolUsed = [] {
        // Only the used count is wanted, so the other outputs are passed as null.
        size_t used = 0;
        Game::GetCommandPoolStats(&used, nullptr, nullptr, nullptr);
        return static_cast<int>(used);
    };

    s.OperandPoolUsed = [] { return static_cast<int>(TextScript::Engine().operandPool.GetStats().used); };
    s.LinkPoolUsed = [] { return static_cast<int>(TextScript::Engine().linkPool.GetStats().used); };
    return s;
}
