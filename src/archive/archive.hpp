// The archive interface: packed ".saf" archives of versions 3 to 6 and
// folders of loose files behind one reference-counted object. Game code
// uses the loader functions of archive_loader.hpp rather than these.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/mapped_file.hpp"
#include "archive/ref_counted.hpp"

// One directory entry, read field by field from any version's layout. For a
// directory of a tree archive, `sector` is the index of its first child and
// `unpackedSize` its number of children.
struct ArchiveEntry {
    std::array<char, 20> name{}; // versions 3-5: space-padded, 12 or 20 used
    uint32_t nameOffset = 0;     // version 6: offset in the name table
    uint32_t sector = 0;
    uint32_t storedSize = 0;
    uint32_t unpackedSize = 0;   // 0: stored plain
};

// Extract results.
enum ExtractResult : int {
    ExtractDone = 0,
    ExtractNotFound = 1,
    ExtractCannotCreate = 2,
    ExtractUnpackFailed = 3,
};

constexpr uint64_t kSectorSize = 2048;

class Archive : public RefCounted {
public:
    // Version 3 and the folder archive keep the buffer (version 3 reads its
    // directory into it); the tree versions ignore it.
    virtual void SetDirectoryBuffer(std::vector<uint8_t> buffer) = 0;
    // Packed: 1 when open, 0 when the file is damaged (truncated header,
    // directory or name table); raises "ArchiveOpen: File not found '%s'."
    // when it cannot be opened. Folder: keeps the folder, 1.
    virtual int ArchiveOpen(const char* path) = 0;
    // Closes the file and frees the directory.
    virtual void Close() = 0;
    // The logical byte position that Select, Read and SeekSectors use.
    virtual uint32_t Tell() = 0;
    // The file descriptor, -1 when none.
    virtual int GetHandle() = 0;
    // Index of name among count entries, -1 when absent.
    virtual int Find(const ArchiveEntry* entries, uint32_t count, const char* name) = 0;
    // A read-only view of the member's stored bytes; null when absent, empty
    // or outside the file.
    virtual std::unique_ptr<MappedFile> Map(const char* name) = 0;
    // Makes the member current with the position at its data: 1, else 0
    // with no current member.
    virtual int Select(const char* name) = 0;
    virtual void EndSelect() = 0;
    virtual uint32_t GetStoredSize() = 0;
    // 0: stored as is (and 0 when none is current).
    virtual uint32_t GetUnpackedSize() = 0;
    // False when the current member's stored bytes lie outside the file.
    virtual bool SelectedInFile() = 0;
    // Throws the inflate error when the current member cannot be unpacked:
    // its stored bytes lie outside the file, or its unpacked size cannot
    // come from one deflate stream of that length. Allocates nothing.
    virtual void CheckDecodable() = 0;
    // Unpacks the current member into dst (unpacked-size bytes); throws the
    // version's inflate error. The position does not move.
    virtual void ReadDecode(void* dst) = 0;
    // Reads n bytes at the position, which advances: 1 when all were read.
    virtual int Read(void* dst, uint32_t n) = 0;
    // Find, then ReadEntry; absent: *got := 0, null.
    virtual void* ReadByName(const char* name, void* dst, uint32_t n, uint32_t* got) = 0;
    // n 0 means the stored size; reads n bytes from the entry's first byte.
    // Null with *got := 0 when the bytes cannot be read.
    virtual void* ReadEntry(const ArchiveEntry* entry, void* dst, uint32_t n, uint32_t* got) = 0;
    // Moves by 2048-byte sectors: origin 0 from the member's first sector,
    // 1 from the position; returns the new sector relative to the member.
    virtual int SeekSectors(int n, int origin) = 0;
    // *count := entry count; packed archives never return null.
    virtual const ArchiveEntry* GetDirectory(uint32_t* count) = 0;
    virtual const ArchiveEntry* GetCurrentEntry() = 0;
    // Writes the member to a new file: ExtractResult.
    virtual int Extract(const char* name, const char* destination) = 0;
    // Null for packed archives; the folder of a folder archive.
    virtual const char* GetFolder() = 0;

protected:
    ~Archive() override = default;
};
