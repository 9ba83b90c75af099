// Debug output: every line goes to stderr as UTF-8 and, when the variable
// NUBERAKI_DEBUG_LOG names a file, is appended there. Thread-safe; each call
// is flushed.
#pragma once

#include <string_view>

namespace plat {

void DebugOutput(std::string_view cp932);

// TracerPid of /proc/self/status is non-zero.
bool DebuggerAttached();
// Raises SIGTRAP only when a debugger is attached.
void DebugBreak();

} // namespace plat
