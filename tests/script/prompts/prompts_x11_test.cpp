// The hero-name dialog, the debug window and its lists on a real display:
// opened through the functions the window's commands call, driven through
// their widgets by the scripted actions, each with a screenshot that must
// show the dialog's own text.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gtk_platform.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "platform/text.hpp"
#include "script/debug_window.hpp"
#include "script/game_script.hpp"
#include "script/game_state.hpp"
#include "script/hero_name.hpp"
#include "support/test_support.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/variables.hpp"

namespace {

namespace fs = std::filesystem;

// What a dialog looked like while it was open.
struct Seen {
    int width = 0, height = 0;
    std::map<std::string, GdkRectangle> labels; // UTF-8 text -> allocation in the window
    std::map<std::string, std::string> entries; // widget name -> text
};

void Walk(GtkWidget* w, GtkWidget* top, Seen& seen) {
    if (GTK_IS_LABEL(w)) {
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        int x = 0, y = 0;
        if (gtk_widget_translate_coordinates(w, top, 0, 0, &x, &y))
            seen.labels[gtk_label_get_text(GTK_LABEL(w))] = GdkRectangle{x, y, a.width, a.height};
    }
    if (GTK_IS_ENTRY(w))
        seen.entries[gtk_widget_get_name(w)] = gtk_entry_get_text(GTK_ENTRY(w));
    if (GTK_IS_FRAME(w))
        if (GtkWidget* label = gtk_frame_get_label_widget(GTK_FRAME(w)))
            Walk(label, top, seen);
    if (GTK_IS_CONTAINER(w)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(w));
        for (GList* l = children; l; l = l->next)
            Walk(GTK_WIDGET(l->data), top, seen);
        g_list_free(children);
    }
}

// Polls the toplevels; keeps the last look at each shown dialog by name.
struct Watcher {
    std::map<std::string, Seen> seen;
    guint source = 0;
    static gboolean Tick(gpointer data) {
        auto* self = static_cast<Watcher*>(data);
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next) {
            GtkWidget* w = GTK_WIDGET(l->data);
            GdkWindow* window = gtk_widget_get_window(w);
            if (!GTK_IS_DIALOG(w) || !window || !gtk_widget_get_mapped(w))
                continue;
            Seen s;
            s.width = gdk_window_get_width(window);
            s.height = gdk_window_get_height(window);
            Walk(w, w, s);
            self->seen[gtk_widget_get_name(w)] = s;
        }
        g_list_free(tops);
        return G_SOURCE_CONTINUE;
    }
    Watcher() { source = g_timeout_add(10, Tick, this); }
    ~Watcher() { g_source_remove(source); }
};

// The shot has the window's size and more than one colour inside the
// rectangle.
void ExpectDrawn(const std::string& file, const Seen& seen, const GdkRectangle& r) {
    GError* error = nullptr;
    GdkPixbuf* shot = gdk_pixbuf_new_from_file(file.c_str(), &error);
    ASSERT_NE(shot, nullptr) << file << ": " << (error ? error->message : "");
    EXPECT_EQ(gdk_pixbuf_get_width(shot), seen.width) << file;
    EXPECT_EQ(gdk_pixbuf_get_height(shot), seen.height) << file;
    ASSERT_GT(r.width, 0);
    ASSERT_GT(r.height, 0);
    const int n = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    const guchar* first = px + r.y * stride + r.x * n;
    int differ = 0;
    for (int y = r.y; y < r.y + r.height && y < gdk_pixbuf_get_height(shot); ++y)
        for (int x = r.x; x < r.x + r.width && x < gdk_pixbuf_get_width(shot); ++x) {
            const guchar* p = px + y * stride + x * n;
            differ += p[0] != first[0] || p[1] != first[1] || p[2] != first[2];
        }
    EXPECT_GT(differ, 10) << file << " shows nothing at " << r.x << "," << r.y;
    if (const char* keep = std::getenv("NB_KEEP_SHOTS"))
        fs::copy_file(file, fs::path(keep) / fs::path(file).filename(), fs::copy_options::overwrite_existing);
    g_object_unref(shot);
}

class GtkPrompts : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no display";
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        scoped_ = std::make_unique<plat::ScopedPlatform>(std::make_unique<plat::GtkPlatform>());
        scoped_->Get().Init();
        plat::Dialogs().Reset();
        Game::State().Reset();
        TextScript::ResetEngineStateForTest();
    }
    void TearDown() override {
        Game::State().Reset();
        TextScript::ResetEngineStateForTest();
        plat::Dialogs().Reset();
    }
    static void Queue(int dialog, std::vector<plat::DialogAction> actions) {
        for (auto& a : actions)
            plat::Dialogs().queued[dialog].push_back(std::move(a));
    }
    std::unique_ptr<plat::ScopedPlatform> scoped_;
};

const char* U(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST_F(GtkPrompts, HeroNameKeepsAnUneditedNameAndLimitsTyping) {
    // 0xED40 comes back from the entry's UTF-8 as 0xFA5C.
    const std::string first = "\xED\x40" + plat::Sjis(u8"山田太郎") + "abcdefghij";
    Game::StoreHeroName(Game::State().System.heroFirst, first);
    Game::StoreHeroName(Game::State().System.heroLast, plat::Sjis(u8"花子"));
    Queue(Game::HeroNameDialogId, {{"text", {"1062", U(u8"あああああ한")}}, {"shot", {"hero.png"}}, {"click", {"1"}}});
    Watcher watch;
    Game::OpenHeroNameDialog();
    EXPECT_TRUE(plat::Dialogs().queued[Game::HeroNameDialogId].empty());
    EXPECT_EQ(Game::HeroNameText(Game::State().System.heroFirst), first);
    EXPECT_EQ(Game::HeroNameText(Game::State().System.heroLast), plat::Sjis(u8"ああああ"));
    const Seen& seen = watch.seen["116"];
    EXPECT_EQ(seen.entries.at("1062"), U(u8"ああああ"));
    ExpectDrawn("hero.png", seen, seen.labels.at(U(u8"主人公の名前を入力してください")));
}

TEST_F(GtkPrompts, DebugWindowShowsJumpsAndOpensBothLists) {
    Game::GameScript script;
    const std::string text = ".PST SCORE = 11\r\n\r\n.LAB PRSK\r\n.PST SCORE = 12\r\n";
    script.Compile(text.data(), text.size(), "d.txt");
    script.currentCommand = script.First();
    script.SceneFlagList = {"SCENE01", "SCENE02"};
    TextScript::SetVariable("SCORE", 11);
    Game::SetStateBlock(Game::BgmBlock, 1, "BGM03");
    Game::State().RunningGameScript = &script;
    Queue(Game::DebugWindowId, {{"text", {"1063", "SCORE"}},
                                {"click", {"1065"}},
                                {"shot", {"debug_shown.png"}},
                                {"text", {"1064", "12a3"}},
                                {"shot", {"debug.png"}},
                                {"click", {"1074"}},
                                {"click", {"1076"}},
                                {"text", {"1067", "PRSK"}},
                                {"click", {"1068"}}});
    Queue(Game::ListDialogId, {{"shot", {"variables.png"}}, {"click", {"1"}}, {"shot", {"flags.png"}}, {"escape", {}}});
    Watcher watch;
    Game::OpenDebugWindow();
    Game::State().RunningGameScript = nullptr;
    EXPECT_TRUE(plat::Dialogs().queued[Game::DebugWindowId].empty());
    EXPECT_TRUE(plat::Dialogs().queued[Game::ListDialogId].empty());
    EXPECT_EQ(script.DebugJumpPending, 1);
    EXPECT_STREQ(script.DebugJumpLabel, "PRSK");

    const Seen& debug = watch.seen["117"];
    EXPECT_EQ(debug.entries.at("1064"), "12"); // digits only, typed through the filter
    ASSERT_TRUE(debug.labels.count("BGM03"));
    ExpectDrawn("debug.png", debug, debug.labels.at(U(u8"ページ情報")));
    ExpectDrawn("debug.png", debug, debug.labels.at("BGM03"));
    // The list: its rows drawn inside the tree view's part of the window.
    const Seen& list = watch.seen["118"];
    ASSERT_GT(list.width, 0);
    const GdkRectangle rows{12, 12, list.width - 40, 40};
    ExpectDrawn("variables.png", list, rows);
    ExpectDrawn("flags.png", list, rows);
}

} // namespace
