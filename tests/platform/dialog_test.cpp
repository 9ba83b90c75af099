/*
 * Runs dialogs without any window and checks what their models are told. A text script is parsed
 * into steps, the steps queue actions under a dialog number, and RunDialog lets a
 * ScriptedDialogView turn that dialog's queue into events for a model until the model is done. The
 * queues are shared by the whole process, so the fixture clears them around each test. What gives
 * no event, such as a refused action or a message box, is checked through the headless platform's
 * debug lines. The CP932 fitting and the style sheet text are checked apart from this with plain
 * tables.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/input_script.hpp"
#include "platform/message.hpp"
#include "platform/text.hpp"

namespace {

// u8 literals have the type char8_t in C++20 and do not convert to std::string by themselves.
std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST(FitCp932, TakesWholeCharactersThatFitAndHaveACp932Form) {
    std::string sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen += U8(u8"あ");
    // Each character takes 3 bytes in UTF-8 but 2 in CP932, so these 45 bytes fill the 30-byte
    // limit exactly.
    std::string fifteen = sixteen.substr(0, 15 * 3);
    struct Case {
        const char* what;
        std::string current; // CP932
        std::string inserted;
        std::string accepted;
    };
    // Taking stops at the first character that does not fit or has no CP932 form, and nothing
    // after it is tried. After 28 bytes, "a" makes 29 and "あ" would make 31, so the "b" is lost
    // although it would fit alone.
    const Case cases[] = {
        {"16 double-byte characters keep 15", "", sixteen, fifteen},
        {"a character with no CP932 form", "", U8(u8"ab한c"), "ab"},
        {"a paste cut at a whole character", std::string(28, 'x'), U8(u8"aあb"), "a"},
        {"half-width katakana take one byte", std::string(28, 'x'), U8(u8"ｷｬﾝ"), U8(u8"ｷｬ")},
        {"full already", std::string(30, 'x'), "a", ""},
        {"a cut UTF-8 sequence", "", std::string("a\xE3\x81", 3), "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::FitCp932(c.current, c.inserted, 30), c.accepted) << c.what;
}

// Records every event with whether a modal scope was open.
class RecordingModel : public plat::DialogModel {
public:
    bool Done() const override { return done_; }
    void Handle(const plat::DialogEvent& e) override {
        events.push_back(e);
        // Once false it stays false, so a single event delivered outside a modal scope shows at
        // the end.
        modalEachTime = modalEachTime && plat::ModalOpen();
        // Button 1 or Closed finishes this model. Actions still queued for the same dialog number
        // then wait for its next opening.
        if (e.kind == plat::DialogEventKind::Closed ||
            (e.kind == plat::DialogEventKind::Click && e.id == 1))
            done_ = true;
    }
    std::vector<plat::DialogEvent> events;
    bool modalEachTime = true;

private:
    bool done_ = false;
};

// Clears the process-wide dialog queues before and after each test, so leftovers such as the
// unused action for dialog 120 do not reach another one.
class ScriptedDialog : public testing::Test {
protected:
    void SetUp() override { plat::Dialogs().Reset(); }
    void TearDown() override { plat::Dialogs().Reset(); }

    // Runs each unframed step's verb at once, which queues its dialog action. Nothing is played
    // until RunDialog, so the views can be set up after loading.
    void Load(const std::string& script) {
        std::string error;
        auto parsed = plat::ParseInputScript(script, &error);
        ASSERT_TRUE(parsed) << error;
        for (const auto& step : parsed->unframed)
            plat::FindInputVerb(step.verb)->run(step);
    }
};

TEST_F(ScriptedDialog, ActionsBecomeEventsInOrderPerOpening) {
    plat::ScopedPlatform scoped(std::make_unique<plat::HeadlessPlatform>());
    // Refers into the platform that scoped holds, so scoped has to outlive the log checks at the
    // end.
    auto& headless = static_cast<plat::HeadlessPlatform&>(scoped.Get());
    Load("dialog 110 select 1021 4\n"
         "dialog 120 click 1\n"
         "dialog 110 focus 1023\n"
         "dialog 110 text 1023 \"" + U8(u8"テストテストテストテストテストテスト") + "\"\n"
         "dialog 110 enter 1023\n"
         "dialog 110 focus 1021\n"
         "dialog 110 click 1024\n" // disabled: logged, no event
         "dialog 110 activate 1021 5 mouse\n"
         "dialog 110 shot a.png\n"
         "dialog 110 click 1\n"
         "dialog 110 activate 1021 5 key\n");
    plat::ScriptedDialogView view(110);
    view.SetLines(1021, std::vector<std::string>(99, "line"));
    // The script types 18 double-byte characters, 36 bytes in CP932, and this limit cuts them to
    // 15.
    view.SetByteLimit(1023, 30);
    view.Enable(1024, false);
    RecordingModel first;
    EXPECT_FALSE(plat::ModalOpen());
    plat::RunDialog(first, view);
    EXPECT_FALSE(plat::ModalOpen());
    EXPECT_TRUE(first.modalEachTime);
    using K = plat::DialogEventKind;
    struct Want {
        K kind;
        int id;
        int row;
        bool byMouse;
    };
    // Typing, the disabled click and the shot leave no event. Moving the focus reports FocusOut of
    // the old control before FocusIn of the new one, and activating row 5 while row 4 is selected
    // reports the changed selection first. Row is -1 where no row is concerned.
    const Want want[] = {
        {K::SelectionChanged, 1021, 4, false}, {K::FocusIn, 1023, -1, false},
        {K::EntryActivated, 1023, -1, false},  {K::FocusOut, 1023, -1, false},
        {K::FocusIn, 1021, -1, false},         {K::SelectionChanged, 1021, 5, false},
        {K::RowActivated, 1021, 5, true},      {K::Click, 1, -1, false},
    };
    // Must stop the test on a mismatch, since the loop indexes both lists by the wanted length.
    ASSERT_EQ(first.events.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(first.events[i].kind, want[i].kind);
        EXPECT_EQ(first.events[i].id, want[i].id);
        EXPECT_EQ(first.events[i].row, want[i].row);
        EXPECT_EQ(first.events[i].byMouse, want[i].byMouse);
    }
    // Typed through the 30-byte limit: 15 double-byte characters.
    EXPECT_EQ(view.Text(1023), plat::Sjis(u8"テストテストテストテストテスト"));
    EXPECT_EQ(view.Selection(1021), 5);

    // The second opening takes what is left, then is closed unscripted.
    plat::ScriptedDialogView again(110);
    again.SetLines(1021, std::vector<std::string>(99, "line"));
    RecordingModel second;
    plat::RunDialog(second, again);
    // One activation was left in the queue. It comes as two events, with RowActivated second as in
    // the first opening, and the empty queue then adds Closed.
    ASSERT_EQ(second.events.size(), 3u);
    EXPECT_EQ(second.events[1].kind, K::RowActivated);
    EXPECT_FALSE(second.events[1].byMouse);
    EXPECT_EQ(second.events[2].kind, K::Closed);

    // Joins the debug lines so that each message can be searched for without knowing its place.
    std::string log;
    for (const auto& l : headless.DebugLines())
        log += l;
    EXPECT_NE(log.find("dialog 110: click 1024: not available"), std::string::npos);
    EXPECT_NE(log.find("dialog 110: shot a.png: no window, skipped"), std::string::npos);
    EXPECT_NE(log.find("dialog 110: unscripted: escape"), std::string::npos);
    // Dialog 120 kept its own action.
    EXPECT_EQ(plat::Dialogs().queued[120].size(), 1u);
}

// Radios, check boxes, scales, a combo and a spin button: the scripted
// actions give the player's events; setting them from code gives none.
TEST_F(ScriptedDialog, SettingControlsAndTheirActions) {
    plat::ScopedPlatform scoped(std::make_unique<plat::HeadlessPlatform>());
    auto& headless = static_cast<plat::HeadlessPlatform&>(scoped.Get());
    Load("dialog 113 check 1029\n"
         "dialog 113 check 1029\n" // already checked: nothing
         "dialog 113 check 1043\n"
         "dialog 113 check 1043\n"
         "dialog 113 scale 1032 Home\n"
         "dialog 113 scale 1032 Page_Down\n"
         "dialog 113 scale 1032 Left\n"
         "dialog 113 scale 1032 40\n"
         "dialog 113 scale 1032 40\n" // no move: nothing
         "dialog 113 scale 1032 999\n" // held at the end
         "dialog 113 combo 1037 1\n"
         "dialog 113 combo 1037 7\n" // no such row: logged
         "dialog 113 spin 1027 \"3000\"\n"
         "dialog 113 spin 1027 \"-5\"\n" // refused
         "dialog 113 click 1\n");
    plat::ScriptedDialogView view(113);
    // Buttons in one group exclude each other, so checking 1029 also clears 1028. 1043 is in no
    // group and toggles on its own.
    view.SetRadioGroup({1028, 1029});
    view.SetChecked(1028, true);
    view.SetChecked(1043, false);
    view.SetScaleRange(1032, 0, 255, 16);
    // 300 lies beyond the range 0..255 and is held at 255.
    view.SetScalePosition(1032, 300);
    EXPECT_EQ(view.ScalePosition(1032), 255);
    view.SetScalePosition(1032, 100);
    view.SetLines(1037, {"a", "b"});
    view.Select(1037, 0);
    view.SetSpinRange(1027, 0, 2047);
    view.SetText(1027, "12");
    // Only the low 24 bits are kept: 0x12345678 becomes 0x345678.
    view.SetColour(1045, 0x12345678);
    EXPECT_EQ(view.Get(1045).colour, 0x345678u);
    RecordingModel model;
    plat::RunDialog(model, view);

    using K = plat::DialogEventKind;
    using S = plat::ScrollAction;
    struct Want {
        K kind;
        int id;
        int row;
        S scroll;
    };
    // Row carries the control's new state: 0 or 1 for Toggled, a position for Scrolled, a line for
    // SelectionChanged. Home, Page_Down and Left all report 100 because those keys only name an
    // action and this model does not move the scale. A typed number does move it, and 999 arrives
    // as 255. The spin button's text gives no event.
    const Want want[] = {
        {K::Toggled, 1028, 0, S::Thumb},     {K::Toggled, 1029, 1, S::Thumb},
        {K::Toggled, 1043, 1, S::Thumb},     {K::Toggled, 1043, 0, S::Thumb},
        {K::Scrolled, 1032, 100, S::Top},    {K::Scrolled, 1032, 100, S::PageDown},
        {K::Scrolled, 1032, 100, S::LineUp}, {K::Scrolled, 1032, 40, S::Thumb},
        {K::Scrolled, 1032, 255, S::Thumb},  {K::SelectionChanged, 1037, 1, S::Thumb},
        {K::Click, 1, -1, S::Thumb},
    };
    ASSERT_EQ(model.events.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(model.events[i].kind, want[i].kind);
        EXPECT_EQ(model.events[i].id, want[i].id);
        EXPECT_EQ(model.events[i].row, want[i].row);
        EXPECT_EQ(model.events[i].scroll, want[i].scroll);
    }
    EXPECT_FALSE(view.Checked(1028));
    EXPECT_TRUE(view.Checked(1029));
    EXPECT_EQ(view.Selection(1037), 1);
    // The refused "-5" leaves the earlier text in place. 3000 is above the range's 2047 and is
    // still kept as typed, so the range does not limit the text here.
    EXPECT_EQ(view.Text(1027), "3000");
    std::string log;
    for (const auto& l : headless.DebugLines())
        log += l;
    EXPECT_NE(log.find("dialog 113: combo: no row 7"), std::string::npos) << log;
    EXPECT_NE(log.find("dialog 113: spin 1027: not a number, refused"), std::string::npos);
}

// Each line breaks one rule, such as a missing or non-numeric dialog number, an unknown action or
// key, a missing value or a word too many. Parsing has to refuse it at load, before anything is
// queued.
TEST_F(ScriptedDialog, BadLinesAreRefusedAtLoad) {
    const char* bad[] = {
        "dialog\n",       "dialog x click 1\n",         "dialog 110 wave 1\n",
        "dialog 110 select 1021\n", "dialog 110 activate 1021 2 foot\n", "dialog 110 escape now\n",
        "dialog 113 scale 1032 Tab\n", "dialog 113 scale 1032\n", "dialog 113 check\n",
        "dialog 113 combo 1037\n", "dialog 112 spin 1027\n",
    };
    for (const char* line : bad) {
        std::string error;
        EXPECT_FALSE(plat::ParseInputScript(line, &error)) << line;
        EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    }
}

// A dialog whose model shows a box on each click; button 3 opens the inner
// dialog 120 first.
class BoxingModel : public plat::DialogModel {
public:
    // The list belongs to the caller and is shared with the nested model, so the owners from both
    // dialogs end up in one order of events.
    explicit BoxingModel(std::vector<plat::BoxOwner>* owners) : owners_(owners) {}
    bool Done() const override { return done_; }
    void Handle(const plat::DialogEvent& e) override {
        // The inner dialog runs to its end inside this call. Only afterwards does button 3 record
        // its own owner, by then the outer dialog again.
        if (e.kind == plat::DialogEventKind::Click && e.id == 3) {
            plat::ScriptedDialogView inner(120);
            BoxingModel model(owners_);
            plat::RunDialog(model, inner);
        }
        if (e.kind == plat::DialogEventKind::Click) {
            owners_->push_back(plat::InnermostWindow());
            plat::MessageBox(true, "q", "t", plat::BoxOk);
        }
        // Clicks do not finish this model. It ends with the Closed event that comes when the
        // script for its dialog has run out.
        done_ = e.kind == plat::DialogEventKind::Closed;
    }

private:
    std::vector<plat::BoxOwner>* owners_;
    bool done_ = false;
};

TEST_F(ScriptedDialog, ABoxShownOverADialogBelongsToTheInnermostOne) {
    plat::ScopedPlatform scoped(std::make_unique<plat::HeadlessPlatform>());
    auto& headless = static_cast<plat::HeadlessPlatform&>(scoped.Get());
    Load("dialog 110 click 1\n"
         "dialog 110 click 3\n"
         "dialog 120 click 1\n"
         "dialog 110 click 2\n");
    EXPECT_EQ(plat::InnermostWindow().kind, plat::BoxOwner::Kind::GameWindow);
    std::vector<plat::BoxOwner> owners;
    plat::ScriptedDialogView outer(110);
    BoxingModel model(&owners);
    plat::RunDialog(model, outer);
    // Every dialog that was opened has to be taken off the list again, or later boxes would be
    // given to a closed one.
    EXPECT_TRUE(plat::OpenDialogs().open.empty());
    EXPECT_EQ(plat::InnermostWindow().kind, plat::BoxOwner::Kind::GameWindow);

    // 110, then 120 inside it, then 110 again after 120 closed.
    const int wantIds[] = {110, 120, 110, 110};
    ASSERT_EQ(owners.size(), std::size(wantIds));
    for (size_t i = 0; i < owners.size(); ++i) {
        EXPECT_EQ(owners[i].kind, plat::BoxOwner::Kind::Dialog) << i;
        EXPECT_EQ(owners[i].dialogId, wantIds[i]) << i;
    }
    // owners[1] points to the inner view, which is gone by now, so the pointers are only compared
    // and must not be followed.
    EXPECT_EQ(owners[0].window, &outer);
    EXPECT_NE(owners[1].window, &outer);

    // An explicit owner is kept; false is no owner at all.
    plat::MessageBox(outer.Owner(), "explicit", "t", plat::BoxOk);
    plat::MessageBox(false, "none", "t", plat::BoxOk);
    std::vector<std::string> boxes;
    for (const auto& l : headless.DebugLines())
        if (l.rfind("MessageBox", 0) == 0)
            boxes.push_back(l);
    // Four boxes come from the clicks (1, the inner 1, 3 and 2) and two from the direct calls
    // above, so the direct ones stand at 4 and 5. The prefix filter leaves out the dialogs' own
    // log lines.
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_EQ(boxes[0], "MessageBox (dialog 110) [t] \"q\" style 0x0 -> OK\n");
    EXPECT_EQ(boxes[1], "MessageBox (dialog 120) [t] \"q\" style 0x0 -> OK\n");
    EXPECT_EQ(boxes[4], "MessageBox (dialog 110) [t] \"explicit\" style 0x0 -> OK\n");
    EXPECT_EQ(boxes[5], "MessageBox [t] \"none\" style 0x0 -> OK\n");
}

// An empty face name drops its whole rule, so without any face the style sheet is empty.
TEST(DialogCss, GivesTheAliasFacesToDialogsAndTheirLists) {
    struct Case {
        const char* what;
        const char* proportional;
        const char* fixed;
        const char* css;
    };
    // In the last case the quote and the backslash each gain a backslash and the line break is
    // dropped, which keeps the closing brace inside the quoted name.
    const Case cases[] = {
        {"both faces", "IPAPGothic", "IPAGothic",
         ".nb-dialog, .nb-dialog * { font-family: \"IPAPGothic\"; font-size: 9pt; }\n"
         ".nb-dialog treeview { font-family: \"IPAGothic\"; font-size: 16px; }\n"},
        {"no fixed face", "IPAPGothic", "",
         ".nb-dialog, .nb-dialog * { font-family: \"IPAPGothic\"; font-size: 9pt; }\n"},
        {"no face at all", "", "", ""},
        {"quotes, backslashes and line breaks cannot leave the string", "", "A\"B\\C\n} x {",
         ".nb-dialog treeview { font-family: \"A\\\"B\\\\C} x {\"; font-size: 16px; }\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::DialogCss(c.proportional, c.fixed), c.css) << c.what;
}

} // namespace
