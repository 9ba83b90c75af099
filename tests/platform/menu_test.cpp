// The menu model read from the compiled-in menu 110.
#include <gtest/gtest.h>

#include "platform/menu_model.hpp"
#include "platform/text.hpp"

namespace {

using plat::MenuEntry;
using plat::Sjis;

// One line a node: "popup LABEL", "item ID LABEL [radio]", "separator",
// indented by depth.
void Describe(const std::vector<MenuEntry>& entries, int depth, std::string& out) {
    // Walks the tree in order and goes one level deeper for each popup, so a wrong nesting shows
    // up as wrong indentation.
    for (const MenuEntry& e : entries) {
        out += std::string(depth * 2, ' ');
        switch (e.kind) {
        case MenuEntry::Kind::Popup:
            out += "popup " + plat::ToUtf8(e.labelCp932) + "\n";
            Describe(e.children, depth + 1, out);
            break;
        case MenuEntry::Kind::Item:
            // Labels are held in CP932 and are turned into UTF-8 here to match the expected text.
            out += "item " + std::to_string(e.id) + " " + plat::ToUtf8(e.labelCp932) +
                   (e.radio ? " radio" : "") + "\n";
            break;
        case MenuEntry::Kind::Separator:
            out += "separator\n";
            break;
        }
    }
}

// The whole tree is compared as one string, so an entry that is missing, moved, renamed or has
// lost its radio mark fails the test. Labels are expected with the Windows mark "&" before the
// mnemonic.
TEST(MenuModel, Menu110HasTheWindowsMenuTable) {
    auto model = plat::MenuModel::Menu110();
    std::string got;
    Describe(model.Popups(), 0, got);
    const char8_t* want = u8R"(popup システム
  popup 描画速度
    item 40004 通常 radio
    item 40005 ２倍速 radio
    item 40006 ４倍速 radio
    item 40007 ８倍速 radio
    item 40008 １６倍速 radio
    item 40009 自動 radio
  popup メッセージ
    popup 表示
      item 40017 遅い radio
      item 40018 普通 radio
      item 40019 速い radio
      item 40020 最速 radio
    popup スキップ
      item 40021 しない radio
      item 40022 遅い radio
      item 40023 普通 radio
      item 40024 速い radio
      item 40025 最速 radio
  item 40027 サウンド設定
  item 40028 システム設定
  item 40029 名前変更
  item 40030 マニュアル
  separator
  item 40000 終了(&X)
popup シナリオ
  item 40003 タイトルに戻る(&X)
  separator
  item 40010 セーブする(&S)
  item 40011 ロードする(&L)
popup デバッグ
  item 40013 変数表示
)";
    // The u8 literal has type char8_t and is viewed as char to compare with a std::string.
    EXPECT_EQ(got, reinterpret_cast<const char*>(want));
}

// State belongs to the id and not to the visible entry: 40001 has no entry, yet it can be asked
// for and starts enabled and unchecked like the rest.
TEST(MenuModel, EveryIdHoldsStateWithOrWithoutAnEntry) {
    auto model = plat::MenuModel::Menu110();
    for (int id = 40000; id <= 40030; ++id) {
        EXPECT_TRUE(model.IsEnabled(id)) << id;
        EXPECT_FALSE(model.IsChecked(id)) << id;
    }
    for (int id : {40001, 40002, 40012, 40014})
        EXPECT_FALSE(model.HasEntry(id)) << id;
    EXPECT_TRUE(model.HasEntry(40013));
    // Index 2 is the third top-level popup, the one holding 40013. With it gone only indexes 0 and
    // 1 remain, so a second removal at 2 reports false.
    ASSERT_TRUE(model.RemovePopup(2));
    EXPECT_FALSE(model.RemovePopup(2));
    EXPECT_FALSE(model.HasEntry(40013));
    // Without their entries 40012 and 40013 still keep their state.
    for (int id : {40012, 40013}) {
        model.SetEnabled(id, false);
        EXPECT_FALSE(model.IsEnabled(id));
        model.SetEnabled(id, true);
        EXPECT_TRUE(model.IsEnabled(id));
    }
    // An id with no state reads false and ignores changes.
    model.SetEnabled(41000, true);
    EXPECT_FALSE(model.IsEnabled(41000));
    // A label needs an entry to sit on, so this fails for 40012 although the id has state.
    EXPECT_FALSE(model.SetLabel(40012, "x"));
}

// Writes each notification down as a word and a number, so that one list checks which events came
// and in what order.
struct RecordingView : plat::MenuView {
    std::vector<std::string> events;
    void OnStateChanged(int id) override { events.push_back("state " + std::to_string(id)); }
    void OnLabelChanged(int id) override { events.push_back("label " + std::to_string(id)); }
    void OnPopupRemoved(size_t i) override { events.push_back("popup " + std::to_string(i)); }
};

// Changes that alter nothing must stay silent, or the list of events at the end grows too long.
TEST(MenuModel, RadioLabelsAndTheView) {
    auto model = plat::MenuModel::Menu110();
    RecordingView view;
    // The model is given a plain pointer. The view is declared after the model and is destroyed
    // before it, so it is detached again once the changes are done.
    model.SetView(&view);
    model.CheckRadio(40017, 40020, 40018);
    EXPECT_TRUE(model.IsChecked(40018));
    // Moving the mark sends two events, first for 40018 losing it and then for 40020 gaining it.
    model.CheckRadio(40017, 40020, 40020);
    EXPECT_FALSE(model.IsChecked(40018));
    EXPECT_TRUE(model.IsChecked(40020));
    model.CheckRadio(40017, 40020, 40030); // outside the range: nothing
    EXPECT_TRUE(model.IsChecked(40020));
    EXPECT_TRUE(model.SetLabel(40029, Sjis(u8"名前(&N)")));
    EXPECT_EQ(model.GetLabel(40029), Sjis(u8"名前(&N)"));
    model.SetEnabled(40003, false);
    model.SetEnabled(40003, false); // no change, no event
    model.RemovePopup(0);
    model.SetView(nullptr);
    std::vector<std::string> want = {"state 40018", "state 40018", "state 40020",
                                     "label 40029", "state 40003", "popup 0"};
    EXPECT_EQ(view.events, want);
}

// "&" becomes "_", a literal "_" is doubled, and "&&" shrinks to one "&". The scan has to step
// over two-byte CP932 characters whole, since their second byte can equal an underscore.
TEST(MenuModel, MnemonicsConvertAtTheBoundary) {
    struct Case {
        const char* windows;
        const char* gtk;
    } cases[] = {
        {"Exit(&X)", "Exit(_X)"},
        {"a_b", "a__b"},
        {"R&&D", "R&D"},
        {"\x83\x5F(&S)", "\x83\x5F(_S)"}, // a trail byte 0x5F is no underscore
        {"", ""},
    };
    // Each pair is checked in both directions, so a label survives the trip to GTK and back.
    for (const Case& c : cases) {
        EXPECT_EQ(plat::MnemonicToGtk(c.windows), c.gtk);
        EXPECT_EQ(plat::MnemonicFromGtk(c.gtk), c.windows);
    }
}

// Covers items with a missing or malformed id, a top object that is not a menu bar, an empty
// interface, an unclosed element and text that is no XML.
TEST(MenuModel, MalformedFilesNameTheirFault) {
    const char* bad[] = {
        "<interface><object class=\"GtkMenuBar\"><child><object class=\"GtkMenuItem\">"
        "</object></child></object></interface>", // an item without an id
        "<interface><object class=\"GtkMenuBar\"><child><object class=\"GtkMenuItem\" "
        "id=\"x1\"/></child></object></interface>", // a bad id
        "<interface><object class=\"GtkMenu\"/></interface>",
        "<interface></interface>",
        "<interface><object class=\"GtkMenuBar\">",
        "not xml",
    };
    for (const char* text : bad) {
        std::string error;
        // Failure shows in the result as well as in the error text; the wording itself is left
        // open.
        EXPECT_FALSE(plat::MenuModel::Parse(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

} // namespace
