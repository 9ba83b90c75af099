/*
 * Runs GTK for the game on the default main context: starts the toolkit, pumps its events, paces
 * frames, and shows message boxes. Drain handles pending events and then compares window focus
 * with the last known state, posting an ActivateApp message on a change. Termination signals post
 * Quit to the same queue and end an open box or dialog, so its nested loop returns. PaceFrame goes
 * on running the loop while it waits out the frame period, and a blocking Drain makes it restart
 * its schedule. Init must come first: until then Drain and PaceFrame return at once and MessageBox
 * writes to stderr.
 */
#include "platform/gtk/gtk_platform.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/backend.hpp"
#include "platform/debug.hpp"
#include "platform/gtk/gtk_display_backend.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "platform/text.hpp"
#include "platform/window.hpp"

namespace plat {

namespace {

// The division truncates to 16,666,666 ns, which is why deadlines are computed as a multiple from
// a fixed start instead of from the previous wake-up.
constexpr uint64_t kFrameNs = 1000000000ull / 60; // whole periods counted from the start
// Caps one Drain, so a source that is always ready cannot keep the caller from its next frame.
constexpr int kDrainIterations = 64;

gboolean OnTrackedFocus(GtkWidget*, GdkEventFocus*, gpointer self) {
    static_cast<GtkPlatform*>(self)->OnToplevelFocus();
    return FALSE;
}

GtkMessageType MessageTypeOf(unsigned style) {
    switch (style & BoxIconMask) {
    case BoxIconError: return GTK_MESSAGE_ERROR;
    case BoxIconWarning: return GTK_MESSAGE_WARNING;
    case BoxIconQuestion: return GTK_MESSAGE_QUESTION;
    default: return GTK_MESSAGE_OTHER;
    }
}

// Drops only a CR directly before an LF: "a\r\nb" becomes "a\nb", while a lone or trailing CR
// stays.
std::string WithoutCarriageReturns(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

// Destroys the dialog on every way out of the scope, an exception included; GTK itself holds a
// reference to a toplevel until it is destroyed.
struct DialogGuard {
    GtkWidget* dialog;
    ~DialogGuard() { gtk_widget_destroy(dialog); }
};

// One-shot timer callback. The flag is a local of the caller, so the caller must remove the source
// if it leaves before the timer fires.
gboolean SetFlag(gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
}

} // namespace

// Blocks in the main loop between checks, and the timer guarantees a wake-up after maxMs. done()
// is tested once more after the timeout, so a condition met in that last iteration still returns
// true.
bool RunLoopUntil(const std::function<bool()>& done, unsigned maxMs) {
    bool timedOut = false;
    guint id = g_timeout_add(maxMs, SetFlag, &timedOut);
    bool ok = false;
    while (!(ok = done()) && !timedOut)
        g_main_context_iteration(nullptr, TRUE);
    // A timer that fired has already removed itself, and removing its id again would make GLib
    // complain.
    if (!timedOut)
        g_source_remove(id);
    return ok;
}

GtkPlatform::GtkPlatform() = default;

GtkPlatform::~GtkPlatform() {
    // OnSignal zeroes the id of a source that has fired, so only sources still attached are
    // removed here.
    for (guint id : signalSources_)
        if (id)
            g_source_remove(id);
}

void GtkPlatform::SleepMs(uint32_t ms) { g_usleep(static_cast<gulong>(ms) * 1000); }

void GtkPlatform::Init() {
    if (initialised_)
        return;
    initialised_ = true;
    // GTK never sees argv (it would take "--display" and similar words from
    // the game's command line), and the process stays in the "C" locale.
    gtk_disable_setlocale();
    // Before GDK starts: the window's class is made from it.
    g_set_prgname("nuberaki01");
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("nuberaki01: cannot open display (set DISPLAY, or NUBERAKI_PLATFORM=headless)\n",
                   stderr);
        std::exit(1);
    }

    // DIK codes are physical keys: with an evdev keymap the hardware keycode
    // minus 8 is the Linux key code. Up sits on keycode 111 there.
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    GdkKeymapKey* keys = nullptr;
    gint n = 0;
    evdev_ = false;
    // One keyval can sit on several keycodes; a single entry at 111 is enough (111 - 8 = 103, the
    // Linux code for Up). GLib allocates the array, so it is freed here.
    if (keymap && gdk_keymap_get_entries_for_keyval(keymap, GDK_KEY_Up, &keys, &n)) {
        for (gint i = 0; i < n; ++i)
            evdev_ |= keys[i].keycode == 111;
        g_free(keys);
    }
    DebugOutput(evdev_ ? "keyboard: evdev keycodes\n"
                       : "keyboard: not an evdev keymap, keys map by keyval\n");

    // GLib calls OnSignal from the main loop, not in signal context, so it may touch the queue and
    // GTK.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        signalSources_.push_back(g_unix_signal_add(sig, OnSignal, this));
}

// A termination signal ends the game through the pump, so the settings are
// still written. The source goes, so a second signal gets the default action.
gboolean GtkPlatform::OnSignal(gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    Message m;
    m.kind = MessageKind::Quit;
    self->queue_.Post(m);
    // A box can be open on top of a dialog, so the box is answered first, with its safe answer.
    // Without a response the nested gtk_dialog_run would go on and the Quit message would wait
    // behind it.
    if (self->openBox_)
        gtk_dialog_response(self->openBox_, self->openBoxSafe_);
    else if (!self->dialogs_.empty())
        gtk_dialog_response(GTK_DIALOG(self->dialogs_.back()), GTK_RESPONSE_DELETE_EVENT);
    // Finds which of the signals is being dispatched and forgets its id, because returning
    // G_SOURCE_REMOVE destroys that source.
    for (guint& id : self->signalSources_) {
        GSource* current = g_main_current_source();
        if (current && g_source_get_id(current) == id) {
            id = 0;
            break;
        }
    }
    return G_SOURCE_REMOVE;
}

void GtkPlatform::Drain(bool block) {
    if (!initialised_)
        return;
    // Waits for at least one event. The time spent here is not frame time, so PaceFrame is told to
    // start its schedule afresh.
    if (block) {
        g_main_context_iteration(nullptr, TRUE);
        blocked_ = true;
    }
    for (int i = 0; i < kDrainIterations; ++i)
        if (!g_main_context_iteration(nullptr, FALSE))
            break;
    CheckActivation();
}

void GtkPlatform::Track(GtkWindow* window) {
    toplevels_.push_back(window);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(OnTrackedFocus), this);
}

void GtkPlatform::OpenDialog(GtkWindow* dialog) {
    dialogs_.push_back(dialog);
    Track(dialog);
}

GtkWindow* GtkPlatform::BoxParent(const BoxOwner& owner) const {
    // The owner's handle is only compared, never dereferenced. With no match the newest open
    // dialog becomes the parent, or the game window if none is open.
    if (owner.kind == BoxOwner::Kind::Dialog) {
        // Only a dialog still open: a closed one's handle is stale.
        for (GtkWindow* d : dialogs_)
            if (d == owner.window)
                return d;
        return dialogs_.empty() ? BoxParent(BoxOwner::GameWindow()) : dialogs_.back();
    }
    GtkGameWindow* game = Window();
    if (owner.kind == BoxOwner::Kind::GameWindow && game && game->Toplevel())
        return GTK_WINDOW(game->Toplevel());
    return nullptr;
}

// Call this before the window is destroyed, since Untrack disconnects a handler from it.
void GtkPlatform::CloseDialog(GtkWindow* dialog) {
    std::erase(dialogs_, dialog);
    Untrack(dialog);
}

void GtkPlatform::Untrack(GtkWindow* window) {
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(OnTrackedFocus), this);
    std::erase(toplevels_, window);
}

// The program is active while any tracked window is, so focus moving from the game window to its
// own dialog posts nothing if one of them is active at the check. Until everFocused_ is set it
// counts as active.
void GtkPlatform::CheckActivation() {
    bool active = true;
    if (everFocused_) {
        active = false;
        for (GtkWindow* w : toplevels_)
            active |= gtk_window_is_active(w) != FALSE;
    }
    if (active == active_)
        return;
    active_ = active;
    input_.SetActive(active);
    Message m;
    m.kind = MessageKind::ActivateApp;
    m.active = active;
    queue_.Post(m);
}

DisplayBackend& GtkPlatform::Display() {
    if (!display_)
        display_ = std::make_shared<GtkDisplayBackend>();
    return *display_;
}

GtkGameWindow* GtkPlatform::Window() const {
    return dynamic_cast<GtkGameWindow*>(CurrentGameWindow());
}

std::unique_ptr<GameWindow> GtkPlatform::CreateGameWindow(std::string_view titleCp932,
                                                          MenuModel* menu,
                                                          const Accelerators* accelerators) {
    Init();
    return std::make_unique<GtkGameWindow>(*this, titleCp932, menu, accelerators);
}

void GtkPlatform::PaceFrame() {
    if (!pacing_ || !initialised_)
        return;
    uint64_t now = clock_.PerfCounter();
    // Example from start 0 with no frames counted: the deadline is 16,666,666. At 20,000,000 the
    // frame is late but within one more period, so it returns at once and the next deadline stays
    // 33,333,332. At 40,000,000 the schedule restarts and the deadline is 56,666,666.
    uint64_t deadline = scheduleStart_ + (scheduleFrames_ + 1) * kFrameNs;
    // After a block, or more than one period late: start again from now
    // rather than running a burst of catch-up frames.
    if (blocked_ || now > deadline + kFrameNs) {
        blocked_ = false;
        scheduleStart_ = now;
        scheduleFrames_ = 0;
        deadline = now + kFrameNs;
    }
    ++scheduleFrames_;
    // Paints and input are serviced while waiting; their callbacks only
    // queue messages, which the next pump dispatches.
    while ((now = clock_.PerfCounter()) < deadline) {
        uint64_t left = deadline - now;
        // Whole milliseconds are spent in the main loop, the rest in nanosleep: with 5,400,000 ns
        // left, a 5 ms timer and then about 0.4 ms of sleep. An event can end the iteration early;
        // the timer is then removed, as it points at a local, and the loop measures again.
        if (left >= 1000000) {
            bool fired = false;
            guint id = g_timeout_add(static_cast<guint>(left / 1000000), SetFlag, &fired);
            g_main_context_iteration(nullptr, TRUE);
            if (!fired)
                g_source_remove(id);
        } else {
            timespec ts{0, static_cast<long>(left)};
            nanosleep(&ts, nullptr);
        }
    }
}

std::filesystem::path GtkPlatform::InstanceLockPath(std::string_view) {
    Init();
    std::string display = gdk_display_get_name(gdk_display_get_default());
    // Display names can hold path separators and colons: for user 1000 on ":0" the file is
    // "nuberaki01-1000-_0.lock". User and display are both in the name, so each pair has its own
    // lock.
    for (char& c : display)
        if (c == '/' || c == ':')
            c = '_';
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path dir = (runtime && *runtime) ? runtime : g_get_tmp_dir();
    return dir / ("nuberaki01-" + std::to_string(::getuid()) + "-" + display + ".lock");
}

BoxAnswer GtkPlatform::MessageBox(const BoxOwner& owner, std::string_view textCp932,
                                  std::string_view captionCp932, unsigned style) {
    // GTK may only be used from the main thread and after Init, so otherwise the text goes to
    // stderr and the caller gets the safe answer without waiting.
    if (!IsMainThread() || !initialised_) {
        std::string line = ToUtf8(captionCp932) + ": " + ToUtf8(textCp932) + "\n";
        std::fputs(line.c_str(), stderr);
        BoxAnswer safe = SafeAnswer(style);
        LogMessageBox(owner, textCp932, captionCp932, style, safe);
        return safe;
    }
    GtkGameWindow* game = Window();
    GtkWindow* parent = BoxParent(owner);
    std::string text = WithoutCarriageReturns(ToUtf8(textCp932));
    // The text is passed through "%s" so that percent signs in it are not read as format
    // directives.
    DialogGuard guard{gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, MessageTypeOf(style),
                                             GTK_BUTTONS_NONE, "%s", text.c_str())};
    GtkDialog* dialog = GTK_DIALOG(guard.dialog);
    gtk_window_set_title(GTK_WINDOW(dialog), ToUtf8(captionCp932).c_str());
    switch (style & BoxButtonsMask) {
    case BoxYesNo:
        gtk_dialog_add_button(dialog, "はい(_Y)", AnswerYes);
        gtk_dialog_add_button(dialog, "いいえ(_N)", AnswerNo);
        break;
    case BoxAbortRetryIgnore:
        gtk_dialog_add_button(dialog, "中止(_A)", AnswerAbort);
        gtk_dialog_add_button(dialog, "再試行(_R)", AnswerRetry);
        gtk_dialog_add_button(dialog, "無視(_I)", AnswerIgnore);
        break;
    default:
        gtk_dialog_add_button(dialog, "OK", AnswerOk);
        break;
    }
    BoxAnswer def = DefaultAnswer(style);
    gtk_dialog_set_default_response(dialog, def);
    if (GtkWidget* b = gtk_dialog_get_widget_for_response(dialog, def))
        gtk_widget_grab_focus(b);

    BoxAnswer answer;
    {
        ModalScope modal;
        Track(GTK_WINDOW(dialog));
        // Boxes can nest, because gtk_dialog_run runs the main loop. The outer box and its safe
        // answer are put back afterwards, so OnSignal always responds to the innermost one.
        GtkDialog* outer = openBox_;
        BoxAnswer outerSafe = openBoxSafe_;
        openBox_ = dialog;
        openBoxSafe_ = SafeAnswer(style);
        gint response = gtk_dialog_run(dialog);
        openBox_ = outer;
        openBoxSafe_ = outerSafe;
        Untrack(GTK_WINDOW(dialog));
        // Closing the box yields one of GTK's own negative response codes, which falls outside
        // this range and becomes the safe answer.
        answer = (response >= AnswerOk && response <= AnswerIgnore)
                     ? static_cast<BoxAnswer>(response)
                     : SafeAnswer(style);
    }
    gtk_widget_hide(guard.dialog);
    // Windows re-activates the owner when a box closes. Waiting a moment
    // for the focus keeps the next activation check from seeing the
    // application inactive in between.
    if (game && game->Toplevel()) {
        GtkWindow* top = GTK_WINDOW(game->Toplevel());
        gtk_window_present(top);
        if (everFocused_)
            RunLoopUntil([top] { return gtk_window_is_active(top) != FALSE; }, 250);
    }
    LogMessageBox(owner, textCp932, captionCp932, style, answer);
    return answer;
}

std::unique_ptr<Platform> CreateWindowBackend() { return std::make_unique<GtkPlatform>(); }

} // namespace plat

// LeakSanitizer builds: what libraries keep until exit and never free —
// fontconfig's caches, the session bus connection GTK opens, and what
// libvorbisfile drops when a damaged chained stream fails to open.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer looks this function up by its unmangled name; each line suppresses leaks whose
    // allocation stack passes through a matching library.
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:libvorbisfile.so\n";
}
