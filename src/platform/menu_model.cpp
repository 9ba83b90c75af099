/*
 * Turns GtkBuilder menu XML into a tree of entries plus a table of per-id state, and reports
 * state, label and removal changes to the attached view. Parse drives three GMarkup callbacks over
 * one UiParser: OnStart opens entries, OnText gathers text, and OnEnd fills in the innermost entry
 * or hands it to its parent. State is keyed by id and kept apart from the tree, so it can exist
 * without an entry and outlive one. Labels are converted to CP932 first and to '&' mnemonics
 * second.
 */
#include "platform/menu_model.hpp"

#include <gio/gio.h>
#include <glib.h>

#include <cstring>
#include <memory>

#include "platform/debug.hpp"
#include "platform/text.hpp"

extern "C" GResource* nb_resources_get_resource(void);
extern "C" void nb_resources_register_resource(void);

namespace plat {

namespace {

// Copies a CP932 label; each single-byte character goes through map, which
// may take the byte after it too (it returns how many bytes it used).
// Double-byte characters pass unchanged: their trail byte may be '_'.
template <class Map>
std::string MapLabel(std::string_view label, Map map) {
    std::string out;
    for (size_t i = 0; i < label.size();) {
        unsigned char c = static_cast<unsigned char>(label[i]);
        // A lead byte that ends the string has no trail byte to take along, so it goes through map
        // as a single character.
        if (IsSjisLead(c) && i + 1 < label.size()) {
            out += label.substr(i, 2);
            i += 2;
        } else {
            // A pair is the same byte twice in a row. It matters only for the marker character,
            // where doubling stands for a literal one; for other bytes the maps return 1 and the
            // second is handled on the next turn.
            bool pair = i + 1 < label.size() && label[i + 1] == label[i];
            i += map(static_cast<char>(c), pair, out);
        }
    }
    return out;
}

} // namespace

// A literal '_' has to be doubled or GTK would take it for a mnemonic: "A&&B_C(&X)" becomes
// "A&B__C(_X)".
std::string MnemonicToGtk(std::string_view label) {
    return MapLabel(label, [](char c, bool pair, std::string& out) -> size_t {
        if (c == '&') {
            out += pair ? '&' : '_';
            return pair ? 2 : 1;
        }
        out += c == '_' ? "__" : std::string(1, c);
        return 1;
    });
}

// The inverse of MnemonicToGtk: "A&B__C(_X)" becomes "A&&B_C(&X)".
std::string MnemonicFromGtk(std::string_view label) {
    return MapLabel(label, [](char c, bool pair, std::string& out) -> size_t {
        if (c == '_') {
            out += pair ? '_' : '&';
            return pair ? 2 : 1;
        }
        out += c == '&' ? "&&" : std::string(1, c);
        return 1;
    });
}

namespace {

// GMarkup walk of a GtkBuilder menu bar: objects of the menu-item classes
// become entries; a GtkMenu under an item makes it a popup.
struct UiParser {
    // What OnStart learned about an element, kept on a stack so that OnEnd can tell what is
    // closing without looking at names or attributes again.
    struct Open {
        bool entry = false;    // an <object> that pushed an entry
        bool label = false;    // <property name="label">
        bool radio = false;    // <property name="draw-as-radio">
    };
    std::vector<Open> elements;
    std::vector<MenuEntry> entries; // open entries, innermost last
    std::vector<MenuEntry> popups;
    std::string text;
    bool sawBar = false;
};

// GMarkup passes names and values as parallel arrays, with a null ending the names.
const char* Attribute(const gchar** names, const gchar** values, const char* name) {
    for (int i = 0; names[i]; ++i)
        if (std::strcmp(names[i], name) == 0)
            return values[i];
    return nullptr;
}

void SetError(GError** error, const std::string& message) {
    g_set_error_literal(error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, message.c_str());
}

// Each element that is accepted pushes exactly one Open, even one that needs no action at its end,
// so that the pop in OnEnd stays matched. A rejected element sets the error, which makes GMarkup
// stop parsing.
void OnStart(GMarkupParseContext*, const gchar* element, const gchar** names,
             const gchar** values, gpointer data, GError** error) {
    auto* p = static_cast<UiParser*>(data);
    UiParser::Open open;
    if (std::strcmp(element, "object") == 0) {
        const char* cls = Attribute(names, values, "class");
        const char* id = Attribute(names, values, "id");
        std::string klass = cls ? cls : "";
        if (klass == "GtkMenuBar") {
            p->sawBar = true;
        } else if (klass == "GtkMenu") {
            if (p->entries.empty()) {
                SetError(error, "a GtkMenu outside a menu item");
                return;
            }
            // The enclosing item was pushed as a plain Item; only the menu nested in it shows that
            // it is a popup.
            p->entries.back().kind = MenuEntry::Kind::Popup;
        } else if (klass == "GtkMenuItem" || klass == "GtkCheckMenuItem" ||
                   klass == "GtkSeparatorMenuItem") {
            if (!p->sawBar) {
                SetError(error, "a menu item outside the menu bar");
                return;
            }
            MenuEntry e;
            if (klass == "GtkSeparatorMenuItem")
                e.kind = MenuEntry::Kind::Separator;
            if (id) {
                char* end = nullptr;
                // "c40001" gives 40001. Without the leading 'c' end stays null, "c12x" leaves end
                // at the 'x', and a lone "c" gives 0; all three are rejected below, as is a number
                // above 65535.
                long n = (id[0] == 'c') ? std::strtol(id + 1, &end, 10) : 0;
                if (!end || *end || n <= 0 || n > 0xFFFF) {
                    SetError(error, std::string("bad item id \"") + id + "\"");
                    return;
                }
                e.id = static_cast<int>(n);
            }
            p->entries.push_back(std::move(e));
            open.entry = true;
        } else {
            SetError(error, "unexpected object class \"" + klass + "\"");
            return;
        }
    } else if (std::strcmp(element, "property") == 0) {
        const char* name = Attribute(names, values, "name");
        // Properties seen before an entry is open, such as those of the menu bar itself, get no
        // flag, so OnEnd can rely on entries.back() for the flagged ones.
        if (name && !p->entries.empty()) {
            open.label = std::strcmp(name, "label") == 0;
            open.radio = std::strcmp(name, "draw-as-radio") == 0;
        }
        // Drops the whitespace gathered between elements, so that text holds just this property's
        // value when it ends.
        p->text.clear();
    }
    p->elements.push_back(open);
}

void OnEnd(GMarkupParseContext*, const gchar*, gpointer data, GError** error) {
    auto* p = static_cast<UiParser*>(data);
    if (p->elements.empty())
        return;
    UiParser::Open open = p->elements.back();
    p->elements.pop_back();
    if (open.label) {
        auto cp932 = ToCp932(p->text);
        if (!cp932) {
            SetError(error, "a label with no CP932 form");
            return;
        }
        p->entries.back().labelCp932 = MnemonicFromGtk(*cp932);
    } else if (open.radio) {
        p->entries.back().radio = p->text == "True" || p->text == "true" || p->text == "1";
    } else if (open.entry) {
        // Entries finish from the inside out: a child is moved into its parent's children before
        // the parent itself is closed, and one with no open parent becomes a top-level popup.
        MenuEntry e = std::move(p->entries.back());
        p->entries.pop_back();
        // This can't be checked in OnStart, where a popup still looks like an item without an id.
        if (e.kind == MenuEntry::Kind::Item && e.id == 0) {
            SetError(error, "a menu item without an id");
            return;
        }
        if (p->entries.empty())
            p->popups.push_back(std::move(e));
        else
            p->entries.back().children.push_back(std::move(e));
    }
}

// GMarkup may deliver one run of text in several pieces, hence the append.
void OnText(GMarkupParseContext*, const gchar* text, gsize size, gpointer data, GError**) {
    auto* p = static_cast<UiParser*>(data);
    p->text.append(text, size);
}

void CollectIds(const std::vector<MenuEntry>& entries, std::vector<int>& ids) {
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::Item)
            ids.push_back(e.id);
        CollectIds(e.children, ids);
    }
}

// Searches depth first, so of entries that share an id the first in menu order is found. The
// pointer lasts only until the tree is changed.
const MenuEntry* FindIn(const std::vector<MenuEntry>& entries, int id) {
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::Item && e.id == id)
            return &e;
        if (const MenuEntry* found = FindIn(e.children, id))
            return found;
    }
    return nullptr;
}

} // namespace

std::optional<MenuModel> MenuModel::Parse(std::string_view ui, std::string* error) {
    UiParser parser;
    GMarkupParser callbacks{OnStart, OnEnd, OnText, nullptr, nullptr};
    std::unique_ptr<GMarkupParseContext, void (*)(GMarkupParseContext*)> context(
        g_markup_parse_context_new(&callbacks, G_MARKUP_PREFIX_ERROR_POSITION, &parser, nullptr),
        g_markup_parse_context_free);
    GError* gerror = nullptr;
    // The end_parse call is what catches input that stops with elements still open; it runs only
    // if the first call succeeded, so gerror is set at most once.
    bool ok = g_markup_parse_context_parse(context.get(), ui.data(),
                                           static_cast<gssize>(ui.size()), &gerror) &&
              g_markup_parse_context_end_parse(context.get(), &gerror);
    if (ok && !parser.sawBar) {
        g_set_error_literal(&gerror, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT,
                            "no GtkMenuBar");
        ok = false;
    }
    if (!ok) {
        if (error)
            *error = gerror ? gerror->message : "malformed menu";
        if (gerror)
            g_error_free(gerror);
        return std::nullopt;
    }
    MenuModel model;
    model.popups_ = std::move(parser.popups);
    std::vector<int> ids;
    CollectIds(model.popups_, ids);
    // emplace leaves an existing key alone, so an id used by two entries gets one shared state.
    for (int id : ids)
        model.states_.emplace(id, State{});
    return model;
}

MenuModel MenuModel::Menu110() {
    MenuModel model;
    GError* gerror = nullptr;
    // The static initializer registers the resource once, on the first call, and later calls reuse
    // the pointer.
    static GResource* resources = [] {
        nb_resources_register_resource();
        return nb_resources_get_resource();
    }();
    GBytes* bytes = g_resource_lookup_data(resources,
                                           "/nuberaki/menus/menu110.ui",
                                           G_RESOURCE_LOOKUP_FLAGS_NONE, &gerror);
    if (bytes) {
        gsize size = 0;
        const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        std::string why;
        if (auto parsed = Parse(std::string_view(data, size), &why))
            model = std::move(*parsed);
        else
            DebugOutput("menu 110: " + why + "\n");
        g_bytes_unref(bytes);
    } else {
        DebugOutput(std::string("menu 110: ") + (gerror ? gerror->message : "missing") + "\n");
        if (gerror)
            g_error_free(gerror);
    }
    // Done whether or not the menu loaded, so these ids accept state even when the model has no
    // entries. Ids already added by Parse are kept.
    model.AddStateRange(40000, 40030);
    return model;
}

void MenuModel::AddStateRange(int first, int last) {
    for (int id = first; id <= last; ++id)
        states_.emplace(id, State{});
}

void MenuModel::SetEnabled(int id, bool enabled) {
    auto it = states_.find(id);
    // Setting the value already held returns here, so the view hears about real changes only.
    if (it == states_.end() || it->second.enabled == enabled)
        return;
    it->second.enabled = enabled;
    if (view_)
        view_->OnStateChanged(id);
}

bool MenuModel::IsEnabled(int id) const {
    auto it = states_.find(id);
    return it != states_.end() && it->second.enabled;
}

void MenuModel::SetChecked(int id, bool checked) {
    auto it = states_.find(id);
    if (it == states_.end() || it->second.checked == checked)
        return;
    it->second.checked = checked;
    if (view_)
        view_->OnStateChanged(id);
}

// An id outside the range changes nothing, not even the old mark. Otherwise CheckRadio(10, 12, 11)
// clears 10 and 12 and sets 11, with one view call for each id that changes.
void MenuModel::CheckRadio(int first, int last, int id) {
    if (id < first || id > last)
        return;
    for (int i = first; i <= last; ++i)
        SetChecked(i, i == id);
}

bool MenuModel::IsChecked(int id) const {
    auto it = states_.find(id);
    return it != states_.end() && it->second.checked;
}

MenuEntry* MenuModel::FindEntryMutable(int id) {
    // The cast only takes off the const that FindIn adds; popups_ is not const in this method.
    return const_cast<MenuEntry*>(FindIn(popups_, id));
}

const MenuEntry* MenuModel::FindEntry(int id) const { return FindIn(popups_, id); }

bool MenuModel::SetLabel(int id, std::string_view cp932) {
    MenuEntry* e = FindEntryMutable(id);
    if (!e)
        return false;
    e->labelCp932 = std::string(cp932);
    // Unlike the state setters, this notifies even if the new label equals the old one.
    if (view_)
        view_->OnLabelChanged(id);
    return true;
}

std::string MenuModel::GetLabel(int id) const {
    const MenuEntry* e = FindEntry(id);
    return e ? e->labelCp932 : std::string();
}

bool MenuModel::RemovePopup(size_t index) {
    if (index >= popups_.size())
        return false;
    popups_.erase(popups_.begin() + static_cast<std::ptrdiff_t>(index));
    // The view gets the index as it was before the erase; the popups after it have now moved down
    // by one.
    if (view_)
        view_->OnPopupRemoved(index);
    return true;
}

bool MenuModel::HasEntry(int id) const { return FindEntry(id) != nullptr; }

} // namespace plat
