// A view of a file mapped into memory. One view at a time; a writable view
// past the end of the file grows the file first.
#pragma once

#include <cstddef>
#include <cstdint>

// Appends n zero bytes to fd at offset; false when a write writes nothing.
bool WriteZeroBytes(int fd, uint64_t offset, uint64_t n);

class MappedFile {
public:
    using ExtendFn = bool (*)(int fd, uint64_t offset, uint64_t n);

    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // Releases what the object held, then records fd and its current size;
    // the descriptor stays the caller's. Mode 0 read-only, 1 read-write;
    // another mode, or an fd that cannot be stat'ed, returns 0.
    int Attach(int fd, int mode);
    // Opens path (mode 0: must exist, read-only; mode 1: read-write, made
    // when absent) and attaches it; the object then owns the descriptor.
    // Returns 0 when it cannot be opened.
    int Open(const char* path, int mode);

    // Maps [offset, offset + length) and returns its first byte. A writable
    // file shorter than the range is extended with zeros first. Returns null
    // for a length of 0, for a read-only range past the end of the file
    // (touching it would be a SIGBUS) and when the mapping fails.
    uint8_t* Map(uint64_t offset, uint32_t length);
    // Unmaps the view and closes an owned descriptor; returns 1.
    int Close();

    uint8_t* Data() const { return data_; }
    uint32_t Length() const { return length_; }
    uint64_t FileSize() const { return fileSize_; }
    void SetExtend(ExtendFn extend) { extend_ = extend; }

private:
    void Unmap();

    void* view_ = nullptr;
    size_t viewLength_ = 0;
    int fd_ = -1;
    uint64_t fileSize_ = 0;
    int writable_ = 0;
    bool ownsFile_ = false;
    uint8_t* data_ = nullptr;
    uint32_t length_ = 0;
    ExtendFn extend_ = WriteZeroBytes;
};
