// The three nested start-up functions, the play loop and the tear-down.
// Each layer releases what it made in a guard, so every exit path (a
// device failure, an exception, a signal) undoes it and the settings are
// written back.
#include <cinttypes>
#include <exception>
#include <stdexcept>
#include <utility>

#include "platform/files.hpp"
#include "platform/instance_lock.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "platform/window.hpp"
#include "shell/act.hpp"
#include "shell/command_line.hpp"
#include "shell/frame.hpp"
#include "shell/globals.hpp"
#include "shell/input.hpp"
#include "shell/misc.hpp"
#include "shell/settings.hpp"
#include "shell/startup.hpp"
#include "shell/window.hpp"

namespace {

// Runs body on destruction; a guard body never throws out.
template <typename F>
class Guard {
public:
    explicit Guard(F body) : body_(std::move(body)) {}
    // A destructor is noexcept by default, so an exception leaving the body would end the process;
    // that is why the bodies wrap their risky calls in Quietly.
    ~Guard() {
        if (armed_)
            body_();
    }
    // A copy would run the same clean-up a second time.
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    void Arm() { armed_ = true; }

private:
    F body_;
    bool armed_ = true;
};

// One clean-up step: what it throws is written down, never passed on.
template <typename F>
void Quietly(const char* what, F&& step) {
    // Each step has its own try, so one that fails does not stop the steps after it in the same
    // guard.
    try {
        step();
    } catch (const ExceptionHandle& e) {
        DebugPrintf("tear-down: %s: %s\n", what, e.message);
    } catch (const std::exception& e) {
        DebugPrintf("tear-down: %s: %s\n", what, e.what());
    } catch (...) {
        DebugPrintf("tear-down: %s failed\n", what);
    }
}

constexpr int FiveCommands[5] = {CmdBackToTitle, CmdSave, CmdLoad, CmdDebugWindow, CmdStepBack};

void GreyFiveCommands() {
    for (int id : FiveCommands)
        EnableCommand(id, false);
}

// Puts a foreign exception into an ExceptionHandle so that it goes through the same report as the
// game's own errors. The text is passed as an argument to "%s", so a percent sign in it is not
// read as a format.
void ReportCaught(const char* what) {
    ExceptionHandle e{};
    FormatException(&e, &e, ErrorExit, nullptr, "%s", what);
    e.SetSource("main", 0);
    WriteExceptionReport(e);
}

void LeakCheck(int used, int line) {
    if (used != 0)
        Assert("alloc_size == 0", "main", line);
}

// Plays rounds until one ends with mode 0. The mode names the next start: 0 the first, 1 a reset,
// and 2 or more a load of slot mode - 2, so slot 3 travels as 5 and is logged as 3.
void PlayLoop() {
    ShellServices& s = Services();
    int mode = 0;
    do {
        // Set again for each round, so that a round starts on the shell's own latch, cleared,
        // whatever the last one left there.
        g_Shell.TypingSkipLatchPointer = &g_Shell.TypingSkipLatch;
        g_Shell.TypingSkipLatch = 0;
        ClearWorkerThreads();
        GreyFiveCommands();
        if (mode == 0)
            DebugPrintf("Initial Start\n");
        else if (mode == 1)
            DebugPrintf("Reset Start\n");
        else
            DebugPrintf("Load Start (number=%d)\n", mode - 2);
        // Taken before the round to compare with the count after it: 100 free before and 97 after
        // is logged as a leak of 3. It is only logged; the loop goes on.
        const int freeBefore = FreeACTCount();
        try {
            mode = s.PlayGame("_start.txt", mode);
        } catch (const ScriptException& e) {
            // A menu request taken by a frame outside every catcher.
            DebugPrintf("stray ScriptException %d\n", e.code);
            // The slot must already be in LoadSlot when the exception gets here; OnCommand stores
            // it before it raises the request. Any other code becomes a reset, so the loop goes
            // round again.
            mode = e.code == LoadRequest ? g_Shell.LoadSlot + 2 : 1;
        }
        s.StopAllChannels();
        const int freeAfter = FreeACTCount();
        if (freeAfter < freeBefore)
            DebugPrintf("ACT leak: %d\n", freeBefore - freeAfter);
        LeakCheck(s.OperandPoolUsed(), 605);
        LeakCheck(s.LinkPoolUsed(), 609);
        LeakCheck(s.CommandPoolUsed(), 614);
    } while (mode != 0);
}

} // namespace

void RunGame() {
    ShellServices& s = Services();
    // Made before anything is loaded, so a throw halfway through the loading is cleaned up too;
    // the null checks pass over what was not yet made.
    Guard cleanUp([&s] {
        g_Shell.FontNameList.clear();
        Quietly("SystemPicture", [&] {
            if (g_Shell.SystemPicture)
                s.ReleasePicture(g_Shell.SystemPicture);
        });
        g_Shell.SystemPicture = nullptr;
        Quietly("ClearScriptVariables", [&] { s.ClearScriptVariables(); });
        Quietly("ClearVariableSnapshot", [&] { s.ClearVariableSnapshot(); });
        Quietly("StopAllChannels", [&] { s.StopAllChannels(); });
        // The loop goes over the addresses of the globals, not their values, so it closes what
        // they hold when the guard runs and can then clear them. Clearing stands outside Quietly,
        // so it happens even when closing throws.
        for (Archive** a : {&g_Shell.SystemArchive, &g_Shell.ScriptArchive, &g_Shell.SoundArchive}) {
            Quietly("CloseArchive", [&] {
                if (*a)
                    s.CloseArchive(*a);
            });
            *a = nullptr;
        }
    });

    // These paths are relative, so InitApplication must have changed to the program's folder
    // before this runs.
    g_Shell.DataDirectory = FileExists("system.saf") ? "./" : "../data/";
    const std::string& dir = g_Shell.DataDirectory;
    g_Shell.SystemArchive = s.CreateArchive((dir + "system.saf").c_str());
    // Loose files win over the archives when the first script is there, unless -A was given.
    // Scripts and sounds switch together on that one test.
    if (FileExists(dir + "script/data/_start.txt") && !g_Settings.ForceArchives) {
        g_Shell.ScriptArchive = s.CreateDirectoryArchive((dir + "script/data").c_str());
        g_Shell.SoundArchive = s.CreateDirectoryArchive((dir + "script/sound").c_str());
    } else {
        g_Shell.ScriptArchive = s.CreateArchive((dir + "script.saf").c_str());
        g_Shell.SoundArchive = s.CreateArchive((dir + "sound.saf").c_str());
    }
    // Either archive missing ends the game. The QuietExit type makes the handler in InitDevices
    // leave out the exception report.
    if (!g_Shell.ScriptArchive || !g_Shell.SoundArchive)
        RaiseException("main", 499, QuietExit, "%s", plat::Sjis(u8"データがありません。").c_str());

    s.LoadSystemSounds(g_Shell.SystemArchive);
    AttachACT(0, MakeACT(FrameQuitTask, nullptr));
    AttachACT(15, MakeACT(FrameCounterTask, nullptr));
    g_Shell.SystemPicture = s.LoadPicture(g_Shell.SystemArchive, "SYSTEM");
    g_Shell.FontNameList = s.CollectFontNames();
    // Scales 0..100 to 0..255 before the conversion. Multiplying first matters in integer
    // arithmetic: 50 gives 12750 / 100 = 127, while 50 / 100 would give 0.
    s.SetMasterVolume(s.VolumeToAttenuation(g_Settings.Block.MainVolume * 255 / 100));
    if (!plat::MakeDir("save"))
        DebugPrintf("cannot make the folder save\n");
    s.SetLastSavedSlot(-1);
    s.ClearReadPageBitmap();
    s.ReadDefaultHeroName();
    g_Shell.TypingSkipLatchPointer = &g_Shell.TypingSkipLatch;
    g_Shell.TypingSkipLatch = 0;
    GreyFiveCommands();

    // The settings commands stay grey while the logo is shown and come back just before play
    // begins.
    for (int id : {CmdSoundSettings, CmdSystemSettings, CmdHeroName})
        EnableCommand(id, false);
    s.ShowBrandLogo();
    for (int id : {CmdSoundSettings, CmdSystemSettings, CmdHeroName})
        EnableCommand(id, true);

    PlayLoop();
}

// Owns the devices for the whole game, since RunGame is called from inside it; the window and
// g_Shell hold plain pointers to them. It returns 1 when a device fails and 0 once the game has
// run, even if the game ended in an exception.
int GameWindow::InitDevices() {
    ShellServices& s = Services();
    g_Shell.KeptFullScreen = false; // a failed device start-up writes window mode
    // These locals must be declared before tearDown: destruction goes in reverse order, so the
    // guard runs while they are still alive.
    std::unique_ptr<ShellDisplay> displayDevice;
    std::unique_ptr<FrameScene> scene;
    bool soundStarted = false;
    bool completed = false;

    Guard tearDown([&] {
        // The window lets go of the devices before they go.
        display = nullptr;
        screen = nullptr;
        g_Shell.Display = nullptr;
        g_Shell.Scene = nullptr;
        // The order counts: the scene destroys its screen while it still exists, then the ACT
        // roots go, then the scene, and the display last.
        if (scene)
            Quietly("MainScreen", [&] { scene->DestroyScreen(); });
        Quietly("FreeACTRoots", [] { FreeACTRoots(); });
        Quietly("SceneRoot", [&] { scene.reset(); });
        if (displayDevice) {
            // The mode has to be read before the device is reset. Without completed, the false set
            // at the top stands.
            if (completed)
                g_Shell.KeptFullScreen = !displayDevice->Windowed();
            Quietly("RestoreDisplayMode", [&] { displayDevice->RestoreDisplayMode(); });
            Quietly("DisplayDevice", [&] { displayDevice.reset(); });
        }
        if (soundStarted)
            Quietly("SoundShutdown", [&] { s.SoundShutdown(); });
    });

    InitACTRoots();

    const uint32_t level = s.ProbeDirectXVersion();
    DebugPrintf("DirectX=%X\n", level);
    if (level < 0x700) {
        plat::MessageBox(true,
                         plat::SjisView(u8"このゲームをプレイするには DirectX7か、それ以上のバーションを"
                                        u8"インストールする必要があります。"),
                         plat::SjisView(u8"エラー"), plat::BoxOk);
        return 1;
    }

    displayDevice = s.CreateDisplayDevice();
    if (displayDevice->Init(g_Settings.Block.FullScreen != 0, g_Settings.SelectDriver, g_Settings.RefreshRate) !=
        0) {
        // Dropped here so that tearDown finds no device and does not restore a display mode for
        // one that failed to start.
        displayDevice.reset();
        plat::MessageBox(true, plat::SjisView(u8"ディスプレイの初期化に失敗しました。"), plat::SjisView(u8"エラー"),
                         plat::BoxOk);
        return 1;
    }
    if (!displayDevice->Windowed() && Handle())
        Handle()->ShowMenuBar(false);
    displayDevice->Clear(0);

    s.InitBlitter();
    if (g_Settings.NoMmx)
        s.SetUseMmx(0);

    scene = s.CreateScene();
    scene->SetFrameSkip(0, 0);

    s.SetStreamSize(g_Settings.StreamSize);
    SoundParams params{};
    params.enable = g_Settings.SoundEnabled;
    // Setting 1 selects 22050 and 2 selects 11025; any other value, 0 included, gives 44100.
    params.rate = g_Settings.SoundFreq == 1 ? 22050 : g_Settings.SoundFreq == 2 ? 11025 : 44100;
    params.channels = 2;
    params.bits = 16;
    params.cooperativeLevel = 2;
    params.highPriorityThread = g_Settings.SoundPriority > 0 ? 1 : 0;
    params.musicDevice = 0;
    if (s.SoundInit(params) != 0)
        return 1;
    // Set only after SoundInit succeeds, so tearDown never shuts down sound that did not start.
    soundStarted = true;

    // Static storage keeps the table valid after this function returns, as input.extraKeys only
    // points at it.
    static constexpr InputKeyPair ExtraKeys[] = {{0x39, InputCancel}, {0x0E, InputBackSpace}, {0, 0}};
    InputSettings input;
    InitInputSettings(&input);
    input.extraKeys = ExtraKeys;
    input.cursorMode = g_Settings.RelativeMouse;
    input.width = ScreenWidth;
    input.height = ScreenHeight;
    input.repeatDelay = 15;
    if (!s.InitInput() || !InitInput(&input))
        return 1;

    const SettingsBlock& b = g_Settings.Block;
    s.ApplyBgmVolume(b.EnableBgm, b.BgmVolume);
    s.ApplyVoiceVolume(b.EnableVoice, b.VoiceVolume);
    s.ApplySeVolume(b.EnableSe, b.SeVolume);

    if (plat::MenuModel* m = GameMenu())
        m->CheckRadio(CmdWaitFirst, CmdWaitLast, WaitIndexCommand(g_Settings.MessageWaitIndex));
    s.SetMessageWait(g_Settings.MessageWaitIndex);
    if (plat::MenuModel* m = GameMenu())
        m->CheckRadio(CmdSkipFirst, CmdSkipLast, SkipIndexCommand(g_Settings.MessageSkipIndex));
    s.SetMessageSkip(g_Settings.MessageSkipIndex);

    SelectCursorImage(0);
    if (plat::MenuModel* m = GameMenu())
        m->CheckRadio(CmdSpeedFirst, CmdSpeedLast, SkipFrameCommand(g_Settings.SkipFrame));
    // The setting means every n-th frame, the scene wants the frames in between: 4 gives 3, 1
    // gives 0. Automatic (0) would give -1, so it starts with 1.
    const int count = g_Settings.SkipFrame == 0 ? 1 : g_Settings.SkipFrame - 1;
    scene->SetFrameSkip(count, count);

    // Published only now, when all the devices are up; until then the message handlers see null
    // pointers and leave the devices alone.
    display = displayDevice.get();
    screen = scene.get();
    g_Shell.Display = display;
    g_Shell.Scene = screen;
    completed = true;

    // Caught here rather than further out, so the report is written while the devices still exist;
    // RunGame's own clean-up has already run by then.
    try {
        RunGame();
    } catch (const ExceptionHandle& e) {
        if (e.type != QuietExit)
            WriteExceptionReport(e);
    } catch (const ScriptException& e) {
        ReportCaught(("ScriptException " + std::to_string(e.code)).c_str());
    } catch (const std::exception& e) {
        ReportCaught(e.what());
    } catch (...) {
        ReportCaught("unknown exception");
    }
    return 0;
}

// The order is fixed: the program path gives the settings file's place, and the file must be read
// before the switches are parsed, because its "Options" value is parsed with them.
int GameWindow::InitApplication(int argc, const char* const* argv) {
    const std::vector<std::string> words = ProgramArguments(argc, argv);
    ParseProgramPath(words);
    const std::string settingsFile = SettingsFilePath();
    ReadSettings(settingsFile);
    g_Shell.KeptFullScreen = g_Settings.Block.FullScreen != 0;
    // Declared before fontGuard and before InitDevices is called, so it runs last and sees the
    // KeptFullScreen that the device tear-down leaves. An exception on the way out still passes
    // through it.
    Guard writeBack([&settingsFile] {
        Quietly("WriteSettings", [&] {
            ShellServices& s = Services();
            WriteSettings(settingsFile, g_Shell.KeptFullScreen, s.GetMessageWaitIndex(), s.GetMessageSkipIndex());
        });
    });
    ParseSwitches(words, g_Settings.Options);

    ShellServices& s = Services();
    g_Shell.DefaultFont = s.CreateDefaultFont();
    Guard fontGuard([&s] {
        Quietly("DefaultFont", [&] {
            if (g_Shell.DefaultFont)
                s.DeleteFont(g_Shell.DefaultFont);
        });
        g_Shell.DefaultFont = nullptr;
    });
    accelerators = plat::Accelerators::Table128();
    menu = plat::MenuModel::Menu110();
    // Done before Create, so the window is made with the shortened menu.
    if (!g_Settings.DebugLevel)
        menu.RemovePopup(2);
    hasMenu = true;
    Create(plat::SjisView(u8"ぬべらき１"), &menu, &accelerators);
    g_Shell.SystemArchive = g_Shell.ScriptArchive = g_Shell.SoundArchive = nullptr;
    g_Shell.Scene = nullptr;
    // The data files and the save folder are found relative to this folder. A failure is only
    // logged and start-up goes on from the present one.
    if (!plat::SetCurrentDir(g_Settings.ProgramDirectory))
        DebugPrintf("cannot change to %s\n", g_Settings.ProgramDirectory.c_str());

    InitDevices();
    return 0;
}

int ShellMain(int argc, const char* const* argv) {
    plat::Init();
    if (!plat::AcquireSingleInstance("NUBERAKI01")) {
        DebugPrintf("another nuberaki01 is running\n");
        return 0;
    }
    ShellServices& s = Services();
    s.AllocMatrixStack(128);
    s.ResetSurfaceSlots();
    int code = 0;
    {
        // The inner block ends the window's life before FreeMatrixStack is called. On an exception
        // the handlers reset it first, so the game window is gone when the error box appears.
        auto window = std::make_unique<GameWindow>();
        try {
            code = window->InitApplication(argc, argv);
        } catch (const ExceptionHandle& e) {
            window.reset();
            if (e.type != QuietExit) {
                MessageBoxF(false, plat::Sjis(u8"ぬべらき１ Exception Error").c_str(),
                            "Type: %d\r\nSource: %s\r\nLine: %d\r\nPtr: %08" PRIXPTR "\r\nMessage: %s", e.type,
                            e.source, e.line, reinterpret_cast<uintptr_t>(e.ptr), e.message);
                code = 1;
            }
        } catch (const std::exception& e) {
            window.reset();
            MessageBoxF(false, plat::Sjis(u8"ぬべらき１ Exception Error").c_str(), "Message: %s", e.what());
            code = 1;
        }
    }
    s.FreeMatrixStack();
    // InitDevices deals with the game's exceptions itself and InitApplication then returns 0, so
    // this flag is what carries such an error to the exit status.
    if (g_Shell.ReportedError)
        code = 1;
    return code;
}
