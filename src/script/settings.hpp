// The settings dialogs: 113 "システム設定" (screen mode, drawing speed,
// text-window colour, message font, skip options) and 115 "サウンド設定"
// (voice, music and effects on or off, their volumes with a live preview
// and two test sounds), and the volume settings turned into channel levels.
// Each dialog edits a copy of the SettingsBlock; only OK writes it back.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/dialog.hpp"
#include "shell/settings.hpp"

namespace Game {

enum SystemSettingsControl : int {
    SystemSettingsDialogId = 113,
    WindowModeRadio = 1028,
    FullScreenRadio = 1029,
    NormalSpeedRadio = 1030,
    FastSpeedRadio = 1031,
    RedScale = 1032, // then green, blue and the transparency
    AlphaScale = 1035,
    DefaultColourButton = 1036,
    FontCombo = 1037,
    TextSkip1Check = 1043,
    TextSkip2Check = 1044,
    ColourPreview = 1045,
    SettingsOkButton = 1,
};

enum SoundSettingsControl : int {
    SoundSettingsDialogId = 115,
    VoiceOnRadio = 1046, // each pair: あり, なし
    VoiceOffRadio = 1047,
    BgmOnRadio = 1048,
    BgmOffRadio = 1049,
    SeOnRadio = 1050,
    SeOffRadio = 1051,
    MainVolumeScale = 1052,
    BgmVolumeScale = 1053,
    VoiceVolumeScale = 1054,
    SeVolumeScale = 1055,
    VoiceTestButton = 1056,
    SeTestButton = 1057,
};

// A scale notification: the action, and for Thumb the position.
struct ScrollStep {
    plat::ScrollAction action;
    int position = 0;
};

// The colour byte after a step on its vertical scale, whose position is
// 255 - byte: up +1, down -1, page +-16, top 255, bottom 0, all within
// 0..255.
int ColourScroll(ScrollStep step, int byte);
// The volume after a step on its scale, whose position is the volume: up
// -1, down +1, page -+10, top 0, bottom 100, all within 0..100.
int VolumeScroll(ScrollStep step, int volume);

// Levels 0..255 of the volume settings 0..100 (truncating at each step):
// master v*255/100, music and effects v*255/100/10, voice v*255/100.
int MasterLevel(int volume);

// The channel volumes from a volume setting, or level 0 when enabled is 0:
// music channel 0, voice 3, effects 1 and 2.
void ApplyBgmVolume(int enabled, int volume);
void ApplyVoiceVolume(int enabled, int volume);
void ApplySeVolume(int enabled, int volume);
// The output's volume from MainVolume.
void ApplyMasterVolume(int volume);

// The default colour of "Default" (the ini's default differs).
inline constexpr uint8_t DefaultBaseColor[4] = {32, 32, 240, 160};

// What OK changes beyond the stored block.
struct SystemSettingsEffects {
    // Dispatches a command to the game window at once (40001).
    std::function<void(int command)> sendCommand;
    // Repaints the message window with the edited colour.
    std::function<void(const SettingsBlock&)> applyColour;
};

class SystemSettingsModel : public plat::DialogModel {
public:
    // block: the copy to edit (FullScreen already from the display);
    // fonts: the collected font names, CP932.
    SystemSettingsModel(plat::DialogView& view, const SettingsBlock& block, const std::vector<std::string>& fonts);

    bool Done() const override { return done_; }
    void Handle(const plat::DialogEvent& event) override;
    // 1 after OK, -1 after Escape or the close box.
    int Result() const { return result_; }
    const SettingsBlock& Edited() const { return edited_; }

private:
    void ShowColour();
    void OnOk();

    plat::DialogView& view_;
    SettingsBlock edited_;
    std::vector<std::string> fonts_;
    int font_ = -1; // the selected row of the list
    bool done_ = false;
    int result_ = -1;
};

// OK's comparison with the block as it was: raises the SettingsChanged
// bits, sends 40001 for a changed screen mode and repaints the window for
// a changed colour, then stores the edited block.
void ApplySystemSettings(const SettingsBlock& before, const SettingsBlock& edited,
                         const SystemSettingsEffects& effects);

// Runs dialog 113 over the view on a copy of block; the result as
// SystemSettingsModel::Result, the edited copy in *edited.
int RunSystemSettings(plat::DialogView& view, const SettingsBlock& block, const std::vector<std::string>& fonts,
                      SettingsBlock* edited);
// Dialog 113 on the shell's settings, modal on the game window, with
// FullScreen first taken from the display; after OK, once the dialog has
// closed, ApplySystemSettings with the game window and the play's window.
void OpenSystemSettings();

class SoundSettingsModel : public plat::DialogModel {
public:
    explicit SoundSettingsModel(plat::DialogView& view, const SettingsBlock& block);

    bool Done() const override { return done_; }
    void Handle(const plat::DialogEvent& event) override;
    int Result() const { return result_; }
    const SettingsBlock& Edited() const { return edited_; }

private:
    void OnScroll(const plat::DialogEvent& event);
    void TestVoice();
    void TestEffect();

    plat::DialogView& view_;
    SettingsBlock edited_;
    bool done_ = false;
    int result_ = -1;
};

// Runs dialog 115 over the view on the shell's settings; OK stores the
// edited block. Either way the four volumes are applied afterwards from the
// final block with their enables, so a switched-off kind stays silent.
int RunSoundSettings(plat::DialogView& view);
// Dialog 115, modal on the game window.
void OpenSoundSettings();

} // namespace Game
