/*
 * Prints an exception's type, source, line, pointer and message to the debug output, one labelled
 * line each, unless the type asks for silence.
 */
#include "textscript/exception_report.hpp"

#include "shell/misc.hpp"

namespace TextScript {

void WriteExceptionReport(const ExceptionHandle& e) {
    if (e.type == QuietExit)
        return;
    DebugPrintf("Exception Error:\n");
    DebugPrintf("    Type: %d\n", e.type);
    DebugPrintf("  Source: %s\n", e.source);
    DebugPrintf("    Line: %d\n", e.line);
    DebugPrintf("     Ptr: %p\n", e.ptr);
    DebugPrintf(" Message: %s\n", e.message);
}

} // namespace TextScript
