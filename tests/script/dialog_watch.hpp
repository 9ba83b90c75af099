// Watching the GTK dialogs while they run: the last look at each shown
// dialog (its size, its labels' places, its entries' texts) and the check
// that a screenshot shows something drawn inside a label.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/gtk/gtk_platform.hpp"

namespace dialogwatch {

// The GTK back end on the test's display, X11 and without the
// accessibility bus; null without a display.
inline std::unique_ptr<plat::ScopedPlatform> StartGtk() {
    if (!std::getenv("DISPLAY"))
        return nullptr;
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    auto scoped = std::make_unique<plat::ScopedPlatform>(std::make_unique<plat::GtkPlatform>());
    scoped->Get().Init();
    return scoped;
}

// What a dialog looked like while it was open.
struct Seen {
    int width = 0, height = 0;
    std::map<std::string, GdkRectangle> labels; // UTF-8 text -> allocation in the window
    std::map<std::string, std::string> entries; // widget name -> text
};

inline void Walk(GtkWidget* w, GtkWidget* top, Seen& seen) {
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
inline void ExpectDrawn(const std::string& file, const Seen& seen, const GdkRectangle& r) {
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
        std::filesystem::copy_file(file, std::filesystem::path(keep) / std::filesystem::path(file).filename(), std::filesystem::copy_options::overwrite_existing);
    g_object_unref(shot);
}

} // namespace dialogwatch
