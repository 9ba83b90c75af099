// Shared by the script-engine fuzz targets: a platform that drops the debug
// output, a step-guarded script and the checks every run ends with.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/platform.hpp"
#include "shell/exception.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/script.hpp"

namespace fuzzts {

class QuietPlatform : public plat::Platform {
public:
    const char* Name() const override { return "headless"; }
    uint32_t NowMs() override { return 0; }
    uint64_t PerfCounter() override { return 0; }
    void SleepMs(uint32_t) override {}
    plat::BoxAnswer MessageBox(const plat::BoxOwner&, std::string_view, std::string_view, unsigned style) override {
        return plat::SafeAnswer(style);
    }
};

inline void InstallQuietPlatform() {
    static plat::ScopedPlatform platform(std::make_unique<QuietPlatform>());
}

// Ends a runaway run (a jump loop) with Abort once its budget is spent.
class GuardCommand : public TextScript::Command {
public:
    GuardCommand(TextScript::Script* s, uint32_t line, int* budget) : Command(s, line), budget_(budget) {}
    TextScript::Command* Execute() override {
        if ((*budget_)-- <= 0)
            throw ScriptException{Abort};
        return Command::Execute();
    }

private:
    int* budget_;
};

class GuardScript : public TextScript::Script {
public:
    TextScript::Command* NewCommand() override { return new GuardCommand(this, static_cast<uint32_t>(Line()), &budget); }
    int budget = 2000;
};

// Runs engine-only; only an ExceptionHandle may leave.
inline void RunGuarded(GuardScript& s, int page) {
    try {
        s.Run(page);
    } catch (const ExceptionHandle&) {
    }
}

inline void CheckPoolsEmpty() {
    if (TextScript::Engine().operandPool.GetStats().used != 0 || TextScript::Engine().linkPool.GetStats().used != 0)
        std::abort();
}

} // namespace fuzzts
