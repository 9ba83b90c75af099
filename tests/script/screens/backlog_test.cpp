/*
 * Tests the backlog at two levels: the line layout and knob arithmetic on hand-made entries, then
 * the running screen. The screen tests fill the shared state's list, queue input against frame
 * numbers and then call BackLog(), which steps its own frames until it is left. While it is open
 * perFrame_ samples the scene; after it returns, the expectations read the trace lines and sound
 * calls. The line counts used throughout rest on one rule: an entry takes its text lines plus one
 * blank line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "screen_fixture.hpp"
#include "script/backlog.hpp"
#include "script/pictures.hpp"
#include "shell/input.hpp"

using namespace Game;
using gametest::Cp;

namespace {

BackLogEntry Entry(std::string text, std::string voice = {}) {
    BackLogEntry e;
    e.text = std::move(text);
    // Must be read before the next line moves voice away and leaves it unspecified.
    e.hasVoice = !voice.empty();
    e.voice = std::move(voice);
    return e;
}

// Writes the separator as "<blank>", so a text line that happens to be empty ("") can be told from
// it.
std::vector<std::string> LineTexts(const BackLogLayout& layout) {
    std::vector<std::string> out;
    for (const BackLogLine& l : layout.lines)
        out.push_back(l.blank ? "<blank>" : std::string(l.bytes));
    return out;
}

TEST(BackLogLayoutTest, LinesEndAtLineFeedsAndAtFortySixBytes) {
    // 100 bytes are cut into 46, 46 and 8.
    const std::string a(100, 'a');
    // The two-byte character would take bytes 46 and 47 and be split by the limit. With 44 letters
    // before it, it takes bytes 45 and 46 and just fits.
    const std::string lead45 = std::string(45, 'x') + Cp(u8"あ") + "b";
    const std::string lead44 = std::string(44, 'x') + Cp(u8"あ") + "b";
    struct Row {
        std::string text;
        std::vector<std::string> lines;
    } rows[] = {
        {a, {a.substr(0, 46), a.substr(46, 46), a.substr(92), "<blank>"}},
        {"ab\ncd", {"ab", "cd", "<blank>"}},
        {"", {"", "<blank>"}},
        {std::string(46, 'z'), {std::string(46, 'z'), "<blank>"}},
        // A character whose lead byte is the 46th byte moves to the next line.
        {lead45, {std::string(45, 'x'), Cp(u8"あ") + "b", "<blank>"}},
        {lead44, {std::string(44, 'x') + Cp(u8"あ"), "b", "<blank>"}},
        {"ab\n", {"ab", "", "<blank>"}},
        // A lead byte before a line feed is no character with it.
        {"a\x93\nb", {"a\x93", "b", "<blank>"}},
    };
    for (const Row& row : rows) {
        std::deque<BackLogEntry> entries{Entry(row.text)};
        EXPECT_EQ(LineTexts(LayoutBackLog(entries)), row.lines) << row.text;
    }
}

TEST(BackLogLayoutTest, AVoiceHotSpotSitsOnItsEntrysFirstLine) {
    std::deque<BackLogEntry> entries{Entry("one"), Entry("two"), Entry("three\nfour", "D0001"), Entry("x", "F0001")};
    BackLogLayout layout = LayoutBackLog(entries);
    // Each sum term is one entry's text lines plus its blank line; "three\nfour" has two text
    // lines and so counts three.
    ASSERT_EQ(layout.LineCount(), 2 + 2 + 3 + 2);
    ASSERT_EQ(layout.hotSpots.size(), 2u);
    const BackLogHotSpot& h = layout.hotSpots[0];
    // Four lines of 24 pixels stand above the third entry, so its spot starts at 96. The spot is
    // 48 pixels square, two lines high, and so reaches past a one-line text into the blank line.
    EXPECT_EQ((std::vector<int>{h.left, h.top, h.right, h.bottom}), (std::vector<int>{24, 96, 72, 144}));
    EXPECT_EQ(h.voice, "D0001");
    // The lines of the three entries before it: 2 + 2 + 3.
    EXPECT_EQ(layout.hotSpots[1].top, 7 * 24);
}

TEST(BackLogLayoutTest, KnobAndDragFollowTheDoubleFormula) {
    // The screen holds 25 lines, so the log opens at lines - 25 to show its end, and at 0 when
    // everything fits: 57 gives 32, 20 gives 0.
    EXPECT_EQ(BackLogFirstTopLine(20), 0);
    EXPECT_EQ(BackLogFirstTopLine(57), 32);
    struct Knob {
        int top, lines, y;
    } knobs[] = {{0, 26, 36}, {1, 26, 532}, {0, 57, 36}, {32, 57, 532}, {16, 57, 284}};
    for (const Knob& k : knobs)
        EXPECT_EQ(BackLogKnobY(k.top, k.lines), k.y) << k.top << "/" << k.lines;
    // The inverse of the knob position, with the fraction cut off. For y 180 and 56 lines, 144 *
    // 31 / 496 is exactly 9, but the double result falls just short of it and is cut to 8.
    struct Drag {
        int y, lines, top;
    } drags[] = {{284, 57, 16}, {36, 57, 0}, {532, 57, 32}, {36, 26, 0}, {532, 26, 1},
                 // Integer arithmetic would give 9 here.
                 {180, 56, 8}};
    for (const Drag& d : drags)
        EXPECT_EQ(BackLogDragTopLine(d.y, d.lines), d.top) << d.y << "/" << d.lines;
}

class BackLogScreenTest : public screentest::ScreenTest {
protected:
    // Builds a system picture with flat colours where the screen cuts out its parts: the track at
    // 0,240, the knob at 32,240 and two voice icons at y 376. The red one is the icon a "D" voice
    // gets, which the pixel checks below rely on.
    BackLogScreenTest() {
        MakeScriptFolder({{"SYSTEM.png", screentest::RectsPng(800, 808, {{0, 240, 32, 808, 0x808080ff},
                                                                          {32, 240, 56, 272, 0xffffffff},
                                                                          {40, 376, 88, 424, 0xff0000ff},
                                                                          {88, 376, 136, 424, 0x0000ffff}})}});
        system_.surface = LoadPicture(State().ScriptArchive, "SYSTEM", 0, 0);
        State().SystemPicture = system_.get();
        // TopLines() reads its values from the trace, so tracing has to be on before BackLog()
        // runs.
        State().Trace = true;
        g_Settings.Block.EnableVoice = 1;
        g_Settings.Block.VoiceVolume = 100;
    }
    // The state holds only a raw pointer to the picture. This body runs before system_ is
    // destroyed, so the pointer is gone before the surface can be.
    ~BackLogScreenTest() override { State().SystemPicture = nullptr; }

    // With the default text an entry takes two lines, so n entries make 2n lines.
    void Fill(int entries, const std::string& text = "line") {
        for (int i = 0; i < entries; ++i)
            AddBackLog(text, nullptr);
    }

    // Finds the knob by the corner of its source rectangle in the system picture. Returns null
    // when the log is too short to have one, so callers must check.
    SpriteNode* Knob() {
        for (SpriteNode* s : Sprites())
            if (s->Part().source.left == 32 && s->Part().source.top == 240)
                return s;
        return nullptr;
    }

    // The frame and value of every "backlog top=" trace line.
    std::vector<int> TopLines() {
        // Collects the values in the order they were traced, over all runs of the screen in the
        // test, since nothing clears the debug lines between two BackLog() calls. The 12 is the
        // length of "backlog top=".
        std::vector<int> out;
        for (const std::string& l : DebugLines()) {
            auto at = l.find("backlog top=");
            if (at != std::string::npos)
                out.push_back(std::stoi(l.substr(at + 12)));
        }
        return out;
    }

    SurfaceRef system_;
};

TEST_F(BackLogScreenTest, AnEmptyLogShowsTheBackdropAndTrackAndLeavesOnARightClick) {
    int nodesWhileOpen = 0;
    perFrame_ = [&](int frame) {
        if (frame == 2)
            nodesWhileOpen = NodeCount();
    };
    RightClickAt(3);
    KeyAt(1, InputMouseLeft); // clicks on nothing do nothing
    BackLog();
    EXPECT_EQ(nodesWhileOpen, 1 + 3); // the screen, backdrop, text and track
    EXPECT_EQ(fake_.frame, 4);        // one frame after leaving
    EXPECT_EQ(NodeCount(), 1);
    EXPECT_EQ(sound_.Lines(), (std::vector<std::string>{"stop 3"}));
    EXPECT_EQ(TopLines(), (std::vector<int>{0}));
}

TEST_F(BackLogScreenTest, KnobExistsOnlyPastTwentyFiveLinesAndScrollsByOneLine) {
    // 10 entries: 20 lines, no knob; a press where it would be does nothing.
    Fill(10);
    ClickAt(2, 700, 540);
    RepeatAt(3, InputUp);
    // Cancel leaves the screen just as a right click does.
    KeyAt(4, InputCancel);
    BackLog();
    EXPECT_EQ(TopLines(), (std::vector<int>{0}));

    // 13 entries: 26 lines, the knob at the bottom; one line to scroll.
    State().BackLogList.clear();
    Fill(13);
    int knobAt2 = -1, knobAt4 = -1;
    // The frame counter runs on from the first BackLog() call, so the second run's input has to be
    // given relative to it.
    const int start = fake_.frame;
    RepeatAt(start + 2, InputUp);
    RepeatAt(start + 3, InputUp); // already at the top
    RightClickAt(start + 5);
    // The knob is sampled at start + 1, before the first Up is taken, and at start + 4, after the
    // scroll has been drawn.
    perFrame_ = [&, start](int frame) {
        if (SpriteNode* k = Knob()) {
            if (frame == start + 1)
                knobAt2 = static_cast<int>(k->Position()[1]);
            if (frame == start + 4)
                knobAt4 = static_cast<int>(k->Position()[1]);
        }
    };
    BackLog();
    EXPECT_EQ(knobAt2, 532);
    EXPECT_EQ(knobAt4, 36);
    // The second Up finds the top line already at 0 and adds no trace line.
    EXPECT_EQ(TopLines(), (std::vector<int>{0, 1, 0}));  // the first screen's 0, then 1 and 0
}

TEST_F(BackLogScreenTest, TheWheelAndTheArrowsMoveOneLineAFrame) {
    Fill(20); // 40 lines, top 15
    // Three notches in one poll still move a single line, as do the seven downwards at frame 4.
    WheelAt(2, 3);
    WheelAt(3, 1);
    WheelAt(4, -7);
    ClickAt(6, 700, 20);  // up arrow
    // The pointer still rests on the up arrow, so the button's repeat scrolls once more.
    RepeatAt(7, InputMouseLeft);
    ClickAt(9, 700, 570); // down arrow
    RepeatAt(11, InputDown);
    RightClickAt(12);
    BackLog();
    // After the opening 15: two wheel turns up, one down, the up arrow and its repeat, the down
    // arrow, then the Down key.
    EXPECT_EQ(TopLines(), (std::vector<int>{15, 14, 13, 14, 13, 12, 13, 14}));
}

TEST_F(BackLogScreenTest, DraggingTheKnobFollowsThePointerWithinItsTrack) {
    // Three lines from this entry and 54 from the 27 others make 57.
    AddBackLog("a\nb", nullptr);
    Fill(27); // 57 lines, top 32, knob at 532
    // The press grips the knob 8 pixels below its top, and the drag keeps that distance: a pointer
    // at 292 puts the knob at 284.
    ClickAt(3, 700, 540);
    HoldFrom(3, InputMouseLeft);
    MoveAt(4, 700, 292); // knob 284: line 16
    MoveAt(5, 700, 0);   // clamped to 36: line 0
    MoveAt(6, 700, 900); // clamped to 532
    // Lets the button go, so the move to 300 in the next frame must not scroll.
    HoldFrom(7, 0);
    MoveAt(8, 700, 300);
    RightClickAt(9);
    std::vector<int> knob;
    perFrame_ = [&](int) {
        if (SpriteNode* k = Knob())
            knob.push_back(static_cast<int>(k->Position()[1]));
    };
    BackLog();
    EXPECT_EQ(TopLines(), (std::vector<int>{32, 16, 0, 32}));
    // The knob is read after each frame's drawing: it moved in the frame before.
    EXPECT_EQ(std::vector<int>(knob.begin(), knob.begin() + 8),
              (std::vector<int>{532, 532, 532, 532, 284, 36, 532, 532}));
}

TEST_F(BackLogScreenTest, AVoiceIconReplaysItsVoiceUnlessASkipKeyIsHeld) {
    std::string voice = "D0001";
    AddBackLog("hello", &voice);
    // Inside the icon's hot spot, which spans x 24 to 72 and y 0 to 48 for the first entry.
    ClickAt(3, 30, 10);
    RightClickAt(5);
    uint32_t iconColour = 0;
    int litText = 0, litBelow = 0;
    perFrame_ = [&](int frame) {
        if (frame != 2)
            return;
        iconColour = FrontPixel(40, 20);
        // "hello" on the first line of the text layer, nothing on the next.
        for (int y = 0; y < 24; ++y)
            for (int x = 124; x < 124 + 5 * 24; ++x) {
                // Counts lit pixels rather than comparing glyphs, so the check does not depend on
                // the font's exact shapes.
                litText += FrontPixel(x, y) != 0;
                litBelow += FrontPixel(x, y + 30) != 0;
            }
    };
    BackLog();
    EXPECT_GT(iconColour >> 16, 0x80u);
    EXPECT_GT(litText, 20);
    EXPECT_EQ(litBelow, 0);
    EXPECT_EQ(iconColour & 0xFFFF, 0u);
    // A run without a click on an icon makes one stop. The click adds a stop of its own, and
    // playing the voice adds another before the play.
    EXPECT_EQ(sound_.Lines(), (std::vector<std::string>{"stop 3", "stop 3", "play 3 voice/D0001.ogg", "stop 3"}));

    sound_.calls.clear();
    const int start = fake_.frame;
    ClickAt(start + 3, 30, 10);
    // Held from before the click, so the poll that takes the click sees both. The click still
    // stops the channel but starts no voice.
    HoldFrom(start + 1, InputSkip1);
    RightClickAt(start + 5);
    BackLog();
    EXPECT_EQ(sound_.Lines(), (std::vector<std::string>{"stop 3", "stop 3"}));
}

TEST_F(BackLogScreenTest, AnUnknownVoiceLetterAssertsDrawsNoIconAndStillPlays) {
    std::string voice = "X0001";
    AddBackLog("hello", &voice);
    ClickAt(3, 30, 10);
    RightClickAt(5);
    // Starts at 1 so that the 0 expected below can only come from a pixel really read in frame 2.
    uint32_t iconArea = 1;
    perFrame_ = [&](int frame) {
        if (frame == 2)
            iconArea = FrontPixel(40, 20);
    };
    BackLog();
    EXPECT_EQ(iconArea, 0u);
    auto boxes = headless_->Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].captionCp932, "NUBERAKI01");
    EXPECT_NE(boxes[0].textCp932.find("Assert(BackLog);"), std::string::npos);
    EXPECT_NE(boxes[0].textCp932.find(Cp(u8"ボイス番号が規定外です")), std::string::npos);
    EXPECT_EQ(sound_.Plays(), (std::vector<std::string>{"3 voice/X0001.ogg"}));
}

TEST_F(BackLogScreenTest, ARequestDuringTheScreenLeavesAfterTheCleanUp) {
    Fill(30);
    perFrame_ = [&](int frame) {
        // Stands in for a menu request: the exception goes up through BackLog(), which has to
        // destroy its sprites and stop the voice before passing it on.
        if (frame == 3)
            throw ScriptException{LoadRequest};
    };
    try {
        BackLog();
        FAIL() << "no exception";
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.code, LoadRequest);
    }
    EXPECT_EQ(fake_.frame, 3); // no closing frame
    EXPECT_EQ(NodeCount(), 1);
    EXPECT_EQ(sound_.Lines(), (std::vector<std::string>{"stop 3"}));
}

} // namespace
