/*
 * Fills three font slots of the shell's table; CreateDefaultFont hands out a heap object that
 * DeleteFont must take back.
 */
#include "dxdraw/font_services.hpp"

#include "dxdraw/text_state.hpp"

void BindFontServices(ShellServices& s)
{
    s.CreateDefaultFont = []() -> ShellFont* { return new ShellFont{plat::CreateFont(DefaultFontRequest())}; };
    s.DeleteFont = [](ShellFont* font) { delete font; };
    // CollectFontName's filter: fixed-pitch Japanese outline faces, no "@".
    s.CollectFontNames = [] { return plat::ListFontFaces(); };
}
