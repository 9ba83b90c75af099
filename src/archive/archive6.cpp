/*
 * Finds members by names kept in one block behind the fixed-size entries, where each entry holds
 * only an offset. ReadTables fills that block after Archive3 has read its own tables, and
 * EntryMatches looks names up in it. Close sets the size to 0, after which each comparison fails
 * the range test.
 */
#include <cstring>

#include "archive/packed_archive.hpp"
#include "platform/text.hpp"

void Archive6::Close() {
    Archive3::Close();
    names_.clear();
    names_.shrink_to_fit();
    namesSize_ = 0;
}

ArchiveEntry Archive6::ParseEntry(ByteReader& in) const {
    ArchiveEntry e;
    e.nameOffset = in.U32();
    e.sector = in.U32();
    e.storedSize = in.U32();
    e.unpackedSize = in.U32();
    return e;
}

bool Archive6::ReadTables(std::span<const uint8_t> header, uint64_t fileSize, bool scrambled) {
    ByteReader in(header);
    in.U16();
    uint32_t count = in.U16();
    uint32_t namesSize = in.U32();
    uint64_t namesAt = HeaderSize() + uint64_t{count} * EntrySize();
    if (namesAt + namesSize > fileSize)
        return false;
    if (!Archive3::ReadTables(header, fileSize, scrambled))
        return false;
    names_.clear();
    if (!ReadBlock(namesAt, namesSize, names_, scrambled))
        return false;
    // The added zero lies past namesSize_, so EntryMatches does not accept it as the end of a name
    // that runs off the block.
    names_.resize(size_t{namesSize} + 1, 0);
    namesSize_ = namesSize;
    return true;
}

bool Archive6::EntryMatches(const ArchiveEntry& entry, std::string_view name, bool) const {
    // With the top bit dropped, 0x80000010 and 0x10 mean the same offset.
    uint32_t offset = entry.nameOffset & 0x7FFFFFFFu;
    if (offset >= namesSize_)
        return false;
    const void* end = std::memchr(names_.data() + offset, 0, namesSize_ - offset);
    if (!end)
        return false;
    std::string_view stored(reinterpret_cast<const char*>(names_.data() + offset),
                            static_cast<const uint8_t*>(end) - (names_.data() + offset));
    return plat::CompareFoldCp932(stored, name) == 0;
}
