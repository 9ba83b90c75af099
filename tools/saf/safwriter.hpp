// The ".saf" archive writer: archives of versions 3 to 6 for tests, fuzz
// seeds, benchmarks and the sample game, and a raw mode for damaged ones.
// Written from the format tables alone; it shares only the scramble with
// the reader.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace saf {

struct Member {
    std::string name;          // CP932; "/" separates folders (versions 4-6)
    std::vector<uint8_t> data;
    bool compress = false;     // ".ogg" members and empty ones stay plain
};

struct Options {
    int version = 3;
    bool scramble = false;
    bool folderBit7 = true;         // versions 4 and 5: bit 7 on folder names
    bool folderBit31 = false;       // version 6: bit 31 on folder name offsets
    bool truncateLongNames = false; // versions 3-5: else a long name is refused
};

// Thrown for a member set the format cannot hold.
struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole archive. Entries are numbered breadth-first with each folder's
// children consecutive, in the order the members first name them.
std::vector<uint8_t> WriteSaf(const std::vector<Member>& members, const Options& options);

// Raw mode: every field as given, for damaged fixtures.
struct RawEntry {
    std::string name;        // versions 3-5: padded with spaces to the width
    uint32_t nameOffset = 0; // version 6
    uint32_t sector = 0;     // or first child
    uint32_t storedSize = 0;
    uint32_t unpackedSize = 0; // or child count
};

struct RawBlob {
    uint32_t sector = 0;
    std::vector<uint8_t> bytes;
};

struct RawArchive {
    uint8_t flags = 0;
    uint8_t version = 3;
    std::optional<uint16_t> count;         // default: entries.size()
    std::optional<uint32_t> nameTableSize; // version 6; default: nameTable.size()
    std::vector<RawEntry> entries;
    std::vector<uint8_t> nameTable;
    bool scramble = false;                 // scramble the tables (flags stay as given)
    std::vector<RawBlob> blobs;
    std::optional<size_t> cutLength;       // keep only this many bytes
};

std::vector<uint8_t> WriteSafRaw(const RawArchive& raw);

// Writes bytes to path atomically; false on failure.
bool WriteSafFile(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace saf
