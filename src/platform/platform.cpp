/*
 * Chooses the back end that the free functions forward to, and holds helpers for message boxes.
 * Current returns the ScopedPlatform override if one is set, otherwise the process-wide back end,
 * which it creates on first use from NUBERAKI_PLATFORM.
 */
#include "platform/platform.hpp"

#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/backend.hpp"
#include "platform/debug.hpp"

namespace plat {

// Yes/No with BoxDefaultSecond gives No, without it Yes; a style outside the two listed groups
// gives OK whatever the flag.
BoxAnswer DefaultAnswer(unsigned style) {
    bool second = (style & BoxDefaultSecond) != 0;
    switch (style & BoxButtonsMask) {
    case BoxYesNo:
        return second ? AnswerNo : AnswerYes;
    case BoxAbortRetryIgnore:
        return second ? AnswerRetry : AnswerAbort;
    default:
        return AnswerOk;
    }
}

// Ignores the default-button flag: Yes/No gives No even where DefaultAnswer would give Yes.
BoxAnswer SafeAnswer(unsigned style) {
    switch (style & BoxButtonsMask) {
    case BoxYesNo:
        return AnswerNo;
    case BoxAbortRetryIgnore:
        return AnswerIgnore;
    default:
        return AnswerOk;
    }
}

const char* AnswerName(BoxAnswer answer) {
    switch (answer) {
    case AnswerOk: return "OK";
    case AnswerYes: return "Yes";
    case AnswerNo: return "No";
    case AnswerAbort: return "Abort";
    case AnswerRetry: return "Retry";
    case AnswerIgnore: return "Ignore";
    }
    return "?";
}

std::filesystem::path Platform::ExecutablePath() {
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0)
        return {};
    // readlink adds no terminator and returns the length, so the buffer is cut to it.
    buf.resize(static_cast<size_t>(n));
    return buf;
}

namespace {

std::atomic<Platform*> g_override{nullptr};
std::once_flag g_processOnce;
std::unique_ptr<Platform> g_process;
std::atomic<Platform*> g_processPtr{nullptr};

} // namespace

Platform& Current() {
    // Checked first, so that running under an override doesn't create the process back end.
    if (Platform* p = g_override.load())
        return *p;
    std::call_once(g_processOnce, [] {
        const char* name = std::getenv("NUBERAKI_PLATFORM");
        if (name && std::strcmp(name, "headless") == 0)
            g_process = CreateHeadlessBackend();
        else
            g_process = CreateWindowBackend();
        // Published for CurrentIfCreated, which must neither create a back end nor wait for one.
        g_processPtr.store(g_process.get());
    });
    return *g_process;
}

Platform* CurrentIfCreated() {
    if (Platform* p = g_override.load())
        return p;
    return g_processPtr.load();
}

// exchange hands back the outer override, so scopes nest as long as they end in reverse order.
ScopedPlatform::ScopedPlatform(std::unique_ptr<Platform> platform)
    : platform_(std::move(platform)), previous_(g_override.exchange(platform_.get())) {}

// The body runs before platform_ is destroyed, so the override no longer points to it by then.
ScopedPlatform::~ScopedPlatform() { g_override.store(previous_); }

void Platform::RunIdleIteration() { g_main_context_iteration(nullptr, FALSE); }

OpenDialogState& OpenDialogs() {
    static OpenDialogState state;
    return state;
}

BoxOwner InnermostWindow() {
    const auto& open = OpenDialogs().open;
    return open.empty() ? BoxOwner::GameWindow() : open.back();
}

// Writes, for example: MessageBox (dialog 5) [Title] "Text" style 0x0 -> OK. An owner of another
// kind adds no note.
void LogMessageBox(const BoxOwner& owner, std::string_view textCp932,
                   std::string_view captionCp932, unsigned style, BoxAnswer answer) {
    char styleText[16];
    std::snprintf(styleText, sizeof styleText, "0x%X", style);
    std::string line = "MessageBox";
    if (owner.kind == BoxOwner::Kind::GameWindow)
        line += " (game window)";
    else if (owner.kind == BoxOwner::Kind::Dialog)
        line += " (dialog " + std::to_string(owner.dialogId) + ")";
    line += " [";
    line += captionCp932;
    line += "] \"";
    line += textCp932;
    line += "\" style ";
    line += styleText;
    line += " -> ";
    line += AnswerName(answer);
    line += "\n";
    DebugOutput(line);
}

BoxAnswer MessageBox(const BoxOwner& owner, std::string_view textCp932, std::string_view captionCp932,
                     unsigned style) {
    return Current().MessageBox(owner, textCp932, captionCp932, style);
}
void PublishState(std::string_view key, std::string_view value) { Current().PublishState(key, value); }

BoxAnswer MessageBox(bool ownerIsGameWindow, std::string_view textCp932,
                     std::string_view captionCp932, unsigned style) {
    // True means the most recently opened dialog if there is one, and the game window only when
    // none is open.
    return MessageBox(ownerIsGameWindow ? InnermostWindow() : BoxOwner::NoWindow(), textCp932, captionCp932,
                      style);
}

} // namespace plat
