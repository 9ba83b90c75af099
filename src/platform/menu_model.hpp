// The game window's menu: its entries (read from res/menus/menu110.ui,
// compiled in) and the enabled, checked and label state of every command
// id. Both back ends hold it; the GTK one renders it and follows every
// change through the view. Labels are CP932 in the Windows form, "(&X)"
// marking the mnemonic; the .ui file writes "(_X)". Main thread only.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct MenuEntry {
    enum class Kind { Item, Popup, Separator };
    Kind kind = Kind::Item;
    int id = 0;               // Item only
    std::string labelCp932;   // Item and Popup
    bool radio = false;       // Item drawn as a radio mark
    std::vector<MenuEntry> children; // Popup only
};

// Told of every change (the GTK back end's widgets).
class MenuView {
public:
    virtual ~MenuView() = default;
    virtual void OnStateChanged(int id) = 0;
    virtual void OnLabelChanged(int id) = 0;
    virtual void OnPopupRemoved(size_t index) = 0;
};

class MenuModel {
public:
    // Menu 110 from the compiled-in resource. Its ids 40000-40030 all hold
    // state, with an entry or not; all start enabled and unchecked.
    static MenuModel Menu110();
    // Parses a GtkBuilder menu-bar file; nothing (and *error set, naming
    // the line) when it is malformed.
    static std::optional<MenuModel> Parse(std::string_view uiUtf8, std::string* error = nullptr);

    // Ids that hold state: every entry's id and the range given.
    void AddStateRange(int first, int last);

    // An id without state is ignored (set) or reads false.
    void SetEnabled(int id, bool enabled);
    bool IsEnabled(int id) const;
    // Checks id and unchecks the rest of first..last (CheckMenuRadioItem).
    void CheckRadio(int first, int last, int id);
    void SetChecked(int id, bool checked);
    bool IsChecked(int id) const;
    // cp932 in the "(&X)" form; false for an id with no entry.
    bool SetLabel(int id, std::string_view cp932);
    std::string GetLabel(int id) const;
    // Removes the top-level popup at index with every entry under it (their
    // ids keep their state); false when there is none.
    bool RemovePopup(size_t index);
    bool HasEntry(int id) const;

    const std::vector<MenuEntry>& Popups() const { return popups_; }
    const MenuEntry* FindEntry(int id) const;

    // One view at a time; null detaches. The view must outlive its attachment.
    void SetView(MenuView* view) { view_ = view; }

private:
    struct State {
        bool enabled = true;
        bool checked = false;
    };
    MenuEntry* FindEntryMutable(int id);

    std::vector<MenuEntry> popups_;
    std::map<int, State> states_;
    MenuView* view_ = nullptr;
};

// "&" <-> "_", "_" <-> "__", "&&" <-> "&": CP932 Windows label to a GTK
// mnemonic label (still CP932) and back.
std::string MnemonicToGtk(std::string_view windowsLabel);
std::string MnemonicFromGtk(std::string_view gtkLabel);

} // namespace plat
