// The program's table of the shell's outward calls: the shell's defaults
// with every row whose subsystem is built bound to the real function.
#pragma once

#include "shell/services.hpp"

ShellServices GameServices();
