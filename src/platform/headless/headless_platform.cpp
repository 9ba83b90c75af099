/*
 * Drives a run with no display: script steps tagged with frame numbers turn into input calls and
 * messages, and time is a nanosecond counter that moves only through Advance. BeginFrame counts a
 * frame and delivers the steps due, PaceFrame adds the frame's time, and Drain, asked to block on
 * an empty queue, jumps to the next step instead of waiting. A pending await holds back the later
 * steps until PublishState brings its value. The clock, the scripted answers and the logs are
 * guarded by mutex_; the script, pointer and await state are used without it.
 */
#include "platform/headless/headless_platform.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/accelerators.hpp"
#include "platform/backend.hpp"
#include "platform/debug.hpp"
#include "platform/files.hpp"
#include "platform/headless/headless_window.hpp"
#include "platform/key_router.hpp"
#include "platform/keymap.hpp"
#include "platform/menu_model.hpp"

namespace plat {
namespace {

// Caught termination signals not yet turned into Quit messages.
std::atomic<int> g_pendingSignals{0};

// The handler only counts, since very little may be done in signal context; Drain later posts one
// Quit for each count.
void OnSignal(int) { g_pendingSignals.fetch_add(1); }

void InstallSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // The second signal gets the default action.
    sa.sa_flags = SA_RESETHAND;
    // The reset to the default action is per signal number: a SIGINT and then a SIGTERM are both
    // counted, while a second SIGINT ends the process.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

} // namespace

// The cast comes before the multiplication because 4295 ms in nanoseconds is already more than 32
// bits hold.
HeadlessPlatform::HeadlessPlatform(uint32_t clockStartMs)
    : clockNs_(static_cast<uint64_t>(clockStartMs) * 1000000ull) {}

uint32_t HeadlessPlatform::NowMs() {
    std::lock_guard lock(mutex_);
    // The cast wraps after 2^32 ms, about 49.7 days of virtual time, so callers should compare
    // times by unsigned difference.
    return static_cast<uint32_t>(clockNs_ / 1000000ull);
}

// Counts nanoseconds from the same counter as NowMs, so the two clocks cannot drift apart.
uint64_t HeadlessPlatform::PerfCounter() {
    std::lock_guard lock(mutex_);
    return clockNs_;
}

// Returns at once. Unlike PaceFrame it does not tell the virtual time listener.
void HeadlessPlatform::SleepMs(uint32_t ms) { Advance(ms); }

void HeadlessPlatform::Advance(uint32_t ms) {
    std::lock_guard lock(mutex_);
    clockNs_ += static_cast<uint64_t>(ms) * 1000000ull;
}

std::filesystem::path HeadlessPlatform::ExecutablePath() {
    {
        // The inner scope drops the lock before the base class is asked, so that call does not run
        // with mutex_ held.
        std::lock_guard lock(mutex_);
        if (executable_)
            return *executable_;
    }
    return Platform::ExecutablePath();
}

void HeadlessPlatform::SetExecutablePath(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    executable_ = std::move(path);
}

void HeadlessPlatform::ScriptAnswer(std::string captionCp932, BoxAnswer answer,
                                    std::optional<std::string> textFragmentCp932) {
    std::lock_guard lock(mutex_);
    scripted_.push_back({std::move(captionCp932), std::move(textFragmentCp932), answer});
}

BoxAnswer HeadlessPlatform::MessageBox(const BoxOwner& owner, std::string_view textCp932,
                                       std::string_view captionCp932, unsigned style) {
    // This default stands when no scripted entry fits. With "yes" and "no" scripted for one
    // caption, the first box gets yes, the second no and the third this answer.
    BoxAnswer answer = SafeAnswer(style);
    {
        std::lock_guard lock(mutex_);
        for (auto& s : scripted_) {
            if (s.used || s.caption != captionCp932)
                continue;
            // An entry passed over for its fragment stays unused and can still answer a later box.
            if (s.fragment && textCp932.find(*s.fragment) == std::string_view::npos)
                continue;
            s.used = true;
            answer = s.answer;
            break;
        }
        boxes_.push_back({std::string(captionCp932), std::string(textCp932), style, answer});
    }
    // Logged after the lock is released: OnDebugLine takes the same non-recursive mutex, so a line
    // reaching it from inside the block would deadlock.
    LogMessageBox(owner, textCp932, captionCp932, style, answer);
    return answer;
}

void HeadlessPlatform::OnDebugLine(std::string_view utf8) {
    std::lock_guard lock(mutex_);
    debugLines_.emplace_back(utf8);
}

std::vector<HeadlessPlatform::BoxRecord> HeadlessPlatform::Boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
}

std::vector<std::string> HeadlessPlatform::DebugLines() const {
    std::lock_guard lock(mutex_);
    return debugLines_;
}

void HeadlessPlatform::Init() {
    if (initialised_)
        return;
    // Set before the work so that a repeated call neither reinstalls the signal handlers nor loads
    // the script twice.
    initialised_ = true;
    InstallSignals();
    const char* path = std::getenv("NUBERAKI_INPUT_SCRIPT");
    if (!path || !*path)
        return;
    auto bytes = ReadFile(path);
    if (!bytes)
        Fail(std::string("cannot read the input script ") + path);
    LoadInputScript(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::optional<std::string> HeadlessPlatform::TryLoadInputScript(std::string_view utf8) {
    std::string error;
    auto script = ParseInputScript(utf8, &error);
    // A parse error leaves before anything has changed, so the steps loaded earlier stay as they
    // were.
    if (!script)
        return error;
    for (InputStep& step : script->framed) {
        const InputVerb* verb = FindInputVerb(step.verb);
        // Paths become absolute at load, so a later change of working directory does not move the
        // file: "out.png" loaded in /tmp stays /tmp/out.png. If the conversion fails, the path is
        // kept as written.
        if (verb && verb->pathArgument >= 0 &&
            static_cast<size_t>(verb->pathArgument) < step.args.size()) {
            std::error_code ec;
            auto abs = std::filesystem::absolute(step.args[verb->pathArgument], ec);
            if (!ec)
                step.args[verb->pathArgument] = abs.string();
        }
    }
    // Unframed steps run here, once the whole script has parsed, and never enter the frame queue.
    for (const InputStep& step : script->unframed)
        if (const InputVerb* verb = FindInputVerb(step.verb); verb && verb->run)
            verb->run(step);
    // Steps not yet delivered merge with the new ones in frame order.
    std::vector<InputStep> merged(script_.begin() + static_cast<std::ptrdiff_t>(nextStep_),
                                  script_.end());
    // The new steps go behind the old ones and the sort is stable, so on the same frame a step
    // loaded earlier still runs first.
    merged.insert(merged.end(), script->framed.begin(), script->framed.end());
    std::stable_sort(merged.begin(), merged.end(),
                     [](const InputStep& a, const InputStep& b) { return a.frame < b.frame; });
    script_ = std::move(merged);
    // The merged list holds undelivered steps only, so the index starts over.
    nextStep_ = 0;
    return std::nullopt;
}

void HeadlessPlatform::LoadInputScript(std::string_view utf8) {
    if (auto error = TryLoadInputScript(utf8))
        Fail("input script: " + *error);
}

void HeadlessPlatform::Fail(std::string_view why) {
    std::string line = "headless: ";
    line += why;
    line += " (frame " + std::to_string(frame_) + ")\n";
    DebugOutput(line);
    // _Exit runs no destructors or exit handlers and need not flush stdio, so buffered output is
    // flushed by hand first.
    std::fflush(nullptr);
    std::_Exit(3);
}

void HeadlessPlatform::SetFrameStep(uint32_t ms) { frameStepMs_ = ms; }

uint64_t HeadlessPlatform::BeginFrame() {
    ++frame_;
    // A limit of 100 lets frame 100 run and fails on frame 101.
    if (frame_ > frameLimit_)
        Fail("frame limit " + std::to_string(frameLimit_) + " passed");
    // Tested before delivery, with the budget itself still allowed: an await begun on frame 10
    // with budget 3000 survives frame 3010 and fails on 3011.
    if (await_ && frame_ - await_->from > await_->budget)
        Fail("await " + await_->key + " \"" + await_->value + "\" not reached");
    DeliverDue(frame_);
    return frame_;
}

void HeadlessPlatform::DeliverDue(uint64_t frame) {
    // await_ is tested again after each step, so an await also holds back steps of its own frame.
    // The index moves on before the step runs, because an await that matches at once shifts the
    // frames from nextStep_ onward and must not include itself.
    while (!await_ && nextStep_ < script_.size() && script_[nextStep_].frame <= frame)
        RunStep(script_[nextStep_++]);
}

void HeadlessPlatform::BeginAwait(std::string key, std::string value, uint64_t budget, uint64_t stepFrame) {
    // The step's frame is capped at the current one, so the unsigned subtraction in AwaitMatched
    // cannot wrap below zero.
    await_ = Await{std::move(key), std::move(value), frame_, std::min(stepFrame, frame_), budget};
    auto it = published_.find(await_->key);
    if (it != published_.end() && it->second == await_->value)
        AwaitMatched();
}

void HeadlessPlatform::AwaitMatched() {
    // From the step's own frame: a step delivered late (after an earlier
    // match) must not pull the later ones forward.
    const uint64_t waited = frame_ - await_->at;
    await_.reset();
    // An await on frame 10 matched on frame 50 adds 40, so a step written for frame 12 now runs on
    // 52.
    for (size_t i = nextStep_; i < script_.size(); ++i)
        script_[i].frame += waited;
}

void HeadlessPlatform::PublishState(std::string_view key, std::string_view value) {
    auto it = published_.find(key);
    if (it == published_.end())
        published_.emplace(std::string(key), std::string(value));
    else
        it->second.assign(value);
    // The value is stored before this test, and just the last one per key is kept: an await begun
    // later sees the current value, not one already overwritten.
    if (await_ && await_->key == key && await_->value == value)
        AwaitMatched();
}

std::optional<std::string> HeadlessPlatform::PublishedState(const std::string& key) const {
    auto it = published_.find(key);
    if (it == published_.end())
        return std::nullopt;
    return it->second;
}

void HeadlessPlatform::SetVirtualTimeListener(std::function<void(uint32_t ms)> listener) {
    virtualTimeListener_ = std::move(listener);
}

void HeadlessPlatform::RunStep(const InputStep& step) {
    const InputVerb* verb = FindInputVerb(step.verb);
    if (verb && verb->run)
        verb->run(step);
}

void HeadlessPlatform::PaceFrame() {
    // The clock moves before the listener is called, so NowMs inside the listener already includes
    // this frame.
    Advance(frameStepMs_);
    if (virtualTimeListener_)
        virtualTimeListener_(frameStepMs_);
}

void HeadlessPlatform::Drain(bool block) {
    // The exchange takes the count and clears it in one operation, so a signal arriving during the
    // loop is kept for the next call.
    for (int n = g_pendingSignals.exchange(0); n > 0; --n) {
        Message m;
        m.kind = MessageKind::Quit;
        queue_.Post(m);
    }
    if (!block || !queue_.Empty())
        return;
    // Nothing is published while the pump blocks.
    if (await_)
        Fail("await " + await_->key + " \"" + await_->value + "\" not reached");
    if (nextStep_ >= script_.size())
        Fail(active_ ? "the pump blocked with no input step left"
                     : "inactive with no input step left");
    // Jump: the frames up to the next step pass on the clock alone. The
    // frame counter stays, so the later steps move down by the same count
    // and keep their distance from this one.
    uint64_t target = script_[nextStep_].frame;
    // Worked example: on frame 5 with the next step on 20 and 16 ms a frame, 15 frames are skipped
    // and the clock gains 240 ms. That step moves to frame 5, and one on 23 moves to 8. The
    // skipped frames do not count towards the frame limit.
    if (target > frame_) {
        uint64_t skipped = target - frame_;
        // Capped because Advance takes 32 bits; the product is formed in 64.
        Advance(static_cast<uint32_t>(std::min<uint64_t>(skipped * frameStepMs_, 0xFFFFFFFFu)));
        for (size_t i = nextStep_; i < script_.size(); ++i)
            script_[i].frame -= skipped;
    }
    // Some steps post no message, "step" for one, so the queue can still be empty on return.
    DeliverDue(frame_);
}

std::unique_ptr<GameWindow> HeadlessPlatform::CreateGameWindow(std::string_view titleCp932,
                                                               MenuModel* menu,
                                                               const Accelerators* accelerators) {
    return std::make_unique<HeadlessGameWindow>(std::string(titleCp932), menu, accelerators);
}

std::filesystem::path HeadlessPlatform::InstanceLockPath(std::string_view key) {
    std::string scope;
    // Runs given the same key compete for the same lock; without one the process id keeps parallel
    // runs apart.
    if (const char* k = std::getenv("NUBERAKI_INSTANCE_KEY"); k && *k)
        scope = k;
    else
        scope = "pid" + std::to_string(::getpid());
    std::string name = "headless-" + scope + "-" + std::string(key);
    // Slashes would make directories of the name: process 42 with key "a/b" gives
    // "headless-pid42-a_b".
    for (char& c : name)
        if (c == '/')
            c = '_';
    return Platform::InstanceLockPath(name);
}

void HeadlessPlatform::SetAppActive(bool active) {
    if (active == active_)
        return;
    active_ = active;
    input_.SetActive(active);
    input_.Clear();
    // Presses are forgotten with the focus, so a button released after the change gives no
    // ButtonUp.
    for (bool& b : pressInside_)
        b = false;
    Message m;
    m.kind = MessageKind::ActivateApp;
    m.active = active;
    queue_.Post(m);
    if (active) {
        Message a;
        a.kind = MessageKind::Activate;
        a.active = true;
        queue_.Post(a);
    }
}

void HeadlessPlatform::KeyEvent(uint8_t dik, bool down) {
    if (!active_)
        return;
    // A release only updates the input state; just presses are routed as keys.
    if (!down) {
        input_.KeyUp(dik);
        return;
    }
    // The modifiers are read before this press is routed, so Shift pressed alone does not carry
    // ModShift itself.
    unsigned mods = 0;
    if (input_.KeyHeld(dik::LShift) || input_.KeyHeld(dik::RShift))
        mods |= ModShift;
    if (input_.KeyHeld(dik::LCtrl) || input_.KeyHeld(dik::RCtrl))
        mods |= ModCtrl;
    if (input_.KeyHeld(dik::LAlt) || input_.KeyHeld(dik::RAlt))
        mods |= ModAlt;
    uint32_t sym = DikToUsKeysym(dik, (mods & ModShift) != 0);
    // Keysyms from 0x20 to 0x7E equal their ASCII codes, so they serve as the character; other
    // keys pass 0.
    uint32_t unicode = (sym >= 0x20 && sym <= 0x7E) ? sym : 0;
    RouteKeyPress(*this, dik, sym, unicode, mods);
}

void HeadlessPlatform::PointerMove(int x, int y) {
    if (!active_)
        return;
    // The position -1,-1 means no move has come yet, so the first move reports no relative motion.
    // From 100,100 to 110,95 the recorder gets 10,-5.
    if (pointer_.x != -1 || pointer_.y != -1)
        input_.Move(x - pointer_.x, y - pointer_.y);
    pointer_ = {x, y};
    Message m;
    m.kind = MessageKind::MouseMove;
    m.x = x;
    m.y = y;
    queue_.Post(m);
}

void HeadlessPlatform::PointerButton(int button, bool down) {
    // The upper bound matches the four entries of pressInside_.
    if (!active_ || button < 0 || button > 3)
        return;
    if (down) {
        // A press outside the drawing area goes to another window.
        bool inside = pointer_.x >= 0 && pointer_.x < 800 && pointer_.y >= 0 && pointer_.y < 600;
        // The pointer starts at -1,-1, so a press before the first move is dropped here, and its
        // release is dropped below because pressInside_ stays false.
        if (!inside)
            return;
        pressInside_[button] = true;
        input_.ButtonDown(static_cast<MouseButton>(button));
    } else if (pressInside_[button]) {
        // The implicit grab delivers the release wherever the pointer is.
        pressInside_[button] = false;
        input_.ButtonUp(static_cast<MouseButton>(button));
    }
}

void HeadlessPlatform::PointerWheel(int notches) {
    if (!active_)
        return;
    // The sign is kept: -2 notches are recorded as -240.
    input_.Wheel(notches * 120);
}

void HeadlessPlatform::MenuCommand(int id) { SendMenuCommand(*this, id); }

std::unique_ptr<Platform> CreateHeadlessBackend() { return std::make_unique<HeadlessPlatform>(); }

} // namespace plat
