// The loader functions every resource read goes through. A null archive is
// an archive without members. Errors are ExceptionHandles with source
// "archive": "File not found '%s'." for a missing or empty member, "File
// read error '%s'." for a member whose bytes cannot be read, and the
// version's inflate error for a member that cannot be unpacked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive.hpp"

// Opens a ".saf" archive of version 3 to 6 (the path found case-
// insensitively). Null for a missing file, a folder, a file shorter than 4
// bytes, another version or a damaged header or directory. Raises
// "ArchiveOpen: File not found '%s'." when the file vanishes while opening.
Archive* CreateArchive(const char* path);
// A folder archive; a null folder makes one that is not opened.
Archive* CreateDirectoryArchive(const char* folder);
// Close and Release; null does nothing. Returns 0.
int CloseArchive(Archive* archive);

struct ArchiveCloser {
    void operator()(Archive* archive) const { CloseArchive(archive); }
};
using ArchivePtr = std::unique_ptr<Archive, ArchiveCloser>;

int GetArchiveHandle(Archive* archive);
uint32_t GetArchivePosition(Archive* archive);
// Null for a folder archive (callers tell the kinds apart by it).
const ArchiveEntry* GetArchiveDirectory(Archive* archive, uint32_t* count);
// Null for a packed archive; the folder of a folder archive.
const char* GetArchiveFolder(Archive* archive);
int ArchiveFileExists(Archive* archive, const char* name);
// ArchiveFileExists; when found, name goes to out. A name holding "/" or
// "\" goes to out first, whatever the result.
int FindArchiveMember(Archive* archive, const char* name, std::string* out);
// Selects the member (it stays selected): its unpacked size, or its stored
// size when stored plain; 0 when absent.
uint32_t SelectArchiveFile(Archive* archive, const char* name);
void EndArchiveSelect(Archive* archive);
// The selected member: unpacked whole when compressed (dst holds the
// unpacked size), else n bytes read. Returns 1 when read.
int ReadSelectedFile(Archive* archive, void* dst, uint32_t n);

// The whole member, unpacked. *size := its size.
std::vector<uint8_t> LoadArchiveFile(Archive* archive, const char* name, uint64_t* size = nullptr);
// The whole member followed by one NUL; *size := member size + 1.
std::vector<char> LoadArchiveText(Archive* archive, const char* name, uint64_t* size = nullptr);
