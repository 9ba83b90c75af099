/*
 * Replaces the shell's services with fakes that write their calls to one shared log, which tests
 * search or compare in order. Make builds the service table from lambdas that hold the address of
 * the FakeServices, so that object must outlive the table and any scene or display made from it.
 * Scripted results and hooks are read at call time and can be changed after Make. WindowTest
 * installs such a table and sets up input; tests needing a window then call OpenWindow and, after
 * it, AttachDevices.
 */
#include "shell/support/fake_services.hpp"

#include <algorithm>

#include "platform/clock.hpp"
#include "shell/exception.hpp"
#include "shell/settings.hpp"

namespace {

// One non-null address serves as every archive and picture. The fakes only test it for null and
// never read through it.
alignas(16) unsigned char g_token[16];

// Writes to the log directly and not through Make's note, so its entries do not trigger onCall.
// The same holds for FakeDisplay.
class FakeScene : public FrameScene {
public:
    explicit FakeScene(FakeServices* f) : f_(f) {}
    ~FakeScene() override { f_->log.push_back("SceneRoot"); }
    void Tick() override { f_->log.push_back("Tick"); }
    void Render(plat::PresentTarget*) override {
        f_->log.push_back("Render");
        // Counts down and draws only at zero, then reloads. With a reload of 3, one draw is
        // followed by three calls that log Render alone, and the fourth logs Drawn again.
        if (counter_ > 0) {
            --counter_;
            return;
        }
        counter_ = reload_;
        f_->log.push_back("Drawn");
        // Moves the headless clock forward so that a draw appears to take time. The cast requires
        // the current platform to be the headless one.
        if (f_->renderMs)
            static_cast<plat::HeadlessPlatform&>(plat::Current()).Advance(f_->renderMs);
    }
    int FrameSkipCounter() const override { return counter_; }
    int FrameSkipReload() const override { return reload_; }
    void SetFrameSkip(int counter, int reload) override {
        counter_ = counter;
        reload_ = reload;
    }
    void PaintNow(const plat::Rect& r, plat::PresentTarget*) override {
        f_->log.push_back("PaintNow " + std::to_string(r.left) + "," + std::to_string(r.top));
    }
    void DestroyScreen() override { f_->log.push_back("MainScreen"); }

private:
    FakeServices* f_;
    int counter_ = 0;
    int reload_ = 0;
};

// Keeps just enough state to answer Windowed; the drawing and surface calls do nothing.
class FakeDisplay : public ShellDisplay {
public:
    explicit FakeDisplay(FakeServices* f) : f_(f) {}
    ~FakeDisplay() override { f_->log.push_back("DeleteDisplay"); }
    int Init(bool fullScreen, int, int refreshRate) override {
        f_->log.push_back("DisplayInit " + std::to_string(fullScreen) + " " + std::to_string(refreshRate));
        // Full screen needs both the request and fullScreenWorks. The mode is independent of the
        // returned status, so Init can succeed and still leave the display windowed.
        windowed_ = !(fullScreen && f_->fullScreenWorks);
        return f_->displayInit;
    }
    bool Windowed() const override { return windowed_; }
    void SwitchMode(int full) override {
        f_->log.push_back("SwitchMode " + std::to_string(full));
        // Going back to a window always succeeds. A switch to full screen that does not work
        // leaves the mode as it was.
        if (!full || f_->fullScreenWorks)
            windowed_ = !full;
    }
    void Clear(uint32_t) override {}
    void SetActive() override { f_->log.push_back("SetActive"); }
    void SetInactive() override { f_->log.push_back("SetInactive"); }
    bool PrimaryLost() const override { return false; }
    void RestorePrimary() override {}
    void RestoreLostSurfaces() override {}
    void RestoreDisplayMode() override { f_->log.push_back("RestoreDisplayMode"); }

private:
    FakeServices* f_;
    bool windowed_ = true;
};

} // namespace

// Can be called repeatedly: each table is new, but all of them share this object's log and
// scripted state.
ShellServices FakeServices::Make() {
    ShellServices s;
    // Logs before calling the hook, so onCall already finds the entry in the log. The lambdas
    // below copy note, which carries only the pointer to this object.
    auto note = [this](std::string entry) {
        log.push_back(entry);
        if (onCall)
            onCall(entry);
    };
    s.PlayGame = [this, note](const char*, int mode) {
        note("PlayGame " + std::to_string(mode));
        // The play hook takes precedence over the queue. With neither set the play returns 0,
        // which ends the play loop after one round.
        if (play)
            return play(mode);
        if (playResults.empty())
            return 0;
        int r = playResults.front();
        playResults.pop_front();
        return r;
    };
    s.LoadPicture = [this, note](Archive* a, const char* name) -> ShellPicture* {
        note(std::string("LoadPicture ") + name);
        // A null archive is accepted unless the test asks for the failure, so other tests can pass
        // without a system archive.
        if (!a && systemPictureMissing)
            RaiseException("picture", 0, ErrorExit, "Script Error: file not found '%s'.", name);
        return reinterpret_cast<ShellPicture*>(g_token);
    };
    s.ReleasePicture = [note](ShellPicture*) { note("ReleasePicture"); };
    // The index is kept as well as logged, so the getter below returns what was last set.
    s.SetMessageWait = [this, note](int i) {
        waitIndex = i;
        note("SetMessageWait " + std::to_string(i));
    };
    s.SetMessageSkip = [this, note](int i) {
        skipIndex = i;
        note("SetMessageSkip " + std::to_string(i));
    };
    s.GetMessageWaitIndex = [this] { return waitIndex; };
    s.GetMessageSkipIndex = [this] { return skipIndex; };
    s.ClearReadPageBitmap = [note] { note("ClearReadPageBitmap"); };
    s.ShowNotice = [note](const char* text, int ms) { note(std::string("ShowNotice ") + text + " " + std::to_string(ms)); };
    s.ReadDefaultHeroName = [note] { note("ReadDefaultHeroName"); };
    s.ShowBrandLogo = [note] {
        note("ShowBrandLogo");
        plat::MenuModel* m = GameMenu();
        // Without a menu the item counts as off.
        note(std::string("logo 40027 ") + (m && m->IsEnabled(40027) ? "on" : "off"));
    };
    // The error_code overloads turn a missing or unreadable path into false instead of an
    // exception. Relative paths resolve against the current directory.
    auto exists = [](const char* path, bool folder) {
        std::error_code ec;
        return folder ? std::filesystem::is_directory(path, ec) : std::filesystem::is_regular_file(path, ec);
    };
    s.CreateArchive = [note, exists](const char* path) -> Archive* {
        note(std::string("CreateArchive ") + path);
        return exists(path, false) ? reinterpret_cast<Archive*>(g_token) : nullptr;
    };
    s.CreateDirectoryArchive = [note, exists](const char* path) -> Archive* {
        note(std::string("CreateDirectoryArchive ") + path);
        return exists(path, true) ? reinterpret_cast<Archive*>(g_token) : nullptr;
    };
    s.CloseArchive = [note](Archive*) { note("CloseArchive"); };
    s.LoadSystemSounds = [note](Archive* a) {
        note("LoadSystemSounds");
        // Raises only when sound is on and the system archive did not open; with sound off a null
        // archive passes.
        if (g_Settings.SoundEnabled && !a)
            RaiseException("archive", 0, ErrorExit, "File not found '%s'.", "SUBMIT.WAV");
    };
    s.SoundInit = [this, note](const SoundParams& p) {
        // Copied before the result is returned, so the parameters can be checked even when the
        // init is scripted to fail.
        soundParams = p;
        note("SoundInit");
        return soundInit;
    };
    s.SoundShutdown = [note] { note("SoundShutdown"); };
    s.StopAllChannels = [note] { note("StopAllChannels"); };
    s.SetMasterVolume = [this, note](int v) {
        masterVolume = v;
        note("SetMasterVolume " + std::to_string(v));
    };
    // Returns the level unchanged, so a test can compare plain volume numbers.
    s.VolumeToAttenuation = [](int level) { return level; };
    s.SetStreamSize = [note](int n) { note("StreamSize " + std::to_string(n)); };
    s.InitBlitter = [this, note] {
        note("InitBlitter");
        if (initBlitter)
            initBlitter();
    };
    s.SetUseMmx = [note](int on) { note("SetUseMmx " + std::to_string(on)); };
    s.CreateDisplayDevice = [this]() -> std::unique_ptr<ShellDisplay> { return std::make_unique<FakeDisplay>(this); };
    s.ResetSurfaceSlots = [note] { note("ResetSurfaceSlots"); };
    s.CreateScene = [this]() -> std::unique_ptr<FrameScene> { return std::make_unique<FakeScene>(this); };
    s.AllocMatrixStack = [note](int) { note("AllocMatrixStack"); };
    s.FreeMatrixStack = [note] { note("FreeMatrixStack"); };
    s.CreateDefaultFont = []() -> ShellFont* { return nullptr; };
    s.DeleteFont = [](ShellFont*) {};
    s.CollectFontNames = [] { return std::vector<std::string>{}; };
    s.ApplyBgmVolume = [note](int e, int v) { note("ApplyBgmVolume " + std::to_string(e) + " " + std::to_string(v)); };
    s.ApplyVoiceVolume = [note](int, int) { note("ApplyVoiceVolume"); };
    s.ApplySeVolume = [note](int, int) { note("ApplySeVolume"); };
    s.OpenSoundSettings = [note] { note("OpenSoundSettings"); };
    s.OpenSystemSettings = [note] { note("OpenSystemSettings"); };
    s.OpenHeroNameDialog = [note] { note("OpenHeroNameDialog"); };
    s.OpenFlagNumberDialog = [note] { note("OpenFlagNumberDialog"); };
    s.ShowManual = [note] { note("ShowManual"); };
    s.OpenDebugWindow = [note] { note("OpenDebugWindow"); };
    s.OpenSaveLoadDialog = [this, note](int mode) {
        note("OpenSaveLoadDialog " + std::to_string(mode));
        return saveLoadResult;
    };
    s.ClearScriptVariables = [note] { note("ClearScriptVariables"); };
    s.ClearVariableSnapshot = [note] { note("ClearVariableSnapshot"); };
    s.SetLastSavedSlot = [note](int) { note("SetLastSavedSlot"); };
    // The pool counts are whatever the test sets; a nonzero commandUsed looks like a leak to the
    // check at the end of a run.
    s.OperandPoolUsed = [this] { return operandUsed; };
    s.LinkPoolUsed = [this] { return linkUsed; };
    s.CommandPoolUsed = [this] { return commandUsed; };
    s.ProbeDirectXVersion = [this] { return directXLevel; };
    s.InitInput = [this] { return inputInit; };
    return s;
}

bool FakeServices::Called(const std::string& entry) const { return IndexOf(entry) >= 0; }

// Gives the first match only. A missing entry yields -1, which sorts before every real position,
// so an order check also needs to know that both entries exist.
int FakeServices::IndexOf(const std::string& entry) const {
    auto it = std::find(log.begin(), log.end(), entry);
    return it == log.end() ? -1 : static_cast<int>(it - log.begin());
}

// The globals are reset before the services go in, so nothing from an earlier test is carried into
// this one.
WindowTest::WindowTest() {
    g_Shell.Reset();
    g_Input.Reset();
    services_ = std::make_unique<ScopedServices>(fakes_.Make());
    InputSettings input;
    InitInputSettings(&input);
    input.width = ScreenWidth;
    input.height = ScreenHeight;
    input.repeatDelay = 15;
    // Static storage keeps the table valid after the constructor returns; input only receives a
    // pointer to it.
    static constexpr InputKeyPair Extra[] = {{0x39, InputCancel}, {0x0E, InputBackSpace}, {0, 0}};
    input.extraKeys = Extra;
    InitInput(&input);
}

// The window goes first, while the shell state and fakes are still in place. The reset then comes
// before the members are destroyed, so g_Shell does not keep the scene and display pointers set by
// AttachDevices.
WindowTest::~WindowTest() {
    window_.reset();
    g_Shell.Reset();
}

void WindowTest::OpenWindow(bool debug) {
    window_ = std::make_unique<GameWindow>();
    window_->accelerators = plat::Accelerators::Table128();
    window_->menu = plat::MenuModel::Menu110();
    // The popup is taken out before Create sees the menu. Menu and accelerators are passed by
    // address and belong to the window object, so they live as long as it does.
    if (!debug)
        window_->menu.RemovePopup(2);
    window_->hasMenu = true;
    window_->Create("nuberaki", &window_->menu, &window_->accelerators);
}

// Needs OpenWindow first, as it writes through window_. The fixture owns the scene and display,
// while the window and g_Shell get plain pointers. The temporary tables may go at once because
// both objects point at fakes_ itself.
void WindowTest::AttachDevices() {
    scene_ = fakes_.Make().CreateScene();
    display_ = fakes_.Make().CreateDisplayDevice();
    window_->screen = scene_.get();
    window_->display = display_.get();
    g_Shell.Scene = scene_.get();
    g_Shell.Display = display_.get();
}

std::vector<std::string> WindowTest::Lines() { return Headless().DebugLines(); }

// The whole line must match, including its closing newline.
bool WindowTest::HasLine(std::string_view line) {
    for (const std::string& l : Headless().DebugLines())
        if (l == line)
            return true;
    return false;
}
