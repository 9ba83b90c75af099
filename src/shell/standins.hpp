// The stand-ins' table (standins.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "shell/services.hpp"

// Every row bound to its stand-in, but the start-up probes.
ShellServices StandInServices();
