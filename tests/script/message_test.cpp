// MESSAGE: adjacent voices, the backlog's voice, name tags in the backlog,
// the typing delay, script errors with the command's line.
#include <cstring>

#include "play_test_support.hpp"
#include "script/game_script.hpp"
#include "script/play_commands.hpp"

namespace gametest {
namespace {

using namespace Game;

// Compiles and runs short scripts with scheduled mouse presses and a recording sound object, then
// compares the voices started and the backlog entries left behind. RunLines drives each run to its
// end, and Voices and BackLogVoices read the results afterwards. Neither record is cleared by
// RunLines, so a test that runs several scripts empties both between runs.
class MessageTest : public PlayTest {
protected:
    // Runs lines (UTF-8) as one script; a click turns every page.
    void RunLines(const std::vector<std::u8string>& lines) {
        for (int f = 1; f < 1000; ++f)
            fake_.pressedAt[f] = InputMouseLeft;
        Install();
        std::string text = ScriptText(lines);
        GameScript script;
        script.Compile(text.data(), text.size(), "m.txt");
        script.Run(-1);
    }
    // Each entry of Plays() begins with the channel digit; only channel 3, the voice channel, is
    // kept, and substr(2) drops the digit and the character after it, leaving for example
    // "voice/D0001.ogg".
    std::vector<std::string> Voices() {
        std::vector<std::string> out;
        for (const auto& p : sound_.Plays())
            if (p[0] == '3')
                out.push_back(p.substr(2));
        return out;
    }
    // A message without a voice gives "-", so the result has one element for each backlog entry
    // and a silent message differs from a missing one.
    std::vector<std::string> BackLogVoices() {
        std::vector<std::string> out;
        for (const auto& e : State().BackLogList)
            out.push_back(e.hasVoice ? e.voice : "-");
        return out;
    }
};

TEST_F(MessageTest, AdjacentVoicesArePlayedByTheMessageInOrder) {
    struct Row {
        const char* what;
        std::vector<std::u8string> lines;
        std::vector<std::string> voices;
        // One element per message, without folder or extension. A voice between two messages
        // belongs to both, so MSG-VOI-MSG plays D0003 twice and lists it twice; a voice with no
        // message beside it is played but leaves the backlog empty.
        std::vector<std::string> backlog;
    } rows[] = {
        {"VOI-MSG", {u8".VOI D0001", u8"「あ」"}, {"voice/D0001.ogg"}, {"D0001"}},
        {"MSG-VOI", {u8"「あ」", u8".VOI D0001"}, {"voice/D0001.ogg"}, {"D0001"}},
        {"VOI-MSG-VOI",
         {u8".VOI D0001", u8"「あ」", u8".VOI D0002"},
         {"voice/D0001.ogg", "voice/D0002.ogg"},
         {"D0001"}},
        {"MSG-VOI-MSG",
         {u8"「あ」", u8".VOI D0003", u8"「い」"},
         {"voice/D0003.ogg", "voice/D0003.ogg"},
         {"D0003", "D0003"}},
        {"00-MSG-F", {u8".VOI 00", u8"「あ」", u8"@F0001"}, {"voice/F0001.ogg"}, {"-"}},
        {"VOI alone", {u8".WAV BGM01", u8".VOI D0002", u8".WAV BGM03"}, {"voice/D0002.ogg"}, {}},
    };
    for (const Row& r : rows) {
        sound_.calls.clear();
        State().BackLogList.clear();
        RunLines(r.lines);
        EXPECT_EQ(Voices(), r.voices) << r.what;
        EXPECT_EQ(BackLogVoices(), r.backlog) << r.what;
    }
}

TEST_F(MessageTest, TheBacklogHoldsTheTextWithItsNameTags) {
    std::strcpy(State().System.heroFirst, Cp(u8"山田").c_str());
    RunLines({u8"「#1さん#3」"});
    ASSERT_EQ(State().BackLogList.size(), 1u);
    // #1 is replaced by the first name set above, while #3 stays in the stored text as written.
    EXPECT_EQ(State().BackLogList[0].text, Cp(u8"「山田さん#3」"));
    EXPECT_EQ(State().TextOnPage, 1) << "no page break followed";
}

TEST_F(MessageTest, SixtyOneMessagesLeaveSixty) {
    std::vector<std::u8string> lines;
    for (int i = 1; i <= 61; ++i) {
        std::string n = std::to_string(i);
        lines.push_back(u8"「" + std::u8string(n.begin(), n.end()) + u8"」");
        // The empty line is a page break, so each message stands on its own page.
        lines.push_back(u8"");
    }
    RunLines(lines);
    ASSERT_EQ(State().BackLogList.size(), 60u);
    // The 61st message pushes out the oldest one, so the list now starts at message 2.
    EXPECT_EQ(State().BackLogList.front().text, Cp(u8"「2」"));
}

TEST_F(MessageTest, TypingDelayFollowsMessageWait) {
    // Setting and expected delay: the delay is a tenth of the setting, so 50 gives 5.
    int values[][2] = {{0, 0}, {50, 5}, {200, 20}, {400, 40}};
    for (auto& v : values) {
        State().MessageWait = v[0];
        EXPECT_EQ(CharacterWait(), v[1]);
    }
}

TEST_F(MessageTest, AMissingPictureEndsTheRunWithItsError) {
    // A picture that does not exist: the loader's error reaches the runner,
    // which swallows it and ends the run.
    MakeScriptFolder({});
    RunLines({u8"////", u8".GRP zz10000", u8"「あ」"});
    EXPECT_TRUE(DebugHas("Script Error: file not found 'ZZ10000'."));
}

} // namespace
} // namespace gametest
