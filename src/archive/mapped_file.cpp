/*
 * Keeps one shared mapping of a file, over a descriptor that is either borrowed through Attach or
 * owned through Open. Both start by closing what was held, and Map drops the previous view before
 * any check, so a pointer from an earlier Map is dead even when the new call fails. Growth goes
 * through the extend_ callback.
 */
#include "archive/mapped_file.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

constexpr size_t kZeroChunk = 32768;
const uint8_t kZeros[kZeroChunk] = {};

uint64_t PageSize() {
    static const uint64_t size = [] {
        long v = sysconf(_SC_PAGESIZE);
        return v > 0 ? static_cast<uint64_t>(v) : 4096u;
    }();
    return size;
}

} // namespace

bool WriteZeroBytes(int fd, uint64_t offset, uint64_t n) {
    while (n > 0) {
        size_t piece = static_cast<size_t>(std::min<uint64_t>(n, kZeroChunk));
        ssize_t written = pwrite(fd, kZeros, piece, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        offset += static_cast<uint64_t>(written);
        n -= static_cast<uint64_t>(written);
    }
    return true;
}

MappedFile::~MappedFile() { Close(); }

void MappedFile::Unmap() {
    // munmap needs the page-aligned start, so view_ is kept apart from data_.
    if (view_)
        munmap(view_, viewLength_);
    view_ = nullptr;
    viewLength_ = 0;
    data_ = nullptr;
    length_ = 0;
}

int MappedFile::Close() {
    Unmap();
    if (ownsFile_ && fd_ >= 0)
        close(fd_);
    fd_ = -1;
    ownsFile_ = false;
    fileSize_ = 0;
    writable_ = 0;
    return 1;
}

int MappedFile::Attach(int fd, int mode) {
    Close();
    if (mode != 0 && mode != 1)
        return 0;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return 0;
    fd_ = fd;
    fileSize_ = static_cast<uint64_t>(st.st_size);
    writable_ = mode;
    return 1;
}

int MappedFile::Open(const char* path, int mode) {
    Close();
    if (mode != 0 && mode != 1)
        return 0;
    int flags = mode == 0 ? O_RDONLY : (O_RDWR | O_CREAT);
    int fd = open(path, flags | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    if (!Attach(fd, mode)) {
        close(fd);
        return 0;
    }
    // Set only after Attach, whose Close clears the flag.
    ownsFile_ = true;
    return 1;
}

uint8_t* MappedFile::Map(uint64_t offset, uint32_t length) {
    Unmap();
    if (fd_ < 0 || length == 0)
        return nullptr;
    uint64_t end = offset + length;
    // A sum that wrapped past 64 bits comes out below offset.
    if (end < offset)
        return nullptr;
    if (end > fileSize_) {
        if (!writable_)
            return nullptr;
        // With no callback set the file cannot grow. ftruncate then fixes the length at exactly
        // end, and the fstat below confirms it.
        if (!extend_ || !extend_(fd_, fileSize_, end - fileSize_) ||
            ftruncate(fd_, static_cast<off_t>(end)) != 0)
            return nullptr;
        struct stat st;
        if (fstat(fd_, &st) != 0)
            return nullptr;
        fileSize_ = static_cast<uint64_t>(st.st_size);
        if (end > fileSize_)
            return nullptr;
    }
    // mmap takes only page-aligned offsets. With 4096-byte pages, offset 5000 and length 100 give
    // base 4096, span 1004 and data_ 904 bytes into the view.
    uint64_t base = offset - offset % PageSize();
    size_t span = static_cast<size_t>(end - base);
    int prot = writable_ ? (PROT_READ | PROT_WRITE) : PROT_READ;
    void* view = mmap(nullptr, span, prot, MAP_SHARED, fd_, static_cast<off_t>(base));
    if (view == MAP_FAILED)
        return nullptr;
    view_ = view;
    viewLength_ = span;
    data_ = static_cast<uint8_t*>(view) + (offset - base);
    length_ = length;
    return data_;
}
