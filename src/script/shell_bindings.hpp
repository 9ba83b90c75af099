// The program's table of the shell's outward calls: the shell's defaults
// with every row whose subsystem is built bound to the real function.
#pragma once

#include "shell/services.hpp"

class Surface;

// What the shell holds as a picture (the SYSTEM sheet): one surface
// reference.
struct ShellPicture {
    Surface* surface = nullptr;
};

ShellServices GameServices();

namespace Game {
// The shell's archives, data folder, MainScreen and SYSTEM sheet into the
// play's state, and the text layers' hooks onto the play's names, sheet and
// voice channel. PlayGame's binding runs it before each play.
void BindShellState();
} // namespace Game
