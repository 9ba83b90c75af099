// Dialog 116: the names shown, the typing limit, OK and Cancel, and names
// the toolkit cannot hold exactly.
#include <cstring>

#include "play_test_support.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "script/hero_name.hpp"

namespace gametest {
namespace {

using namespace Game;

// A view that gives entries back as a toolkit does: through UTF-8, so a
// code with two CP932 forms comes back in the other one.
class RoundTripView : public plat::ScriptedDialogView {
public:
    using ScriptedDialogView::ScriptedDialogView;
    std::string Text(int id) const override {
        return plat::ToCp932Lenient(plat::ToUtf8(ScriptedDialogView::Text(id)));
    }
};

class HeroNameTest : public PlayTest {
protected:
    // The queues are process-wide, so actions that one test leaves unread would otherwise drive
    // the next test's dialog.
    void SetUp() override { plat::Dialogs().Reset(); }
    // Actions are appended and run in the order given, so a second call within a test relies on
    // the first dialog having used up its own.
    void Script(const std::vector<plat::DialogAction>& actions) {
        for (const auto& a : actions)
            plat::Dialogs().queued[HeroNameDialogId].push_back(a);
    }
    void Names(const std::string& first, const std::string& last) {
        StoreHeroName(system_.heroFirst, first);
        StoreHeroName(system_.heroLast, last);
    }
    std::string First() const { return std::string(HeroNameText(system_.heroFirst)); }
    std::string Last() const { return std::string(HeroNameText(system_.heroLast)); }
    SystemData system_;
};

// An action carries strings only: the id goes in as decimal and the text as UTF-8 bytes, while the
// stored names it is later compared with are CP932.
plat::DialogAction Text(int id, const char8_t* utf8) {
    return {"text", {std::to_string(id), reinterpret_cast<const char*>(utf8)}};
}
plat::DialogAction Click(int id) { return {"click", {std::to_string(id)}}; }

TEST_F(HeroNameTest, OkStoresBothNamesOnlyWhenNeitherIsEmpty) {
    struct Row {
        const char8_t* first;
        const char8_t* last;
        int result;
        const char8_t* storedFirst;
        const char8_t* storedLast;
    } rows[] = {
        {u8"", u8"太郎", -1, u8"元", u8"名"},
        {u8"山田", u8"", -1, u8"元", u8"名"},
        {u8"山田", u8"太郎", 1, u8"山田", u8"太郎"},
    };
    for (const Row& r : rows) {
        plat::Dialogs().Reset();
        // The stored names differ from everything the rows type, so a refused OK shows up as 元 and
        // 名 still in place.
        Names(Cp(u8"元"), Cp(u8"名"));
        // An empty field keeps the dialog open: the next action, escape,
        // then ends it.
        Script({Text(FirstNameEntry, r.first), Text(LastNameEntry, r.last), Click(HeroNameOk), {"escape", {}}});
        plat::ScriptedDialogView view(HeroNameDialogId);
        // In the first two rows the -1 comes from the escape, not from OK. In the third, OK itself
        // returns 1 and the escape is not needed.
        EXPECT_EQ(RunHeroNameDialog(view, system_), r.result) << reinterpret_cast<const char*>(r.first);
        EXPECT_EQ(First(), Cp(r.storedFirst));
        EXPECT_EQ(Last(), Cp(r.storedLast));
        EXPECT_EQ(view.Caption(), Cp(u8"主人公名変更"));
    }
}

TEST_F(HeroNameTest, CancelChangesNothing) {
    Names(Cp(u8"山田"), Cp(u8"花子"));
    Script({Text(FirstNameEntry, u8"鈴木"), Click(HeroNameCancel)});
    plat::ScriptedDialogView view(HeroNameDialogId);
    EXPECT_EQ(RunHeroNameDialog(view, system_), -1);
    EXPECT_EQ(First(), Cp(u8"山田"));
    EXPECT_EQ(Last(), Cp(u8"花子"));
    // Enter in a field is OK.
    Script({Text(LastNameEntry, u8"一郎"), {"enter", {"1062"}}});
    // The cancelled run left 山田 花子 stored, so this second dialog starts from them and only the
    // last name is typed over.
    plat::ScriptedDialogView again(HeroNameDialogId);
    EXPECT_EQ(RunHeroNameDialog(again, system_), 1);
    EXPECT_EQ(Last(), Cp(u8"一郎"));
}

TEST_F(HeroNameTest, TypingStopsAtEightBytesAndAtCharactersWithoutCp932) {
    Names("a", "b");
    // Five あ are 10 bytes in CP932, so four (8 bytes) fit. 한 has no CP932 code, which leaves the
    // last name empty and makes the first OK refuse; the second text and OK then finish. Had the
    // first OK closed the dialog, the last name could not end as "abcdefgh".
    Script({Text(FirstNameEntry, u8"あああああ"), Text(LastNameEntry, u8"한"), Click(HeroNameOk),
            Text(LastNameEntry, u8"abcdefghij"), Click(HeroNameOk)});
    plat::ScriptedDialogView view(HeroNameDialogId);
    EXPECT_EQ(RunHeroNameDialog(view, system_), 1);
    EXPECT_EQ(First(), Cp(u8"ああああ"));
    EXPECT_EQ(Last(), "abcdefgh");
    EXPECT_EQ(view.Get(FirstNameEntry).byteLimit, HeroNameTypedBytes);
}

TEST_F(HeroNameTest, AnUneditedNameKeepsItsBytesPastTheLimit) {
    // 20 bytes from "save00.dat", with 0xED40, which the toolkit's UTF-8
    // gives back as 0xFA5C.
    std::string first = "\xED\x40" + Cp(u8"山田太郎") + "abcdefghij";
    // 2 bytes for the code, 8 for the four kanji and 10 letters: well past the 8 that typing
    // allows.
    ASSERT_EQ(first.size(), 20u);
    // Without a real change in the round trip, the test would pass even if the dialog stored the
    // text it reads back.
    ASSERT_NE(plat::ToCp932Lenient(plat::ToUtf8(first)), first);
    Names(first, Cp(u8"花子"));
    Script({Text(LastNameEntry, u8"次郎"), Click(HeroNameOk)});
    RoundTripView view(HeroNameDialogId);
    EXPECT_EQ(RunHeroNameDialog(view, system_), 1);
    EXPECT_EQ(view.Get(FirstNameEntry).text, first); // shown whole
    // The view reads this field back with other bytes, so equality here means an untouched field
    // is not written from the read-back text.
    EXPECT_EQ(First(), first);
    EXPECT_EQ(Last(), Cp(u8"次郎"));
}

TEST_F(HeroNameTest, OpensOnTheGameSystemData) {
    StoreHeroName(State().System.heroFirst, Cp(u8"山田"));
    Script({Text(LastNameEntry, u8"花子"), Click(HeroNameOk)});
    OpenHeroNameDialog();
    EXPECT_EQ(HeroNameText(State().System.heroFirst), Cp(u8"山田"));
    EXPECT_EQ(HeroNameText(State().System.heroLast), Cp(u8"花子"));
    // The call returns nothing to check; an empty queue shows that the dialog opened and took both
    // actions.
    EXPECT_TRUE(plat::Dialogs().queued[HeroNameDialogId].empty());
}

} // namespace
} // namespace gametest
