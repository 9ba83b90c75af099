#include "archive/member_path.hpp"
#include "archive/packed_archive.hpp"

bool Archive4::EntryMatches(const ArchiveEntry& entry, std::string_view name, bool folder) const {
    return PaddedNameMatches(entry, name, folder);
}

int Archive4::Find(const ArchiveEntry* entries, uint32_t count, const char* name) {
    if (!entries || !name || count == 0)
        return -1;
    MemberPath path = SplitMemberPath(name);
    // Children of the root, then of each folder on the way. A range outside
    // the directory (a damaged entry, or a file taken for a folder) is not
    // followed.
    auto findIn = [&](uint32_t first, uint32_t n, std::string_view part, bool folder) -> int {
        if (uint64_t{first} + n > count)
            return -1;
        for (uint32_t i = first; i < first + n; ++i) {
            if (EntryMatches(entries[i], part, folder))
                return static_cast<int>(i);
        }
        return -1;
    };
    uint32_t first = entries[0].sector;
    uint32_t n = entries[0].unpackedSize;
    for (std::string_view folder : path.folders) {
        if (folder.empty())
            return -1;
        int index = findIn(first, n, folder, true);
        if (index < 0)
            return -1;
        first = entries[index].sector;
        n = entries[index].unpackedSize;
    }
    return findIn(first, n, path.finalName, false);
}
