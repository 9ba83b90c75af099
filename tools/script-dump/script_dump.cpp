// script-dump [--iv FILE] [--run[=PAGE]] SCRIPT
//
// Prints one line per compiled command (index, type, name, operator, line,
// page, operands; tab-separated, UTF-8), and with --run runs the script
// engine-only and prints the executed indices, the result, the variables in
// walk order, the snapshot size and the pools' used bytes. Exit 0, 1 after
// an ExceptionHandle (written to stderr), 2 for bad usage or an unreadable
// file.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files.hpp"
#include "platform/headless/headless_platform.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "shell/exception.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/exception_report.hpp"
#include "textscript/script.hpp"
#include "textscript/variables.hpp"

using namespace TextScript;

namespace {

// Bounds a run, so that a script that loops forever still ends.
constexpr int StepLimit = 1000000;

class DumpScript;

class DumpCommand : public Command {
public:
    DumpCommand(DumpScript* s, uint32_t line);
    Command* Execute() override;
};

class DumpScript : public Script {
public:
    // Compiled commands are created through this override, which is what makes the cast in
    // DumpCommand::Execute valid.
    Command* NewCommand() override { return new DumpCommand(this, static_cast<uint32_t>(Line())); }
    // Filled by PrintTable and read by Execute, which ties the numbers in the trace to the first
    // column of the table.
    std::unordered_map<const Command*, int> index;
    std::vector<int> trace;
    int steps = 0;
};

// Defined below DumpScript because passing s on as the base class pointer needs the complete type.
DumpCommand::DumpCommand(DumpScript* s, uint32_t line) : Command(s, line) {}

Command* DumpCommand::Execute() {
    auto* s = static_cast<DumpScript*>(script);
    // The count rises before the test, so exactly 1000000 commands run. The next one prints the
    // message and throws without entering the trace.
    if (++s->steps > StepLimit) {
        std::fprintf(stderr, "script-dump: stopped after %d commands\n", StepLimit);
        throw ScriptException{Abort};
    }
    // at() throws for a command that has no index, so PrintTable must have walked the script
    // before Run. The entry is made before the command executes, so the trace is in order of
    // starting.
    s->trace.push_back(s->index.at(this));
    return Command::Execute();
}

int Usage() {
    std::fprintf(stderr, "usage: script-dump [--iv FILE] [--run[=PAGE]] SCRIPT\n");
    return 2;
}

// Reports its own failure to stderr, so Dump only has to turn an empty result into exit code 2. An
// empty file is not a failure and gives an empty string.
std::optional<std::string> ReadText(const std::string& path) {
    auto found = plat::FindFile(path);
    if (!found) {
        std::fprintf(stderr, "script-dump: cannot find %s\n", path.c_str());
        return std::nullopt;
    }
    auto bytes = plat::ReadFile(*found);
    if (!bytes) {
        std::fprintf(stderr, "script-dump: cannot read %s\n", path.c_str());
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

// Line feeds become a backslash and an "n", which keeps a command or variable on one output line.
std::string Field(std::string_view cp932) {
    std::string out;
    for (char c : plat::ToUtf8(cp932)) {
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// The script file's name as the game would hand it: its last component.
std::string NameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void PrintTable(DumpScript& s) {
    int i = 0;
    for (Command* c = s.First(); c; c = c->Next(), ++i) {
        s.index[c] = i;
        // A zero operator prints as "-", since a NUL byte would otherwise land in the output.
        std::string op = c->op ? std::string(1, c->op) : "-";
        std::printf("%d\t%d\t%s\t%s\t%u\t%d", i, c->type, CommandTypeName(c->type), op.c_str(), c->line,
                    c->page);
        for (int k = 0; k < c->OperandCount(); ++k)
            std::printf("\t%s", Field(c->OperandText(k)).c_str());
        std::printf("\n");
    }
}

int Dump(const std::string& scriptPath, const std::string& ivPath, bool run, int page) {
    auto text = ReadText(scriptPath);
    if (!text)
        return 2;
    std::optional<std::string> iv;
    // Both files are read before a script exists, so an unreadable one ends the tool with nothing
    // on stdout.
    if (!ivPath.empty() && !(iv = ReadText(ivPath)))
        return 2;
    int status = 0;
    {
        // The inner block destroys the script before the pools are printed, so the used bytes at
        // the end are what remains after its destruction.
        DumpScript s;
        try {
            if (iv)
                s.LoadBranchTable(iv->data(), iv->size(), NameOf(ivPath).c_str());
            s.Compile(text->data(), text->size(), NameOf(scriptPath).c_str());
            // Printed ahead of the run, so the table is there even when the run throws. The trace,
            // in contrast, appears only if Run returns.
            PrintTable(s);
            if (run) {
                int result = s.Run(page);
                std::printf("run:");
                for (int k : s.trace)
                    std::printf(" %d", k);
                std::printf("\nresult: %d\n", result);
                ForEachVariable(Engine().variables, [](const Variable& v) {
                    std::printf("var: %s=%d\n", Field(v.name).c_str(), v.value);
                });
                std::printf("snapshot: %zu\n", Engine().snapshot.entries.size());
            }
        } catch (const ExceptionHandle& e) {
            // Pushes out the buffered table rows first, so that they come before the report when
            // both streams go to the same place.
            std::fflush(stdout);
            WriteExceptionReport(e);
            status = 1;
        }
    }
    // Reached after an ExceptionHandle as well, so failed scripts also show their pool use.
    std::printf("pools: operand=%zu link=%zu\n", Engine().operandPool.GetStats().used,
                Engine().linkPool.GetStats().used);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Debug lines still reach stderr; no window is ever needed.
    plat::ScopedPlatform platform(std::make_unique<plat::HeadlessPlatform>());
    std::string ivPath, scriptPath;
    bool run = false;
    // The page handed to Run when --run comes without a number; --run=-1 means the same.
    int page = -1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--iv") {
            // The next argument is taken as the file name whatever it looks like, even with a
            // leading dash.
            if (++i >= argc)
                return Usage();
            ivPath = argv[i];
        } else if (arg == "--run") {
            run = true;
        } else if (arg.rfind("--run=", 0) == 0) {
            run = true;
            char* end = nullptr;
            long p = std::strtol(arg.c_str() + 6, &end, 10);
            // Refuses an empty number, trailing characters as in "--run=12x", and values outside
            // -1 to 0x7FFFFFFF, so the cast to int below loses nothing.
            if (!*(arg.c_str() + 6) || *end || p < -1 || p > 0x7FFFFFFF)
                return Usage();
            page = static_cast<int>(p);
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else if (scriptPath.empty()) {
            scriptPath = arg;
        } else {
            return Usage();
        }
    }
    if (scriptPath.empty())
        return Usage();
    return Dump(scriptPath, ivPath, run, page);
}
