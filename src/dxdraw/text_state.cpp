/*
 * Gives a TextState its starting values and builds the default font's request, leaving the other
 * LogFont fields as constructed.
 */
#include "dxdraw/text_state.hpp"

#include "platform/text.hpp"

void InitTextState(TextState* state)
{
    *state = TextState{};
    state->color = 0xFFFFFF;
    state->advance = 16;
    state->lineHeight = 16;
}

plat::LogFont DefaultFontRequest()
{
    plat::LogFont lf;
    lf.height = 16;
    lf.weight = 400;
    lf.charSet = 1;
    lf.pitchAndFamily = 1;
    lf.SetFace(plat::SjisView(u8"ＭＳ ゴシック"));
    return lf;
}
