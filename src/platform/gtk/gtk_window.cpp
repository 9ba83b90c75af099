/*
 * Puts the game's pixels on screen and turns GTK's events into recorded input and queued messages.
 * PresentRect copies pixels into the front image and asks for a redraw; OnDraw paints that image
 * later, when the main loop runs. Input events go to the platform's recorder, its queue or both.
 * The menu model owns the menu's state and the widgets are made to follow it, even right after a
 * click. A null toplevel_ marks the window as destroyed.
 */
#include "platform/gtk/gtk_window.hpp"

#include <cstring>
#include <string>

#include "platform/accelerators.hpp"
#include "platform/debug.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/backend.hpp"
#include "platform/key_router.hpp"
#include "platform/keymap.hpp"
#include "platform/text.hpp"

namespace plat {

namespace {

constexpr int kClientWidth = 800;
constexpr int kClientHeight = 600;
const char* const kItemId = "nuberaki-item-id";

// GDK numbers the middle button 2 and the right one 3. The result indexes pressInside_, so
// OnButton must drop the -1 of an unlisted button first.
int ButtonIndexOf(guint button) {
    switch (button) {
    case 1: return ButtonLeft;
    case 3: return ButtonRight;
    case 2: return ButtonMiddle;
    case 8: return ButtonExtra;
    default: return -1;
    }
}

// Bits other than these three are dropped, so Num Lock or a held mouse button does not change the
// result.
unsigned ModifiersOf(guint state) {
    unsigned m = 0;
    if (state & GDK_SHIFT_MASK)
        m |= ModShift;
    if (state & GDK_CONTROL_MASK)
        m |= ModCtrl;
    if (state & GDK_MOD1_MASK)
        m |= ModAlt;
    return m;
}

} // namespace

CairoPresentTarget::CairoPresentTarget(int width, int height)
    : width_(width), height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {
    // Created black.
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
}

CairoPresentTarget::~CairoPresentTarget() { cairo_surface_destroy(surface_); }

void CairoPresentTarget::PresentRect(const Rect& r, const uint8_t* first, std::ptrdiff_t pitch) {
    Rect c = r;
    if (!first || !ClipPresentRect(c, first, pitch, width_, height_))
        return;
    // The pixels are written without cairo's knowledge, so its pending drawing is flushed before
    // the write and the changed area is marked dirty after it.
    cairo_surface_flush(surface_);
    uint8_t* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    size_t rowBytes = static_cast<size_t>(c.Width()) * 4;
    for (int y = c.top; y < c.bottom; ++y) {
        // stride and pitch are byte distances that may exceed the copied length, so target and
        // source advance separately. With a stride of 3200, a rectangle at left 10, top 2 starts
        // at byte 2 * 3200 + 10 * 4 = 6440.
        std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride + c.left * 4, first, rowBytes);
        first += pitch;
    }
    cairo_surface_mark_dirty_rectangle(surface_, c.left, c.top, c.Width(), c.Height());
    // This merely schedules the redraw. After Destroy widget_ is null, yet the surface still takes
    // pixels.
    if (widget_)
        gtk_widget_queue_draw_area(widget_, c.left, c.top, c.Width(), c.Height());
}

FrontImage CairoPresentTarget::Snapshot() const {
    cairo_surface_flush(surface_);
    const uint8_t* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    FrontImage image{width_, height_, {}};
    image.pixels.resize(static_cast<size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        // The top byte of an RGB24 pixel is undefined in cairo, so it is masked off: 0xFF102030
        // and 0x00102030 both become 0x102030.
        for (int x = 0; x < width_; ++x)
            image.pixels[static_cast<size_t>(y) * width_ + x] = row[x] & 0xFFFFFFu;
    }
    return image;
}

GtkGameWindow::GtkGameWindow(GtkPlatform& platform, std::string_view titleCp932, MenuModel* menu,
                             const Accelerators* accelerators)
    : GameWindow(menu, accelerators), platform_(platform), front_(kClientWidth, kClientHeight) {
    toplevel_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The window holds its own reference so Destroy decides when it goes.
    g_object_ref_sink(toplevel_);
    gtk_window_set_title(GTK_WINDOW(toplevel_), ToUtf8(titleCp932).c_str());
    gtk_window_set_resizable(GTK_WINDOW(toplevel_), FALSE);
    gtk_window_set_position(GTK_WINDOW(toplevel_), GTK_WIN_POS_CENTER);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(toplevel_), box);
    menubar_ = gtk_menu_bar_new();
    gtk_box_pack_start(GTK_BOX(box), menubar_, FALSE, FALSE, 0);
    overlay_ = gtk_overlay_new();
    gtk_box_pack_start(GTK_BOX(box), overlay_, FALSE, FALSE, 0);
    area_ = gtk_drawing_area_new();
    gtk_widget_set_size_request(area_, kClientWidth, kClientHeight);
    gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK |
                                     GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK |
                                     GDK_SMOOTH_SCROLL_MASK);
    gtk_container_add(GTK_CONTAINER(overlay_), area_);
    front_.SetWidget(area_);

    if (menu) {
        BuildMenu(menubar_, menu->Popups());
        menu->SetView(this);
    }

    g_signal_connect(toplevel_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(toplevel_, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(toplevel_, "key-release-event", G_CALLBACK(OnKey), this);
    g_signal_connect(toplevel_, "focus-in-event", G_CALLBACK(OnFocusIn), this);
    g_signal_connect(toplevel_, "focus-out-event", G_CALLBACK(OnFocusOut), this);
    g_signal_connect(area_, "grab-notify", G_CALLBACK(OnGrabNotify), this);
    g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(area_, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(area_, "button-release-event", G_CALLBACK(OnButton), this);
    g_signal_connect(area_, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(area_, "enter-notify-event", G_CALLBACK(OnCrossing), this);
    g_signal_connect(area_, "leave-notify-event", G_CALLBACK(OnCrossing), this);
    g_signal_connect(area_, "scroll-event", G_CALLBACK(OnScroll), this);

    gtk_widget_show_all(toplevel_);
    if (!menu)
        gtk_widget_hide(menubar_);
    platform_.Track(GTK_WINDOW(toplevel_));
    gtk_window_present(GTK_WINDOW(toplevel_));

    // The client offset is known once the toplevel has its size.
    RunLoopUntil([this] { return gtk_widget_get_allocated_height(area_) >= kClientHeight; },
                 2000);
    // The wait gives up after two seconds, and the offset is then measured as things stand. It is
    // the drawing area's corner in toplevel coordinates: with just a 25-pixel menu bar above, (0,
    // 0) becomes (0, 25).
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(area_, toplevel_, 0, 0, &x, &y);
    offset_ = {x, y};
    DebugOutput("window: client 800x600 at " + std::to_string(x) + "," + std::to_string(y) +
                "\n");
}

GtkGameWindow::~GtkGameWindow() { Destroy(); }

void GtkGameWindow::Destroy() {
    if (!toplevel_)
        return;
    DumpOnExit(front_);
    if (Menu())
        Menu()->SetView(nullptr);
    platform_.Untrack(GTK_WINDOW(toplevel_));
    front_.SetWidget(nullptr);
    GtkWidget* w = toplevel_;
    // The members are cleared before the widgets go, so a handler that fires during
    // gtk_widget_destroy finds nulls, and a second Destroy returns at once. The final unref
    // through w gives back the reference taken in the constructor.
    toplevel_ = menubar_ = overlay_ = area_ = nullptr;
    items_.clear();
    popupItems_.clear();
    gtk_widget_destroy(w);
    g_object_unref(w);
    Unregister();
}

void GtkGameWindow::ShowMenuBar(bool shown) {
    if (!menubar_)
        return;
    gtk_widget_set_visible(menubar_, shown && Menu());
}

bool GtkGameWindow::MenuBarShown() const { return menubar_ && gtk_widget_get_visible(menubar_); }

GtkWidget* GtkGameWindow::ItemWidget(int id) const {
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
}

// Works depth first: a popup's submenu is filled before the popup joins its parent shell. menubar_
// must already be set, since comparing shell with it is how the top level is recognised.
void GtkGameWindow::BuildMenu(GtkWidget* shell, const std::vector<MenuEntry>& entries) {
    bool top = shell == menubar_;
    for (const MenuEntry& e : entries) {
        GtkWidget* w = nullptr;
        std::string label = ToUtf8(MnemonicToGtk(e.labelCp932));
        switch (e.kind) {
        case MenuEntry::Kind::Separator:
            w = gtk_separator_menu_item_new();
            break;
        case MenuEntry::Kind::Popup: {
            w = gtk_menu_item_new_with_mnemonic(label.c_str());
            GtkWidget* sub = gtk_menu_new();
            BuildMenu(sub, e.children);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(w), sub);
            break;
        }
        case MenuEntry::Kind::Item:
            if (e.radio) {
                w = gtk_check_menu_item_new_with_mnemonic(label.c_str());
                gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(w), TRUE);
            } else {
                w = gtk_menu_item_new_with_mnemonic(label.c_str());
            }
            g_object_set_data(G_OBJECT(w), kItemId, GINT_TO_POINTER(e.id));
            g_signal_connect(w, "activate", G_CALLBACK(OnItemActivate), this);
            // SyncItem finds the widget through items_, so it must be entered first. The activate
            // handler is already connected, and syncing_ silences it while the initial mark is
            // set.
            items_[e.id] = w;
            SyncItem(e.id);
            break;
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), w);
        if (top)
            popupItems_.push_back(w);
    }
}

// Puts the widget in the model's state. Never queues a Command: GTK emits
// "activate" on a check item whose state is set, and the guard drops it.
void GtkGameWindow::SyncItem(int id) {
    GtkWidget* w = ItemWidget(id);
    if (!w || !Menu())
        return;
    syncing_ = true;
    gtk_widget_set_sensitive(w, Menu()->IsEnabled(id));
    if (GTK_IS_CHECK_MENU_ITEM(w))
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), Menu()->IsChecked(id));
    syncing_ = false;
}

void GtkGameWindow::OnStateChanged(int id) { SyncItem(id); }

void GtkGameWindow::OnLabelChanged(int id) {
    GtkWidget* w = ItemWidget(id);
    if (w && Menu())
        gtk_menu_item_set_label(GTK_MENU_ITEM(w),
                                ToUtf8(MnemonicToGtk(Menu()->GetLabel(id))).c_str());
}

// index is the entry's top-level position before the removal. The erase moves later ones down:
// removing 1 from A, B, C leaves C at 1.
void GtkGameWindow::OnPopupRemoved(size_t index) {
    if (index >= popupItems_.size())
        return;
    GtkWidget* w = popupItems_[index];
    popupItems_.erase(popupItems_.begin() + static_cast<std::ptrdiff_t>(index));
    // Forget the item widgets that go with it.
    for (auto it = items_.begin(); it != items_.end();) {
        // The model must have dropped the entry before this call, for HasEntry decides which ids
        // go. An id left behind would point at a widget destroyed below.
        if (!Menu()->HasEntry(it->first))
            it = items_.erase(it);
        else
            ++it;
    }
    gtk_widget_destroy(w);
}

// A click changes nothing in the model here. The widget is put back to the model's state and a
// Command is queued; a later change of the model reaches the widget through OnStateChanged.
void GtkGameWindow::OnItemActivate(GtkMenuItem* item, gpointer self) {
    auto* win = static_cast<GtkGameWindow*>(self);
    if (win->syncing_)
        return;
    int id = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kItemId));
    // GTK toggled a check item by itself; only the handler's CheckRadio
    // moves a mark.
    win->SyncItem(id);
    Message m;
    m.kind = MessageKind::Command;
    m.id = id;
    win->platform_.Queue().Post(m);
}

// Forgets the presses seen here along with the recorded input, so a button release that arrives
// later is not reported for a press already dropped.
void GtkGameWindow::ClearInput() {
    platform_.Input().Clear();
    for (bool& b : pressInside_)
        b = false;
}

// TRUE stops GTK from destroying the window itself; it stays until Destroy is called.
gboolean GtkGameWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* win = static_cast<GtkGameWindow*>(self);
    Message m;
    m.kind = MessageKind::Close;
    win->platform_.Queue().Post(m);
    return TRUE;
}

gboolean GtkGameWindow::OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* win = static_cast<GtkGameWindow*>(self);
    GtkPlatform& p = win->platform_;
    std::optional<uint8_t> dik;
    // X keycodes are evdev codes plus 8, so hardware keycode 9 becomes 1. Values below 8 become 0
    // instead of wrapping round.
    if (p.EvdevKeymap())
        dik = EvdevToDik(event->hardware_keycode >= 8 ? event->hardware_keycode - 8u : 0u);
    else
        dik = KeysymToDik(event->keyval);
    if (event->type == GDK_KEY_RELEASE) {
        if (dik)
            p.Input().KeyUp(*dik);
        return TRUE;
    }
    // A press without a key code still goes on, with 0, as its keyval or character may matter. The
    // keyval is lowercased so that Shift does not change it, while the character keeps its case.
    // TRUE keeps GTK's own key handling, such as menu mnemonics, from acting too.
    RouteKeyPress(p, dik.value_or(0), gdk_keyval_to_lower(event->keyval),
                  gdk_keyval_to_unicode(event->keyval), ModifiersOf(event->state));
    return TRUE;
}

gboolean GtkGameWindow::OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer self) {
    auto* win = static_cast<GtkGameWindow*>(self);
    Message m;
    m.kind = MessageKind::Activate;
    m.active = true;
    win->platform_.Queue().Post(m);
    return FALSE;
}

// Key releases now go elsewhere, so held keys would otherwise stay down. FALSE lets GTK do its own
// focus work.
gboolean GtkGameWindow::OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer self) {
    static_cast<GtkGameWindow*>(self)->ClearInput();
    return FALSE;
}

// wasGrabbed is FALSE when another widget's grab starts to shadow the area, and TRUE when that
// ends.
void GtkGameWindow::OnGrabNotify(GtkWidget*, gboolean wasGrabbed, gpointer self) {
    // A menu or a dialog took the grab: keys released meanwhile never come.
    if (!wasGrabbed)
        static_cast<GtkGameWindow*>(self)->ClearInput();
}

gboolean GtkGameWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
    auto* win = static_cast<GtkGameWindow*>(self);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, win->front_.Surface(), 0, 0);
    cairo_paint(cr);
    return TRUE;
}

gboolean GtkGameWindow::OnButton(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* win = static_cast<GtkGameWindow*>(self);
    int b = ButtonIndexOf(event->button);
    if (b < 0)
        return TRUE;
    InputRecorder& input = win->platform_.Input();
    // A release counts if its press was seen here and not cleared since. GTK keeps sending events
    // to the area while a button is held, so a release outside it still arrives.
    if (event->type == GDK_BUTTON_PRESS) {
        win->pressInside_[b] = true;
        input.ButtonDown(static_cast<MouseButton>(b));
    } else if (event->type == GDK_BUTTON_RELEASE && win->pressInside_[b]) {
        win->pressInside_[b] = false;
        input.ButtonUp(static_cast<MouseButton>(b));
    }
    // GDK_2BUTTON_PRESS and GDK_3BUTTON_PRESS are ignored.
    return TRUE;
}

// Movement is the difference of truncated positions, not the truncated difference, so small steps
// add up: 10.6 to 11.2 gives 11 - 10 = 1, where truncating 0.6 would give 0. Without a known last
// position no movement is recorded.
gboolean GtkGameWindow::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
    auto* win = static_cast<GtkGameWindow*>(self);
    if (win->havePointer_)
        win->platform_.Input().Move(static_cast<int>(event->x) - static_cast<int>(win->lastX_),
                                    static_cast<int>(event->y) - static_cast<int>(win->lastY_));
    win->havePointer_ = true;
    win->lastX_ = event->x;
    win->lastY_ = event->y;
    Point p{static_cast<int>(event->x), static_cast<int>(event->y)};
    win->platform_.SetPointer(p);
    Message m;
    m.kind = MessageKind::MouseMove;
    m.x = p.x;
    m.y = p.y;
    win->platform_.Queue().Post(m);
    return TRUE;
}

// Takes over the position without recording movement, so a pointer that leaves on one side and
// enters on another causes no jump.
gboolean GtkGameWindow::OnCrossing(GtkWidget*, GdkEventCrossing* event, gpointer self) {
    auto* win = static_cast<GtkGameWindow*>(self);
    win->havePointer_ = true;
    win->lastX_ = event->x;
    win->lastY_ = event->y;
    win->platform_.SetPointer({static_cast<int>(event->x), static_cast<int>(event->y)});
    return FALSE;
}

gboolean GtkGameWindow::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
    auto* win = static_cast<GtkGameWindow*>(self);
    InputRecorder& input = win->platform_.Input();
    switch (event->direction) {
    case GDK_SCROLL_UP: input.Wheel(120); break;
    case GDK_SCROLL_DOWN: input.Wheel(-120); break;
    case GDK_SCROLL_SMOOTH: {
        // Summed before truncating, so many small deltas still add up.
        win->smoothWheel_ += -event->delta_y * 120.0;
        // delta_y is positive downwards, hence the minus sign above. Three deltas of -0.004 bring
        // the sum to 0.48, 0.96 and 1.44; the third sends 1 and keeps 0.44. The cast truncates
        // toward zero, so both directions behave alike.
        int whole = static_cast<int>(win->smoothWheel_);
        win->smoothWheel_ -= whole;
        input.Wheel(whole);
        break;
    }
    default: break;
    }
    return TRUE;
}

} // namespace plat
