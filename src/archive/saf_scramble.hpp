// The directory scramble of ".saf" archives (flag bit 0). This transform is
// the project's own: each byte is mixed with a key taken from its offset in
// the archive file, so the directory and then the version-6 name table form
// one sequence. The reader and the writer both use this header.
//
//   h   = (uint32_t)(offset ^ (offset >> 32)) ^ 0x53414621
//   h  ^= h >> 16;  h *= 0x7FEB352D;  h ^= h >> 15;  h *= 0x846CA68B;  h ^= h >> 16
//   key = h & 0xFF,  turn = 1 + (h >> 8) % 7
//   scrambled = rotl8(plain ^ key, turn)
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace saf_scramble_detail {

constexpr uint32_t Mix(uint64_t offset) {
    uint32_t h = static_cast<uint32_t>(offset ^ (offset >> 32)) ^ 0x53414621u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

constexpr uint8_t Rotl(uint8_t v, unsigned n) {
    return static_cast<uint8_t>((v << n) | (v >> (8 - n)));
}

constexpr uint8_t Rotr(uint8_t v, unsigned n) {
    return static_cast<uint8_t>((v >> n) | (v << (8 - n)));
}

} // namespace saf_scramble_detail

// The key byte of one file offset (pinned by a test and the format note).
constexpr uint8_t SafScrambleKey(uint64_t fileOffset) {
    return static_cast<uint8_t>(saf_scramble_detail::Mix(fileOffset) & 0xFF);
}

constexpr uint8_t SafScrambleByte(uint8_t plain, uint64_t fileOffset) {
    uint32_t h = saf_scramble_detail::Mix(fileOffset);
    return saf_scramble_detail::Rotl(static_cast<uint8_t>(plain ^ (h & 0xFF)), 1 + (h >> 8) % 7);
}

constexpr uint8_t SafDescrambleByte(uint8_t stored, uint64_t fileOffset) {
    uint32_t h = saf_scramble_detail::Mix(fileOffset);
    return static_cast<uint8_t>(saf_scramble_detail::Rotr(stored, 1 + (h >> 8) % 7) ^ (h & 0xFF));
}

// bytes[i] sits at archive offset fileOffset + i.
inline void SafScramble(std::span<uint8_t> bytes, uint64_t fileOffset) {
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = SafScrambleByte(bytes[i], fileOffset + i);
}

inline void SafDescramble(std::span<uint8_t> bytes, uint64_t fileOffset) {
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = SafDescrambleByte(bytes[i], fileOffset + i);
}
