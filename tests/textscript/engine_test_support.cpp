/*
 * Lets tests run the script engine on a headless platform. EngineTest resets the engine before and
 * after a test and reads the platform's debug log; TraceScript and TraceCommand record which
 * commands execute and raise a chosen error when an operand asks for it. CompileText turns a
 * thrown ExceptionHandle into a value, so success and failure can be checked alike.
 */
#include "engine_test_support.hpp"

#include <fstream>
#include <sstream>

#include "shell/misc.hpp"

namespace tstest {

std::string ReadData(const std::string& name) {
    std::ifstream in(std::string(NB_TEXTSCRIPT_DATA) + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

EngineTest::EngineTest()
    : headless_(new plat::HeadlessPlatform()),
      platform_(std::unique_ptr<plat::Platform>(headless_)) {
    TextScript::ResetEngineStateForTest();
}

EngineTest::~EngineTest() { TextScript::ResetEngineStateForTest(); }

std::vector<std::string> EngineTest::DebugLines() const {
    std::vector<std::string> out;
    auto lines = headless_->DebugLines();
    for (size_t i = debugSeen_; i < lines.size(); ++i)
        out.push_back(plat::ToCp932Lenient(lines[i]));
    return out;
}

// Moves the mark that DebugLines starts from; the platform's own log keeps its lines.
void EngineTest::ClearDebugLines() { debugSeen_ = headless_->DebugLines().size(); }

TraceCommand::TraceCommand(TraceScript* s, uint32_t line) : Command(s, line) {}

TextScript::Command* TraceCommand::Execute() {
    auto* s = static_cast<TraceScript*>(script);
    // A budget of 3 lets three commands run and aborts at the fourth, which ends a script that
    // loops. The check comes before the trace entry, so the aborted command is not recorded, while
    // one that throws in Magic is.
    if (s->stepBudget-- <= 0) {
        s->budgetSpent = true;
        throw ScriptException{Abort};
    }
    s->trace.push_back(s->IndexOf(this));
    // As a game command does for its own types: script errors leave with
    // this command's line.
    try {
        Magic();
    } catch (TextScript::ScriptError& e) {
        e.line = static_cast<int>(line);
        throw;
    } catch (TextScript::ScriptError2& e) {
        e.line = static_cast<int>(line);
        throw;
    }
    return Command::Execute();
}

void TraceCommand::Magic() {
    auto* s = static_cast<TraceScript*>(script);
    std::string_view what = OperandText(0);
    if (type == TextScript::CmdSfs && what.substr(0, 6) == "THROW_") {
        what.remove_prefix(6);
        // SE2 has to be tested before the SE prefix below, which would otherwise take it and throw
        // a ScriptError with the number 2.
        if (what == "SE2")
            throw TextScript::MakeScriptError2(1, "magic two");
        if (what.substr(0, 2) == "SE")
            throw TextScript::ScriptError{1, std::stoi(std::string(what.substr(2)))};
        if (what == "EH")
            RaiseException("magic", 77, ErrorExit, "fatal %d", 7);
        if (what == "QUIET")
            RaiseException("magic", 78, QuietExit, "quiet");
        if (what == "TASK")
            s->pendingTask = reinterpret_cast<ACT*>(&s->fakeTask);
        if (what.substr(0, 2) == "SX")
            throw ScriptException{std::stoi(std::string(what.substr(2)))};
    }
}

TextScript::Command* TraceScript::NewCommand() { return new TraceCommand(this, static_cast<uint32_t>(Line())); }

void TraceScript::OnStart() {
    ++starts;
    Script::OnStart();
}

void TraceScript::OnEnd() {
    ++ends;
    Script::OnEnd();
}

int TraceScript::IndexOf(const TextScript::Command* c) const {
    int i = 0;
    for (TextScript::Command* p = First(); p; p = p->Next(), ++i)
        if (p == c)
            return i;
    return -1;
}

// Null when index lies past the last command; 0 gives the first.
TextScript::Command* TraceScript::At(int index) const {
    TextScript::Command* p = First();
    while (p && index-- > 0)
        p = p->Next();
    return p;
}

CompileResult CompileText(TextScript::Script& s, const std::string& text, const char* name) {
    try {
        s.Compile(text.data(), text.size(), name);
        return {true, {}};
    } catch (const ExceptionHandle& e) {
        return {false, e};
    }
}

std::vector<int> Ranges(std::initializer_list<std::pair<int, int>> ranges) {
    std::vector<int> out;
    // Both ends are included: {0, 2}, {5, 5} gives 0, 1, 2, 5, and a pair with a above b adds
    // nothing.
    for (auto [a, b] : ranges)
        for (int i = a; i <= b; ++i)
            out.push_back(i);
    return out;
}

} // namespace tstest
