// The game window: the close confirmation, the command table, the
// accelerators, the full-screen menu bar and activation.
#include <gtest/gtest.h>

#include "platform/keymap.hpp"
#include "platform/message.hpp"
#include "platform/text.hpp"
#include "shell/exception.hpp"
#include "shell/frame.hpp"
#include "shell/support/fake_services.hpp"

namespace {

// Drives a headless game window with commands, messages and scripted input, then checks what came
// out: the fakes' call log, the shell globals, the menu marks and the message boxes. The fixture
// opens the window, binds the scene and display to it and then sets up the ACT roots; its
// destructor frees those roots while the window still exists. Dispatch hands a message straight to
// DispatchMessage, while scripted input takes effect when StepFrame runs. The log and the recorded
// boxes grow through a test, so checks clear the log or compare counts before and after.
class GameWindowTest : public WindowTest {
protected:
    GameWindowTest() {
        OpenWindow();
        AttachDevices();
        InitACTRoots();
    }
    ~GameWindowTest() override { FreeACTRoots(); }

    void Dispatch(plat::MessageKind kind, int id = 0, int y = 0) {
        plat::Message m;
        m.kind = kind;
        m.id = id;
        m.y = y;
        DispatchMessage(m);
    }
    size_t BoxCount(const char8_t* caption) {
        size_t n = 0;
        for (const auto& b : Headless().Boxes())
            n += b.captionCp932 == plat::Sjis(caption);
        return n;
    }
};

TEST_F(GameWindowTest, CloseAsksOnceWithNoAsTheDefault) {
    enum Way { Command, CloseMessage, Send };
    for (Way way : {Command, CloseMessage, Send})
        for (plat::BoxAnswer answer : {plat::AnswerNo, plat::AnswerYes}) {
            // A Yes in the previous pass leaves this at 1, which would make the next No pass fail.
            g_Shell.QuitRequested = 0;
            // Boxes of earlier passes stay recorded, so the check compares against this count; in
            // the sixth pass it is 5 and must become 6.
            const size_t before = BoxCount(u8"終了");
            Headless().ScriptAnswer(plat::Sjis(u8"終了"), answer);
            if (way == Command)
                Dispatch(plat::MessageKind::Command, 40000);
            else if (way == CloseMessage)
                Dispatch(plat::MessageKind::Close);
            else
                SendCommand(40000);
            EXPECT_EQ(BoxCount(u8"終了"), before + 1);
            const auto box = Headless().Boxes().back();
            EXPECT_EQ(box.textCp932, plat::Sjis(u8"終了してもよろしいですか？"));
            EXPECT_EQ(plat::DefaultAnswer(box.style), plat::AnswerNo);
            EXPECT_EQ(g_Shell.QuitRequested, answer == plat::AnswerYes ? 1 : 0) << way;
        }
}

// The index passed on is not the entry's place in its group. For message wait it counts down,
// 40020 minus the id, so the first entry gives 3 and the last 0. For skip the first entry gives 0
// and the rest give 40026 minus the id, so 40022 gives 4 and 40025 gives 1.
TEST_F(GameWindowTest, RadioGroupsMarkOneAndPassTheirIndex) {
    struct Case {
        int id;
        int first, last;
        const char* call;
    } cases[] = {
        {40017, 40017, 40020, "SetMessageWait 3"}, {40018, 40017, 40020, "SetMessageWait 2"},
        {40019, 40017, 40020, "SetMessageWait 1"}, {40020, 40017, 40020, "SetMessageWait 0"},
        {40021, 40021, 40025, "SetMessageSkip 0"}, {40022, 40021, 40025, "SetMessageSkip 4"},
        {40023, 40021, 40025, "SetMessageSkip 3"}, {40024, 40021, 40025, "SetMessageSkip 2"},
        {40025, 40021, 40025, "SetMessageSkip 1"},
    };
    for (const Case& c : cases) {
        fakes_.log.clear();
        SendCommand(c.id);
        EXPECT_EQ(fakes_.log, std::vector<std::string>{c.call}) << c.id;
        for (int id = c.first; id <= c.last; ++id)
            EXPECT_EQ(Menu().IsChecked(id), id == c.id) << c.id << " " << id;
    }
}

// The reload doubles from entry to entry, 1 for 40004 up to 16 for 40008, and the counter starts
// one below it, so 40007 gives 7 and 8. Entry 40009 sets both to 0. The reload is also what ends
// up in the settings.
TEST_F(GameWindowTest, DrawingSpeedSetsCounterReloadAndSkipFrame) {
    struct Case {
        int id, counter, reload;
    } cases[] = {{40004, 0, 1}, {40005, 1, 2}, {40006, 3, 4}, {40007, 7, 8}, {40008, 15, 16}, {40009, 0, 0}};
    for (const Case& c : cases) {
        SendCommand(c.id);
        EXPECT_EQ(scene_->FrameSkipCounter(), c.counter) << c.id;
        EXPECT_EQ(scene_->FrameSkipReload(), c.reload) << c.id;
        EXPECT_EQ(g_Settings.SkipFrame, c.reload) << c.id;
        EXPECT_TRUE(Menu().IsChecked(c.id));
    }
}

TEST_F(GameWindowTest, RequestsAndDialogs) {
    SendCommand(40003);
    EXPECT_EQ(g_Shell.MenuRequest, 1);
    g_Shell.MenuRequest = 0;

    // A dialog result of -1 counts as cancelled and leaves the request alone; 4 is taken as the
    // slot and raises request 2.
    fakes_.saveLoadResult = -1;
    SendCommand(40011);
    EXPECT_EQ(g_Shell.MenuRequest, 0);
    fakes_.saveLoadResult = 4;
    SendCommand(40011);
    EXPECT_EQ(g_Shell.MenuRequest, 2);
    EXPECT_EQ(g_Shell.LoadSlot, 4);

    fakes_.log.clear();
    fakes_.saveLoadResult = -1;
    SendCommand(40010);
    EXPECT_EQ(fakes_.log, std::vector<std::string>{"OpenSaveLoadDialog 0"});
    fakes_.saveLoadResult = 3;
    fakes_.log.clear();
    SendCommand(40010);
    EXPECT_EQ(fakes_.log, (std::vector<std::string>{"OpenSaveLoadDialog 0",
                                                    "ShowNotice " + plat::Sjis(u8"セーブしました") + " 2000"}));

    struct Case {
        int id;
        const char* call;
    } dialogs[] = {{40013, "OpenDebugWindow"},  {40014, "OpenFlagNumberDialog"}, {40027, "OpenSoundSettings"},
                   {40028, "OpenSystemSettings"}, {40029, "OpenHeroNameDialog"},  {40030, "ShowManual"}};
    for (const Case& c : dialogs) {
        fakes_.log.clear();
        SendCommand(c.id);
        EXPECT_EQ(fakes_.log, std::vector<std::string>{c.call});
    }
    fakes_.log.clear();
    const size_t boxes = Headless().Boxes().size();
    SendCommand(40002);
    SendCommand(40015);
    EXPECT_TRUE(fakes_.log.empty());
    EXPECT_EQ(Headless().Boxes().size(), boxes);
}

TEST_F(GameWindowTest, AcceleratorsMatchExactly) {
    // Ctrl+Z greyed: nothing; enabled: the box, and Yes asks a step back.
    Menu().SetEnabled(40012, false);
    Script("1 keydown LCtrl\n+0 key Z\n+0 keyup LCtrl\n");
    StepFrame();
    EXPECT_EQ(BoxCount(u8"確認"), 0u);
    Menu().SetEnabled(40012, true);
    Headless().ScriptAnswer(plat::Sjis(u8"確認"), plat::AnswerYes);
    Script("2 keydown LCtrl\n+0 key Z\n+0 keyup LCtrl\n");
    // The step back leaves the frame as a ScriptException, so a normal return from StepFrame is
    // the failure.
    try {
        StepFrame();
        FAIL() << "no step back";
    } catch (const ScriptException& e) {
        EXPECT_EQ(e.code, StepBack);
    }
    EXPECT_EQ(BoxCount(u8"確認"), 1u);
    // Extra modifiers do not match.
    Script("3 keydown LShift\n+0 keydown LCtrl\n+0 key Z\n+0 keyup LCtrl\n+0 keyup LShift\n"
           "4 keydown LCtrl\n+0 keydown LAlt\n+0 key Z\n+0 keyup LAlt\n+0 keyup LCtrl\n");
    StepFrame();
    StepFrame();
    EXPECT_EQ(BoxCount(u8"確認"), 1u);
    // Alt+Return and Alt+keypad Enter toggle; F10 does nothing; a
    // translated key types nothing.
    fakes_.log.clear();
    Script("5 keydown LAlt\n+0 key Return\n+0 key KPEnter\n+0 keyup LAlt\n6 key F10\n");
    StepFrame();
    StepFrame();
    // fullScreenWorks is still false, so the first toggle fails and the display stays windowed;
    // the second then asks for the same switch and logs the same entry, hence 2.
    EXPECT_EQ(std::count(fakes_.log.begin(), fakes_.log.end(), "SwitchMode 1"), 2);
    EXPECT_EQ(g_Input.HeldKeys & InputChar, 0u);
}

// In full screen the bar's state depends on where it stood before: at y 5 a hidden bar stays
// hidden, y 0 brings it up, and y 300 hides it again.
TEST_F(GameWindowTest, FullScreenMenuBarRule) {
    fakes_.fullScreenWorks = true;
    plat::GameWindow* w = Win().Handle();
    SendCommand(40001);
    EXPECT_FALSE(display_->Windowed());
    EXPECT_FALSE(w->MenuBarShown());
    Dispatch(plat::MessageKind::MouseMove, 0, 5); // no bar, y 5: default
    EXPECT_FALSE(w->MenuBarShown());
    Dispatch(plat::MessageKind::MouseMove, 0, 0);
    EXPECT_TRUE(w->MenuBarShown());
    Dispatch(plat::MessageKind::MouseMove, 0, 300);
    EXPECT_FALSE(w->MenuBarShown());
    SendCommand(40001); // back to window mode: the bar comes back
    EXPECT_TRUE(display_->Windowed());
    EXPECT_TRUE(w->MenuBarShown());
    // A failed switch puts the bar back.
    fakes_.fullScreenWorks = false;
    SendCommand(40001);
    EXPECT_TRUE(display_->Windowed());
    EXPECT_TRUE(w->MenuBarShown());
    // Window mode: a move never touches the bar.
    Dispatch(plat::MessageKind::MouseMove, 0, 0);
    EXPECT_TRUE(w->MenuBarShown());
    // Without a display the toggle reports 0.
    Win().display = nullptr;
    // Clearing the window's pointer does not free the display, which display_ still owns.
    EXPECT_EQ(Win().ToggleFullScreen(), 0);
}

TEST_F(GameWindowTest, ActivationSetsAppActiveAndClearsInput) {
    plat::Message m;
    m.kind = plat::MessageKind::ActivateApp;
    m.active = false;
    // The key goes down before the message, so that there is something for the deactivation to
    // clear.
    Headless().KeyEvent(plat::dik::Return, true);
    DispatchMessage(m);
    EXPECT_EQ(g_Shell.AppActive, 0);
    EXPECT_FALSE(plat::Input().KeyHeld(plat::dik::Return));
    EXPECT_TRUE(fakes_.Called("SetInactive"));
    m.active = true;
    DispatchMessage(m);
    EXPECT_EQ(g_Shell.AppActive, 1);
    EXPECT_TRUE(fakes_.Called("SetActive"));
}

TEST_F(GameWindowTest, PaintRepaintsThroughTheScreen) {
    plat::Message m;
    m.kind = plat::MessageKind::Paint;
    // The log entry carries the rectangle's first two numbers, so the check ties those to the
    // repaint and says nothing of the other two.
    m.rect = plat::Rect{10, 20, 30, 40};
    DispatchMessage(m);
    EXPECT_TRUE(fakes_.Called("PaintNow 10,20"));
}

TEST_F(GameWindowTest, CursorStyleOutsideTheTableIsRefused) {
    // 2 is accepted and sets the style; 3 and -1 lie past either end, and refusing them leaves the
    // 2 in place.
    SelectCursorImage(2);
    SelectCursorImage(3);
    SelectCursorImage(-1);
    EXPECT_EQ(g_Shell.CursorImageStyle, 2);
}

TEST(MenuModelTest, Menu110IsThePartsMenu) {
    plat::MenuModel m = plat::MenuModel::Menu110();
    // Popup texts, entries in order (0 = separator; negative = a popup).
    std::vector<std::string> seen;
    // Being a named std::function captured by reference lets the lambda call itself for the
    // children of a popup. Lines are indented by depth, so a radio entry three levels down reads
    // as three spaces, 40017r and its label.
    std::function<void(const plat::MenuEntry&, int)> walk = [&](const plat::MenuEntry& e, int depth) {
        std::string indent(static_cast<size_t>(depth), ' ');
        if (e.kind == plat::MenuEntry::Kind::Separator)
            seen.push_back(indent + "-");
        else if (e.kind == plat::MenuEntry::Kind::Popup) {
            seen.push_back(indent + e.labelCp932);
            for (const auto& c : e.children)
                walk(c, depth + 1);
        } else
            seen.push_back(indent + std::to_string(e.id) + (e.radio ? "r " : " ") + e.labelCp932);
    };
    for (const auto& p : m.Popups())
        walk(p, 0);
    auto S = [](const char8_t* t) { return plat::Sjis(t); };
    const std::vector<std::string> want = {
        S(u8"システム"), " " + S(u8"描画速度"), "  40004r " + S(u8"通常"), "  40005r " + S(u8"２倍速"),
        "  40006r " + S(u8"４倍速"), "  40007r " + S(u8"８倍速"), "  40008r " + S(u8"１６倍速"),
        "  40009r " + S(u8"自動"), " " + S(u8"メッセージ"), "  " + S(u8"表示"), "   40017r " + S(u8"遅い"),
        "   40018r " + S(u8"普通"), "   40019r " + S(u8"速い"), "   40020r " + S(u8"最速"),
        "  " + S(u8"スキップ"), "   40021r " + S(u8"しない"), "   40022r " + S(u8"遅い"),
        "   40023r " + S(u8"普通"), "   40024r " + S(u8"速い"), "   40025r " + S(u8"最速"),
        " 40027 " + S(u8"サウンド設定"), " 40028 " + S(u8"システム設定"), " 40029 " + S(u8"名前変更"),
        " 40030 " + S(u8"マニュアル"), " -", " 40000 " + S(u8"終了(&X)"), S(u8"シナリオ"),
        " 40003 " + S(u8"タイトルに戻る(&X)"), " -", " 40010 " + S(u8"セーブする(&S)"),
        " 40011 " + S(u8"ロードする(&L)"), S(u8"デバッグ"), " 40013 " + S(u8"変数表示"),
    };
    EXPECT_EQ(seen, want);
    // Ids without entries hold their state; the debug popup's id keeps it.
    for (int id : {40001, 40002, 40012, 40014})
        EXPECT_FALSE(m.HasEntry(id)) << id;
    m.SetEnabled(40012, false);
    m.SetEnabled(40013, false);
    // Popups count from 0, so 2 is the third one, the debug popup that holds 40013.
    ASSERT_TRUE(m.RemovePopup(2));
    EXPECT_FALSE(m.HasEntry(40013));
    // The enabled state is kept by id and outlives the entry, which is why 40013 still reads as
    // disabled after its popup is gone, just as 40012 does without having had an entry.
    EXPECT_FALSE(m.IsEnabled(40013));
    EXPECT_FALSE(m.IsEnabled(40012));
    EXPECT_TRUE(m.SetLabel(40003, "X"));
    EXPECT_EQ(m.GetLabel(40003), "X");
}

TEST_F(GameWindowTest, TheGreyStaysAcrossAHiddenBar) {
    Menu().SetEnabled(40003, false);
    Win().Handle()->ShowMenuBar(false);
    Win().Handle()->ShowMenuBar(true);
    EXPECT_FALSE(Menu().IsEnabled(40003));
    // The same id sent while enabled raises MenuRequest to 1 in RequestsAndDialogs, so the 0 below
    // shows that the greyed entry swallowed the command.
    Script("1 command 40003\n");
    StepFrame();
    EXPECT_EQ(g_Shell.MenuRequest, 0);
}

} // namespace
