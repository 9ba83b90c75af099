// The page break and the reader's wait, one small script per row, with a
// scripted frame step.
#include <cstring>

#include "play_test_support.hpp"
#include "script/game_script.hpp"
#include "script/play_commands.hpp"
#include "shell/settings.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/script_error.hpp"
#include "textscript/variables.hpp"

namespace gametest {
namespace {

using namespace Game;

// One page with a voice and text, its break, then a second page's text.
// The message clears the window in frame 1; the reader waits from frame 2.
const std::vector<std::u8string> OnePage = {u8"@D0001", u8"「あ」", u8"", u8".PST AFTER = 1", u8"「い」"};

// Runs small scripts against a fake frame step and a recording sound object, and judges the
// reader's wait by what it leaves behind: the frame of the voice stop, the skip and auto modes,
// the menu items and the variables set by later pages. Input is scheduled by frame number before
// Run, which compiles the lines, plays them to the end and keeps the result. The derived fixture
// executes a single page break instead, with the state around it set by hand.
class PageBreakTest : public PlayTest {
protected:
    void Run(const std::vector<std::u8string>& lines = OnePage) {
        Install();
        std::string text = ScriptText(lines);
        script_ = std::make_unique<GameScript>();
        script_->Compile(text.data(), text.size(), "p.txt");
        result_ = script_->Run(-1);
    }
    // The frame the wait ended in: the voice stop that follows it.
    int WaitEndFrame() const {
        // A stop on channel 3 counts only once a voice has been played there, so earlier stops are
        // passed over. The result is -1 when no stop follows a play.
        bool played = false;
        for (const auto& c : sound_.calls) {
            if (c.what == "play" && c.channel == 3)
                played = true;
            else if (played && c.what == "stop" && c.channel == 3)
                return c.frame;
        }
        return -1;
    }
    // Puts the cursor 4 pixels inside the button's top left corner, so that a scheduled left press
    // hits button i. The tests below use 0 for the backlog, 1 for skip, 2 for auto, 3 for quick
    // save and 4 for quick load.
    void CursorOnButton(int i) {
        ButtonRect r = MessageButtonRect(i);
        fake_.cursorX = r.left + 4;
        fake_.cursorY = r.top + 4;
    }
    // Held by the fixture so that the compiled script outlives the call that made it; the next Run
    // or Break replaces it.
    std::unique_ptr<GameScript> script_;
    int result_ = -1;
};

TEST_F(PageBreakTest, ClicksAndKeysEndTheWait) {
    struct Row {
        const char* what;
        std::map<int, uint32_t> pressed;
        std::map<int, uint32_t> held;
        // The frame of the press that really turns the page. In the Escape row the press in frame
        // 2 hides the window, the one in frame 4 shows it again, and only the one in frame 6 ends
        // the wait.
        int endFrame;
        // The mode after the whole run. Shift leaves 2 although it is released in frame 3, because
        // the second page has no break that would end the mode.
        int skipMode;
    } rows[] = {
        {"left click", {{3, InputMouseLeft}}, {}, 3, 0},
        {"Return", {{2, InputDecide}}, {}, 2, 0},
        // The right button hides the window; the next click only shows it.
        {"right click", {{2, InputMouseRight}, {5, InputMouseLeft}, {8, InputMouseLeft}}, {}, 8, 0},
        {"Escape", {{2, InputCancel}, {4, InputDecide}, {6, InputDecide}}, {}, 6, 0},
        {"Shift held", {}, {{2, 0x10000}, {3, 0}}, 2, 2},
    };
    for (const Row& r : rows) {
        sound_.calls.clear();
        fake_ = FakeServices{};
        // Assigning fresh services drops the sound pointer too, so it has to be set again before
        // the run.
        fake_.sound = &sound_;
        fake_.pressedAt = r.pressed;
        fake_.heldAt = r.held;
        fake_.frame = 0;
        Run();
        EXPECT_EQ(WaitEndFrame(), r.endFrame) << r.what;
        // AFTER is set at the top of the second page, so 1 shows that the script went on past the
        // break.
        EXPECT_EQ(TextScript::ValueOf("AFTER", 0), 1) << r.what;
        EXPECT_EQ(State().SkipMode, r.skipMode) << r.what;
    }
}

TEST_F(PageBreakTest, ButtonsActThroughTheServices) {
    // Backlog: the wait goes on until a click elsewhere.
    fake_.pressedAt = {{2, InputMouseLeft}, {4, InputMouseLeft}};
    CursorOnButton(0);
    // The cursor leaves the button between the two clicks. Otherwise the click in frame 4 would
    // hit the backlog button again instead of ending the wait.
    fake_.onFrame = [this](int f) {
        if (f == 3)
            fake_.cursorX = fake_.cursorY = 0;
    };
    Run();
    EXPECT_EQ(fake_.backLogCalls, 1);
    EXPECT_EQ(WaitEndFrame(), 4);

    // Skip and auto end the wait with their mode on.
    g_Settings.Block.TextSkip1 = 0;
    for (int button : {1, 2}) {
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        sound_.calls.clear();
        fake_.pressedAt = {{2, InputMouseLeft}};
        CursorOnButton(button);
        Run();
        EXPECT_EQ(WaitEndFrame(), 2) << button;
        // Skip mode ends again at the next input; the final text has no break.
        EXPECT_EQ(button == 1 ? State().SkipMode : State().AutoMode, 1) << button;
    }

    // Quick save: the notice only on success.
    for (int ok : {0, 1}) {
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        fake_.quickSaveResult = ok;
        // The mouse click in frame 2 presses the button; the key in frame 3 then turns the page
        // whatever the cursor is on, so the button is pressed just once.
        fake_.pressedAt = {{2, InputMouseLeft}, {3, InputDecide}};
        CursorOnButton(3);
        Run();
        EXPECT_EQ(fake_.quickSaves, 1);
        EXPECT_EQ(fake_.notices.size(), static_cast<size_t>(ok));
        if (ok) {
            EXPECT_EQ(fake_.notices[0], Cp(u8"セーブしました"));
        }
    }

    // Quick load: asks, and with a quick save that loads requests the load.
    struct LoadRow {
        int answer;
        // Zero-based slot of the quick save, or -1 when there is none.
        int slot;
        bool loads;
        size_t requests;
    } loads[] = {{0, 90, true, 0}, {1, -1, true, 0}, {1, 90, true, 1}, {1, 90, false, 0}};
    // A load is requested only if the answer is yes, a slot exists and the save can be loaded. The
    // last row gets as far as the check and stops there.
    for (const LoadRow& r : loads) {
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        fake_.confirmAnswer = r.answer;
        fake_.quickSlot = r.slot;
        fake_.saveLoads = r.loads;
        fake_.pressedAt = {{2, InputMouseLeft}, {3, InputDecide}};
        CursorOnButton(4);
        Run();
        ASSERT_EQ(fake_.confirms.size(), 1u);
        EXPECT_EQ(fake_.confirms[0], Cp(u8"ロードしてもよろしいですか？"));
        ASSERT_EQ(fake_.menuRequests.size(), r.requests);
        // The check takes the save's number, one above its slot: slot 90 is checked as 91, while
        // the request below carries 90 itself. A refusal or a missing slot means no check at all.
        EXPECT_EQ(fake_.checkedSaves, r.answer && r.slot != -1 ? std::vector<int>{91} : std::vector<int>{});
        if (r.requests) {
            EXPECT_EQ(fake_.menuRequests[0], (std::pair<int, int>{2, 90}));
        }
    }
}

// A click on the visible skip button ends the wait in frame 2 as well, so the frame alone proves
// nothing. The mode tells the cases apart: 1 after the real button, 0 here.
TEST_F(PageBreakTest, TheSkipButtonIsHiddenOnAnUnreadPageWithTextSkip1) {
    g_Settings.Block.TextSkip1 = 1;
    fake_.pressedAt = {{2, InputMouseLeft}};
    CursorOnButton(1);
    Run();
    EXPECT_EQ(State().SkipMode, 0) << "the click on the hidden button turned the page";
    EXPECT_EQ(WaitEndFrame(), 2);
}

TEST_F(PageBreakTest, ALoadRequestInTheWaitStopsTheVoiceAndKeepsTheText) {
    // The exception leaves the frame step in the middle of the reader's wait; the runner catches
    // it and turns it into a result, so Run returns normally.
    fake_.onFrame = [](int f) {
        if (f == 3)
            throw ScriptException{LoadRequest};
    };
    fake_.loadSlot = 7;
    Run();
    EXPECT_EQ(result_, 9);
    EXPECT_EQ(WaitEndFrame(), 3);
    // The second page never started, so its assignment did not run.
    EXPECT_EQ(TextScript::ValueOf("AFTER", 0), 0);
    EXPECT_EQ(State().TextOnPage, 1) << "the page was not turned";
    EXPECT_TRUE(fake_.menu[40010]) << "a wait left by an exception leaves the menu on";
}

TEST_F(PageBreakTest, APageWithoutTextDoesNotWaitButIsMarked) {
    Run({u8".PST X = 1", u8"", u8".PST X = 2", u8"", u8".PST X = 3"});
    EXPECT_EQ(fake_.frame, 1) << "only the teardown's frame";
    EXPECT_EQ(TestPageFlag(0), 1);
    EXPECT_EQ(TestPageFlag(1), 1);
    // It is the break that marks a page. The third page has none after it, so it stays unmarked
    // although it is the current page.
    EXPECT_EQ(TestPageFlag(2), 0);
    EXPECT_EQ(TextScript::Engine().currentPage, 2);
    EXPECT_FALSE(fake_.menu[40010]);
    EXPECT_FALSE(fake_.menu[40013]);
}

// Runs the page break of OnePage by itself, with the text shown and the
// modes set as the pages before left them.
class BreakOnlyTest : public PageBreakTest {
protected:
    // Returns the first page break, or null if there is none, without executing the voice and
    // message before it. Tests therefore set TextOnPage themselves, since a break on a page
    // without text does not wait.
    TextScript::Command* Break() {
        Install();
        std::string text = ScriptText(OnePage);
        script_ = std::make_unique<GameScript>();
        script_->Compile(text.data(), text.size(), "p.txt");
        TextScript::Engine().currentPage = 0; // as a run from the top
        for (TextScript::Command* c = script_->First(); c; c = c->Next())
            if (c->type == TextScript::PageBreak)
                return c;
        return nullptr;
    }
    // No voice command is executed here, so any stop on channel 3 is enough as the sign that the
    // reader's wait took place; WaitEndFrame would need a play first.
    bool Waited() const {
        for (const auto& c : sound_.calls)
            if (c.what == "stop" && c.channel == 3)
                return true;
        return false;
    }
};

TEST_F(BreakOnlyTest, SkipModes) {
    struct Row {
        const char* what;
        // Mode 1 lasts until an input, mode 2 only while the key is held. Once the mode drops to
        // 0, the same break falls back to the reader's wait: in the second row the click in frame
        // 2 ends skipping and the one in frame 9 turns the page.
        int mode;
        int textSkip1;
        bool read;
        std::map<int, uint32_t> pressed;
        std::map<int, uint32_t> held;
        int modeAfter;
        bool waited;
    } rows[] = {
        {"mode 1, no click", 1, 0, false, {}, {}, 1, false},
        {"mode 1, a click", 1, 0, false, {{2, InputMouseLeft}, {9, InputMouseLeft}}, {}, 0, true},
        {"mode 2 released", 2, 0, false, {{3, InputMouseLeft}}, {}, 0, true},
        {"mode 2 held", 2, 0, false, {}, {{0, 0x10000}}, 2, false},
        {"TextSkip1, unread", 1, 1, false, {{2, InputMouseLeft}}, {}, 0, true},
        {"TextSkip1, read", 1, 1, true, {}, {}, 1, false},
    };
    for (const Row& r : rows) {
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        fake_.pressedAt = r.pressed;
        fake_.heldAt = r.held;
        sound_.calls.clear();
        g_Settings.Block.TextSkip1 = static_cast<uint8_t>(r.textSkip1);
        // Forgets the pages marked by earlier rows; each break marks its page, and the unread rows
        // would otherwise find it read.
        State().System = SystemData{};
        if (r.read)
            SetPageFlag(1);
        TextScript::Command* pb = Break();
        ASSERT_TRUE(pb);
        State().TextOnPage = 1;
        State().SkipMode = r.mode;
        try {
            EXPECT_EQ(pb->Execute(), pb->Next()) << r.what;
        } catch (const ScriptException& e) {
            // Reports the row and frame and lets the remaining rows run, where an escaping
            // exception would end the test.
            ADD_FAILURE() << r.what << " ScriptException " << e.code << " frame " << fake_.frame;
        }
        EXPECT_EQ(State().SkipMode, r.modeAfter) << r.what;
        EXPECT_EQ(Waited(), r.waited) << r.what;
        EXPECT_EQ(State().TextOnPage, 0) << r.what;
        EXPECT_EQ(TextScript::Engine().currentPage, 1) << r.what;
    }
}

TEST_F(BreakOnlyTest, AutoModeWaitsForTheVoiceThenTwiceTheAutoWait) {
    struct Row {
        const char* what;
        int voiceFrames;
        // The pause lasts twice this value in milliseconds: 100 gives 200 ms, and 200 / 16 = 12.5
        // rounds up to 13 frames. With 0 there is still a pause of 7 frames.
        int autoWait;
        std::map<int, uint32_t> pressed;
        int autoAfter;
        bool waited;
        // A click in the voice only cuts the voice short: the 13 frames of pause still follow,
        // giving 10 + 13 + 1 = 24. A click in the pause leads to the reader's wait, and -1 leaves
        // the frame unchecked.
        int lastFrame; // of the break's own frames, before the reader's wait
    } rows[] = {
        // 30 frames of voice, then 200 ms: 13 frames of 16 ms.
        {"voice then pause", 30, 100, {}, 1, false, 30 + 13 + 1},
        {"no voice, no wait value", 0, 0, {}, 1, false, 7 + 1},
        {"a click in the voice", 30, 100, {{10, InputMouseLeft}}, 0, false, 10 + 13 + 1},
        {"a click in the pause", 30, 100, {{35, InputMouseLeft}, {50, InputMouseLeft}}, 0, true, -1},
    };
    for (const Row& r : rows) {
        fake_ = FakeServices{};
        fake_.sound = &sound_;
        fake_.pressedAt = r.pressed;
        sound_.calls.clear();
        sound_.frame = 0;
        sound_.playFrames = r.voiceFrames;
        // Marks channel 3 as started in frame 0, because Break does not execute the voice command;
        // playFrames then decides how long it sounds.
        sound_.startedAt = {{3, 0}};
        TextScript::Command* pb = Break();
        State().TextOnPage = 1;
        State().AutoMode = 1;
        State().AutoWait = r.autoWait;
        pb->Execute();
        EXPECT_EQ(State().AutoMode, r.autoAfter) << r.what;
        EXPECT_EQ(Waited(), r.waited) << r.what;
        if (r.lastFrame > 0) {
            EXPECT_EQ(fake_.frame, r.lastFrame) << r.what;
        }
    }
}

TEST_F(BreakOnlyTest, MenuItemsAreOnlyEnabledDuringTheWait) {
    bool during10 = false, during13 = false;
    fake_.pressedAt = {{2, InputMouseLeft}};
    // The items must be sampled from inside the wait, as they are disabled again by the time
    // Execute returns.
    fake_.onFrame = [&](int f) {
        if (f == 1) {
            during10 = fake_.menu[40010];
            during13 = fake_.menu[40013];
        }
    };
    TextScript::Command* pb = Break();
    State().TextOnPage = 1;
    pb->Execute();
    EXPECT_TRUE(during10);
    EXPECT_TRUE(during13);
    EXPECT_FALSE(fake_.menu[40010]);
    EXPECT_FALSE(fake_.menu[40013]);

    // In the replay the save stays grey; SED then ends the run.
    fake_ = FakeServices{};
    fake_.pressedAt = {{1, InputMouseLeft}};
    // during10 is still true from the first part, so finding it false at the end also shows that
    // the replay's wait reached frame 1.
    fake_.onFrame = [&](int f) {
        if (f == 1)
            during10 = fake_.menu.count(40010) && fake_.menu[40010];
    };
    State().System = SystemData{};
    std::string text = ScriptText({u8"「あ」", u8".SED", u8"「い」"});
    Install();
    GameScript script;
    script.Compile(text.data(), text.size(), "p.txt");
    TextScript::Command* sed = script.First()->Next();
    ASSERT_EQ(sed->type, TextScript::CmdSed);
    State().TextOnPage = 1;
    EXPECT_EQ(sed->Execute(), sed->Next()) << "outside the replay SED does nothing";
    EXPECT_EQ(fake_.frame, 0);
    State().ReplayMode = 1;
    // In the replay SED waits like a page break and then returns null instead of a next command,
    // which ends the run.
    EXPECT_EQ(sed->Execute(), nullptr);
    EXPECT_FALSE(during10);
    EXPECT_EQ(TestPageFlag(0), 0) << "SED marks no page";
}

// Compiles text, sets a pending debug jump to label and returns the first
// page break.
TextScript::Command* ArmDebugJump(GameScript& script, const std::string& text, const char* label) {
    script.Compile(text.data(), text.size(), "p.txt");
    std::strcpy(script.DebugJumpLabel, label);
    script.DebugJumpPending = 1;
    TextScript::Command* pb = script.First();
    while (pb && pb->type != TextScript::PageBreak)
        pb = pb->Next();
    // Null when the script has no page break; the callers assert on it before executing.
    return pb;
}

TEST_F(BreakOnlyTest, TheDebugJump) {
    std::string text = ScriptText({u8"////", u8"", u8".PST A = 1", u8"", u8".LAB TARGET", u8".PST B = 1"});
    struct Row {
        int level;
        const char* label;
        bool jumps;
    } rows[] = {{1, "TARGET", true}, {0, "TARGET", false}, {1, "MISSING", false}};
    for (const Row& r : rows) {
        fake_ = FakeServices{};
        fake_.debugLevel = r.level;
        Install();
        GameScript script;
        TextScript::Command* pb = ArmDebugJump(script, text, r.label);
        ASSERT_TRUE(pb);
        // Cleared so that a bit found after Execute can only come from this row's jump.
        State().TransitionBits = 0;
        TextScript::Command* next = pb->Execute();
        EXPECT_EQ(next, r.jumps ? script.FindLabel("TARGET") : pb->Next()) << r.label << r.level;
        EXPECT_EQ(State().TransitionBits, r.jumps ? SlowTransition : 0);
        // With the debug level at 0 the request is left pending. At level 1 it is used up even
        // when the label is missing, and play goes on with the next command.
        EXPECT_EQ(script.DebugJumpPending, r.level ? 0 : 1);
    }
    EXPECT_TRUE(DebugHas("debug jump to a missing label 'MISSING' ignored"));
}

TEST_F(BreakOnlyTest, AScriptErrorInAGameCommandCarriesThatCommandsLine) {
    // A label with no page break before it: FindLabel's error out of the
    // debug jump leaves with the page break's line.
    std::string text = ScriptText({u8".LAB TOP", u8".PST A = 1", u8"", u8".PST B = 1"});
    fake_.debugLevel = 1;
    Install();
    GameScript script;
    TextScript::Command* pb = ArmDebugJump(script, text, "TOP");
    ASSERT_TRUE(pb);
    try {
        // Executed directly rather than through Run, since the runner would swallow the error and
        // its line could not be read here.
        pb->Execute();
        FAIL() << "no error";
    } catch (const TextScript::ScriptError2& e) {
        EXPECT_EQ(e.line, static_cast<int>(pb->line));
    }
}

} // namespace
} // namespace gametest
