/*
 * Implements the loose-file and memory streams, plus the clamped seek and positional read that the
 * file and archive streams share. FileDataStream turns a name into the descriptor of a regular
 * file and records its size at open time. Each stream keeps its own position instead of using the
 * descriptor's offset, so reading is a matter of checking the position against the size, copying
 * and advancing.
 */
#include "sound/data_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "archive/read_at.hpp"
#include "platform/files.hpp"

int64_t ClampedSeek(int64_t position, uint64_t size, int64_t offset, int origin) {
    // Capping end at half the range keeps base + offset below from overflowing, since neither term
    // can exceed end + 1.
    const int64_t end = static_cast<int64_t>(std::min<uint64_t>(size, INT64_MAX / 2));
    int64_t base;
    switch (origin) {
    case SeekSet:
        base = 0;
        break;
    case SeekCur:
        base = position;
        break;
    case SeekEnd:
        base = end;
        break;
    default:
        return position;
    }
    // An offset one past the whole extent already reaches either limit. With size 100 and position
    // 40, SeekCur by -500 becomes -101, the sum is -61 and the result is 0.
    offset = std::clamp<int64_t>(offset, -end - 1, end + 1);
    return std::clamp<int64_t>(base + offset, 0, end);
}

uint32_t ReadExtent(int fd, uint64_t start, uint64_t size, int64_t& position, void* dst,
                    uint32_t bytes) {
    if (fd < 0 || position < 0 || static_cast<uint64_t>(position) >= size)
        return 0;
    const uint64_t left = size - static_cast<uint64_t>(position);
    // With size 100 and position 90, a request for 32 bytes is cut to 10.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(bytes, left));
    const size_t got = ReadFullAt(fd, start + static_cast<uint64_t>(position), dst, want);
    position += static_cast<int64_t>(got);
    return static_cast<uint32_t>(got);
}

// ------------------------------------------------------------ file stream

FileDataStream* NewFileDataStream() { return new FileDataStream(); }

FileDataStream::~FileDataStream() { Close(); }

int FileDataStream::Open(const char* name) {
    Close();
    if (!name)
        return 0;
    std::string_view path(name);
    size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos)
        return Open(".", name);
    std::string folder(path.substr(0, slash));
    std::string member(path.substr(slash + 1));
    // A name such as "/a.ogg" leaves an empty folder, which means the root and not the current
    // directory.
    return Open(folder.empty() ? "/" : folder.c_str(), member.c_str());
}

int FileDataStream::Open(const char* folder, const char* member) {
    Close();
    if (!folder || !member)
        return 0;
    auto dir = plat::FindFile(folder);
    if (!dir)
        return 0;
    auto file = plat::ResolveMember(*dir, member);
    if (!file)
        return 0;
    // O_NONBLOCK keeps the open from hanging on a FIFO before fstat can reject it.
    int fd = ::open(file->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return 0;
    }
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    position_ = 0;
    return 1;
}

int FileDataStream::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = 0;
    position_ = 0;
    return 1;
}

uint32_t FileDataStream::Read(void* dst, uint32_t bytes) {
    return ReadExtent(fd_, 0, size_, position_, dst, bytes);
}

int64_t FileDataStream::Seek(int64_t offset, int origin) {
    position_ = ClampedSeek(position_, size_, offset, origin);
    return position_;
}

// ---------------------------------------------------------- memory stream

uint32_t MemoryDataStream::Read(void* dst, uint32_t bytes) {
    if (position_ < 0 || static_cast<uint64_t>(position_) >= bytes_.size())
        return 0;
    size_t n = std::min<size_t>(bytes, bytes_.size() - static_cast<size_t>(position_));
    std::memcpy(dst, bytes_.data() + position_, n);
    position_ += static_cast<int64_t>(n);
    return static_cast<uint32_t>(n);
}

int64_t MemoryDataStream::Seek(int64_t offset, int origin) {
    position_ = ClampedSeek(position_, bytes_.size(), offset, origin);
    return position_;
}
