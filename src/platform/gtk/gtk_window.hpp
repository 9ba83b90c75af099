// The GTK game window: a fixed toplevel holding the menu bar above a
// GtkOverlay with the 800 x 600 drawing area, and the cairo RGB24 front
// image it paints from. The menu widgets follow the model (MenuView).
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <string>

#include "platform/menu_model.hpp"
#include "platform/present_target.hpp"
#include "platform/window.hpp"

namespace plat {

class GtkPlatform;

// The front image: one RGB24 surface (never ARGB32: the T byte is a
// transparency, and a compositor would show the desktop through it).
class CairoPresentTarget : public PresentTarget {
public:
    CairoPresentTarget(int width, int height);
    ~CairoPresentTarget() override;
    CairoPresentTarget(const CairoPresentTarget&) = delete;
    CairoPresentTarget& operator=(const CairoPresentTarget&) = delete;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void PresentRect(const Rect& r, const uint8_t* first, std::ptrdiff_t pitch) override;
    FrontImage Snapshot() const override;

    cairo_surface_t* Surface() const { return surface_; }
    // Widget queued for redraw after each present (null: none).
    void SetWidget(GtkWidget* widget) { widget_ = widget; }

private:
    int width_;
    int height_;
    cairo_surface_t* surface_;
    GtkWidget* widget_ = nullptr;
};

class GtkGameWindow : public GameWindow, private MenuView {
public:
    GtkGameWindow(GtkPlatform& platform, std::string_view titleCp932, MenuModel* menu,
                  const Accelerators* accelerators);
    ~GtkGameWindow() override;

    void ShowMenuBar(bool shown) override;
    bool MenuBarShown() const override;
    void Destroy() override;
    bool Destroyed() const override { return toplevel_ == nullptr; }
    PresentTarget& Present() override { return front_; }

    // For the display tests.
    GtkWidget* Toplevel() const { return toplevel_; }
    GtkWidget* DrawingArea() const { return area_; }
    GtkWidget* Overlay() const { return overlay_; }
    GtkWidget* MenuBar() const { return menubar_; }
    GtkWidget* ItemWidget(int id) const;
    Point ClientOffset() const { return offset_; }

private:
    void OnStateChanged(int id) override;
    void OnLabelChanged(int id) override;
    void OnPopupRemoved(size_t index) override;

    void BuildMenu(GtkWidget* shell, const std::vector<MenuEntry>& entries);
    void SyncItem(int id);
    void ClearInput();

    static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer self);
    static gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer self);
    static void OnGrabNotify(GtkWidget*, gboolean wasGrabbed, gpointer self);
    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
    static gboolean OnButton(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
    static gboolean OnCrossing(GtkWidget*, GdkEventCrossing* event, gpointer self);
    static gboolean OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self);
    static void OnItemActivate(GtkMenuItem* item, gpointer self);

    GtkPlatform& platform_;
    CairoPresentTarget front_;
    GtkWidget* toplevel_ = nullptr;
    GtkWidget* menubar_ = nullptr;
    GtkWidget* overlay_ = nullptr;
    GtkWidget* area_ = nullptr;
    std::vector<GtkWidget*> popupItems_;
    std::map<int, GtkWidget*> items_;
    bool syncing_ = false;
    bool pressInside_[4] = {false, false, false, false};
    bool havePointer_ = false;
    double lastX_ = 0;
    double lastY_ = 0;
    double smoothWheel_ = 0; // smooth-scroll notches not yet whole units
    Point offset_{0, 0};
};

} // namespace plat
