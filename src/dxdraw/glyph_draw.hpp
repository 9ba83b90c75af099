// One character into a surface at a TextState's cursor: wrap, scroll,
// the shadow, outline and body passes, the advance and the dirty
// rectangle. Three glyph paths: 1-bit TextOut (any surface), the grey
// levels of the selected font (Surface32 without a Font) and the 4× path
// (Surface32 with a Font).
#pragma once

#include <cstdint>
#include <vector>

#include "dxdraw/text_state.hpp"

class Surface;
class Surface32;

// Surface32 with TextAntiAliased: DrawCharGlyph; otherwise DrawCharGdi.
// 0 only for a surface without pixels; code 10 is a line feed.
int DrawChar(Surface& surface, TextState& state, uint16_t code);
int DrawCharGdi(Surface& surface, TextState& state, uint16_t code);
int DrawCharGlyph(Surface32& surface, TextState& state, uint16_t code);
// One pass of one character with its cell's top-left at (x, y).
void DrawGlyph32(Surface32& surface, TextState& state, int x, int y, uint16_t code, uint32_t colorRef);

enum class PassColor { Shadow, Outline, Body };
struct TextPass {
    int dx;
    int dy;
    PassColor color;
};
// The passes of a character in drawing order, offsets from the cell.
std::vector<TextPass> TextPasses(uint32_t flags);

// Grey-path weight of a level 0..64: 4v + 28 up to 56, else 255.
constexpr int GreyWeight(int v) { return v <= 56 ? 4 * v + 28 : 255; }
// Grey glyphs bigger than this are skipped.
constexpr size_t GreyGlyphLimit = 4096;
