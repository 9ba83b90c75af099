// The settings dialogs over the scripted view: the scale mappings, the
// volume levels, what each control changes in the edited copy, what OK
// changes in the running game, and the sound dialog's live preview.
#include <cstring>

#include "play_test_support.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "script/settings.hpp"
#include "script/sound_commands.hpp"
#include "shell/globals.hpp"
#include "shell/window.hpp"
#include "sound/sound.hpp"

namespace gametest {
namespace {

using namespace Game;
using A = plat::ScrollAction;

// Drives the system and sound settings dialogs with queued actions and checks what they show, what
// they store and what reaches the sound channels. The system dialog edits a copy:
// RunSystemSettings fills it, and ApplySystemSettings compares it with the old block to carry the
// differences into the game. The sound dialog works on the global settings block, plays slider
// moves on the channels at once, and sets the channels again when it closes. Queues and recorded
// sound calls are shared state, so loops that run a dialog clear them between rows.
plat::DialogAction Act(const char* action, std::vector<std::string> args) { return {action, std::move(args)}; }

// Gives each test empty dialog queues and a reset shell. Script only appends, so a test can queue
// a second run once the first has used up its actions, as the test of OpenSystemSettings does.
class SettingsTest : public PlayTest {
protected:
    SettingsTest() {
        plat::Dialogs().Reset();
        g_Shell.Reset();
        // Off unless a test asks for it; the one that looks for the master level in the debug text
        // turns it on itself.
        State().Trace = false;
    }
    ~SettingsTest() override {
        plat::Dialogs().Reset();
        // One test stores a pointer to a display from its own stack in g_Shell. That object is
        // gone by the time this destructor runs, so the display must not be used here.
        g_Shell.Reset();
    }
    static void Script(int dialog, const std::vector<plat::DialogAction>& actions) {
        for (const auto& a : actions)
            plat::Dialogs().queued[dialog].push_back(a);
    }
    // The last attenuation set on a channel, or 1 when none was.
    int LastVolume(int channel) const {
        // Full volume is attenuation 0 and silence is -10000, so 1 cannot be mistaken for either.
        // The loop runs to the end without a break, which is what makes the latest call win.
        int v = 1;
        for (const auto& c : sound_.calls)
            if (c.what == "volume" && c.channel == channel)
                v = c.attenuation;
        return v;
    }
    static void SetFont(SettingsBlock& b, const char8_t* name) {
        // Clears the tail of a longer earlier name, and provides the terminator, since the copy
        // below brings none. The encoded name must fit into FontName.
        std::memset(b.FontName, 0, sizeof b.FontName);
        std::string cp = Cp(name);
        std::memcpy(b.FontName, cp.data(), cp.size());
    }
    // The limit of 32 lets a name that fills the field without a terminating zero be read without
    // running past it.
    static std::string FontOf(const SettingsBlock& b) { return std::string(b.FontName, strnlen(b.FontName, 32)); }
};

TEST(ScrollMappings, ColourAndVolumeSteps) {
    struct Row {
        A action;
        // Matters only for Thumb: position 40 is colour 255 - 40 = 215 and volume 40. The other
        // actions work from the old value or jump to an end.
        int position;
        // Serves both mappings as the old value, so it may lie outside the volume range: LineUp
        // from 255 gives 254, which is capped to 100.
        int before;
        int colour;
        int volume;
    } rows[] = {
        {A::LineUp, 0, 255, 255, 100}, // capped
        {A::LineUp, 0, 0, 1, 0},       // floored
        {A::LineDown, 0, 0, 0, 1},
        {A::PageDown, 0, 10, 0, 20},
        {A::PageDown, 0, 95, 79, 100},
        {A::PageUp, 0, 250, 255, 100},
        {A::PageUp, 0, 5, 21, 0},
        {A::Top, 0, 40, 255, 0}, // Home
        {A::Bottom, 0, 40, 0, 100}, // End
        {A::Thumb, 40, 7, 215, 40},
        {A::Thumb, 300, 7, 0, 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.action));
        EXPECT_EQ(ColourScroll({r.action, r.position}, r.before), r.colour) << r.before;
        EXPECT_EQ(VolumeScroll({r.action, r.position}, r.before), r.volume) << r.before;
    }
}

TEST_F(SettingsTest, VolumeLevelsOfTheChannels) {
    // A volume in percent becomes a level out of 255, cut to a whole number: 50 * 255 / 100 =
    // 127.5 gives 127. Music and effects get a tenth of that, so 100 gives 25, and 39 gives 99.45
    // and then 9.
    EXPECT_EQ(MasterLevel(50), 127);
    EXPECT_EQ(BgmLevel(100), 25);
    EXPECT_EQ(VoiceLevel(100), 255);
    EXPECT_EQ(SeLevel(39), 9);
    ApplyBgmVolume(1, 100);
    ApplyVoiceVolume(1, 100);
    ApplySeVolume(1, 39);
    // Music is on channel 0 and voice on channel 3, while a single effect call sets both channel 1
    // and channel 2.
    EXPECT_EQ(LastVolume(0), ::VolumeToAttenuation(25));
    EXPECT_EQ(LastVolume(3), 0);
    EXPECT_EQ(LastVolume(1), ::VolumeToAttenuation(9));
    EXPECT_EQ(LastVolume(2), ::VolumeToAttenuation(9));
    // The first argument is the enable. With 0 the channel goes silent whatever the volume, which
    // is why the full 100 is passed here.
    ApplyBgmVolume(0, 100);
    ApplyVoiceVolume(0, 100);
    ApplySeVolume(0, 100);
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_EQ(LastVolume(channel), -10000) << channel;
}

// --- 113 ---------------------------------------------------------------

TEST_F(SettingsTest, SystemSettingsShowTheCopyAndOnlyEventsChangeIt) {
    SettingsBlock b = g_Settings.Block;
    b.FullScreen = 1; // as the display says, whatever the ini said
    b.DisplaySpeed = 1;
    b.TextSkip1 = 1;
    b.TextSkip2 = 0;
    const uint8_t colour[4] = {64, 64, 240, 160};
    std::memcpy(b.BaseColor, colour, 4);
    SetFont(b, u8"ＭＳ ゴシック");
    // The third name is longer than the 32 bytes a block can hold for a font, so the combo has to
    // leave it out.
    const std::vector<std::string> fonts = {Cp(u8"ＭＳ 明朝"), Cp(u8"ＭＳ ゴシック"), std::string(40, 'x')};
    plat::ScriptedDialogView view(SystemSettingsDialogId);
    Script(SystemSettingsDialogId, {Act("click", {"1"})});
    // Starts zeroed, so the whole-block comparison at the end also proves that fields without a
    // control in this dialog were copied over.
    SettingsBlock edited{};
    EXPECT_EQ(RunSystemSettings(view, b, fonts, &edited), 1);
    EXPECT_EQ(view.Caption(), Cp(u8"システム設定"));
    EXPECT_TRUE(view.Checked(FullScreenRadio));
    EXPECT_FALSE(view.Checked(WindowModeRadio));
    EXPECT_TRUE(view.Checked(FastSpeedRadio));
    EXPECT_TRUE(view.Checked(TextSkip1Check));
    EXPECT_FALSE(view.Checked(TextSkip2Check));
    // A colour scale stands at 255 minus its byte: red 64 is at 191 and alpha 160 at 95.
    EXPECT_EQ(view.ScalePosition(RedScale), 191);
    EXPECT_EQ(view.ScalePosition(AlphaScale), 95);
    // Red 64, green 64 and blue 240 packed as hex bytes; alpha is not part of the preview colour.
    EXPECT_EQ(view.Get(ColourPreview).colour, 0x4040F0u);
    // The 40-byte name is not offered.
    EXPECT_EQ(view.Get(FontCombo).lines, (std::vector<std::string>{fonts[0], fonts[1]}));
    EXPECT_EQ(view.Selection(FontCombo), 1);
    // OK alone gives back what it was given.
    EXPECT_EQ(std::memcmp(&edited, &b, sizeof b), 0);
}

TEST_F(SettingsTest, SystemSettingsControlsChangeTheCopy) {
    SettingsBlock b = g_Settings.Block;
    b.FullScreen = 0;
    b.DisplaySpeed = 0;
    b.TextSkip1 = 0;
    b.TextSkip2 = 1;
    SetFont(b, u8"ＭＳ 明朝");
    const uint8_t colour[4] = {64, 64, 240, 160};
    std::memcpy(b.BaseColor, colour, 4);
    const std::vector<std::string> fonts = {Cp(u8"ＭＳ 明朝"), Cp(u8"ＭＳ ゴシック")};
    plat::ScriptedDialogView view(SystemSettingsDialogId);
    // The scale actions work from the bytes set above. Home is the top and gives 255, position 40
    // gives 255 - 40 = 215, Page_Down takes 16 from 240, and Up adds 1 to 160.
    Script(SystemSettingsDialogId, {
                                       Act("check", {"1029"}),
                                       Act("check", {"1031"}),
                                       Act("check", {"1043"}),
                                       Act("check", {"1044"}),
                                       Act("scale", {"1032", "Home"}),      // R 255
                                       Act("scale", {"1033", "40"}),        // G 215
                                       Act("scale", {"1034", "Page_Down"}), // B 224
                                       Act("scale", {"1035", "Up"}),        // A 161
                                       Act("combo", {"1037", "1"}),
                                       Act("click", {"1"}),
                                   });
    SettingsBlock edited{};
    EXPECT_EQ(RunSystemSettings(view, b, fonts, &edited), 1);
    EXPECT_EQ(edited.FullScreen, 1);
    EXPECT_EQ(edited.DisplaySpeed, 1);
    EXPECT_EQ(edited.TextSkip1, 1);
    EXPECT_EQ(edited.TextSkip2, 0);
    EXPECT_EQ((std::vector<int>(edited.BaseColor, edited.BaseColor + 4)), (std::vector<int>{255, 215, 224, 161}));
    EXPECT_EQ(FontOf(edited), Cp(u8"ＭＳ ゴシック"));
    // The scales follow the bytes, the preview shows R, G, B.
    EXPECT_EQ(view.ScalePosition(RedScale), 0);
    // The colour scales have consecutive ids in the order R, G, B, A, so this is blue: 255 - 224 =
    // 31.
    EXPECT_EQ(view.ScalePosition(RedScale + 2), 31);
    EXPECT_EQ(view.Get(ColourPreview).colour, 0xFFD7E0u);
    // Nothing else changed.
    EXPECT_EQ(edited.MainVolume, b.MainVolume);
    EXPECT_EQ(edited.EnableVoice, b.EnableVoice);
}

TEST_F(SettingsTest, DefaultColourMovesTheScales) {
    plat::ScriptedDialogView view(SystemSettingsDialogId);
    // Button 1036 sets all four bytes, alpha included, without closing the dialog, so a click on
    // OK has to follow.
    Script(SystemSettingsDialogId, {Act("click", {"1036"}), Act("click", {"1"})});
    SettingsBlock edited{};
    RunSystemSettings(view, g_Settings.Block, {Cp(u8"ＭＳ 明朝")}, &edited);
    EXPECT_EQ((std::vector<int>(edited.BaseColor, edited.BaseColor + 4)), (std::vector<int>{32, 32, 240, 160}));
    // Each position is again 255 minus the byte: 32 gives 223, 240 gives 15 and 160 gives 95.
    EXPECT_EQ((std::vector<int>{view.ScalePosition(1032), view.ScalePosition(1033), view.ScalePosition(1034),
                                view.ScalePosition(1035)}),
              (std::vector<int>{223, 223, 15, 95}));
    EXPECT_EQ(view.Get(ColourPreview).colour, 0x2020F0u);
}

TEST_F(SettingsTest, AFontNotInTheListFallsBackToMincho) {
    struct Row {
        const char* what;
        std::vector<std::string> fonts;
        int shown;
    } rows[] = {
        {"mincho listed", {Cp(u8"ＭＳ ゴシック"), Cp(u8"ＭＳ 明朝")}, 1},
        {"no mincho", {Cp(u8"ＭＳ ゴシック")}, -1},
        {"an empty list", {}, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        plat::Dialogs().Reset();
        SettingsBlock b = g_Settings.Block;
        // This name is in none of the lists, so every row takes the fallback.
        SetFont(b, u8"ＭＳ Ｐ明朝");
        plat::ScriptedDialogView view(SystemSettingsDialogId);
        Script(SystemSettingsDialogId, {Act("click", {"1"})});
        SettingsBlock edited{};
        RunSystemSettings(view, b, r.fonts, &edited);
        // What is shown and what is stored can differ: without Mincho in the list nothing is
        // selected (-1), yet OK still stores the Mincho name.
        EXPECT_EQ(view.Selection(FontCombo), r.shown);
        EXPECT_EQ(FontOf(edited), Cp(u8"ＭＳ 明朝"));
    }
}

TEST_F(SettingsTest, OkChangesTheGameFieldByField) {
    struct Effects {
        std::vector<int> commands;
        int colours = 0;
    };
    struct Row {
        const char* what;
        void (*change)(SettingsBlock&);
        // The bits expected in SettingsChanged. Colour and screen mode expect none, because they
        // go out through the two callbacks instead.
        int bits;
        int commands;
        int colours;
    } rows[] = {
        {"nothing", [](SettingsBlock&) {}, 0, 0, 0},
        {"colour", [](SettingsBlock& b) { b.BaseColor[3] ^= 1; }, 0, 0, 1},
        {"display speed", [](SettingsBlock& b) { b.DisplaySpeed ^= 1; }, 0x02, 0, 0},
        {"skip 1", [](SettingsBlock& b) { b.TextSkip1 ^= 1; }, 0x04, 0, 0},
        {"skip 2", [](SettingsBlock& b) { b.TextSkip2 ^= 1; }, 0x08, 0, 0},
        {"font", [](SettingsBlock& b) { b.FontName[0] ^= 1; }, 0x10, 0, 0},
        {"screen mode", [](SettingsBlock& b) { b.FullScreen ^= 1; }, 0, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Cleared for each row so that no bit is carried over: the screen mode row expects 0 right
        // after the font row expects 0x10.
        State().SettingsChanged = 0;
        g_Settings.Reset();
        const SettingsBlock before = g_Settings.Block;
        SettingsBlock edited = before;
        // The changes flip the lowest bit instead of setting a value, so the edited block differs
        // from the old one whatever the defaults are.
        r.change(edited);
        Effects seen;
        SystemSettingsEffects effects;
        effects.sendCommand = [&](int command) { seen.commands.push_back(command); };
        // The callback must be handed the new colour, not the old one, so the bytes are compared
        // with the edited block.
        effects.applyColour = [&](const SettingsBlock& s) {
            EXPECT_EQ(std::memcmp(s.BaseColor, edited.BaseColor, 4), 0);
            ++seen.colours;
        };
        ApplySystemSettings(before, edited, effects);
        EXPECT_EQ(State().SettingsChanged, r.bits);
        // Builds a list of as many toggle commands as the row expects; 0 gives an empty list, so
        // an unwanted command fails too.
        EXPECT_EQ(seen.commands, std::vector<int>(static_cast<size_t>(r.commands), CmdToggleFullScreen));
        EXPECT_EQ(seen.colours, r.colours);
        // The whole edited block is stored, whichever field changed.
        EXPECT_EQ(std::memcmp(&g_Settings.Block, &edited, sizeof edited), 0);
    }
}

// A display stub that reports full screen and otherwise does nothing, so a screen mode of 1 in the
// settings can be traced back to Windowed().
class FullScreenDisplay : public ShellDisplay {
public:
    int Init(bool, int, int) override { return 0; }
    bool Windowed() const override { return false; }
    void SwitchMode(int) override {}
    void Clear(uint32_t) override {}
    void SetActive() override {}
    void SetInactive() override {}
    bool PrimaryLost() const override { return false; }
    void RestorePrimary() override {}
    void RestoreLostSurfaces() override {}
    void RestoreDisplayMode() override {}
};

// The menu's entry: the screen mode from the display, Escape stores
// nothing, OK stores the edit; no frame runs meanwhile.
TEST_F(SettingsTest, OpenSystemSettingsOnTheShellsSettings) {
    FullScreenDisplay display;
    g_Shell.Display = &display;
    g_Shell.FontNameList = {Cp(u8"ＭＳ 明朝"), Cp(u8"ＭＳ ゴシック")};
    // Set against what the display reports, to show which of the two the dialog goes by.
    g_Settings.Block.FullScreen = 0;
    g_Settings.Block.DisplaySpeed = 0;
    const int frames = fake_.frame;
    const uint32_t counters[2] = {g_Shell.FrameCounters[0], g_Shell.FrameCounters[1]};

    Script(SystemSettingsDialogId, {Act("check", {"1031"}), Act("escape", {})});
    OpenSystemSettings();
    // Opening the dialog itself writes the display's mode into the block, so this stays at 1 after
    // Escape, while the edited display speed is dropped.
    EXPECT_EQ(g_Settings.Block.FullScreen, 1);
    EXPECT_EQ(g_Settings.Block.DisplaySpeed, 0);
    EXPECT_EQ(State().SettingsChanged, 0);

    Script(SystemSettingsDialogId, {Act("check", {"1031"}), Act("combo", {"1037", "1"}), Act("click", {"1"})});
    OpenSystemSettings();
    EXPECT_EQ(g_Settings.Block.DisplaySpeed, 1);
    EXPECT_EQ(FontOf(g_Settings.Block), Cp(u8"ＭＳ ゴシック"));
    EXPECT_EQ(State().SettingsChanged, ChangedDisplaySpeed | ChangedFont);
    EXPECT_EQ(g_Settings.Block.FullScreen, 1);

    EXPECT_EQ(fake_.frame, frames);
    EXPECT_EQ(g_Shell.FrameCounters[0], counters[0]);
    EXPECT_EQ(g_Shell.FrameCounters[1], counters[1]);
    EXPECT_TRUE(plat::Dialogs().queued[SystemSettingsDialogId].empty());
}

// --- 115 ---------------------------------------------------------------

TEST_F(SettingsTest, SoundSettingsShowTheEnablesAndVolumes) {
    // A reference to the global block: RunSoundSettings is given no settings and reads them from
    // there.
    SettingsBlock& b = g_Settings.Block;
    b.EnableVoice = 0;
    b.EnableBgm = 1;
    b.EnableSe = 0;
    b.MainVolume = 80;
    b.BgmVolume = 70;
    b.VoiceVolume = 60;
    b.SeVolume = 50;
    plat::ScriptedDialogView view(SoundSettingsDialogId);
    Script(SoundSettingsDialogId, {Act("click", {"1"})});
    EXPECT_EQ(RunSoundSettings(view), 1);
    EXPECT_EQ(view.Caption(), Cp(u8"サウンド設定"));
    EXPECT_TRUE(view.Checked(VoiceOffRadio));
    EXPECT_TRUE(view.Checked(BgmOnRadio));
    EXPECT_TRUE(view.Checked(SeOffRadio));
    EXPECT_FALSE(view.Checked(VoiceOnRadio));
    // Volume scales are not reversed as the colour scales are; the position is the volume itself.
    EXPECT_EQ((std::vector<int>{view.ScalePosition(1052), view.ScalePosition(1053), view.ScalePosition(1054),
                                view.ScalePosition(1055)}),
              (std::vector<int>{80, 70, 60, 50}));
    // The dialog set nothing live; the close applied the block with its enables.
    EXPECT_EQ(sound_.Lines(), (std::vector<std::string>{"volume 0", "volume 3", "volume 1", "volume 2"}));
    EXPECT_EQ(LastVolume(0), ::VolumeToAttenuation(BgmLevel(70)));
    // Silent in spite of volume 60, because the voice enable is 0.
    EXPECT_EQ(LastVolume(3), -10000);
    EXPECT_EQ(LastVolume(1), -10000);
}

TEST_F(SettingsTest, SoundSettingsPreviewLiveAndRestoreOrStore) {
    struct Row {
        const char* what;
        std::vector<plat::DialogAction> actions;
        int enableBgm;   // at opening
        int bgmVolume;   // stored afterwards
        int storedEnable;
        // Sliders are heard even when their kind is switched off: Page_Up from 100 gives 90, level
        // 22, although BGM was unchecked just before. Changing the enable alone makes no preview
        // call, hence -1 for the row that switches BGM on again.
        int livePreview; // the level heard while the slider moved, or -1
        // Follows the stored volume and enable. Cancelling a drag to 40 goes back to 100, level
        // 25; OK keeps 40, level 10; a disabled kind ends at 0, which is silence.
        int finalLevel;  // channel 0 after the dialog
    } rows[] = {
        {"drag, then cancel", {Act("scale", {"1053", "40"}), Act("escape", {})}, 1, 100, 1, 10, 25},
        {"drag, then OK", {Act("scale", {"1053", "40"}), Act("click", {"1"})}, 1, 40, 1, 10, 10},
        {"End, then OK", {Act("scale", {"1053", "End"}), Act("click", {"1"})}, 1, 100, 1, 25, 25},
        {"disabled, OK", {Act("click", {"1"})}, 0, 100, 0, -1, 0},
        {"disabled, cancel", {Act("escape", {})}, 0, 100, 0, -1, 0},
        // A switched-off kind stays silent after the dialog.
        {"off while dragging, OK",
         {Act("check", {"1049"}), Act("scale", {"1053", "Page_Up"}), Act("click", {"1"})}, 1, 90, 0, 22, 0},
        {"on again, OK", {Act("check", {"1048"}), Act("click", {"1"})}, 0, 100, 1, -1, 25},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        plat::Dialogs().Reset();
        sound_.calls.clear();
        // Has to come before the two assignments below, which it would otherwise overwrite.
        g_Settings.Reset();
        g_Settings.Block.BgmVolume = 100;
        g_Settings.Block.EnableBgm = static_cast<uint8_t>(r.enableBgm);
        Script(SoundSettingsDialogId, r.actions);
        plat::ScriptedDialogView view(SoundSettingsDialogId);
        RunSoundSettings(view);
        EXPECT_EQ(g_Settings.Block.BgmVolume, r.bgmVolume);
        EXPECT_EQ(g_Settings.Block.EnableBgm, r.storedEnable);
        std::vector<int> channel0;
        for (const auto& c : sound_.calls)
            if (c.what == "volume" && c.channel == 0)
                channel0.push_back(c.attenuation);
        // The complete list of calls for channel 0: one preview at most, then exactly one call on
        // closing. A further call fails the row even if its level is right.
        std::vector<int> want;
        if (r.livePreview >= 0)
            want.push_back(::VolumeToAttenuation(r.livePreview));
        want.push_back(::VolumeToAttenuation(r.finalLevel));
        EXPECT_EQ(channel0, want);
    }
}

TEST_F(SettingsTest, HomeOnAVolumeLeavesTheColourAlone) {
    g_Settings.Block.MainVolume = 70;
    const SettingsBlock before = g_Settings.Block;
    // With Trace on, the master level appears in the debug text, which is where this test looks
    // for it.
    State().Trace = true;
    Script(SoundSettingsDialogId, {Act("scale", {"1052", "Home"}), Act("click", {"1"})});
    plat::ScriptedDialogView view(SoundSettingsDialogId);
    RunSoundSettings(view);
    // Home means 0 on a volume scale but 255 on a colour scale, so the two mappings must not be
    // mixed up.
    EXPECT_EQ(g_Settings.Block.MainVolume, 0);
    EXPECT_EQ(view.ScalePosition(MainVolumeScale), 0);
    EXPECT_EQ(std::memcmp(g_Settings.Block.BaseColor, before.BaseColor, 4), 0);
    EXPECT_TRUE(DebugHas("master -10000"));
}

TEST_F(SettingsTest, OpenSoundSettingsStoresWithoutFrames) {
    const int frames = fake_.frame;
    const uint32_t counters[2] = {g_Shell.FrameCounters[0], g_Shell.FrameCounters[1]};
    Script(SoundSettingsDialogId, {Act("check", {"1047"}), Act("scale", {"1054", "End"}), Act("click", {"1"})});
    g_Settings.Block.VoiceVolume = 20;
    OpenSoundSettings();
    EXPECT_EQ(g_Settings.Block.EnableVoice, 0);
    EXPECT_EQ(g_Settings.Block.VoiceVolume, 100);
    // The volume was stored as 100, but voice was switched off in the same run, so the channel
    // still ends up silent.
    EXPECT_EQ(LastVolume(3), -10000);
    EXPECT_EQ(fake_.frame, frames);
    EXPECT_EQ(g_Shell.FrameCounters[0], counters[0]);
    EXPECT_EQ(g_Shell.FrameCounters[1], counters[1]);
    EXPECT_TRUE(plat::Dialogs().queued[SoundSettingsDialogId].empty());
}

TEST_F(SettingsTest, TestSoundsPlayOnTheirChannels) {
    struct Row {
        const char* what;
        int button;
        // Decides the effect's channel: with kind 2 in the first effect's block the test sound
        // goes to channel 2, with kind 1 it takes channel 1.
        int se1Kind;
        int enableVoice;
        std::vector<std::string> lines;
        int channel;
        // The level from the moved sliders: effects at 30 give 76.5, a tenth of which is cut to 7,
        // and voice at 60 gives 153.
        int level;
    } rows[] = {
        {"effect, first effect looping", SeTestButton, 2, 1, {"stop 2", "play 2 se/INS02.ogg", "volume 2"}, 2, 7},
        {"effect, first effect once", SeTestButton, 1, 1, {"stop 1", "play 1 se/INS02.ogg", "volume 1"}, 1, 7},
        {"voice, voice off", VoiceTestButton, 0, 0, {"stop 3", "stop 3", "play 3 voice/V_TEST.ogg", "volume 3"}, 3,
         153},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        plat::Dialogs().Reset();
        sound_.calls.clear();
        sound_.startedAt.clear();
        g_Settings.Reset();
        g_Settings.Block.EnableVoice = static_cast<uint8_t>(r.enableVoice);
        // Unlike the slider positions scripted below, so a test sound played at the stored volumes
        // would show level 25 or 255 instead of 7 or 153.
        g_Settings.Block.SeVolume = 100;
        g_Settings.Block.VoiceVolume = 100;
        State().StateBlocks[Se1Block].kind = static_cast<uint8_t>(r.se1Kind);
        // The dialog's levels (moved while open) are what the test sound gets.
        Script(SoundSettingsDialogId, {Act("scale", {"1054", "60"}), Act("scale", {"1055", "30"}),
                                       Act("click", {std::to_string(r.button)}), Act("escape", {})});
        plat::ScriptedDialogView view(SoundSettingsDialogId);
        RunSoundSettings(view);
        std::vector<std::string> lines = sound_.Lines();
        // Past the two live previews (voice, then the two effect channels).
        ASSERT_GE(lines.size(), 3 + r.lines.size());
        // Only this slice is compared, because closing with Escape sets the channel volumes again
        // afterwards.
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 3 + static_cast<long>(r.lines.size())),
                  r.lines);
        int level = -1;
        // Uses the same offsets as the slice above, which relies on Lines() giving one entry per
        // recorded call in the same order.
        for (size_t i = 3; i < 3 + r.lines.size(); ++i)
            if (sound_.calls[i].what == "volume")
                level = sound_.calls[i].attenuation;
        EXPECT_EQ(level, ::VolumeToAttenuation(r.level));
        // The voice test is heard with voice switched off, and playing it must not switch voice
        // on.
        EXPECT_EQ(g_Settings.Block.EnableVoice, r.enableVoice);
    }
}

} // namespace
} // namespace gametest
