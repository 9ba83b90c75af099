// The play's trace: one debug line per event while NUBERAKI_TRACE=1.
#pragma once

namespace Game {

void Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace Game
