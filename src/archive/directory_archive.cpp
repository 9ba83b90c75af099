/*
 * Serves members from loose files: Select resolves a name under the folder and leaves its
 * descriptor in fd_, on which the size, read and seek calls then work. The position lives in pos_
 * and not in the descriptor, since reads pass an explicit offset. ArchiveOpen must come first, as
 * without a folder Select, Map and Extract fail. Map and Extract resolve their own name and leave
 * the selection alone.
 */
#include "archive/directory_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "archive/read_at.hpp"
#include "platform/files.hpp"

DirectoryArchive::~DirectoryArchive() { DirectoryArchive::Close(); }

int DirectoryArchive::ArchiveOpen(const char* folder) {
    Close();
    if (!folder)
        return 1;
    auto found = plat::FindFile(folder);
    folder_ = found ? found->string() : std::string(folder);
    hasFolder_ = true;
    return 1;
}

void DirectoryArchive::Close() {
    EndSelect();
    folder_.clear();
    hasFolder_ = false;
}

int DirectoryArchive::Select(const char* name) {
    // The old selection goes first, so a failed Select leaves nothing selected.
    EndSelect();
    if (!hasFolder_ || !name)
        return 0;
    auto path = plat::ResolveMember(folder_, name);
    if (!path)
        return 0;
    // O_NONBLOCK keeps a FIFO from blocking the open; fstat then refuses it.
    int fd = open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    fd_ = fd;
    pos_ = 0;
    return 1;
}

void DirectoryArchive::EndSelect() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    pos_ = 0;
}

uint32_t DirectoryArchive::GetStoredSize() {
    struct stat st;
    // A size that does not fit 32 bits is reported as 0 instead of being cut short.
    if (fd_ < 0 || fstat(fd_, &st) != 0 || st.st_size < 0 || uint64_t(st.st_size) > UINT32_MAX)
        return 0;
    return static_cast<uint32_t>(st.st_size);
}

size_t DirectoryArchive::ReadAt(uint64_t offset, void* dst, size_t n) const { return ReadFullAt(fd_, offset, dst, n); }

int DirectoryArchive::Read(void* dst, uint32_t n) {
    if (fd_ < 0)
        return 0;
    size_t got = ReadAt(pos_, dst, n);
    // A short read still moves the position by what arrived, although the call returns 0.
    pos_ += got;
    return got == n ? 1 : 0;
}

void* DirectoryArchive::ReadByName(const char*, void*, uint32_t, uint32_t* got) {
    if (got)
        *got = 0;
    return nullptr;
}

void* DirectoryArchive::ReadEntry(const ArchiveEntry*, void* dst, uint32_t n, uint32_t* got) {
    if (got)
        *got = 0;
    if (fd_ < 0)
        return nullptr;
    // A length of 0 asks for the whole member; an empty file then succeeds with dst and a count of
    // 0.
    if (n == 0)
        n = GetStoredSize();
    size_t read = ReadAt(0, dst, n);
    pos_ = read;
    if (read != n)
        return nullptr;
    if (got)
        *got = n;
    return dst;
}

// Returns the new position in whole sectors, rounded down, while pos_ keeps any remainder from a
// move relative to mid-sector. A target past the end is accepted; a later Read there gets no
// bytes.
int DirectoryArchive::SeekSectors(int n, int origin) {
    if (fd_ < 0)
        return 0;
    int64_t target;
    if (origin == 0)
        target = int64_t{n} * int64_t{kSectorSize};
    else if (origin == 1)
        target = static_cast<int64_t>(pos_) + int64_t{n} * int64_t{kSectorSize};
    else
        return 0;
    if (target < 0)
        return 0;
    pos_ = static_cast<uint64_t>(target);
    return static_cast<int>(target / int64_t{kSectorSize});
}

const ArchiveEntry* DirectoryArchive::GetDirectory(uint32_t* count) {
    if (count)
        *count = 0;
    return nullptr;
}

std::unique_ptr<MappedFile> DirectoryArchive::Map(const char* name) {
    if (!hasFolder_ || !name)
        return nullptr;
    auto path = plat::ResolveMember(folder_, name);
    if (!path)
        return nullptr;
    auto view = std::make_unique<MappedFile>();
    // The size is checked before the cast to 32 bits. An empty file yields null, because
    // MappedFile::Map refuses a length of 0.
    if (!view->Open(path->c_str(), 0) || view->FileSize() > UINT32_MAX ||
        !view->Map(0, static_cast<uint32_t>(view->FileSize())))
        return nullptr;
    return view;
}

int DirectoryArchive::Extract(const char* name, const char* destination) {
    if (!hasFolder_ || !name)
        return ExtractNotFound;
    auto path = plat::ResolveMember(folder_, name);
    if (!path)
        return ExtractNotFound;
    plat::fs::path dest(destination);
    // A missing parent folder is not created; a bare file name has no parent and passes.
    if (dest.has_parent_path() && !plat::IsDirectory(dest.parent_path()))
        return ExtractCannotCreate;
    auto bytes = plat::ReadFile(*path);
    if (!bytes)
        return ExtractNotFound;
    return plat::WriteFileAtomic(dest, *bytes) ? ExtractDone : ExtractCannotCreate;
}
