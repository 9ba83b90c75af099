/*
 * Runs modal GTK dialogs built from GtkBuilder resources and turns user input into DialogEvents.
 * Signal handlers queue an event and end the running gtk_dialog_run; Next then hands events out
 * one at a time, in order. Setters that fill controls raise the filling_ count, and the change
 * handlers return early while it is up, so changes made by the program do not come back as input.
 * Controls are addressed by number: the constructor registers widgets whose builder id is "c" and
 * a digit, and the handlers read the number from the widget name. Scripted actions run from a
 * timer inside the same loop and drive the widgets or queue events directly.
 */
#include "platform/gtk/gtk_dialog.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/debug.hpp"
#include "platform/files.hpp"
#include "platform/font/font.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "platform/resources.hpp"
#include "platform/text.hpp"


namespace plat {
namespace {

// The signal data must be the view pointer itself, because the destructor disconnects handlers by
// matching that value.
GtkDialogView* ViewOf(gpointer data) { return static_cast<GtkDialogView*>(data); }

// Stops the running gtk_dialog_run; the loop then takes the queued event.
void Wake(GtkDialogView* view, const DialogEvent& event) {
    // The event is queued before the response is sent, so Next finds it when gtk_dialog_run
    // returns. GTK_RESPONSE_NONE marks a wake-up, as opposed to a close.
    view->Queue(event);
    gtk_dialog_response(GTK_DIALOG(view->Dialog()), GTK_RESPONSE_NONE);
}

// The widget name has to start with the control number, for example name "12" beside builder id
// "c12". A name without leading digits yields 0.
int IdOf(GtkWidget* widget) { return std::atoi(gtk_widget_get_name(widget)); }

void OnClicked(GtkButton* button, gpointer data) {
    Wake(ViewOf(data), {DialogEventKind::Click, IdOf(GTK_WIDGET(button)), -1, false});
}

void OnSelectionChanged(GtkTreeSelection* selection, gpointer data) {
    GtkDialogView* view = ViewOf(data);
    if (view->Filling())
        return;
    GtkTreeView* tree = gtk_tree_selection_get_tree_view(selection);
    int id = IdOf(GTK_WIDGET(tree));
    // The row is -1 when the selection has been cleared.
    Wake(view, {DialogEventKind::SelectionChanged, id, view->Selection(id), false});
}

void OnRowActivated(GtkTreeView* tree, GtkTreePath* path, GtkTreeViewColumn*, gpointer data) {
    // Enter and a double-click both activate; the event tells them apart.
    bool byMouse = false;
    // gtk_get_current_event returns a copy that must be freed. It is null when no input event is
    // being handled, and the activation then counts as keyboard.
    if (GdkEvent* e = gtk_get_current_event()) {
        byMouse = e->type == GDK_2BUTTON_PRESS || e->type == GDK_BUTTON_PRESS;
        gdk_event_free(e);
    }
    // The lists are flat, so the first index of the path is the row.
    int row = gtk_tree_path_get_indices(path)[0];
    Wake(ViewOf(data), {DialogEventKind::RowActivated, IdOf(GTK_WIDGET(tree)), row, byMouse});
}

void OnEntryActivate(GtkEntry* entry, gpointer data) {
    Wake(ViewOf(data), {DialogEventKind::EntryActivated, IdOf(GTK_WIDGET(entry)), -1, false});
}

gboolean OnFocusIn(GtkWidget* w, GdkEvent*, gpointer data) {
    Wake(ViewOf(data), {DialogEventKind::FocusIn, IdOf(w), -1, false});
    // FALSE lets GTK carry on with its own focus handling, such as showing the caret.
    return FALSE;
}

gboolean OnFocusOut(GtkWidget* w, GdkEvent*, gpointer data) {
    Wake(ViewOf(data), {DialogEventKind::FocusOut, IdOf(w), -1, false});
    return FALSE;
}

void OnToggled(GtkToggleButton* button, gpointer data) {
    GtkDialogView* view = ViewOf(data);
    if (view->Filling())
        return;
    // The row field carries the new state, 1 or 0. Picking another radio button toggles two
    // buttons, so it queues one event for the released button and one for the pressed.
    Wake(view, {DialogEventKind::Toggled, IdOf(GTK_WIDGET(button)), gtk_toggle_button_get_active(button) ? 1 : 0,
                false});
}

void OnComboChanged(GtkComboBox* combo, gpointer data) {
    GtkDialogView* view = ViewOf(data);
    if (view->Filling())
        return;
    Wake(view, {DialogEventKind::SelectionChanged, IdOf(GTK_WIDGET(combo)), gtk_combo_box_get_active(combo), false});
}

// The range holds a double; rounding turns 4.6 into 5, where a plain cast would give 4.
int PositionOf(GtkRange* range) { return static_cast<int>(std::lround(gtk_range_get_value(range))); }

// Drags, the wheel and trough clicks.
void OnScaleChanged(GtkRange* range, gpointer data) {
    GtkDialogView* view = ViewOf(data);
    if (view->Filling())
        return;
    Wake(view, {DialogEventKind::Scrolled, IdOf(GTK_WIDGET(range)), PositionOf(range), false});
}

// The scale's own key bindings never act: the keys become line, page, top
// and bottom events, and the model moves the scale.
gboolean OnScaleKey(GtkWidget* w, GdkEventKey* key, gpointer data) {
    std::optional<ScrollAction> action;
    switch (key->keyval) {
    case GDK_KEY_Up: case GDK_KEY_KP_Up: case GDK_KEY_Left: case GDK_KEY_KP_Left:
        action = ScrollAction::LineUp;
        break;
    case GDK_KEY_Down: case GDK_KEY_KP_Down: case GDK_KEY_Right: case GDK_KEY_KP_Right:
        action = ScrollAction::LineDown;
        break;
    case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up:
        action = ScrollAction::PageUp;
        break;
    case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down:
        action = ScrollAction::PageDown;
        break;
    case GDK_KEY_Home: case GDK_KEY_KP_Home:
        action = ScrollAction::Top;
        break;
    case GDK_KEY_End: case GDK_KEY_KP_End:
        action = ScrollAction::Bottom;
        break;
    case GDK_KEY_plus: case GDK_KEY_minus: case GDK_KEY_KP_Add: case GDK_KEY_KP_Subtract:
        return TRUE; // bound by the scale, not by the game's trackbar
    default:
        // Keys not listed, such as Tab, go on to GTK.
        return FALSE;
    }
    // The event carries the position before the key takes effect; the scroll field says which move
    // was asked for.
    DialogEvent e{DialogEventKind::Scrolled, IdOf(w), PositionOf(GTK_RANGE(w)), false};
    e.scroll = *action;
    Wake(ViewOf(data), e);
    return TRUE;
}

// Typed or pasted text passes the byte limit; text set from code does not.
void OnInsertText(GtkEditable* editable, gchar* text, gint length, gint* position, gpointer data) {
    GtkDialogView* view = ViewOf(data);
    if (view->Filling())
        return;
    // A limit of 0 means none was set. With no digit rule either, the insertion goes on untouched.
    size_t limit = view->LimitOf(GTK_WIDGET(editable));
    bool digits = view->DigitsOnly(GTK_WIDGET(editable));
    if (limit == 0 && !digits)
        return;
    // GTK passes a negative length for text that ends at its NUL; otherwise the text need not be
    // terminated.
    std::string inserted(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length));
    // Digits are filtered before the byte limit is applied, so rejected characters do not use up
    // room.
    std::string accepted(digits ? FitDigits(inserted) : std::string_view(inserted));
    if (limit != 0) {
        // The limit counts CP932 bytes, so a double-byte character takes two, whatever its length
        // in the entry's UTF-8.
        std::string current = ToCp932Lenient(gtk_entry_get_text(GTK_ENTRY(editable)));
        accepted = FitCp932(current, accepted, limit);
    }
    if (accepted == inserted)
        return;
    // Stops the original insertion and puts the shortened text in its place. This handler is
    // blocked meanwhile, or the new insertion would call it again. Passing position on keeps the
    // caret after the text that went in.
    g_signal_stop_emission_by_name(editable, "insert-text");
    if (!accepted.empty()) {
        g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(OnInsertText), data);
        gtk_editable_insert_text(editable, accepted.c_str(), static_cast<gint>(accepted.size()), position);
        g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(OnInsertText), data);
    }
}

// The preview: the pixels stretched over the area, or grey; a black frame.
gboolean OnDraw(GtkWidget* area, cairo_t* cr, gpointer data) {
    int w = gtk_widget_get_allocated_width(area);
    int h = gtk_widget_get_allocated_height(area);
    const GtkDialogView::Preview* p = ViewOf(data)->PreviewOf(area);
    int64_t colour = ViewOf(data)->ColourOf(area);
    // A set colour wins over a preview. Black is 0, so "no colour" has to be a negative value.
    if (colour >= 0) {
        cairo_set_source_rgb(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                             (colour & 0xFF) / 255.0);
        cairo_paint(cr);
    } else if (p && !p->pixels.empty()) {
        // Opaque RGB24: the stored T byte is never read as opacity.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, p->width, p->height);
        // cairo requires a flush before its pixels are written directly and mark_dirty afterwards,
        // or it may work from stale contents.
        cairo_surface_flush(s);
        unsigned char* bytes = cairo_image_surface_get_data(s);
        // The row length comes from cairo, which may pad rows beyond width times four bytes.
        int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < p->height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(bytes + static_cast<size_t>(y) * stride);
            for (int x = 0; x < p->width; ++x)
                row[x] = p->pixels[static_cast<size_t>(y) * p->width + x] & 0xFFFFFF;
        }
        cairo_surface_mark_dirty(s);
        cairo_save(cr);
        // A 100-pixel-wide preview in a 200-pixel area is scaled by 2. The save and restore around
        // it keep the frame below at one pixel.
        cairo_scale(cr, static_cast<double>(w) / p->width, static_cast<double>(h) / p->height);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(s);
    } else {
        cairo_set_source_rgb(cr, 0x80 / 255.0, 0x80 / 255.0, 0x80 / 255.0);
        cairo_paint(cr);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    // The half-pixel offset centres the line on the outermost pixels; on whole coordinates it
    // would blur over two.
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    cairo_stroke(cr);
    return TRUE;
}

// Escape and the close box.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    Wake(ViewOf(data), {DialogEventKind::Closed, -1, -1, false});
    // TRUE stops GTK from destroying the window, which has to stay valid until the view's
    // destructor.
    return TRUE;
}

gboolean OnScriptTick(gpointer data) {
    // When the script runs out, ApplyScriptedAction has already zeroed scriptSource_, so the
    // destructor does not remove a source that is gone.
    return ViewOf(data)->ApplyScriptedAction() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

} // namespace

// Loads the resource, builds the dialog and hooks up its controls. If loading or building fails,
// dialog_ stays null and no control is registered: setters then find nothing to change and Next
// reports Closed at once.
GtkDialogView::GtkDialogView(int dialogId, const char* resource, GtkWindow* parent) : dialogId_(dialogId) {
    GError* error = nullptr;
    GBytes* bytes = g_resource_lookup_data(ProgramResources(), resource, G_RESOURCE_LOOKUP_FLAGS_NONE,
                                           &error);
    if (!bytes) {
        DebugOutput(std::string("dialog: ") + resource + ": " + (error ? error->message : "missing") + "\n");
        g_clear_error(&error);
        return;
    }
    gsize size = 0;
    const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    builder_ = gtk_builder_new();
    bool built = gtk_builder_add_from_string(builder_, data, size, &error) != 0;
    g_bytes_unref(bytes);
    if (!built) {
        DebugOutput(std::string("dialog: ") + resource + ": " + error->message + "\n");
        g_clear_error(&error);
        return;
    }
    dialog_ = GTK_WIDGET(gtk_builder_get_object(builder_, "dialog"));
    if (!dialog_)
        return;
    // Takes a reference of the view's own, so the pointer stays valid through gtk_widget_destroy
    // in the destructor.
    g_object_ref_sink(dialog_);
    ApplyStyle();
    if (parent)
        gtk_window_set_transient_for(GTK_WINDOW(dialog_), parent);
    gtk_window_set_keep_above(GTK_WINDOW(dialog_), TRUE);
    // platform_ is set only together with OpenDialog, so the destructor can use it to decide
    // whether CloseDialog is due.
    if (auto* gtk = dynamic_cast<GtkPlatform*>(&Current())) {
        platform_ = gtk;
        gtk->OpenDialog(GTK_WINDOW(dialog_));
    }
    g_signal_connect(dialog_, "delete-event", G_CALLBACK(OnDelete), this);
    GSList* objects = gtk_builder_get_objects(builder_);
    for (GSList* l = objects; l; l = l->next) {
        if (!GTK_IS_WIDGET(l->data))
            continue;
        const char* id = gtk_buildable_get_name(GTK_BUILDABLE(l->data));
        // "c12" registers control 12. Ids such as "dialog" or "cancel" fail the test and get no
        // handlers here.
        if (id && id[0] == 'c' && id[1] >= '0' && id[1] <= '9')
            Connect(std::atoi(id + 1), GTK_WIDGET(l->data));
    }
    // Frees the list alone; the objects in it belong to the builder.
    g_slist_free(objects);
}

void GtkDialogView::ApplyStyle() {
    std::string css = DialogCss(ResolveFontFamily(SjisView(u8"ＭＳ Ｐゴシック"), false),
                                ResolveFontFamily(SjisView(u8"ＭＳ ゴシック"), true));
    // The provider below is attached to the whole screen, so this class gives the rules something
    // to single out these dialogs by.
    gtk_style_context_add_class(gtk_widget_get_style_context(dialog_), DialogStyleClass);
    if (css.empty())
        return;
    css_ = gtk_css_provider_new();
    GError* error = nullptr;
    if (!gtk_css_provider_load_from_data(css_, css.c_str(), static_cast<gssize>(css.size()), &error)) {
        DebugOutput(std::string("dialog: style: ") + (error ? error->message : "not loaded") + "\n");
        g_clear_error(&error);
        // Clearing css_ tells the destructor that no provider was added to the screen.
        g_clear_object(&css_);
        return;
    }
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css_),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Registers the control and connects the signals for its kind. The order of the tests matters,
// because GTK types inherit: a check box is also a button, and would report Click instead of
// Toggled if plain buttons were tested first.
void GtkDialogView::Connect(int id, GtkWidget* w) {
    controls_[id] = w;
    if (GTK_IS_TOGGLE_BUTTON(w)) {
        g_signal_connect(w, "toggled", G_CALLBACK(OnToggled), this);
    } else if (GTK_IS_RANGE(w)) {
        if (GTK_IS_SCALE(w)) {
            gtk_scale_set_digits(GTK_SCALE(w), 0);
            gtk_scale_set_draw_value(GTK_SCALE(w), FALSE);
        }
        g_signal_connect(w, "key-press-event", G_CALLBACK(OnScaleKey), this);
        g_signal_connect(w, "value-changed", G_CALLBACK(OnScaleChanged), this);
    } else if (GTK_IS_COMBO_BOX(w)) {
        g_signal_connect(w, "changed", G_CALLBACK(OnComboChanged), this);
    } else if (GTK_IS_BUTTON(w)) {
        g_signal_connect(w, "clicked", G_CALLBACK(OnClicked), this);
    } else if (GTK_IS_TREE_VIEW(w)) {
        GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
        gtk_tree_view_set_model(GTK_TREE_VIEW(w), GTK_TREE_MODEL(store));
        // The tree view holds its own reference to the model, so the local one is dropped.
        g_object_unref(store);
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(w), -1, "", cell, "text", 0, nullptr);
        // The selection is an object separate from the tree view, which is why the destructor
        // disconnects it separately.
        g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(w)), "changed", G_CALLBACK(OnSelectionChanged),
                         this);
        g_signal_connect(w, "row-activated", G_CALLBACK(OnRowActivated), this);
    } else if (GTK_IS_ENTRY(w)) {
        if (GTK_IS_SPIN_BUTTON(w)) {
            // Digits only; a value out of range is never clamped into the
            // text, which stays what the player typed until they leave it.
            gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(w), TRUE);
            gtk_spin_button_set_update_policy(GTK_SPIN_BUTTON(w), GTK_UPDATE_IF_VALID);
        }
        g_signal_connect(w, "activate", G_CALLBACK(OnEntryActivate), this);
        g_signal_connect(w, "insert-text", G_CALLBACK(OnInsertText), this);
        g_signal_connect(w, "focus-in-event", G_CALLBACK(OnFocusIn), this);
        g_signal_connect(w, "focus-out-event", G_CALLBACK(OnFocusOut), this);
    } else if (GTK_IS_DRAWING_AREA(w)) {
        g_signal_connect(w, "draw", G_CALLBACK(OnDraw), this);
    }
}

// Order matters here. The timer goes first because it holds this pointer, and the platform is told
// while the window still exists. Handlers are disconnected before the destroy, since tearing down
// widgets can emit focus and selection signals that would reach a half-destroyed view.
GtkDialogView::~GtkDialogView() {
    if (scriptSource_)
        g_source_remove(scriptSource_);
    if (platform_)
        platform_->CloseDialog(GTK_WINDOW(dialog_));
    if (dialog_) {
        g_signal_handlers_disconnect_matched(dialog_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
        for (auto& [id, w] : controls_) {
            g_signal_handlers_disconnect_matched(w, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
            if (GTK_IS_TREE_VIEW(w))
                g_signal_handlers_disconnect_matched(gtk_tree_view_get_selection(GTK_TREE_VIEW(w)),
                                                     G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
        }
        gtk_widget_destroy(dialog_);
        g_object_unref(dialog_);
    }
    if (builder_)
        g_object_unref(builder_);
    if (css_) {
        gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css_));
        g_object_unref(css_);
    }
}

// Returns null for an unknown number; the setters rely on this and do nothing for a control the
// dialog lacks.
GtkWidget* GtkDialogView::Control(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void GtkDialogView::Queue(const DialogEvent& event) { pending_.push_back(event); }

size_t GtkDialogView::LimitOf(GtkWidget* entry) const {
    auto it = limits_.find(entry);
    return it == limits_.end() ? 0 : it->second;
}

const GtkDialogView::Preview* GtkDialogView::PreviewOf(GtkWidget* area) const {
    auto it = previews_.find(area);
    return it == previews_.end() ? nullptr : &it->second;
}

// Stored colours have 24 bits, so -1 cannot be mistaken for one.
int64_t GtkDialogView::ColourOf(GtkWidget* area) const {
    auto it = colours_.find(area);
    return it == colours_.end() ? -1 : static_cast<int64_t>(it->second);
}

void GtkDialogView::SetCaption(std::string_view cp932) {
    if (dialog_)
        gtk_window_set_title(GTK_WINDOW(dialog_), ToUtf8(cp932).c_str());
}

// Sets a button's label, an entry's text or a label's text; other kinds of widget are left alone.
// With filling_ raised, OnInsertText lets the whole text in, whatever the byte limit or digit
// rule.
void GtkDialogView::SetText(int id, std::string_view cp932) {
    GtkWidget* w = Control(id);
    if (!w)
        return;
    ++filling_;
    std::string text = ToUtf8(cp932);
    if (GTK_IS_BUTTON(w)) {
        // "&D" is the toolkit's "_D".
        std::string label;
        for (size_t i = 0; i < text.size(); ++i)
            label += (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') ? '_' : text[i];
        gtk_button_set_label(GTK_BUTTON(w), label.c_str());
    } else if (GTK_IS_ENTRY(w)) {
        if (GTK_IS_SPIN_BUTTON(w)) {
            // The arrows go on from a number in range; the text stays as given.
            char* end = nullptr;
            long v = std::strtol(text.c_str(), &end, 10);
            double lo = 0, hi = 0;
            gtk_spin_button_get_range(GTK_SPIN_BUTTON(w), &lo, &hi);
            // The value is taken over only if the whole text is a number within the range: "12a"
            // stops at "a" and leaves the old value.
            if (!text.empty() && end && *end == '\0' && v >= lo && v <= hi)
                gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), static_cast<double>(v));
        }
        // Comes after the value is set, because setting a spin button's value rewrites its text;
        // "007" would otherwise turn into "7".
        gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
    } else if (GTK_IS_LABEL(w)) {
        gtk_label_set_text(GTK_LABEL(w), text.c_str());
    }
    --filling_;
}

// Reads back entries and buttons only; a label or an unknown control gives an empty string. Button
// text comes back with the toolkit's "_" marks.
std::string GtkDialogView::Text(int id) const {
    GtkWidget* w = Control(id);
    if (w && GTK_IS_ENTRY(w))
        return ToCp932Lenient(gtk_entry_get_text(GTK_ENTRY(w)));
    if (w && GTK_IS_BUTTON(w))
        return ToCp932Lenient(gtk_button_get_label(GTK_BUTTON(w)));
    return {};
}

void GtkDialogView::SetByteLimit(int id, size_t bytes) {
    // Keyed by widget rather than number, because OnInsertText is handed the widget. Setting 0
    // lifts the limit.
    if (GtkWidget* w = Control(id))
        limits_[w] = bytes;
}

void GtkDialogView::SetDigitsOnly(int id) {
    if (GtkWidget* w = Control(id))
        digitsOnly_.insert(w);
}

void GtkDialogView::Enable(int id, bool enabled) {
    if (GtkWidget* w = Control(id))
        gtk_widget_set_sensitive(w, enabled);
}

// The control is hidden but stays registered, so later calls still find it. Scripted clicks refuse
// it because it is no longer visible.
void GtkDialogView::Remove(int id) {
    if (GtkWidget* w = Control(id))
        gtk_widget_hide(w);
}

// Replaces all lines of a text combo box or a list, converting each from CP932. Afterwards a list
// has no row selected, and the caller must call Select to choose one.
void GtkDialogView::SetLines(int id, const std::vector<std::string>& linesCp932) {
    GtkWidget* w = Control(id);
    if (w && GTK_IS_COMBO_BOX_TEXT(w)) {
        ++filling_;
        gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(w));
        for (const std::string& line : linesCp932)
            gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), ToUtf8(line).c_str());
        --filling_;
        return;
    }
    if (!w || !GTK_IS_TREE_VIEW(w))
        return;
    ++filling_;
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(w)));
    gtk_list_store_clear(store);
    for (const std::string& line : linesCp932) {
        GtkTreeIter iter;
        gtk_list_store_append(store, &iter);
        gtk_list_store_set(store, &iter, 0, ToUtf8(line).c_str(), -1);
    }
    // A list with no cursor selects its first row when it gets the focus;
    // with the cursor set and the selection cleared it selects nothing.
    if (!linesCp932.empty()) {
        // Setting the cursor also selects the row, so the selection is cleared afterwards, not
        // before.
        GtkTreePath* first = gtk_tree_path_new_first();
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(w), first, nullptr, FALSE);
        gtk_tree_path_free(first);
        gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(w)));
    }
    --filling_;
}

// Selects a row without raising an event. A negative row clears the selection of a list; for a
// combo box, -1 leaves no item active.
void GtkDialogView::Select(int id, int row) {
    GtkWidget* w = Control(id);
    if (w && GTK_IS_COMBO_BOX(w)) {
        ++filling_;
        gtk_combo_box_set_active(GTK_COMBO_BOX(w), row);
        --filling_;
        return;
    }
    if (!w || !GTK_IS_TREE_VIEW(w))
        return;
    ++filling_;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(w));
    gtk_tree_selection_unselect_all(selection);
    if (row >= 0) {
        // The cursor too, so the arrow keys go on from this row.
        GtkTreePath* path = gtk_tree_path_new_from_indices(row, -1);
        gtk_tree_view_set_cursor(GTK_TREE_VIEW(w), path, nullptr, FALSE);
        gtk_tree_selection_select_path(selection, path);
        gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(w), path, nullptr, FALSE, 0, 0);
        gtk_tree_path_free(path);
    }
    --filling_;
}

// Returns -1 both for no selection and for a control that is neither combo box nor list.
int GtkDialogView::Selection(int id) const {
    GtkWidget* w = Control(id);
    if (w && GTK_IS_COMBO_BOX(w))
        return gtk_combo_box_get_active(GTK_COMBO_BOX(w));
    if (!w || !GTK_IS_TREE_VIEW(w))
        return -1;
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(w)), &model, &iter))
        return -1;
    GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
    int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return row;
}

void GtkDialogView::Focus(int id) {
    if (GtkWidget* w = Control(id))
        gtk_widget_grab_focus(w);
}

void GtkDialogView::SetPreview(int id, const std::vector<uint32_t>* pixels, int width, int height) {
    GtkWidget* w = Control(id);
    if (!w)
        return;
    // Creates the entry on first use. The pixels are copied, so the caller's buffer may go away
    // after the call.
    Preview& p = previews_[w];
    // OnDraw indexes the pixels by width and height, so a buffer of any other size is refused and
    // the area falls back to grey. The cast makes the product a size_t and keeps it from
    // overflowing int.
    if (pixels && width > 0 && height > 0 && pixels->size() == static_cast<size_t>(width) * height) {
        p.pixels = *pixels;
        p.width = width;
        p.height = height;
    } else {
        p = Preview{};
    }
    gtk_widget_queue_draw(w);
}

// Joins the buttons to the group of the first number given. If that one is missing or not a radio
// button nothing is joined; others that do not fit are skipped.
void GtkDialogView::SetRadioGroup(const std::vector<int>& ids) {
    GtkWidget* first = ids.empty() ? nullptr : Control(ids.front());
    if (!first || !GTK_IS_RADIO_BUTTON(first))
        return;
    // Joining a group can switch buttons off, which would otherwise be reported as the player's
    // toggles.
    ++filling_;
    for (size_t i = 1; i < ids.size(); ++i) {
        GtkWidget* w = Control(ids[i]);
        if (w && GTK_IS_RADIO_BUTTON(w))
            gtk_radio_button_join_group(GTK_RADIO_BUTTON(w), GTK_RADIO_BUTTON(first));
    }
    --filling_;
}

void GtkDialogView::SetChecked(int id, bool checked) {
    GtkWidget* w = Control(id);
    if (!w || !GTK_IS_TOGGLE_BUTTON(w))
        return;
    ++filling_;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), checked);
    --filling_;
}

bool GtkDialogView::Checked(int id) const {
    GtkWidget* w = Control(id);
    return w && GTK_IS_TOGGLE_BUTTON(w) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}

// Sets the limits and keeps the present value where it fits: 50 under a new range of 0 to 30
// becomes 30. A maximum below the minimum collapses the range to the minimum.
void GtkDialogView::SetScaleRange(int id, int min, int max, int page) {
    GtkWidget* w = Control(id);
    if (!w || !GTK_IS_RANGE(w))
        return;
    ++filling_;
    GtkAdjustment* adj = gtk_range_get_adjustment(GTK_RANGE(w));
    double value = gtk_adjustment_get_value(adj);
    double lo = min, hi = max < min ? min : max;
    value = value < lo ? lo : value > hi ? hi : value;
    // No page size: the whole range min..max stays reachable.
    gtk_adjustment_configure(adj, value, lo, hi, 1, page, 0);
    --filling_;
}

// Moves the scale silently; GTK holds the position within the range, so the range should be set
// first.
void GtkDialogView::SetScalePosition(int id, int position) {
    GtkWidget* w = Control(id);
    if (!w || !GTK_IS_RANGE(w))
        return;
    ++filling_;
    gtk_range_set_value(GTK_RANGE(w), position);
    --filling_;
}

int GtkDialogView::ScalePosition(int id) const {
    GtkWidget* w = Control(id);
    return w && GTK_IS_RANGE(w) ? PositionOf(GTK_RANGE(w)) : 0;
}

void GtkDialogView::SetColour(int id, uint32_t rgb) {
    GtkWidget* w = Control(id);
    if (!w)
        return;
    // Dropping the top byte keeps the value to the three channels OnDraw reads.
    colours_[w] = rgb & 0xFFFFFF;
    gtk_widget_queue_draw(w);
}

void GtkDialogView::SetSpinRange(int id, int min, int max) {
    GtkWidget* w = Control(id);
    if (!w || !GTK_IS_SPIN_BUTTON(w))
        return;
    ++filling_;
    // A new range can make the spin button rewrite its text, so the text is copied first and put
    // back last: "500" still reads "500" after a range of 0 to 100. The copy is needed because the
    // returned pointer belongs to the entry.
    std::string text = gtk_entry_get_text(GTK_ENTRY(w));
    gtk_spin_button_set_increments(GTK_SPIN_BUTTON(w), 1, 10);
    gtk_spin_button_set_range(GTK_SPIN_BUTTON(w), min, max < min ? min : max);
    gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
    --filling_;
}

// A key press delivered to the widget as the keyboard would.
void GtkDialogView::PressKey(GtkWidget* w, const std::string& keyName) {
    GdkWindow* window = gtk_widget_get_window(w);
    // A widget has no window until it is realised, and then the key press is dropped.
    if (!window)
        return;
    GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
    // The event owns a reference to its window, which gdk_event_free gives back.
    e->key.window = GDK_WINDOW(g_object_ref(window));
    e->key.send_event = TRUE;
    e->key.time = GDK_CURRENT_TIME;
    e->key.keyval = gdk_keyval_from_name(keyName.c_str());
    if (GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w)))
        gdk_event_set_device(e, gdk_seat_get_keyboard(seat));
    gtk_widget_event(w, e);
    gdk_event_free(e);
}

// Blocks until there is an event and returns the oldest one. Several can be queued during one run
// of the loop; the rest are returned by later calls without running it again.
DialogEvent GtkDialogView::Next() {
    if (!dialog_)
        return {DialogEventKind::Closed, -1, -1, false};
    // Started when actions are waiting and no timer is running, so actions queued after an earlier
    // script ended are picked up on the next call.
    if (!scriptSource_ && !Dialogs().queued[dialogId_].empty())
        scriptSource_ = g_timeout_add(30, OnScriptTick, this);
    while (pending_.empty()) {
        gint response = gtk_dialog_run(GTK_DIALOG(dialog_));
        // Escape answers GTK_RESPONSE_DELETE_EVENT without a queued event.
        if (pending_.empty() && response != GTK_RESPONSE_NONE)
            return {DialogEventKind::Closed, -1, -1, false};
    }
    DialogEvent e = pending_.front();
    pending_.pop_front();
    return e;
}

// Performs one scripted action per timer tick, which gives the dialog time to react in between.
// Returns true to keep the timer, also after the last action; the next tick finds the queue empty
// and stops it.
bool GtkDialogView::ApplyScriptedAction() {
    auto& queue = Dialogs().queued[dialogId_];
    if (queue.empty()) {
        scriptSource_ = 0;
        return false;
    }
    DialogAction a = std::move(queue.front());
    queue.pop_front();
    // The branches below index the arguments directly, so an action must arrive with all those its
    // branch reads.
    auto id = [&](size_t i) { return std::atoi(a.args[i].c_str()); };
    auto log = [&](const std::string& what) {
        DebugOutput("dialog " + std::to_string(dialogId_) + ": " + ToCp932Lenient(what) + "\n");
    };
    GtkWidget* w = a.args.empty() ? nullptr : Control(id(0));
    auto usable = [&] { return w && gtk_widget_is_sensitive(w) && gtk_widget_get_visible(w); };
    if (a.action == "check") {
        // Goes through the button's own click, so OnToggled reports it just as for the player.
        if (usable() && GTK_IS_TOGGLE_BUTTON(w))
            gtk_button_clicked(GTK_BUTTON(w));
        else
            log("check " + a.args[0] + ": not available");
    } else if (a.action == "scale") {
        if (!usable() || !GTK_IS_RANGE(w))
            log("scale " + a.args[0] + ": not available");
        else if (ScrollKey(a.args[1]))
            PressKey(w, a.args[1]);
        else
            gtk_range_set_value(GTK_RANGE(w), std::atoi(a.args[1].c_str()));
    } else if (a.action == "combo") {
        if (usable() && GTK_IS_COMBO_BOX(w))
            gtk_combo_box_set_active(GTK_COMBO_BOX(w), id(1));
        else
            log("combo " + a.args[0] + ": not available");
    } else if (a.action == "spin") {
        // An empty argument passes this test and clears the field.
        bool digits = a.args[1].find_first_not_of("0123456789") == std::string::npos;
        if (!w || !GTK_IS_SPIN_BUTTON(w))
            log("spin " + a.args[0] + ": no spin button");
        else if (!digits)
            log("spin " + a.args[0] + ": not a number, refused");
        else
            gtk_entry_set_text(GTK_ENTRY(w), a.args[1].c_str());
    } else if (a.action == "select" || a.action == "activate") {
        if (!w || !GTK_IS_TREE_VIEW(w)) {
            log(a.action + ": no list " + a.args[0]);
        } else {
            GtkTreePath* path = gtk_tree_path_new_from_indices(id(1), -1);
            // Moving the cursor selects the row, so OnSelectionChanged queues its event first and
            // the activation follows it.
            gtk_tree_view_set_cursor(GTK_TREE_VIEW(w), path, nullptr, FALSE);
            gtk_tree_path_free(path);
            if (a.action == "activate")
                Wake(this, {DialogEventKind::RowActivated, id(0), id(1), a.args[2] == "mouse"});
        }
    } else if (a.action == "text") {
        if (w && GTK_IS_ENTRY(w)) {
            // Only the clearing is marked as filling. The insertion that follows runs with the
            // mark off, so it meets the same byte limit and digit rule as typed text.
            ++filling_;
            gtk_entry_set_text(GTK_ENTRY(w), "");
            --filling_;
            gint pos = 0;
            gtk_editable_insert_text(GTK_EDITABLE(w), a.args[1].c_str(), static_cast<gint>(a.args[1].size()), &pos);
        }
    } else if (a.action == "focus") {
        // The player's click in a field also makes the dialog the active
        // window, so the field gets its focus-in.
        if (w) {
            gtk_window_present(GTK_WINDOW(dialog_));
            gtk_widget_grab_focus(w);
        }
    } else if (a.action == "enter") {
        if (w)
            gtk_widget_activate(w);
    } else if (a.action == "click") {
        if (w && GTK_IS_BUTTON(w) && gtk_widget_is_sensitive(w) && gtk_widget_get_visible(w))
            gtk_button_clicked(GTK_BUTTON(w));
        else
            log("click " + a.args[0] + ": not available");
    } else if (a.action == "escape") {
        Wake(this, {DialogEventKind::Closed, -1, -1, false});
    } else if (a.action == "shot") {
        Shot(a.args[0]);
    }
    return true;
}

// Saves the dialog's window contents as a PNG. The image is encoded in memory first, so a failed
// encoding leaves the target file untouched.
void GtkDialogView::Shot(const std::string& file) {
    GdkWindow* window = gtk_widget_get_window(dialog_);
    if (!window) {
        DebugOutput("dialog: shot " + ToCp932Lenient(file) + ": not shown\n");
        return;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, 0, 0, gdk_window_get_width(window),
                                                   gdk_window_get_height(window));
    if (!pixbuf)
        return;
    gchar* buffer = nullptr;
    gsize size = 0;
    if (gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) {
        if (!WriteFileAtomic(file, buffer, size))
            DebugOutput("dialog: shot " + ToCp932Lenient(file) + ": not written\n");
        g_free(buffer);
    }
    g_object_unref(pixbuf);
}

} // namespace plat
