// The GTK dialog view: built from a .ui resource whose builder ids are
// c<id>. Its callbacks only queue an event and end the running
// gtk_dialog_run; Next() runs it again with the dialog still shown, so no
// game code and no exception ever runs inside a GTK callback, and no frame
// runs while it is open.
#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/dialog.hpp"

namespace plat {

class GtkPlatform;

class GtkDialogView : public DialogView {
public:
    // resource: the .ui under the program's resources ("/nuberaki/...");
    // parent: the window it is transient for, or null. Test seam: the
    // input script's "dialog ID ..." actions for dialogId are applied to
    // the real widgets from a timer while the dialog runs, through the
    // same signals and filters as the player's input.
    GtkDialogView(int dialogId, const char* resource, GtkWindow* parent);
    ~GtkDialogView() override;
    GtkDialogView(const GtkDialogView&) = delete;
    GtkDialogView& operator=(const GtkDialogView&) = delete;

    bool Ok() const { return dialog_ != nullptr; }
    GtkWidget* Dialog() const { return dialog_; }
    GtkWidget* Control(int id) const;

    void SetCaption(std::string_view cp932) override;
    void SetText(int id, std::string_view cp932) override;
    std::string Text(int id) const override;
    void SetByteLimit(int id, size_t bytes) override;
    void SetDigitsOnly(int id) override;
    void Enable(int id, bool enabled) override;
    void Remove(int id) override;
    void SetLines(int id, const std::vector<std::string>& linesCp932) override;
    void Select(int id, int row) override;
    int Selection(int id) const override;
    void Focus(int id) override;
    void SetPreview(int id, const std::vector<uint32_t>* pixels, int width, int height) override;
    void SetRadioGroup(const std::vector<int>& ids) override;
    void SetChecked(int id, bool checked) override;
    bool Checked(int id) const override;
    void SetScaleRange(int id, int min, int max, int page) override;
    void SetScalePosition(int id, int position) override;
    int ScalePosition(int id) const override;
    void SetColour(int id, uint32_t rgb) override;
    void SetSpinRange(int id, int min, int max) override;
    DialogEvent Next() override;
    BoxOwner Owner() const override { return BoxOwner::Dialog(dialogId_, dialog_); }

    // Called by the widgets' signal handlers.
    void Queue(const DialogEvent& event);
    bool Filling() const { return filling_ > 0; }
    size_t LimitOf(GtkWidget* entry) const;
    bool DigitsOnly(GtkWidget* entry) const { return digitsOnly_.count(entry) != 0; }

    struct Preview {
        std::vector<uint32_t> pixels;
        int width = 0;
        int height = 0;
    };
    const Preview* PreviewOf(GtkWidget* area) const;
    // The solid colour of a colour area, or -1.
    int64_t ColourOf(GtkWidget* area) const;

    // The next scripted action; false when none is left.
    bool ApplyScriptedAction();

private:
    void Connect(int id, GtkWidget* widget);
    void Shot(const std::string& file);
    // The dialog fonts (DialogCss) for this dialog's lifetime.
    void ApplyStyle();
    void PressKey(GtkWidget* widget, const std::string& keyName);

    GtkBuilder* builder_ = nullptr;
    GtkWidget* dialog_ = nullptr;
    std::map<int, GtkWidget*> controls_;
    std::map<GtkWidget*, size_t> limits_;
    std::set<GtkWidget*> digitsOnly_;
    std::map<GtkWidget*, Preview> previews_;
    std::map<GtkWidget*, uint32_t> colours_;
    std::deque<DialogEvent> pending_;
    int filling_ = 0; // > 0 while code changes a control
    int dialogId_;
    GtkPlatform* platform_ = nullptr; // the back end it was opened on
    guint scriptSource_ = 0;
    GtkCssProvider* css_ = nullptr;
};

} // namespace plat
