// Arbitrary bytes compiled as a story script; a script that compiles is
// checked and run engine-only.
#include <cstdlib>

#include "fuzz_support.hpp"

using namespace TextScript;

namespace {

// Operand counts each command type can have.
bool CountFits(int type, int n) {
    switch (type) {
    case CmdReturn: case PageBreak: case CmdS1m: case CmdS2m: case CmdDof: case CmdTof: case CmdSed:
        return n == 0;
    case CmdGrp: return n == 1 || n == 2;
    case CmdEnd: case CmdEnd1: case CmdEnd2: return n == 0 || n == 1;
    case CmdSel: case CmdPst: return n == 2;
    case CmdPjp: return n == 3;
    default: return n == 1;
    }
}

void CheckList(const Script& s) {
    if (!s.Last() || s.Last()->type != CmdReturn)
        std::abort();
    int page = 0;
    for (Command* c = s.First(); c; c = c->Next()) {
        if (c->type == PageBreak ? c->page != ++page : c->page != 0)
            std::abort();
        if (!CountFits(c->type, c->OperandCount()))
            std::abort();
        if ((c->type == CmdPjp && c->op != '=' && c->op != '<' && c->op != '>') ||
            (c->type == CmdPst && c->op != '=' && c->op != '+' && c->op != '-'))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzts::InstallQuietPlatform();
    ResetEngineStateForTest();
    {
        fuzzts::GuardScript s;
        bool ok = true;
        try {
            s.Compile(reinterpret_cast<const char*>(data), size, "fuzz.txt");
        } catch (const ExceptionHandle&) {
            ok = false;
        }
        if (ok) {
            CheckList(s);
            fuzzts::RunGuarded(s, -1);
            s.budget = 2000;
            fuzzts::RunGuarded(s, 1);
        }
    }
    fuzzts::CheckPoolsEmpty();
    return 0;
}
