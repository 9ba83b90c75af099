// The platform layer: every service the game needs from the operating
// system goes through here. Two back ends implement it: GTK 3 (the real
// window) and headless (scripted input, virtual clock, captured output).
// Nothing outside src/platform includes a toolkit, font, audio or iconv
// header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/geometry.hpp"
#include "platform/input_recorder.hpp"
#include "platform/message.hpp"

namespace plat {

class GameWindow;
class DisplayBackend;
class MenuModel;
class Accelerators;

// Message box styles: one button set, optional icon, optional default.
enum BoxStyle : unsigned {
    BoxOk = 0x0,
    BoxYesNo = 0x1,
    BoxAbortRetryIgnore = 0x2,
    BoxButtonsMask = 0xF,
    BoxIconError = 0x10,
    BoxIconWarning = 0x20,
    BoxIconQuestion = 0x40,
    BoxIconMask = 0xF0,
    // Return picks the second button instead of the first.
    BoxDefaultSecond = 0x100,
};

enum BoxAnswer : int {
    AnswerOk = 1,
    AnswerYes,
    AnswerNo,
    AnswerAbort,
    AnswerRetry,
    AnswerIgnore,
};

// The answer Return gives: the first button, or the second with
// BoxDefaultSecond.
BoxAnswer DefaultAnswer(unsigned style);
// The answer closing the box gives: OK, No or Ignore.
BoxAnswer SafeAnswer(unsigned style);
// "OK", "Yes", ... for logs.
const char* AnswerName(BoxAnswer answer);

// The window a message box belongs to (is transient for): none, the game
// window, or an open dialog. A dialog's handle comes from its view
// (DialogView::Owner()); window is the back end's own object for it.
struct BoxOwner {
    enum class Kind : uint8_t { NoWindow, GameWindow, Dialog };
    Kind kind = Kind::NoWindow;
    int dialogId = 0;
    const void* window = nullptr;

    static BoxOwner NoWindow() { return {}; }
    static BoxOwner GameWindow() { return {Kind::GameWindow, 0, nullptr}; }
    static BoxOwner Dialog(int id, const void* window) { return {Kind::Dialog, id, window}; }
};

// The dialogs open now, innermost last (RunDialog keeps it).
struct OpenDialogState {
    std::vector<BoxOwner> open;
    void Reset() { open.clear(); }
};
OpenDialogState& OpenDialogs();

// The default owner: the innermost open dialog, else the game window.
BoxOwner InnermostWindow();

class Platform {
public:
    virtual ~Platform() = default;

    // "gtk" or "headless".
    virtual const char* Name() const = 0;

    // Milliseconds, wrapping modulo 2^32.
    virtual uint32_t NowMs() = 0;
    // Nanoseconds; the frequency is always 10^9.
    virtual uint64_t PerfCounter() = 0;
    // The headless back end advances its virtual clock instead of sleeping.
    virtual void SleepMs(uint32_t ms) = 0;

    // The running program's own file (readlink of /proc/self/exe).
    virtual std::filesystem::path ExecutablePath();

    // Shows a modal box; texts are CP932. Blocks until answered; runs no
    // frames.
    virtual BoxAnswer MessageBox(const BoxOwner& owner, std::string_view textCp932,
                                 std::string_view captionCp932, unsigned style) = 0;

    // Called with every debug line (UTF-8) after it reached stderr and the
    // log file. The headless back end keeps them.
    virtual void OnDebugLine(std::string_view /*utf8*/) {}

    // The window system (see window.hpp and message.hpp for the contracts
    // of the free functions that call these).
    virtual void Init() {}
    virtual void Drain(bool /*block*/) {}
    virtual std::unique_ptr<GameWindow> CreateGameWindow(std::string_view titleCp932,
                                                         MenuModel* menu,
                                                         const Accelerators* accelerators);
    virtual uint64_t BeginFrame() { return ++frame_; }
    virtual void PaceFrame() {}
    virtual void SetPacingEnabled(bool /*enabled*/) {}
    virtual void RunIdleIteration();
    // Window coordinates of the drawing area; (-1, -1) before any event.
    virtual Point PointerWindowPos() { return {-1, -1}; }
    // The file AcquireSingleInstance locks for key.
    virtual std::filesystem::path InstanceLockPath(std::string_view key);
    // The display back end (display_backend.hpp). The base gives a
    // FakeDisplayBackend with its default script, made on first use.
    virtual DisplayBackend& Display();

    // A state the game publishes (key = value) for the headless back end's
    // awaits; the real window ignores it.
    virtual void PublishState(std::string_view /*key*/, std::string_view /*value*/) {}
    // Called with the ms each frame step adds to a virtual clock (the
    // headless PaceFrame), after the clock moved; the real clock never calls
    // it. Empty: none.
    virtual void SetVirtualTimeListener(std::function<void(uint32_t ms)> /*listener*/) {}

    // A callback the frame step runs after its input poll (in-process
    // tests: it may set input or request words). Empty: none.
    void SetFrameCallback(std::function<void(uint64_t frame)> callback) {
        frameCallback_ = std::move(callback);
    }
    void RunFrameCallback() {
        if (frameCallback_)
            frameCallback_(frame_);
    }

    uint64_t FrameNumber() const { return frame_; }
    MessageQueue& Queue() { return queue_; }
    InputRecorder& Input() { return input_; }

protected:
    uint64_t frame_ = 0;
    MessageQueue queue_;
    InputRecorder input_;
    std::shared_ptr<DisplayBackend> display_;
    std::function<void(uint64_t frame)> frameCallback_;
};

// The process's back end, chosen on first use: NUBERAKI_PLATFORM=headless
// gives the headless one, anything else the GTK one.
Platform& Current();

// Installs a back end for the guard's lifetime (tests); the previous one
// comes back on destruction.
class ScopedPlatform {
public:
    explicit ScopedPlatform(std::unique_ptr<Platform> platform);
    ~ScopedPlatform();
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;
    Platform& Get() { return *platform_; }

private:
    std::unique_ptr<Platform> platform_;
    Platform* previous_;
};

// The current back end's message box, owned by owner.
BoxAnswer MessageBox(const BoxOwner& owner, std::string_view textCp932, std::string_view captionCp932,
                     unsigned style);
// The current back end's PublishState.
void PublishState(std::string_view key, std::string_view value);

// The same box with the default owner (true: InnermostWindow()) or none (false).
BoxAnswer MessageBox(bool ownerIsGameWindow, std::string_view textCp932,
                     std::string_view captionCp932, unsigned style);

} // namespace plat
