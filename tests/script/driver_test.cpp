// The play driver: start modes, the prologue skip, REPR, the system data on
// every exit, early errors, the restore of the state blocks, the command
// pool.
#include <cstring>

#include "play_test_support.hpp"
#include "script/game_script.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/variables.hpp"

namespace gametest {
namespace {

using namespace Game;

// Twenty lines, D1 to D20, that let a play get past loading "iv.txt"; without that file PlayGame
// raises the error checked in EarlyErrorsLeaveNothingRunning. No script here defines these labels.
std::string DefaultIv() {
    std::string iv;
    for (int i = 1; i <= 20; ++i)
        iv += "D" + std::to_string(i) + "\r\n";
    return iv;
}

// Three pages: P is 1, 2, 3 on them; with prsk the label sits before page 3.
std::string ThreePages(bool prsk, const std::string& extra = {}) {
    std::string s = ".PST P = 1\r\n" + extra + "\r\n.PST P = 2\r\n\r\n";
    // Placed after the second blank line, so the page break before the label is break 2, and a
    // start there runs only P = 3.
    if (prsk)
        s += ".LAB PRSK\r\n";
    s += ".PST P = 3\r\n";
    return s;
}

// Files writes the script folder and has to run before PlayGame. P reads the script's variable and
// gives -1 when it is not set, a value none of the scripts assigns, so -1 means that no page ran.
class DriverTest : public PlayTest {
protected:
    void Files(const std::string& start, bool withIv = true) {
        std::map<std::string, std::string> files{{"_start.txt", start}};
        if (withIv)
            files["iv.txt"] = DefaultIv();
        MakeScriptFolder(files);
    }
    int P() { return TextScript::ValueOf("P", -1); }
};

// Modes 0 and 1 ask the title screen; mode 3 does not, so its title value 99 must have no effect.
// The file number to load is one below the value that asked for it: title result 4 loads file 3,
// start mode 3 loads file 2.
TEST_F(DriverTest, StartModesGiveTheNextModeAndWhereTheRunStarted) {
    struct Row {
        int startMode;
        int title;
        int result;
        bool ran;
        int load; // LoadGame's file number, 0 none
    } rows[] = {
        {0, -1, 1, false, 0}, {0, 0, 0, false, 0}, {0, 1, 0, true, 0},
        {1, 4, 0, true, 3},   {3, 99, 0, true, 2},
    };
    for (const Row& r : rows) {
        Files(ThreePages(false));
        // A fresh fake clears the counters of the previous row but also its sound pointer, so that
        // is attached again before Install.
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        fake_.title = r.title;
        Install();
        // Otherwise P would still be 3 from an earlier row, and a row that must not run could not
        // show -1.
        TextScript::ClearVariables(TextScript::Engine().variables);
        EXPECT_EQ(PlayGame("_start.txt", r.startMode), r.result) << r.startMode << " " << r.title;
        EXPECT_EQ(fake_.titleCalls.size(), r.startMode < 2 ? 1u : 0u);
        EXPECT_EQ(P(), r.ran ? 3 : -1);
        EXPECT_EQ(fake_.loadCalls, r.load ? std::vector<int>{r.load} : std::vector<int>{});
        EXPECT_EQ(fake_.saveSystemCalls, 1);
        EXPECT_EQ(State().RunningGameScript, nullptr);
        EXPECT_EQ(fake_.menu[40003], true);
    }
}

TEST_F(DriverTest, PrologueSkipStartsAfterTheBreakBeforePrsk) {
    // Page breaks, not P, tell where the run started: P 1 and 2 never set.
    fake_.title = 1;
    fake_.onFrame = nullptr;
    Files(ThreePages(true));
    fake_.titleCalls.clear();
    auto services = fake_.Make();
    services.TitleScreen = [](int) {
        // Set on every title call, because a play is expected to leave it at 0 and each of the
        // three plays below needs it again.
        State().SkipPrologue = 1;
        return 1;
    };
    ScopedPlayServices scoped(services);
    TextScript::SetVariable("P", 0);
    EXPECT_EQ(PlayGame("_start.txt", 0), 0);
    EXPECT_EQ(P(), 3);
    EXPECT_EQ(State().SkipPrologue, 0);
    EXPECT_EQ(TextScript::Engine().currentPage, 2) << "started after break 2, no break after P = 3";

    // Without the label: from the top.
    Files(ThreePages(false));
    // P ends at 3 with or without the skip, since the last page sets it. The debug line is what
    // shows that the label was looked for and not found.
    EXPECT_EQ(PlayGame("_start.txt", 0), 0);
    EXPECT_EQ(P(), 3);
    EXPECT_TRUE(DebugHas("no label PRSK"));

    // A label with no page break before it: the mended runtime error.
    Files(".LAB PRSK\r\n.PST P = 1\r\n");
    // Caught by hand and not with EXPECT_THROW, because the source named in the error is checked
    // too.
    try {
        PlayGame("_start.txt", 0);
        FAIL() << "no error";
    } catch (const ExceptionHandle& e) {
        EXPECT_STREQ(e.source, "_start.txt");
    }
    EXPECT_TRUE(DebugHas("Runtime Error"));
    EXPECT_EQ(State().RunningGameScript, nullptr);
}

TEST_F(DriverTest, ReprMarksThePrologueAndSystemDataIsSavedOnEveryExit) {
    struct Row {
        std::string magic; // where and what: "run-..." in the reader's wait, "title-..." in the title
        int result;
        bool throws;
        bool runReturned;
    } rows[] = {
        {"", 0, false, true},
        {"run-title", 1, false, true},
        {"run-load", 5, false, true},
        {"run-quiet", 0, false, true}, // the runner swallows it
        {"run-fatal", 0, false, true},
        {"title-quiet", 0, false, false},
        {"title-fatal", 0, true, false},
    };
    // Turns the word after the prefix into one way of ending the play. An unknown or empty word
    // does nothing, so the call returns normally.
    auto raise = [](const std::string& what) {
        if (what == "title")
            throw ScriptException{BackToTitle};
        if (what == "load")
            throw ScriptException{LoadRequest};
        if (what == "quiet")
            RaiseException("main", 1, QuietExit, "Quit");
        if (what == "fatal")
            RaiseException("main", 2, ErrorExit, "boom");
    };
    for (const Row& r : rows) {
        // A message makes the break wait (its frame 1 clears the window);
        // the first frame of the wait acts.
        Files(".PST REPR = 1\r\n" + Cp(u8"「テキスト」") + "\r\n\r\n.PST P = 2\r\n");
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        // The slot that answers the "run-load" row: slot 3 comes out as result 5.
        fake_.loadSlot = 3;
        // The click on frame 2 lets the undisturbed row leave the wait. The "run-" rows raise on
        // that same frame, while page 1 with its REPR = 1 is still current.
        fake_.pressedAt[2] = InputMouseLeft;
        std::string magic = r.magic;
        // rfind from position 0 is a prefix test; "run-title" then leaves "title" for raise.
        if (magic.rfind("run-", 0) == 0)
            fake_.onFrame = [magic, raise](int frame) {
                if (frame == 2)
                    raise(magic.substr(4));
            };
        Install();
        // Done after Install, so that the raising title screen is the one in place when the play
        // starts.
        if (magic.rfind("title-", 0) == 0) {
            auto services = fake_.Make();
            services.TitleScreen = [magic, raise](int) {
                raise(magic.substr(6));
                return 1;
            };
            Services() = services;
        }
        // Clears the read bitmap; otherwise the bit set by one row would still be there in the
        // next and hide a missing mark.
        State().System = SystemData{};
        int result = -1;
        bool threw = false;
        try {
            result = PlayGame("_start.txt", 0);
        } catch (const ExceptionHandle& e) {
            threw = true;
            EXPECT_STREQ(e.message, "boom");
        }
        EXPECT_EQ(threw, r.throws) << r.magic;
        if (!r.throws) {
            EXPECT_EQ(result, r.result) << r.magic;
        }
        EXPECT_EQ(fake_.saveSystemCalls, 1) << r.magic;
        // The lowest bit of byte 2047 is the mark left by REPR = 1. It is expected whenever the
        // run came back, even when cut short by an exception, but not when the title ended the
        // play before any page ran.
        EXPECT_EQ(State().System.ReadPageBitmap[2047] & 0x01, r.runReturned ? 1 : 0) << r.magic;
        EXPECT_EQ(State().RunningGameScript, nullptr);
        EXPECT_TRUE(State().BackLogList.empty());
    }
}

TEST_F(DriverTest, EarlyErrorsLeaveNothingRunning) {
    // Calls MakeScriptFolder directly, since Files would add the "iv.txt" whose absence is tested.
    MakeScriptFolder({{"_start.txt", ThreePages(false)}});
    try {
        PlayGame("_start.txt", 0);
        FAIL();
    } catch (const ExceptionHandle& e) {
        EXPECT_STREQ(e.message, "Script: file not found 'iv.txt'");
        EXPECT_STREQ(e.source, "script/scr_gui");
        EXPECT_EQ(e.line, 2839);
    }
    EXPECT_EQ(State().RunningGameScript, nullptr);

    Files(".NOSUCH word\r\n");
    EXPECT_THROW(PlayGame("_start.txt", 0), ExceptionHandle);
    EXPECT_TRUE(DebugHas("Compile Error"));
    EXPECT_EQ(State().RunningGameScript, nullptr);
    // Counts both plays above: neither a missing file nor a compile error gets as far as saving,
    // unlike the exits in the test before.
    EXPECT_EQ(fake_.saveSystemCalls, 0) << "nothing of the play happened";
    // Starts at 1, so the 0 expected below can only come from the call. It shows that the failed
    // compile gave its commands back to the pool.
    size_t used = 1;
    GetCommandPoolStats(&used, nullptr, nullptr, nullptr);
    EXPECT_EQ(used, 0u);
}

// Each row fills one state block and lists the sounds and transition bits that must follow. Kind 2
// marks a looping effect, which plays again; an effect of kind 1 was played once and stays silent,
// while music of kind 1 does return.
TEST_F(DriverTest, RestoreReplaysTheRecordedState) {
    struct Row {
        const char* what;
        StateBlockIndex block;
        int kind;
        const char* name;
        std::vector<std::string> plays;
        int bits;
    } rows[] = {
        {"bgm", BgmBlock, 1, "BGM03", {"0 bgm/BGM03.ogg"}, SlowTransition},
        {"se1 once", Se1Block, 1, "SE01", {}, SlowTransition},
        {"se1 loop", Se1Block, 2, "SE01", {"1 se/SE01.ogg"}, SlowTransition},
        {"se2 loop", Se2Block, 2, "SE02", {"2 se/SE02.ogg"}, SlowTransition},
        {"white", BackgroundBlock, 1, "", {}, SlowTransition},
        {"grp", BackgroundBlock, 2, "bg10000", {}, SlowTransition | PicturePending},
        {"bad bgm", BgmBlock, 1, "../x", {}, SlowTransition},
    };
    for (const Row& r : rows) {
        MakeScriptFolder({{"bg10000.png", SolidPng(4, 4, 0x0000A0FF)}});
        GameScript script;
        // An empty script has no commands of its own, so the sounds played come from the state
        // blocks alone.
        script.Compile("", 0, "t.txt");
        sound_.calls.clear();
        State().StateBlocks = {};
        auto& b = State().StateBlocks[r.block];
        b.kind = static_cast<uint8_t>(r.kind);
        // Pads the rest of the field with zeros, so nothing of an earlier name stays. The names
        // have to be shorter than the field to remain terminated.
        std::strncpy(b.name, r.name, sizeof b.name);
        int bits = -1;
        auto services = fake_.Make();
        services.WaitFrame = [&bits] {
            // Keeps only the bits of the first frame, with -1 meaning not taken yet; later frames
            // may already have changed them.
            if (bits < 0)
                bits = State().TransitionBits;
        };
        ScopedPlayServices scoped(services);
        script.Run(-1);
        EXPECT_EQ(sound_.Plays(), r.plays) << r.what;
        EXPECT_EQ(bits, r.bits) << r.what;
        // The teardown stops every channel.
        auto lines = sound_.Lines();
        // Guards the end() - 4 below, which would step before the start of a shorter list.
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
                  (std::vector<std::string>{"stop 0", "stop 1", "stop 2", "stop 3"}));
    }
    // Belongs to the "../x" row: the name is refused with this message and nothing is played for
    // it.
    EXPECT_TRUE(DebugHas("no usable name"));
}

TEST_F(DriverTest, RunsTwiceInARowAndCommandsComeFromThePool) {
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += ".PST P = " + std::to_string(i) + "\r\n";
    Files(text);
    size_t before = 0;
    GetCommandPoolStats(&before, nullptr, nullptr, nullptr);
    {
        // The inner scope destroys the script before the last check, which expects its commands to
        // be back in the pool.
        GameScript script;
        script.Compile(text.data(), text.size(), "_start.txt");
        size_t used = 0, chunks = 0;
        GetCommandPoolStats(&used, nullptr, nullptr, &chunks);
        // used counts bytes, a header with each block, so dividing by block plus header gives the
        // number of commands: one more than the 5000 lines.
        EXPECT_EQ(used / (CommandPool().BlockSize() + TextScript::BlockPool::HeaderBytes), 5001u)
            << "every command in a pool block";
        EXPECT_EQ(chunks, 2u);
        // Running the same compiled script twice shows that a run does not use up its commands.
        EXPECT_EQ(script.Run(-1), 0);
        EXPECT_EQ(script.Run(-1), 0);
        EXPECT_EQ(P(), 4999);
    }
    size_t used = 1;
    GetCommandPoolStats(&used, nullptr, nullptr, nullptr);
    EXPECT_EQ(used, 0u);
}

// Code 0x5000 stops the four channels and clears their names, and 0x5001 reads the named file into
// hostText. Both return 1; a code it does not know returns 0.
TEST_F(DriverTest, HostCallbackCodes) {
    MakeScriptFolder({{"x.txt", "hello"}});
    GameScript script;
    State().Channels[0].name = "BGM01";
    State().Channels[3].name = "D0001";
    EXPECT_EQ(script.HostCallback(0x5000, nullptr), 1);
    EXPECT_EQ(sound_.Lines(), (std::vector<std::string>{"stop 0", "stop 1", "stop 2", "stop 3"}));
    EXPECT_TRUE(State().Channels[0].name.empty());
    EXPECT_TRUE(State().Channels[3].name.empty());
    char name[] = "x.txt";
    EXPECT_EQ(script.HostCallback(0x5001, name), 1);
    // Compared as a C string, so hostText needs a terminating zero after the five bytes of the
    // file.
    EXPECT_STREQ(script.hostText.data(), "hello");
    EXPECT_EQ(script.HostCallback(0x1234, name), 0);
}

} // namespace
} // namespace gametest
