// Dialog 112: the number read from the field's text, OK from the field,
// and what Escape stores.
#include "play_test_support.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "script/flag_number.hpp"

namespace gametest {
namespace {

using namespace Game;

// Checks the dialog that edits the flag number, from the text parser up to the call that opens it
// on the game state. Dialog tests queue scripted actions under the dialog's id, let the dialog use
// them up until one closes it, then check its result and the number that was stored. The queues
// belong to one shared object, so they are emptied around each fixture test and again between the
// rows of a table.
TEST(FlagNumber, OnlyAWholeNumberInRangeIsValid) {
    struct Row {
        const char* text;
        int value; // -1: not valid
    } rows[] = {
        {"0", 0},   {"2047", 2047}, {"12", 12},  {"2048", -1}, {"3000", -1},          {"", -1},
        {"-1", -1}, {"12a", -1},    {" 12", -1}, {"+5", -1},   {"99999999999999", -1},
    };
    for (const Row& r : rows) {
        auto n = ParseFlagNumber(r.text);
        EXPECT_EQ(n.value_or(-1), r.value) << '"' << r.text << '"';
    }
}

class FlagNumberTest : public PlayTest {
protected:
    FlagNumberTest() { plat::Dialogs().Reset(); }
    ~FlagNumberTest() override { plat::Dialogs().Reset(); }
    // Appends to what is already queued, so a loop has to call Reset before it scripts its next
    // row.
    static void Script(const std::vector<plat::DialogAction>& actions) {
        for (const auto& a : actions)
            plat::Dialogs().queued[FlagNumberDialogId].push_back(a);
    }
};

TEST_F(FlagNumberTest, CloseStoresAValidNumberAndEscapeToo) {
    struct Row {
        const char* what;
        std::vector<plat::DialogAction> actions;
        int result;
        // Each row starts from 5, so this shows storing apart from how the dialog closed: Escape
        // gives result -1 yet stores 12, while 3000 leaves 5 although the result is 1.
        int value;
    } rows[] = {
        {"close unchanged", {{"click", {"1"}}}, 1, 5},
        {"12, close", {{"spin", {"1027", "12"}}, {"click", {"1"}}}, 1, 12},
        {"3000 is not stored", {{"spin", {"1027", "3000"}}, {"click", {"1"}}}, 1, 5},
        {"12, escape", {{"spin", {"1027", "12"}}, {"escape", {}}}, -1, 12},
        {"an empty field", {{"spin", {"1027", ""}}, {"escape", {}}}, -1, 5},
        {"ON and OFF change nothing", {{"check", {"1028"}}, {"check", {"1029"}}, {"click", {"1"}}}, 1, 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        plat::Dialogs().Reset();
        Script(r.actions);
        int value = 5;
        plat::ScriptedDialogView view(FlagNumberDialogId);
        EXPECT_EQ(RunFlagNumberDialog(view, value), r.result);
        EXPECT_EQ(value, r.value);
        EXPECT_EQ(view.Caption(), Cp(u8"ﾀﾞｲｱﾛｸﾞ"));
        EXPECT_TRUE(plat::Dialogs().queued[FlagNumberDialogId].empty());
    }
}

// From the field, "閉じる" and Enter only move the focus to the button;
// the next one closes.
TEST_F(FlagNumberTest, OkFromTheFieldMovesTheFocus) {
    for (const char* ok : {"click", "enter"}) {
        SCOPED_TRACE(ok);
        plat::Dialogs().Reset();
        // A click names the button, while enter names the control that has the focus, here the
        // field.
        const std::string target = std::string(ok) == "click" ? "1" : "1027";
        Script({{"focus", {"1027"}},
                {"spin", {"1027", "77"}},
                {ok, {target}},
                {"shot", {"after-first.png"}},
                {"click", {"1"}}});
        int value = 5;
        plat::ScriptedDialogView view(FlagNumberDialogId);
        FlagNumberModel model(view, value);
        EXPECT_EQ(view.Focused(), FlagCloseButton);
        EXPECT_EQ(view.Text(FlagNumberSpin), "5");
        EXPECT_EQ(view.Get(FlagNumberSpin).max, FlagNumberMax);
        // Up to the first OK: still open, focus on the button, nothing stored.
        int handled = 0;
        // The three turns are the focus, the typed 77 and the first OK. Stopping there leaves the
        // last click queued for RunDialog, which then closes the dialog and stores 77.
        while (!model.Done() && handled < 3) {
            model.Handle(view.Next());
            ++handled;
        }
        EXPECT_FALSE(model.Done());
        EXPECT_EQ(view.Focused(), FlagCloseButton);
        EXPECT_EQ(value, 5);
        plat::RunDialog(model, view);
        EXPECT_EQ(model.Result(), 1);
        EXPECT_EQ(value, 77);
    }
}

TEST_F(FlagNumberTest, OpenEditsTheGameStateWithoutFrames) {
    // Differs from the scripted 2047, the highest number the parser takes, so the check needs a
    // real store.
    State().FlagNumber = 9;
    const int frames = fake_.frame;
    Script({{"spin", {"1027", "2047"}}, {"click", {"1"}}});
    OpenFlagNumberDialog();
    EXPECT_EQ(State().FlagNumber, 2047);
    EXPECT_EQ(fake_.frame, frames);
}

} // namespace
} // namespace gametest
