// The shell's font rows bound to the font layer: DefaultFont from the
// built-in request and FontNameList from the installed fixed-pitch
// Japanese faces. The program calls BindFontServices on its table before
// start-up (the shell cannot link the graphics library itself).
#pragma once

#include "platform/font/font.hpp"
#include "shell/services.hpp"

// What the shell holds as its DefaultFont.
struct ShellFont {
    plat::FontRef font;
};

void BindFontServices(ShellServices& services);
