// PNG dumps of a front image: libpng, 8-bit RGB, no time chunk, so the
// same pixels always give the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/present_target.hpp"

namespace plat {

std::vector<uint8_t> EncodePng(const FrontImage& image);
// Written through WriteFileAtomic; false (with a debug line) on failure.
bool WritePng(const std::filesystem::path& path, const FrontImage& image);
// Decodes an 8-bit RGB or RGBA PNG (tests); nothing when it is not one.
std::optional<FrontImage> DecodePng(const std::vector<uint8_t>& bytes);

} // namespace plat
