// Shared by the engine tests: a fixture that resets the engine and captures
// the debug output, the data files, and a trace harness (TraceScript and
// TraceCommand derive from the engine's classes the way the game layer's do).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "shell/exception.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/script.hpp"

namespace tstest {

// A UTF-8 literal as CP932 bytes.
inline std::string Cp(const char8_t* utf8) { return plat::Sjis(utf8); }

// A file of tests/textscript/data.
std::string ReadData(const std::string& name);

class EngineTest : public testing::Test {
protected:
    EngineTest();
    ~EngineTest() override;

    // The debug lines written so far, as CP932.
    std::vector<std::string> DebugLines() const;
    void ClearDebugLines();

    plat::HeadlessPlatform* headless_;
    plat::ScopedPlatform platform_;
    size_t debugSeen_ = 0;
};

class TraceScript;

// Records every executed command; a ".SFS THROW_<what>" command throws:
// SE<n> ScriptError code n, SE2 ScriptError2, EH an ErrorExit, QUIET a
// QuietExit, SX<n> ScriptException n, TASK sets a pending task. The step budget throws Abort once
// spent, so a runaway run fails instead of hanging.
class TraceCommand : public TextScript::Command {
public:
    TraceCommand(TraceScript* s, uint32_t line);
    TextScript::Command* Execute() override;

private:
    void Magic();
};

class TraceScript : public TextScript::Script {
public:
    TextScript::Command* NewCommand() override;
    void OnStart() override;
    void OnEnd() override;

    // Index of c in the list.
    int IndexOf(const TextScript::Command* c) const;
    TextScript::Command* At(int index) const;

    std::vector<int> trace;
    int stepBudget = 10000;
    bool budgetSpent = false;
    int fakeTask = 0; // what ".SFS THROW_TASK" leaves as the pending task
    int starts = 0;
    int ends = 0;
};

// Compiles CP932 text; the ExceptionHandle, when one leaves, is returned.
struct CompileResult {
    bool ok;
    ExceptionHandle error;
};
CompileResult CompileText(TextScript::Script& s, const std::string& text, const char* name = "test.txt");

// "1-3 5" style list of indices.
std::vector<int> Ranges(std::initializer_list<std::pair<int, int>> ranges);

} // namespace tstest
