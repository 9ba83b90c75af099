/*
 * Ends the program with status 1 and a hint on stderr when the window back end is requested.
 */
#include <cstdio>
#include <cstdlib>

#include "platform/backend.hpp"

namespace plat {

std::unique_ptr<Platform> CreateWindowBackend() {
    std::fputs("nuberaki01: the window back end is not built; "
               "set NUBERAKI_PLATFORM=headless\n", stderr);
    std::exit(1);
}

} // namespace plat
