// The GTK dialog view on a real display: a dialog driven through its
// widgets from a timer, as the player would, with the events reaching the
// model on our own stack.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.hpp"
#include "platform/font/font.hpp"
#include "platform/gtk/gtk_dialog.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "platform/message.hpp"
#include "platform/text.hpp"
#include "support/test_support.hpp"

namespace {

using K = plat::DialogEventKind;

// Keeps each event in order for the tests to compare after RunDialog returns. Done turns true on
// Closed or on a click on control 1, so a test has to bring about one of the two.
class Recording : public plat::DialogModel {
public:
    bool Done() const override { return done_; }
    void Handle(const plat::DialogEvent& e) override {
        events.push_back(e);
        // Once false, modal stays false: a single event that arrives while ModalOpen() is false
        // spoils the run. With no events it would stay true, so the test that reads it also checks
        // the event list.
        modal = modal && plat::ModalOpen();
        // Assigned anew on each event, not latched: a click on 1024 sets it to false, a click on 1
        // to true, and a further event after that could set it back.
        done_ = e.kind == K::Closed || (e.kind == K::Click && e.id == 1);
    }
    std::vector<plat::DialogEvent> events;
    bool modal = true;

private:
    bool done_ = false;
};

class GtkDialog : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        // Both variables have to be set before Init, because GTK reads them as it starts: one
        // selects the X11 backend even in a Wayland session, the other keeps the accessibility
        // bridge from loading.
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        scoped_ = std::make_unique<plat::ScopedPlatform>(std::make_unique<plat::GtkPlatform>());
        scoped_->Get().Init();
    }
    std::unique_ptr<plat::ScopedPlatform> scoped_;
};

// Runs one step per timer tick inside the dialog's own loop. GLib holds only the bare pointer
// given to g_timeout_add, so the object must stay alive until Tick has returned G_SOURCE_REMOVE.
struct Steps {
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    static gboolean Tick(gpointer data) {
        auto* s = static_cast<Steps*>(data);
        if (s->next >= s->steps.size())
            return G_SOURCE_REMOVE;
        // next moves on before the step is called. With four steps the fourth tick leaves next at
        // 4 and removes the source in that same call, so no later tick touches the object.
        s->steps[s->next++]();
        // Gone with the last step: the steps do not outlive their test.
        return s->next < s->steps.size() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    }
};

TEST_F(GtkDialog, WidgetsGiveEventsAndTheEntryKeepsItsLimit) {

    auto created = plat::CreateDialogView(110);
    auto* view = dynamic_cast<plat::GtkDialogView*>(created.get());
    ASSERT_TRUE(view && view->Ok());
    for (int id : {1021, 1023, 1024, 1025, 1058, 1, 2})
        EXPECT_TRUE(view->Control(id)) << id;
    view->SetCaption(plat::Sjis(u8"セーブ"));
    view->SetLines(1021, std::vector<std::string>(99, plat::Sjis(u8" 01 ----/--/-- --:--:-- 空き")));
    view->SetByteLimit(1023, 30);
    view->SetText(1025, plat::Sjis(u8"削除(&D)"));
    view->Remove(1024);
    view->SetPreview(1058, nullptr, 0, 0);
    // The label went in as CP932 with a Windows-style &D and comes out of GTK as UTF-8 with GTK's
    // own mnemonic mark, _D.
    EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(view->Control(1025)))), "削除(_D)");
    // Text from code bypasses the limit.
    view->SetText(1023, std::string(40, 'x'));
    EXPECT_EQ(view->Text(1023).size(), 40u);
    view->SetText(1023, "");

    std::string sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen += reinterpret_cast<const char*>(u8"テ");
    Steps steps;
    steps.steps = {
        [&] {
            GtkTreePath* path = gtk_tree_path_new_from_indices(4, -1);
            gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(view->Control(1021))), path);
            gtk_tree_path_free(path);
        },
        [&] {
            gint pos = 0;
            // Inserting through GtkEditable takes the path of typed text, so the limit applies
            // here. The length is in bytes, 16 × 3 = 48 in UTF-8, while pos counts characters.
            gtk_editable_insert_text(GTK_EDITABLE(view->Control(1023)), sixteen.c_str(),
                                     static_cast<gint>(sixteen.size()), &pos);
        },
        [&] { gtk_widget_activate(view->Control(1023)); },
        [&] { gtk_button_clicked(GTK_BUTTON(view->Control(1))); },
    };
    // Has to come before RunDialog, which blocks until the model is done. The timer fires about
    // every 30 ms inside that call, and the fourth step's click on 1 ends it.
    g_timeout_add(30, Steps::Tick, &steps);
    Recording model;
    plat::RunDialog(model, *view);
    EXPECT_TRUE(model.modal);
    EXPECT_FALSE(plat::ModalOpen());
    std::vector<K> kinds;
    for (const auto& e : model.events) {
        if (e.kind != K::FocusIn && e.kind != K::FocusOut)
            kinds.push_back(e.kind);
    }
    // Four steps give three events: inserting text into the entry sends none.
    EXPECT_EQ(kinds, (std::vector<K>{K::SelectionChanged, K::EntryActivated, K::Click}));
    EXPECT_EQ(model.events.front().row, 4);
    EXPECT_EQ(view->Selection(1021), 4);
    // The limit counts CP932 bytes: each テ takes two, so 16 would need 32 and only 15 fit into 30.
    // In UTF-8 those 15 are 45 bytes.
    EXPECT_EQ(view->Text(1023), plat::Sjis(u8"テテテテテテテテテテテテテテテ"));
    EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(view->Dialog()))), "セーブ");
    EXPECT_FALSE(gtk_widget_get_visible(view->Control(1024)));
}

// The input script's dialog actions, honoured by the real widgets.
TEST_F(GtkDialog, ScriptedActionsDriveTheRealWidgets) {
    plat::Dialogs().Reset();
    auto& q = plat::Dialogs().queued[110];
    q.push_back({"select", {"1021", "4"}});
    // The Hangul syllable has no CP932 code and is expected to drop out, leaving テスト.
    q.push_back({"text", {"1023", reinterpret_cast<const char*>(u8"テスト한")}});
    q.push_back({"shot", {"dialog.png"}});
    // 1024 is disabled below, so this action is used up without a Click event; only the click on 1
    // reaches the model.
    q.push_back({"click", {"1024"}});
    q.push_back({"click", {"1"}});

    auto view = plat::CreateDialogView(110);
    view->SetLines(1021, std::vector<std::string>(99, "line"));
    view->SetByteLimit(1023, 30);
    view->Enable(1024, false);
    std::vector<uint32_t> red(140 * 105, 0xFF0000);
    view->SetPreview(1058, &red, 140, 105);
    Recording model;
    plat::RunDialog(model, *view);
    std::vector<K> kinds;
    for (const auto& e : model.events) {
        if (e.kind != K::FocusIn && e.kind != K::FocusOut)
            kinds.push_back(e.kind);
    }
    EXPECT_EQ(kinds, (std::vector<K>{K::SelectionChanged, K::Click}));
    EXPECT_EQ(view->Selection(1021), 4);
    EXPECT_EQ(view->Text(1023), plat::Sjis(u8"テスト"));
    // A PNG file starts with one non-ASCII byte and then the letters PNG, hence offset 1.
    EXPECT_EQ(nbtest::ReadBytes("dialog.png").substr(1, 3), "PNG");
    if (const char* keep = std::getenv("NB_KEEP_SHOT"))
        std::filesystem::copy_file("dialog.png", keep, std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(plat::Dialogs().queued[110].empty());
}

// Reads the font the style engine has computed for the widget's current state.
// gtk_style_context_get hands out a new description, which the caller must free.
PangoFontDescription* FontOf(GtkWidget* w) {
    GtkStyleContext* ctx = gtk_widget_get_style_context(w);
    PangoFontDescription* font = nullptr;
    gtk_style_context_get(ctx, gtk_style_context_get_state(ctx), GTK_STYLE_PROPERTY_FONT, &font, nullptr);
    return font;
}

// Every dialog from a resource gets the alias table's faces: the
// proportional one at 9 pt, the fixed one at 16 px on its list.
TEST_F(GtkDialog, TheKitGivesEveryDialogTheAliasFaces) {
    const std::string proportional = plat::ResolveFontFamily(plat::Sjis(u8"ＭＳ Ｐゴシック"), false);
    const std::string fixed = plat::ResolveFontFamily(plat::Sjis(u8"ＭＳ ゴシック"), true);
    if (proportional.empty() || fixed.empty())
        GTEST_SKIP() << "no Japanese faces";
    auto created = plat::CreateDialogView(110);
    auto* view = dynamic_cast<plat::GtkDialogView*>(created.get());
    ASSERT_TRUE(view && view->Ok());
    struct Case {
        int id;
        const std::string& family;
        int size;
    };
    // The style engine keeps sizes in points: 16 px is 12 pt.
    const Case cases[] = {
        {1021, fixed, 12 * PANGO_SCALE},
        {1023, proportional, 9 * PANGO_SCALE},
        {1, proportional, 9 * PANGO_SCALE},
    };
    for (const Case& c : cases) {
        PangoFontDescription* font = FontOf(view->Control(c.id));
        ASSERT_TRUE(font) << c.id;
        EXPECT_EQ(std::string(pango_font_description_get_family(font)), c.family) << c.id;
        EXPECT_EQ(pango_font_description_get_size(font), c.size) << c.id;
        pango_font_description_free(font);
    }
    // The style goes with the dialog.
    GtkWidget* other = gtk_label_new("x");
    // A new label has a floating reference and here no parent to take it; sinking makes it ours,
    // to be given back by the unref at the end.
    g_object_ref_sink(other);
    // Destroys the dialog and leaves view dangling. The label then takes the dialog's style class:
    // had the style stayed on the screen, the label would show the proportional face.
    created.reset();
    gtk_style_context_add_class(gtk_widget_get_style_context(other), plat::DialogStyleClass);
    PangoFontDescription* after = FontOf(other);
    const char* family = pango_font_description_get_family(after);
    EXPECT_NE(std::string(family ? family : ""), proportional);
    pango_font_description_free(after);
    g_object_unref(other);
}

// A box asked for while the dialog runs is transient for the dialog; after
// it closed, its stale handle falls back to no parent (no game window).
TEST_F(GtkDialog, ABoxOverTheDialogIsTransientForIt) {
    plat::Dialogs().Reset();
    plat::Dialogs().queued[110].push_back({"click", {"1"}});
    auto created = plat::CreateDialogView(110);
    auto* view = dynamic_cast<plat::GtkDialogView*>(created.get());
    ASSERT_TRUE(view && view->Ok());
    auto& gtk = static_cast<plat::GtkPlatform&>(scoped_->Get());
    // Asks for the parent from inside Handle, where the dialog is still running, and is done after
    // the first event of whatever kind. The queued click ensures that at least one arrives.
    class Asking : public plat::DialogModel {
    public:
        Asking(plat::GtkPlatform& gtk) : gtk_(gtk) {}
        bool Done() const override { return done_; }
        void Handle(const plat::DialogEvent&) override {
            byDefault = gtk_.BoxParent(plat::InnermostWindow());
            done_ = true;
        }
        GtkWindow* byDefault = nullptr;

    private:
        plat::GtkPlatform& gtk_;
        bool done_ = false;
    } model(gtk);
    plat::RunDialog(model, *view);
    EXPECT_EQ(model.byDefault, GTK_WINDOW(view->Dialog()));
    // Taken while the view still exists and used after it is destroyed: the lookup must notice
    // that the dialog is gone and give null instead of a dead window.
    const plat::BoxOwner stale = view->Owner();
    EXPECT_EQ(stale.dialogId, 110);
    created.reset();
    EXPECT_EQ(gtk.BoxParent(stale), nullptr);
    EXPECT_EQ(gtk.BoxParent(plat::BoxOwner::GameWindow()), nullptr);
}

// The new control kinds on the real widgets: the scripted actions reach
// the model as the player's input would; setting them from code does not.
TEST_F(GtkDialog, TogglesScalesCombosAndSpinsOnTheRealWidgets) {
    plat::Dialogs().Reset();
    auto& q = plat::Dialogs().queued[113];
    // 1028 is checked beforehand, so checking 1029 yields two events: 1028 going to 0, then 1029
    // going to 1.
    q.push_back({"check", {"1029"}});
    q.push_back({"check", {"1043"}});
    q.push_back({"scale", {"1032", "Home"}});
    q.push_back({"scale", {"1032", "Page_Down"}});
    q.push_back({"scale", {"1032", "40"}});
    q.push_back({"combo", {"1037", "1"}});
    q.push_back({"shot", {"settings.png"}});
    q.push_back({"click", {"1"}});

    auto view = plat::CreateDialogView(113);
    ASSERT_TRUE(dynamic_cast<plat::GtkDialogView*>(view.get()));
    view->SetRadioGroup({1028, 1029});
    view->SetChecked(1028, true);
    view->SetChecked(1043, true);
    // Ends unchecked, so the scripted check flips it to 1. None of these setup calls may show up
    // in the event list.
    view->SetChecked(1043, false);
    view->SetScaleRange(1032, 0, 255, 16);
    view->SetScalePosition(1032, 100);
    view->SetLines(1037, {plat::Sjis(u8"ＭＳ 明朝"), plat::Sjis(u8"ＭＳ ゴシック")});
    view->Select(1037, 0);
    view->SetColour(1045, 0x2020F0);
    Recording model;
    plat::RunDialog(model, *view);

    using S = plat::ScrollAction;
    std::vector<std::string> got;
    for (const auto& e : model.events) {
        if (e.kind == K::Toggled)
            got.push_back("toggled " + std::to_string(e.id) + " " + std::to_string(e.row));
        else if (e.kind == K::Scrolled)
            got.push_back("scrolled " + std::to_string(e.id) + " " + std::to_string(static_cast<int>(e.scroll)) +
                          " " + std::to_string(e.row));
        else if (e.kind == K::SelectionChanged)
            got.push_back("selection " + std::to_string(e.id) + " " + std::to_string(e.row));
        else if (e.kind == K::Click)
            got.push_back("click " + std::to_string(e.id));
    }
    auto scrolled = [](S s, int row) {
        return "scrolled 1032 " + std::to_string(static_cast<int>(s)) + " " + std::to_string(row);
    };
    // The keys leave the scale where it was; the drag moves it.
    EXPECT_EQ(got, (std::vector<std::string>{"toggled 1028 0", "toggled 1029 1", "toggled 1043 1",
                                             scrolled(S::Top, 100), scrolled(S::PageDown, 100),
                                             scrolled(S::Thumb, 40), "selection 1037 1", "click 1"}));
    EXPECT_TRUE(view->Checked(1029));
    EXPECT_FALSE(view->Checked(1028));
    EXPECT_EQ(view->ScalePosition(1032), 40);
    EXPECT_EQ(view->Selection(1037), 1);
    EXPECT_EQ(nbtest::ReadBytes("settings.png").substr(1, 3), "PNG");
    if (const char* keep = std::getenv("NB_KEEP_SHOT"))
        std::filesystem::copy_file("settings.png", keep, std::filesystem::copy_options::overwrite_existing);
}

// A plain GTK spin button pulls typed text back into its range, which would turn 3000 into 2047.
// This view has to hand back the text as entered.
TEST_F(GtkDialog, ASpinButtonKeepsAnOutOfRangeText) {
    plat::Dialogs().Reset();
    auto& q = plat::Dialogs().queued[112];
    q.push_back({"spin", {"1027", "3000"}});
    q.push_back({"click", {"1"}});
    auto view = plat::CreateDialogView(112);
    ASSERT_TRUE(dynamic_cast<plat::GtkDialogView*>(view.get()));
    view->SetSpinRange(1027, 0, 2047);
    view->SetText(1027, "12");
    EXPECT_EQ(view->Text(1027), "12");
    Recording model;
    plat::RunDialog(model, *view);
    EXPECT_EQ(view->Text(1027), "3000");
}

} // namespace
