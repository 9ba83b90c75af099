// The two message speed tables behind the menu and the settings file.
// The indexes live in the settings file; the values in use live in the
// game state.
#pragma once

namespace Game {

inline constexpr int MessageWaitValues[4] = {0, 50, 200, 400};  // percent of the base delay
inline constexpr int MessageSkipValues[5] = {0, 1, 100, 600, 1000}; // ms
inline constexpr int DefaultMessageWaitIndex = 2;
inline constexpr int DefaultMessageSkipIndex = 3;

// index when it lies in 0..count-1, else fallback. The value and the
// menu's radio mark both use it.
int BoundedIndex(int index, int count, int fallback);

// Store the table value of a (bounded) index; return the value stored.
int SetMessageWait(int index);
int SetMessageSkip(int index);
// The index of the value in use (any other value gives the default index).
int GetMessageWaitIndex();
int GetMessageSkipIndex();

// The menu radio item marked for a wait index: 40017..40020 for the
// indexes 3..0.
int MessageWaitMenuItem(int index);

} // namespace Game
