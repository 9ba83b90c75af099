// The save file and "save00.dat" images: pure writers and parsers, bytes in
// and bytes out. Every field is written and read one by one, little-endian;
// fixed text fields are zero-padded after their NUL so output is
// deterministic. A parser fills temporaries and returns them only when the
// whole image was accepted; the caller applies them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.hpp"

namespace TextScript {
class VariableTable;
}

namespace Game {

// Save file layout.
inline constexpr size_t SaveCommentOffset = 4;
inline constexpr size_t SaveCommentBytes = 36; // at most 35 bytes and a NUL
inline constexpr size_t SaveTimeOffset = 40;
inline constexpr size_t SavePageOffset = 56;
inline constexpr size_t SaveListHeaderBytes = 56; // what the dialog's list reads
inline constexpr size_t ThumbnailBlockOffset = 60;
inline constexpr size_t ThumbnailBlockBytes = 65576;
inline constexpr int ThumbnailWidth = 140;
inline constexpr int ThumbnailHeight = 105;
inline constexpr size_t ThumbnailRowBytes = ThumbnailWidth * 4;
inline constexpr size_t ThumbnailPixelBytes = ThumbnailRowBytes * ThumbnailHeight; // 58800
inline constexpr size_t SaveBlocksOffset = 65636;
inline constexpr size_t SavedBlockBytes = 32; // kind byte, name[31]
inline constexpr size_t SavedBlockCount = 5;
// Header and blocks: a shorter file is damaged.
inline constexpr size_t SaveMinimumBytes = SaveBlocksOffset + SavedBlockBytes * SavedBlockCount;
// A longer text or name read back ends its list.
inline constexpr size_t SaveStringLimit = 4096;
inline constexpr size_t BackLogTextLimit = 1023;
inline constexpr size_t BackLogKept = 60;
inline constexpr size_t SavedNameLimit = 30;
inline constexpr size_t SaveCommentLimit = 35;

// "save00.dat" layout.
inline constexpr size_t HeroNameFieldBytes = 64;
inline constexpr size_t ReadPageBitmapBytes = 2048;
inline constexpr size_t SystemDataBytes = 4 + 2 * HeroNameFieldBytes + ReadPageBitmapBytes; // 2180

// A picture or sound state as a save file holds it.
struct SavedBlock {
    uint8_t kind = 0;
    std::string name; // at most 30 bytes
    bool operator==(const SavedBlock&) const = default;
};

// The first 56 bytes: what the dialog's list shows.
struct SaveListHeader {
    std::string comment; // CP932, at most 35 bytes
    plat::LocalDateTime time;
    bool operator==(const SaveListHeader&) const = default;
};

struct SaveRecord {
    SaveListHeader header;
    uint32_t page = 0;
    // 105 rows of 140 B, G, R, T pixels, bottom row first; empty when the
    // block holds no valid thumbnail (it is then written as zeros).
    std::vector<uint8_t> thumbnail;
    std::array<SavedBlock, SavedBlockCount> blocks;
    std::vector<std::string> backLog;                     // oldest first
    std::vector<std::pair<std::string, int32_t>> variables; // in file order
    bool operator==(const SaveRecord&) const = default;
};

// The whole save file. Texts beyond their field are cut at a character
// boundary (comment 35 bytes, block names 30); the backlog and variable
// names are written as given. An empty variable name would end the list
// and is skipped.
std::vector<uint8_t> WriteSaveImage(const SaveRecord& record);

// The number variables of a table in its walk order (ascending NameHash,
// equal hashes in insertion order), as a save file lists them.
std::vector<std::pair<std::string, int32_t>> VariablesForSave(const TextScript::VariableTable& table);

// What the parser met that it mended; one line each, for the debug output.
using ParseNotes = std::vector<std::string>;

// Parses a save file; nothing when it is damaged (shorter than the header
// and blocks). Lists may end at end of file, an item cut by it is dropped,
// and a string over 4096 bytes ends its list. Backlog texts are cut to
// 1023 bytes and the newest 60 kept. The comment's byte 35 and the block
// names' byte 30 are taken as NUL. A block whose kind uses its name with a
// name that IsSavedNameValid refuses becomes kind 0, with a note.
std::optional<SaveRecord> ParseSaveImage(std::span<const uint8_t> bytes, ParseNotes* notes = nullptr);

// The list header from at least the first 56 bytes of a save file.
std::optional<SaveListHeader> ParseSaveListHeader(std::span<const uint8_t> bytes);

// Patches the comment field of a whole save image (bytes 4..39 only);
// false, with the image untouched, when it is shorter than the header.
bool PatchSaveComment(std::vector<uint8_t>& image, std::string_view comment);

// True when a picture or sound name may form a member path: 1 to 30 bytes
// of [0-9A-Za-z_@]. Stops "../" and absolute names.
bool IsSavedNameValid(std::string_view name);
// Whether this block's kind uses its name: background 2 and 3; the
// overlay, BGM and the two effects when not 0.
bool SavedKindUsesName(size_t blockIndex, uint8_t kind);

// The preview of a thumbnail block (at least its first 40 + 58800 bytes):
// 140 x 105 pixels 0x00RRGGBB top row first, byte 3 ignored; nothing unless
// the header is exactly {40, 140, 105, 1, 32}.
std::optional<std::vector<uint32_t>> PreviewFromThumbnail(std::span<const uint8_t> block);

// The in-memory system data as "save00.dat" holds it.
struct SystemRecord {
    int32_t lastSavedSlot = -1;
    std::string heroFirst; // CP932, at most 63 bytes
    std::string heroLast;
    std::array<uint8_t, ReadPageBitmapBytes> readPages{};
    std::vector<std::string> sceneFlags;   // in list order
    std::vector<std::string> seenPictures; // in list order
    bool operator==(const SystemRecord&) const = default;
};

// Empty names are skipped: they would end their list.
std::vector<uint8_t> WriteSystemImage(const SystemRecord& record);
// Nothing when shorter than 2180 bytes. A LastSavedSlot outside -1..98 reads
// as -1; list names are read whole, and one cut by end of file is dropped.
std::optional<SystemRecord> ParseSystemImage(std::span<const uint8_t> bytes);

// A hero name field: the bytes up to its NUL within the field, cut to 63
// bytes with no lone lead byte left.
std::string ReadHeroName(std::span<const uint8_t> field);

} // namespace Game
