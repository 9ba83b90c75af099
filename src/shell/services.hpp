// The calls the shell makes into the subsystems above it, in one table.
// The program binds each row to its subsystem's function; rows whose
// subsystem is not in the program yet are bound to the stand-ins of
// standins.cpp. Tests install recording fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.hpp"
#include "platform/present_target.hpp"

class Archive;
struct ShellPicture;
struct ShellFont;

// What the frame step needs of the scene: the tree's root and the screen
// below it.
class FrameScene {
public:
    virtual ~FrameScene() = default;
    virtual void Tick() = 0;
    // Draws the screen into target when its frame-skip counter has run out.
    virtual void Render(plat::PresentTarget* target) = 0;
    virtual int FrameSkipCounter() const = 0;
    virtual int FrameSkipReload() const = 0;
    virtual void SetFrameSkip(int counter, int reload) = 0;
    // Repaints r at once, whatever the counter says.
    virtual void PaintNow(const plat::Rect& r, plat::PresentTarget* target) = 0;
    // The screen's Destroy: frees every node still attached. The root goes
    // with the object.
    virtual void DestroyScreen() = 0;
};

// The display device the window and start-up drive.
class ShellDisplay {
public:
    virtual ~ShellDisplay() = default;
    // 0 on success.
    virtual int Init(bool fullScreen, int selectDriver, int refreshRate) = 0;
    virtual bool Windowed() const = 0;
    // 1 full screen, 0 window; the device stays as it is when it fails.
    virtual void SwitchMode(int fullScreen) = 0;
    virtual void Clear(uint32_t color) = 0;
    virtual void SetActive() = 0;
    virtual void SetInactive() = 0;
    // The primary surface is lost (and Restore brings it back).
    virtual bool PrimaryLost() const = 0;
    virtual void RestorePrimary() = 0;
    virtual void RestoreLostSurfaces() = 0;
    virtual void RestoreDisplayMode() = 0;
};

struct SoundParams {
    int enable;
    int rate;
    int channels;
    int bits;
    int cooperativeLevel;
    int highPriorityThread;
    int musicDevice;
};

struct ShellServices {
    // The play.
    std::function<int(const char* startScript, int startMode)> PlayGame;
    // The one picture loader; raises for a missing picture.
    std::function<ShellPicture*(Archive* archive, const char* name)> LoadPicture;
    std::function<void(ShellPicture*)> ReleasePicture;
    std::function<void(int index)> SetMessageWait;
    std::function<void(int index)> SetMessageSkip;
    std::function<int()> GetMessageWaitIndex;
    std::function<int()> GetMessageSkipIndex;
    std::function<void()> ClearReadPageBitmap;
    std::function<void(const char* textCp932, int ms)> ShowNotice;
    std::function<void()> ReadDefaultHeroName;
    std::function<void()> ShowBrandLogo;

    // Archives.
    std::function<Archive*(const char* path)> CreateArchive;
    std::function<Archive*(const char* folder)> CreateDirectoryArchive;
    std::function<void(Archive*)> CloseArchive;

    // Sound.
    std::function<void(Archive* system)> LoadSystemSounds;
    std::function<int(const SoundParams&)> SoundInit;
    std::function<void()> SoundShutdown;
    std::function<void()> StopAllChannels;
    std::function<void(int attenuation)> SetMasterVolume;
    std::function<int(int level)> VolumeToAttenuation;
    std::function<void(int streamSize)> SetStreamSize;

    // Blend kernels.
    std::function<void()> InitBlitter;
    std::function<void(int on)> SetUseMmx;

    // Display and scene.
    std::function<std::unique_ptr<ShellDisplay>()> CreateDisplayDevice;
    std::function<void()> ResetSurfaceSlots;
    std::function<std::unique_ptr<FrameScene>()> CreateScene;
    std::function<void(int depth)> AllocMatrixStack;
    std::function<void()> FreeMatrixStack;

    // Fonts.
    std::function<ShellFont*()> CreateDefaultFont;
    std::function<void(ShellFont*)> DeleteFont;
    std::function<std::vector<std::string>()> CollectFontNames;

    // Settings dialogs and the rest of the menu's handlers.
    std::function<void(int enable, int volume)> ApplyBgmVolume;
    std::function<void(int enable, int volume)> ApplyVoiceVolume;
    std::function<void(int enable, int volume)> ApplySeVolume;
    std::function<void()> OpenSoundSettings;
    std::function<void()> OpenSystemSettings;
    std::function<void()> OpenHeroNameDialog;
    std::function<void()> OpenFlagNumberDialog;
    std::function<void()> ShowManual;
    std::function<void()> OpenDebugWindow;

    // Saves and the script engine.
    std::function<int(int mode)> OpenSaveLoadDialog; // a slot, or -1
    std::function<void()> ClearScriptVariables;
    std::function<void()> ClearVariableSnapshot;
    std::function<void(int slot)> SetLastSavedSlot;
    std::function<int()> OperandPoolUsed;
    std::function<int()> LinkPoolUsed;
    std::function<int()> CommandPoolUsed;

    // Start-up probes: the DirectX level and the input set-up.
    std::function<uint32_t()> ProbeDirectXVersion;
    std::function<int()> InitInput;
};

// The table in use. The program's bindings on first use.
ShellServices& Services();
// The program's bindings (real functions and stand-ins).
ShellServices DefaultServices();
// Installs a table for the guard's lifetime (tests).
class ScopedServices {
public:
    explicit ScopedServices(ShellServices services);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    ShellServices previous_;
};

// A frame-skip-only scene (the shell's benchmark) and the stand-ins'
// window-only display, for fakes that change one behaviour.
std::unique_ptr<FrameScene> CreateStandInScene();
std::unique_ptr<ShellDisplay> CreateStandInDisplay();
