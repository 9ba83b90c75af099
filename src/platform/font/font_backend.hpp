// Internal to the font layer: the fontconfig and FreeType side.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/font/font.hpp"

namespace plat {

// The face a CP932 name resolves to, cached per name; null without any
// Japanese face (after one debug line).
std::shared_ptr<GlyphSource> ResolveFace(std::string_view cp932Face, bool fixedPitch);

// UTF-8 name with full-width ASCII folded to ASCII, blank runs to one
// space and the ends trimmed.
std::string FoldFaceName(std::string_view utf8);

} // namespace plat
