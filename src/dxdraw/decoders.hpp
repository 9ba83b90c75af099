// Picture decoders: a whole file in memory becomes a packed DIB (bottom-up,
// positive height). An empty PackedDib means the picture did not decode;
// no exception leaves a decoder and no library callback lets one through.
#pragma once

#include <cstdint>
#include <span>

#include "dxdraw/packed_dib.hpp"

// 24-bit B, G, R rows (grey and CMYK pictures converted).
PackedDib DecodeJpegToDib(std::span<const uint8_t> data);
// 1/4/8-bit with their palette or grey ramp, 24-bit B, G, R or 32-bit
// B, G, R, A (A = opacity). libpng's messages appear in boxes.
PackedDib DecodePngToDib(std::span<const uint8_t> data);
// 8-bit palette or grey, 24-bit B, G, R or 32-bit B, G, R, A. libtiff's
// errors appear in boxes; its warnings are dropped.
PackedDib DecodeTiffToDib(std::span<const uint8_t> data);

class Archive;
// The member read with LoadArchiveFile (which throws for a missing one) and
// decoded with DecodePngToDib.
PackedDib LoadPngFromArchive(Archive* archive, const char* name);

// A box without an owner: the message, then "\n\nOnMemory:\n".
void ShowLibraryMessage(const char* message, const char* caption, unsigned style) noexcept;
