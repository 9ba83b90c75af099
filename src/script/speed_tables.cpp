/*
 * Turns menu indexes into the message speeds held in the game state, and those speeds back into
 * indexes.
 */
#include "script/speed_tables.hpp"

#include "script/game_state.hpp"

namespace Game {

int BoundedIndex(int index, int count, int fallback) { return index >= 0 && index < count ? index : fallback; }

int SetMessageWait(int index) {
    State().MessageWait = MessageWaitValues[BoundedIndex(index, 4, DefaultMessageWaitIndex)];
    return State().MessageWait;
}

int SetMessageSkip(int index) {
    State().MessageSkip = MessageSkipValues[BoundedIndex(index, 5, DefaultMessageSkipIndex)];
    return State().MessageSkip;
}

namespace {
template <int N>
int IndexOf(const int (&table)[N], int value, int fallback) {
    // The values in both tables differ, so at most one index matches.
    for (int i = 0; i < N; ++i)
        if (table[i] == value)
            return i;
    return fallback;
}
} // namespace

int GetMessageWaitIndex() { return IndexOf(MessageWaitValues, State().MessageWait, DefaultMessageWaitIndex); }
int GetMessageSkipIndex() { return IndexOf(MessageSkipValues, State().MessageSkip, DefaultMessageSkipIndex); }

// Index 0 gives 40020 and 3 gives 40017; -1 or 4 falls back to 2 and gives 40018.
int MessageWaitMenuItem(int index) { return 40020 - BoundedIndex(index, 4, DefaultMessageWaitIndex); }

} // namespace Game
