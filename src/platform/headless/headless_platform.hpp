// The headless back end: a virtual clock that moves only when told (and by
// the frame step in PaceFrame), input scripted by frame number, scripted
// message-box answers, a captured front image and logs of every box and
// debug line. It never blocks: a pump that would block delivers the next
// scripted step at once, and a run with nothing left to deliver fails with
// status 3 instead of hanging.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/input_script.hpp"
#include "platform/platform.hpp"

namespace plat {

class HeadlessPlatform : public Platform {
public:
    struct BoxRecord {
        std::string captionCp932;
        std::string textCp932;
        unsigned style;
        BoxAnswer answer;
    };

    explicit HeadlessPlatform(uint32_t clockStartMs = 0);

    const char* Name() const override { return "headless"; }
    uint32_t NowMs() override;
    uint64_t PerfCounter() override;
    void SleepMs(uint32_t ms) override;
    std::filesystem::path ExecutablePath() override;
    BoxAnswer MessageBox(const BoxOwner& owner, std::string_view textCp932,
                         std::string_view captionCp932, unsigned style) override;
    void OnDebugLine(std::string_view utf8) override;
    void Init() override;
    void Drain(bool block) override;
    std::unique_ptr<GameWindow> CreateGameWindow(std::string_view titleCp932, MenuModel* menu,
                                                 const Accelerators* accelerators) override;
    uint64_t BeginFrame() override;
    void PaceFrame() override;
    Point PointerWindowPos() override { return pointer_; }
    std::filesystem::path InstanceLockPath(std::string_view key) override;
    // Keeps the state and ends a pending await on its value.
    void PublishState(std::string_view key, std::string_view value) override;
    void SetVirtualTimeListener(std::function<void(uint32_t ms)> listener) override;

    // Loads an input script (adding to any loaded before); a bad one fails
    // the run with status 3, naming the line.
    void LoadInputScript(std::string_view utf8);
    // The same without failing: the error text, or nothing when loaded.
    std::optional<std::string> TryLoadInputScript(std::string_view utf8);
    // Ends the run: "headless: <why> (frame N)" to the debug output, then
    // exit status 3.
    [[noreturn]] void Fail(std::string_view why);

    // Virtual ms a frame adds in PaceFrame (default 16).
    void SetFrameStep(uint32_t ms);
    uint32_t FrameStep() const { return frameStepMs_; }
    // Frames allowed before the run fails (default 1,000,000).
    void SetFrameLimit(uint64_t frames) { frameLimit_ = frames; }
    // Steps still to deliver.
    size_t PendingSteps() const { return script_.size() - nextStep_; }

    // The await step: the steps after it wait until key = value has been
    // published (at once when it already holds), then move by the frames
    // waited, so "+N" counts from the frame of the match. Past budget
    // frames the run fails with status 3.
    void BeginAwait(std::string key, std::string value, uint64_t budget, uint64_t stepFrame);
    bool Awaiting() const { return await_.has_value(); }
    // The last value published for key, or nothing.
    std::optional<std::string> PublishedState(const std::string& key) const;

    // Whether the application has the focus (scripted activate/deactivate).
    bool AppActive() const { return active_; }
    // Focus in or out as a user would move it: ActivateApp (and Activate on
    // a focus-in), the input cleared, the recorder (in)active.
    void SetAppActive(bool active);

    // The scripted user's actions, as the GTK callbacks do them.
    void KeyEvent(uint8_t dik, bool down);
    void PointerMove(int x, int y);
    void PointerButton(int button, bool down);
    void PointerWheel(int notches);
    // A command the way a click sends it: only when enabled (else the
    // debug line "command ID refused (disabled)").
    void MenuCommand(int id);

    // Moves the virtual clock.
    void Advance(uint32_t ms);

    // Reports this path as the program's file (tests).
    void SetExecutablePath(std::filesystem::path path);

    // Scripted answers, used in order: the first unused one whose caption
    // matches (and whose fragment, when given, occurs in the text) answers
    // the box. An unscripted box gets the safe answer.
    void ScriptAnswer(std::string captionCp932, BoxAnswer answer,
                      std::optional<std::string> textFragmentCp932 = std::nullopt);

    std::vector<BoxRecord> Boxes() const;
    std::vector<std::string> DebugLines() const;

private:
    void DeliverDue(uint64_t frame);
    void AwaitMatched();
    void RunStep(const InputStep& step);

    struct Scripted {
        std::string caption;
        std::optional<std::string> fragment;
        BoxAnswer answer;
        bool used = false;
    };

    mutable std::mutex mutex_;
    uint64_t clockNs_;
    std::optional<std::filesystem::path> executable_;
    std::vector<Scripted> scripted_;
    std::vector<BoxRecord> boxes_;
    std::vector<std::string> debugLines_;

    // Main thread only, below.
    bool initialised_ = false;
    std::vector<InputStep> script_;
    size_t nextStep_ = 0;
    uint32_t frameStepMs_ = 16;
    uint64_t frameLimit_ = 1000000;
    bool active_ = true;
    Point pointer_{-1, -1};
    bool pressInside_[4] = {false, false, false, false};
    std::function<void(uint32_t ms)> virtualTimeListener_;
    std::map<std::string, std::string, std::less<>> published_;
    struct Await {
        std::string key;
        std::string value;
        uint64_t from = 0; // the frame it began (the budget counts from it)
        uint64_t at = 0;   // the step's frame (the later steps move from it)
        uint64_t budget = 0;
    };
    std::optional<Await> await_;
};

} // namespace plat
