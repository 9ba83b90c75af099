// A region of a picture sheet: its size, the origin that a sprite's
// position refers to, and the source rectangle in the sheet.
#pragma once

#include <cstdint>

#include "shell/misc.hpp"

struct ImagePart {
    int16_t width = 0;
    int16_t height = 0;
    int16_t originX = 0;
    int16_t originY = 0;
    Rect source{0, 0, 0, 0};
    uint32_t reserved = 0;
};
