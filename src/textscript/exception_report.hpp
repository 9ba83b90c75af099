// The "Exception Error:" block written to the debug output for an
// ExceptionHandle that ends a run; a QuietExit writes nothing.
#pragma once

#include "shell/exception.hpp"

namespace TextScript {

void WriteExceptionReport(const ExceptionHandle& e);

} // namespace TextScript
