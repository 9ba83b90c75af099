// Music, voices and effects through the recording sound double.
#include "archive/archive_loader.hpp"
#include "play_test_support.hpp"
#include "saf/safwriter.hpp"
#include "script/game_script.hpp"
#include "script/sound_commands.hpp"
#include "shell/settings.hpp"
#include "support/test_support.hpp"

namespace gametest {
namespace {

using namespace Game;

class SoundTest : public PlayTest {
protected:
    // Each call compiles a new script, but the game state carries over, so a second Run starts
    // with the state blocks the first one left.
    void Run(const std::vector<std::u8string>& lines) {
        std::string text = ScriptText(lines);
        GameScript script;
        script.Compile(text.data(), text.size(), "s.txt");
        script.Run(-1);
    }
    // Searches from the newest call back and gives null if nothing was played. The pointer refers
    // into sound_.calls, so use it before the next sound call or clear.
    const RecordingSound::Call* LastPlay() const {
        for (auto it = sound_.calls.rbegin(); it != sound_.calls.rend(); ++it)
            if (it->what == "play")
                return &*it;
        return nullptr;
    }
};

TEST_F(SoundTest, LevelsAndAttenuationsFollowTheSettings) {
    SettingsBlock& s = g_Settings.Block;
    // The music level is a quarter of the setting, rounded down: 100 gives 25 and 50 gives 12.
    // Voices use the full range, where 100 gives 255.
    s.BgmVolume = 100;
    EXPECT_EQ(BgmLevel(), 25);
    s.BgmVolume = 50;
    EXPECT_EQ(BgmLevel(), 12);
    PlayBgmOrVoice(0, "BGM01", 0);
    ASSERT_TRUE(LastPlay());
    // Hundredths of a dB, matching 1000 * log10(level / 255) with the fraction dropped: level 12
    // gives -1327 and level 255 gives 0. Level 0 has no logarithm and is expected as -10000.
    EXPECT_EQ(LastPlay()->attenuation, -1327);
    EXPECT_EQ(State().Channels[0].volume, 12);
    s.VoiceVolume = 100;
    EXPECT_EQ(VoiceLevel(), 255);
    PlayBgmOrVoice(3, "D0001", 0);
    EXPECT_EQ(LastPlay()->attenuation, 0);
    s.SeVolume = 0;
    PlaySoundEffect(1, "SE01", 0);
    EXPECT_EQ(LastPlay()->attenuation, -10000);

    // Disabled music still streams, silently; a disabled voice only stops.
    s.EnableBgm = 0;
    sound_.startedAt.clear();
    PlayBgmOrVoice(0, "BGM03", 0);
    EXPECT_EQ(LastPlay()->path, "bgm/BGM03.ogg");
    EXPECT_EQ(LastPlay()->attenuation, -10000);
    s.EnableVoice = 0;
    // Emptied so that the comparison sees this one command. The voice is forced and still does not
    // play: force overrides skipping, but not the disabled setting.
    sound_.calls.clear();
    PlayBgmOrVoice(3, "D0002", 1);
    EXPECT_EQ(sound_.Lines(), std::vector<std::string>{"stop 3"});
}

TEST_F(SoundTest, UnforcedVoicesOnlyStopWhileSkipping) {
    // One way of skipping per row, through the skip mode or a held input bit. The last row
    // combines both with force, which must win.
    struct Row {
        const char* what;
        int skipMode;
        uint32_t held;
        int force;
        bool plays;
    } rows[] = {
        {"plain", 0, 0, 0, true},          {"skip 1", 1, 0, 0, false},
        {"skip 2", 2, 0, 0, false},        {"right button", 0, 0x8000, 0, false},
        {"skip key 1", 0, 0x10000, 0, false}, {"skip key 2", 0, 0x20000, 0, false},
        {"forced while skipping", 1, 0x10000, 1, true},
    };
    for (const Row& r : rows) {
        State().SkipMode = r.skipMode;
        fake_.heldAt.clear();
        // The input is set for frame 0 before Install(), so the services in use for this row
        // already carry it.
        fake_.heldAt[0] = r.held;
        Install();
        sound_.calls.clear();
        sound_.startedAt.clear();
        PlayBgmOrVoice(3, "D0001", r.force);
        // The calls were cleared for this row, so a null LastPlay() means that this very command
        // played nothing.
        EXPECT_EQ(LastPlay() != nullptr, r.plays) << r.what;
        if (!r.force) {
            // The stop must come first even in the "plain" row, where the voice does go on to
            // play.
            EXPECT_EQ(sound_.calls.front().what, "stop") << r.what;
        }
    }
}

TEST_F(SoundTest, PlayingMusicIsNotRestartedUntilItEnds) {
    // A started sound lasts 10 frames in the double. The second request differs only in case and
    // still counts as the same music, so there is one play until the frame moves to 20.
    sound_.playFrames = 10;
    PlayBgmOrVoice(0, "BGM03", 0);
    PlayBgmOrVoice(0, "bgm03", 0);
    EXPECT_EQ(sound_.Plays().size(), 1u);
    sound_.frame = 20; // it ended
    PlayBgmOrVoice(0, "BGM03", 0);
    EXPECT_EQ(sound_.Plays().size(), 2u);
    // The same voice restarts: every unforced voice stops first.
    PlayBgmOrVoice(3, "D0001", 0);
    PlayBgmOrVoice(3, "D0001", 0);
    // Two music plays from above plus two voice plays.
    EXPECT_EQ(sound_.Plays().size(), 4u);
}

TEST_F(SoundTest, CommandsRecordTheirStateBlocks) {
    g_Settings.Block.EnableBgm = 0; // the blocks are the same with sound off
    // Starts are made to fail as well, so the blocks can't depend on playback succeeding. The
    // attempts are still recorded as "play" calls.
    sound_.startResult = -1;
    Run({u8".WAV BGM01", u8".S1A SE01", u8".S2B SE02"});
    const auto& b = State().StateBlocks;
    EXPECT_EQ(b[BgmBlock].kind, 1);
    EXPECT_EQ(b[BgmBlock].Name(), "BGM01");
    EXPECT_EQ(b[Se1Block].kind, 1);
    // Kind 2 marks the looping effect and kind 1 the one that plays once, which decides what a
    // later run restores.
    EXPECT_EQ(b[Se2Block].kind, 2);
    EXPECT_EQ(b[Se2Block].Name(), "SE02");
    Run({u8".S1M", u8".S2M", u8".WAV 00"});
    EXPECT_EQ(b[BgmBlock].kind, 0);
    EXPECT_EQ(b[Se1Block].kind, 0);
    EXPECT_EQ(b[Se2Block].kind, 0);
    // Five plays are expected: three from the first run and two restored by the second. SE01 is
    // missing from the restored ones because it does not loop.
    std::vector<std::string> loops;
    for (const auto& c : sound_.calls)
        if (c.what == "play")
            loops.push_back(c.path + " " + std::to_string(c.loop));
    // The second run first restores the music and the looping effect.
    EXPECT_EQ(loops, (std::vector<std::string>{"bgm/BGM01.ogg 1", "se/SE01.ogg 0", "se/SE02.ogg 1", "bgm/BGM01.ogg 1",
                                               "se/SE02.ogg 1"}));
}

TEST_F(SoundTest, PackedArchivesStreamMembersAndFoldersLooseFiles) {
    saf::Options options;
    options.version = 6;
    auto bytes = saf::WriteSaf({{"bgm/BGM01.ogg", {'O', 'g', 'g', 'S'}, false}}, options);
    auto path = nbtest::TempDir() / "sound.saf";
    ASSERT_TRUE(saf::WriteSafFile(path.string(), bytes));
    ArchivePtr packed(CreateArchive(path.string().c_str()));
    ASSERT_TRUE(packed);
    // The state takes a plain pointer while the local keeps ownership, so the archive has to stay
    // alive for as long as the state is used to play from it.
    State().SoundArchive = packed.get();
    PlayBgmOrVoice(0, "BGM01", 0);
    EXPECT_TRUE(LastPlay()->packed);
    EXPECT_EQ(LastPlay()->path, "bgm/BGM01.ogg");
    // For a packed member the path names the entry inside the archive and the folder stays empty;
    // for loose files the folder is filled in.
    EXPECT_EQ(LastPlay()->folder, "");

    auto data = nbtest::TempDir() / "game";
    nbtest::WriteBytes(data / "script" / "sound" / "bgm" / "bgm01.ogg", "OggS");
    ArchivePtr folder(CreateDirectoryArchive((data / "script").string().c_str()));
    State().SoundArchive = folder.get();
    State().DataDirectory = data.string();
    // A different name from the one above, since music that is still playing would not be started
    // again. No BGM02 file was written, so the folder and path are formed without needing the
    // file.
    PlayBgmOrVoice(0, "BGM02", 0);
    EXPECT_FALSE(LastPlay()->packed);
    EXPECT_EQ(LastPlay()->folder, (data / "script" / "sound").string());
    EXPECT_EQ(LastPlay()->path, "bgm/BGM02.ogg");
}

TEST_F(SoundTest, TheTraceNamesEveryPlayAndStop) {
    // The variable is set only around Reset(), so the trace lines below show that the switch is
    // taken over there and not looked up at each play. Unsetting it keeps it from later tests.
    setenv("NUBERAKI_TRACE", "1", 1);
    State().Reset();
    unsetenv("NUBERAKI_TRACE");
    PlayBgmOrVoice(0, "BGM03", 0);
    // Even the first music on an idle channel is preceded by a stop.
    EXPECT_TRUE(DebugHas("trace: stop 0"));
    EXPECT_TRUE(DebugHas("trace: play 0 bgm/BGM03.ogg loop=1 att="));
}

} // namespace
} // namespace gametest
