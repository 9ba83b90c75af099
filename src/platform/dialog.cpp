/*
 * Chooses the view for a dialog id, runs a model against a view, and supplies the string helpers
 * for dialog styles and entry input. RunDialog passes one event at a time from the view to the
 * model until the model is done, and the view's owner sits on the open-dialog stack meanwhile. The
 * helpers keep no state.
 */
#include "platform/dialog.hpp"

#include "platform/gtk/gtk_dialog.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "platform/headless/headless_dialog.hpp"
#include "platform/input_recorder.hpp"
#include "platform/message.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"

namespace plat {
namespace {

// The resource of each dialog id.
const char* DialogResource(int dialogId) {
    switch (dialogId) {
    case 110: return "/nuberaki/dialogs/save_load.ui";
    case 112: return "/nuberaki/dialogs/flag_number.ui";
    case 113: return "/nuberaki/dialogs/system_settings.ui";
    case 115: return "/nuberaki/dialogs/sound_settings.ui";
    case 116: return "/nuberaki/dialogs/hero_name.ui";
    case 117: return "/nuberaki/dialogs/debug_window.ui";
    case 118: return "/nuberaki/dialogs/list.ui";
    default: return nullptr;
    }
}

} // namespace

std::unique_ptr<DialogView> CreateDialogView(int dialogId) {
    // The cast gives null when the current platform is not the GTK one, which leads to the
    // scripted view below.
    auto* gtk = dynamic_cast<GtkPlatform*>(&Current());
    const char* resource = DialogResource(dialogId);
    if (gtk && resource) {
        GtkGameWindow* game = gtk->Window();
        GtkWindow* parent = game && game->Toplevel() ? GTK_WINDOW(game->Toplevel()) : nullptr;
        auto view = std::make_unique<GtkDialogView>(dialogId, resource, parent);
        // A GTK view that did not come up is dropped for the scripted one, so callers never get
        // null.
        if (view->Ok())
            return view;
    }
    return std::make_unique<ScriptedDialogView>(dialogId);
}

namespace {

// Keeps a dialog on the open-dialog stack while it runs.
class OpenDialogGuard {
public:
    // Dialogs can nest: the innermost is at the back, and as guards end in reverse order, each pop
    // takes its own entry.
    explicit OpenDialogGuard(const BoxOwner& owner) { OpenDialogs().open.push_back(owner); }
    ~OpenDialogGuard() {
        auto& open = OpenDialogs().open;
        if (!open.empty())
            open.pop_back();
    }
    OpenDialogGuard(const OpenDialogGuard&) = delete;
    OpenDialogGuard& operator=(const OpenDialogGuard&) = delete;
};

// A CSS string: quoted, with its quotes and backslashes escaped and line
// breaks left out.
std::string CssString(std::string_view text) {
    // The text a"b becomes "a\"b". Going byte by byte is enough for UTF-8, since the bytes of a
    // multi-byte character are all 0x80 or above and match none of the characters tested.
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c != '\n' && c != '\r')
            out += c;
    }
    return out + '"';
}

} // namespace

void RunDialog(DialogModel& model, DialogView& view) {
    {
        // The inner block ends both guards before the input is cleared. The stack entry goes
        // first, then the modal scope.
        ModalScope modal;
        OpenDialogGuard open(view.Owner());
        while (!model.Done())
            model.Handle(view.Next());
    }
    // Keys and buttons let go inside the dialog never reached the game
    // window: nothing the game saw held before stays held.
    Input().Clear();
}

std::string DialogCss(std::string_view proportionalFamily, std::string_view fixedFamily) {
    const std::string cls = std::string(".") + DialogStyleClass;
    std::string css;
    if (!proportionalFamily.empty())
        css += cls + ", " + cls + " * { font-family: " + CssString(proportionalFamily) + "; font-size: 9pt; }\n";
    // This selector is more specific than the one above, so lists get the fixed family although
    // the first rule covers them too.
    if (!fixedFamily.empty())
        css += cls + " treeview { font-family: " + CssString(fixedFamily) + "; font-size: 16px; }\n";
    return css;
}

std::string FitCp932(std::string_view currentCp932, std::string_view insertedUtf8, size_t limit) {
    size_t used = currentCp932.size();
    size_t taken = 0; // bytes of insertedUtf8 accepted
    while (taken < insertedUtf8.size()) {
        // One UTF-8 character: its length from the lead byte.
        unsigned char lead = static_cast<unsigned char>(insertedUtf8[taken]);
        // A stray continuation byte (0x80 to 0xBF) counts as one byte, so the loop still moves on
        // or stops at the conversion.
        size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (taken + len > insertedUtf8.size())
            break;
        auto bytes = ToCp932(insertedUtf8.substr(taken, len));
        // With 4 bytes in the entry and a limit of 5, inserting "aあ" takes the "a" (5 used) and
        // stops at "あ", which needs 2 more. Nothing after the first refused character is tried,
        // even if it would fit.
        if (!bytes || bytes->empty() || used + bytes->size() > limit)
            break;
        used += bytes->size();
        taken += len;
    }
    return std::string(insertedUtf8.substr(0, taken));
}

std::string_view FitDigits(std::string_view inserted) {
    size_t n = 0;
    while (n < inserted.size() && inserted[n] >= '0' && inserted[n] <= '9')
        ++n;
    // "12a3" gives "12". The result points into the caller's text and is valid only as long as
    // that is.
    return inserted.substr(0, n);
}

} // namespace plat
