// Arbitrary bytes loaded as an "iv.txt" branch table, then every key from
// -21 to 21 jumped through on a small script with labels.
#include <string>

#include "fuzz_support.hpp"

using namespace TextScript;

namespace {

const std::string& LabelScript() {
    static const std::string text = [] {
        std::string t = ".IVG K\n";
        for (const char* l : {"A", "B", "ROUTE_A", "FINAL", "R3", "D03", "MISPLACED"})
            t += std::string(std::string(l) == "MISPLACED" ? ".S1M\n" : "\n") + ".LAB " + l + "\n.PST K + 1\n";
        return t;
    }();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzts::InstallQuietPlatform();
    ResetEngineStateForTest();
    {
        fuzzts::GuardScript s;
        bool loaded = true;
        try {
            s.LoadBranchTable(reinterpret_cast<const char*>(data), size, "iv.txt");
        } catch (const ExceptionHandle&) {
            loaded = false;
        }
        if (s.defaultItems.count > DefaultItemCount)
            std::abort();
        for (ListItem* i = s.branchBlocks.head; i; i = i->next)
            if (static_cast<BranchBlock*>(i)->count > MaxConditions)
                std::abort();
        const std::string& text = LabelScript();
        s.Compile(text.data(), text.size(), "labels.txt");
        for (int key = -21; key <= 21; ++key) {
            try {
                s.JumpByBranchTable(key);
            } catch (const ScriptError2&) {
            }
        }
        if (loaded)
            fuzzts::RunGuarded(s, -1);
    }
    fuzzts::CheckPoolsEmpty();
    return 0;
}
