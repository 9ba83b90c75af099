/*
 * Sends a formatted line to the debug output, testing the flag first so that disabled traces
 * format nothing.
 */
#include "script/trace.hpp"

#include <cstdarg>

#include "script/game_state.hpp"
#include "shell/misc.hpp"

namespace Game {

void Trace(const char* fmt, ...) {
    if (!State().Trace)
        return;
    va_list args;
    va_start(args, fmt);
    std::string line = FormatTextV(fmt, args);
    va_end(args);
    DebugPrintf("trace: %s\n", line.c_str());
}

} // namespace Game
