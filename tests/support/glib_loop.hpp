// For tests on a real display: events from the X server arrive
// asynchronously, so run the loop until pred holds, at most `rounds` times
// 5 ms (a bound on rounds, not a timing).
#pragma once

#include <glib.h>

#include <cstdlib>

namespace nbtest {

template <class Pred>
bool RunUntil(Pred pred, int rounds = 400) {
    for (int i = 0; i < rounds; ++i) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (pred())
            return true;
        g_usleep(5000);
    }
    return false;
}

// False without a display; else the X11 GDK back end (never a developer's
// Wayland desktop) and no accessibility bus.
inline bool UseX11Display() {
    if (!std::getenv("DISPLAY"))
        return false;
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    unsetenv("WAYLAND_DISPLAY");
    return true;
}

} // namespace nbtest
