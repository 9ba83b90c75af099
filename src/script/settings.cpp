/*
 * Runs two settings dialogs as models over a plat::DialogView: each model copies a SettingsBlock,
 * fills the controls in its constructor, and changes that copy in Handle until done_ is set.
 * Changes from the system dialog reach the game after it has closed, when ApplySystemSettings
 * compares the copy with the block as it was. The sound dialog changes real channel volumes while
 * a scale moves, so RunSoundSettings sets them all again from the final block however the dialog
 * ended.
 */
#include "script/settings.hpp"

#include <cstring>
#include <memory>

#include "platform/text.hpp"
#include "script/game_state.hpp"
#include "script/play_scene.hpp"
#include "script/sound_commands.hpp"
#include "script/sound_facade.hpp"
#include "script/trace.hpp"
#include "shell/globals.hpp"
#include "shell/window.hpp"
#include "sound/sound.hpp"

namespace Game {
namespace {

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

constexpr int ColourPage = 16;
constexpr int VolumePage = 10;

// The length is bounded by the array, so a name that fills it without a terminating zero is still
// read correctly. The view points into b and must not outlive it.
std::string_view FontNameOf(const SettingsBlock& b) { return {b.FontName, strnlen(b.FontName, sizeof b.FontName)}; }

// The name whole, or nothing: the list offers only names that fit.
void StoreFontName(SettingsBlock& b, std::string_view name) {
    // One byte has to stay for the terminating zero, so a name exactly as long as the array is
    // dropped too and the old name stays.
    if (name.size() >= sizeof b.FontName)
        return;
    // Clearing the whole array first terminates the new name and removes the tail of a longer old
    // one.
    std::memset(b.FontName, 0, sizeof b.FontName);
    std::memcpy(b.FontName, name.data(), name.size());
}

void SetChannelVolume(int channel, int level) {
    int attenuation = ::VolumeToAttenuation(level);
    Sound().SetStreamChannelVolume(channel, attenuation);
    Trace("volume %d %d", channel, attenuation);
}

} // namespace

int ColourScroll(ScrollStep step, int byte) {
    using A = plat::ScrollAction;
    switch (step.action) {
    case A::LineUp: return Clamp(byte + 1, 0, 255);
    case A::LineDown: return Clamp(byte - 1, 0, 255);
    // From 250 a page up gives 266, which is held at 255.
    case A::PageUp: return Clamp(byte + ColourPage, 0, 255);
    case A::PageDown: return Clamp(byte - ColourPage, 0, 255);
    case A::Top: return 255;
    case A::Bottom: return 0;
    // The scale runs opposite to the byte: a thumb at position 55 gives 200.
    case A::Thumb: return Clamp(255 - step.position, 0, 255);
    }
    return byte;
}

int VolumeScroll(ScrollStep step, int volume) {
    using A = plat::ScrollAction;
    switch (step.action) {
    case A::LineUp: return Clamp(volume - 1, 0, 100);
    case A::LineDown: return Clamp(volume + 1, 0, 100);
    // From 5 a page up gives -5, which is held at 0.
    case A::PageUp: return Clamp(volume - VolumePage, 0, 100);
    case A::PageDown: return Clamp(volume + VolumePage, 0, 100);
    case A::Top: return 0;
    case A::Bottom: return 100;
    case A::Thumb: return Clamp(step.position, 0, 100);
    }
    return volume;
}

// Multiplying first keeps the precision in whole numbers: 50 gives 12750 / 100 = 127, while
// dividing first would give 0.
int MasterLevel(int volume) { return volume * 255 / 100; }

void ApplyBgmVolume(int enabled, int volume) { SetChannelVolume(0, enabled ? BgmLevel(volume) : 0); }

void ApplyVoiceVolume(int enabled, int volume) { SetChannelVolume(3, enabled ? VoiceLevel(volume) : 0); }

// Effects may play on channel 1 or 2, so both have to carry the same level.
void ApplySeVolume(int enabled, int volume) {
    int level = enabled ? SeLevel(volume) : 0;
    SetChannelVolume(1, level);
    SetChannelVolume(2, level);
}

void ApplyMasterVolume(int volume) {
    int attenuation = ::VolumeToAttenuation(MasterLevel(volume));
    ::SetMasterVolume(attenuation);
    Trace("master %d", attenuation);
}

// --- 113 ---------------------------------------------------------------

SystemSettingsModel::SystemSettingsModel(plat::DialogView& view, const SettingsBlock& block,
                                         const std::vector<std::string>& fonts)
    : view_(view), edited_(block) {
    // Leaves out names that StoreFontName would refuse, so each row offered can be stored on OK.
    for (const std::string& name : fonts) {
        if (!name.empty() && name.size() < sizeof edited_.FontName)
            fonts_.push_back(name);
    }
    view_.SetCaption(plat::SjisView(u8"システム設定"));
    view_.SetRadioGroup({WindowModeRadio, FullScreenRadio});
    view_.SetRadioGroup({NormalSpeedRadio, FastSpeedRadio});
    view_.SetChecked(edited_.FullScreen ? FullScreenRadio : WindowModeRadio, true);
    view_.SetChecked(edited_.DisplaySpeed ? FastSpeedRadio : NormalSpeedRadio, true);
    view_.SetChecked(TextSkip1Check, edited_.TextSkip1 != 0);
    view_.SetChecked(TextSkip2Check, edited_.TextSkip2 != 0);
    // Relies on the four scale ids being consecutive, from RedScale 1032 to AlphaScale 1035; the
    // same offset indexes BaseColor.
    for (int i = 0; i < 4; ++i)
        view_.SetScaleRange(RedScale + i, 0, 255, ColourPage);
    ShowColour();
    // The combo's rows are indices into the filtered fonts_, not into the caller's list, which
    // lets Handle keep e.row as font_.
    view_.SetLines(FontCombo, fonts_);
    std::string_view wanted = FontNameOf(edited_);
    const std::string mincho = plat::Sjis(u8"ＭＳ 明朝");
    // The first pass looks for the stored font, the second for the fallback name. If neither is in
    // the list, font_ stays -1 and OnOk supplies the fallback.
    for (int pass = 0; pass < 2 && font_ < 0; ++pass) {
        for (size_t i = 0; i < fonts_.size(); ++i) {
            if (fonts_[i] == (pass == 0 ? wanted : std::string_view(mincho))) {
                font_ = static_cast<int>(i);
                break;
            }
        }
    }
    view_.Select(FontCombo, font_);
}

// The four scales and the preview from the edited colour.
void SystemSettingsModel::ShowColour() {
    for (int i = 0; i < 4; ++i)
        view_.SetScalePosition(RedScale + i, 255 - edited_.BaseColor[i]);
    // Packs the first three bytes as 0xRRGGBB and leaves the fourth out: 32, 32, 240 gives
    // 0x2020F0.
    view_.SetColour(ColourPreview, uint32_t(edited_.BaseColor[0]) << 16 | uint32_t(edited_.BaseColor[1]) << 8 |
                                       edited_.BaseColor[2]);
}

void SystemSettingsModel::Handle(const plat::DialogEvent& e) {
    using K = plat::DialogEventKind;
    // What e.row means depends on the kind: the new check state, the thumb position or the
    // selected row.
    switch (e.kind) {
    case K::Toggled:
        // Check boxes store both states, but a radio counts only when it is switched on. The event
        // of the radio going off would otherwise write the value just left.
        if (e.id == TextSkip1Check)
            edited_.TextSkip1 = e.row ? 1 : 0;
        else if (e.id == TextSkip2Check)
            edited_.TextSkip2 = e.row ? 1 : 0;
        else if (e.row && (e.id == WindowModeRadio || e.id == FullScreenRadio))
            edited_.FullScreen = e.id == FullScreenRadio;
        else if (e.row && (e.id == NormalSpeedRadio || e.id == FastSpeedRadio))
            edited_.DisplaySpeed = e.id == FastSpeedRadio;
        break;
    case K::Scrolled:
        if (e.id >= RedScale && e.id <= AlphaScale) {
            uint8_t& byte = edited_.BaseColor[e.id - RedScale];
            // ShowColour then moves the scales from the clamped byte, so the controls and the
            // edited copy agree after each step.
            byte = static_cast<uint8_t>(ColourScroll({e.scroll, e.row}, byte));
            ShowColour();
        }
        break;
    case K::SelectionChanged:
        if (e.id == FontCombo)
            font_ = e.row >= 0 && e.row < static_cast<int>(fonts_.size()) ? e.row : -1;
        break;
    case K::Click:
        if (e.id == DefaultColourButton) {
            // Copies four bytes, so the transparency is reset along with the colour. Only the
            // edited copy changes until OK.
            std::memcpy(edited_.BaseColor, DefaultBaseColor, sizeof edited_.BaseColor);
            ShowColour();
        } else if (e.id == SettingsOkButton) {
            OnOk();
        }
        break;
    case K::Closed:
        // The result of -1 makes OpenSystemSettings return before it applies anything.
        done_ = true;
        result_ = -1;
        break;
    default:
        break;
    }
}

void SystemSettingsModel::OnOk() {
    // With no row selected the fallback name is written, so OK can change the stored font even if
    // the user touched nothing.
    if (font_ >= 0)
        StoreFontName(edited_, fonts_[static_cast<size_t>(font_)]);
    else
        StoreFontName(edited_, plat::SjisView(u8"ＭＳ 明朝"));
    done_ = true;
    result_ = 1;
}

void ApplySystemSettings(const SettingsBlock& before, const SettingsBlock& edited,
                         const SystemSettingsEffects& effects) {
    GameState& g = State();
    // The command goes out while g_Settings.Block still holds the old values.
    if (before.FullScreen != edited.FullScreen && effects.sendCommand)
        effects.sendCommand(CmdToggleFullScreen);
    // The bits are added with OR, so changes already waiting in SettingsChanged are kept.
    if (before.DisplaySpeed != edited.DisplaySpeed)
        g.SettingsChanged |= ChangedDisplaySpeed;
    if (before.TextSkip1 != edited.TextSkip1)
        g.SettingsChanged |= ChangedTextSkip1;
    if (before.TextSkip2 != edited.TextSkip2)
        g.SettingsChanged |= ChangedTextSkip2;
    // The edited block is passed along because the global one still has the old colour at this
    // point.
    if (std::memcmp(before.BaseColor, edited.BaseColor, sizeof before.BaseColor) != 0 && effects.applyColour)
        effects.applyColour(edited);
    if (FontNameOf(before) != FontNameOf(edited))
        g.SettingsChanged |= ChangedFont;
    // Comes last and replaces the whole block, including anything the two effects may have written
    // to it.
    g_Settings.Block = edited;
}

int RunSystemSettings(plat::DialogView& view, const SettingsBlock& block, const std::vector<std::string>& fonts,
                      SettingsBlock* edited) {
    SystemSettingsModel model(view, block, fonts);
    plat::RunDialog(model, view);
    // The copy is handed out after a cancel as well, so the caller has to check the result before
    // using it.
    if (edited)
        *edited = model.Edited();
    return model.Result();
}

void OpenSystemSettings() {
    SettingsBlock& block = g_Settings.Block;
    // Corrects the stored flag itself, even if the dialog is cancelled later. The comparison after
    // OK then starts from the real mode and sends the toggle only when the user chose the other
    // one.
    if (g_Shell.Display)
        block.FullScreen = g_Shell.Display->Windowed() ? 0 : 1;
    const SettingsBlock before = block;
    SettingsBlock edited = block;
    int result;
    {
        // The view is destroyed at the end of this scope, so the mode switch and the repaint run
        // with the dialog gone.
        std::unique_ptr<plat::DialogView> view = plat::CreateDialogView(SystemSettingsDialogId);
        result = RunSystemSettings(*view, before, g_Shell.FontNameList, &edited);
    }
    if (result != 1)
        return;
    SystemSettingsEffects effects;
    effects.sendCommand = [](int command) { SendCommand(command); };
    effects.applyColour = [](const SettingsBlock& s) { ApplyMessageWindowColor(&s); };
    ApplySystemSettings(before, edited, effects);
}

// --- 115 ---------------------------------------------------------------

SoundSettingsModel::SoundSettingsModel(plat::DialogView& view, const SettingsBlock& block)
    : view_(view), edited_(block) {
    view_.SetCaption(plat::SjisView(u8"サウンド設定"));
    const struct {
        int on;
        uint8_t enabled;
    } pairs[] = {{VoiceOnRadio, edited_.EnableVoice}, {BgmOnRadio, edited_.EnableBgm}, {SeOnRadio, edited_.EnableSe}};
    for (const auto& p : pairs) {
        // Each off radio has the id after its on radio, as 1046 and 1047 for the voice.
        view_.SetRadioGroup({p.on, p.on + 1});
        view_.SetChecked(p.enabled ? p.on : p.on + 1, true);
    }
    // The order must match the scale ids from 1052 to 1055, because i picks both the volume and
    // its control.
    const uint8_t volumes[] = {edited_.MainVolume, edited_.BgmVolume, edited_.VoiceVolume, edited_.SeVolume};
    for (int i = 0; i < 4; ++i) {
        view_.SetScaleRange(MainVolumeScale + i, 0, 100, VolumePage);
        view_.SetScalePosition(MainVolumeScale + i, volumes[i]);
    }
}

void SoundSettingsModel::Handle(const plat::DialogEvent& e) {
    using K = plat::DialogEventKind;
    switch (e.kind) {
    case K::Toggled:
        // Only the radio being switched on sets a value; its partner's off event is ignored.
        if (!e.row)
            break;
        if (e.id == VoiceOnRadio || e.id == VoiceOffRadio)
            edited_.EnableVoice = e.id == VoiceOnRadio;
        else if (e.id == BgmOnRadio || e.id == BgmOffRadio)
            edited_.EnableBgm = e.id == BgmOnRadio;
        else if (e.id == SeOnRadio || e.id == SeOffRadio)
            edited_.EnableSe = e.id == SeOnRadio;
        break;
    case K::Scrolled:
        OnScroll(e);
        break;
    case K::Click:
        if (e.id == VoiceTestButton) {
            TestVoice();
        } else if (e.id == SeTestButton) {
            TestEffect();
        } else if (e.id == SettingsOkButton) {
            done_ = true;
            result_ = 1;
        }
        break;
    case K::Closed:
        done_ = true;
        result_ = -1;
        break;
    default:
        break;
    }
}

// The moved volume is heard at once, whatever the radios show.
void SoundSettingsModel::OnScroll(const plat::DialogEvent& e) {
    // The first switch finds the field and leaves for other ids, so the default of the second one
    // can only mean the effects scale.
    uint8_t* volume = nullptr;
    switch (e.id) {
    case MainVolumeScale: volume = &edited_.MainVolume; break;
    case BgmVolumeScale: volume = &edited_.BgmVolume; break;
    case VoiceVolumeScale: volume = &edited_.VoiceVolume; break;
    case SeVolumeScale: volume = &edited_.SeVolume; break;
    default: return;
    }
    *volume = static_cast<uint8_t>(VolumeScroll({e.scroll, e.row}, *volume));
    view_.SetScalePosition(e.id, *volume);
    switch (e.id) {
    case MainVolumeScale: ApplyMasterVolume(*volume); break;
    case BgmVolumeScale: ApplyBgmVolume(1, *volume); break;
    case VoiceVolumeScale: ApplyVoiceVolume(1, *volume); break;
    default: ApplySeVolume(1, *volume); break;
    }
}

// "V_TEST" as the voice command plays it, forced and with the voice on for
// the call; then the dialog's voice level.
void SoundSettingsModel::TestVoice() {
    // PlayBgmOrVoice returns early when the same name is already playing, so the channel is
    // stopped first to start the sample again on each press.
    StopChannel(3);
    {
        // PlayBgmOrVoice reads EnableVoice from the global block, not from the dialog's copy. The
        // old value is kept here and put back by the destructor when the scope ends.
        struct VoiceOn {
            uint8_t& enable;
            uint8_t kept;
            ~VoiceOn() { enable = kept; }
        } on{g_Settings.Block.EnableVoice, g_Settings.Block.EnableVoice};
        on.enable = 1;
        PlayBgmOrVoice(3, "V_TEST", 1);
    }
    // The sample started at the stored volume, so the one being edited is set afterwards.
    SetChannelVolume(3, VoiceLevel(edited_.VoiceVolume));
}

// "INS02" once on the effect channel not taken by a looping first effect.
void SoundSettingsModel::TestEffect() {
    const int channel = State().StateBlocks[Se1Block].kind == 2 ? 2 : 1;
    // This stops the chosen channel before playing, which would cut off a looping effect there.
    PlaySoundEffect(channel, "INS02", 0);
    // Replaces the level taken from the stored enable and volume, so the test is heard at the
    // edited volume even with effects switched off.
    SetChannelVolume(channel, SeLevel(edited_.SeVolume));
}

int RunSoundSettings(plat::DialogView& view) {
    SoundSettingsModel model(view, g_Settings.Block);
    plat::RunDialog(model, view);
    if (model.Result() == 1)
        g_Settings.Block = model.Edited();
    // After a cancel this is the unchanged block, so the calls below undo the volumes previewed
    // while scales were moved.
    const SettingsBlock& b = g_Settings.Block;
    ApplyMasterVolume(b.MainVolume);
    ApplyBgmVolume(b.EnableBgm, b.BgmVolume);
    ApplyVoiceVolume(b.EnableVoice, b.VoiceVolume);
    ApplySeVolume(b.EnableSe, b.SeVolume);
    return model.Result();
}

void OpenSoundSettings() {
    std::unique_ptr<plat::DialogView> view = plat::CreateDialogView(SoundSettingsDialogId);
    RunSoundSettings(*view);
}

} // namespace Game
