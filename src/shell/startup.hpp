// Start-up, the play loop and shut-down.
#pragma once

#include "shell/exception.hpp"

// The program: plat::Init, the single-instance lock, then the game. The
// exit status: 0 a normal end (a second instance, a QuietExit), 1 a
// reported fatal error.
int ShellMain(int argc, const char* const* argv);
// Game start-up, the play loop and the game's clean-up; an ExceptionHandle
// leaves after the clean-up.
void RunGame();
