// The headless input-script parser on arbitrary text: it accepts or names a
// line, never crashes; an accepted script is in frame order and every step
// has a known verb.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/input_script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto script = plat::ParseInputScript(text, &error);
    if (!script) {
        if (error.rfind("line ", 0) != 0)
            std::abort();
        return 0;
    }
    uint64_t last = 0;
    for (const plat::InputStep& step : script->framed) {
        if (step.frame < last || step.frame == 0 || !plat::FindInputVerb(step.verb))
            std::abort();
        last = step.frame;
    }
    for (const plat::InputStep& step : script->unframed)
        if (step.frame != 0 || !plat::FindInputVerb(step.verb))
            std::abort();
    return 0;
}
