// For tests on a real display: events from the X server arrive
// asynchronously, so run the loop until pred holds, at most `rounds` times
// 5 ms (a bound on rounds, not a timing).
#pragma once

#include <glib.h>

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

} // namespace nbtest
