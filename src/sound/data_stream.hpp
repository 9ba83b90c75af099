// Byte streams a sound source decodes from: a loose file, one member of an
// archive, or bytes in memory. Reference counted; made on the main thread,
// read on the sound thread under the sound lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/ref_counted.hpp"

class Archive;

enum SeekOrigin : int {
    SeekSet = 0,
    SeekCur = 1,
    SeekEnd = 2,
};

class DataStream : public RefCounted {
public:
    // Opens the named file or member, closing a previous one first: 1 or 0.
    virtual int Open(const char* name) = 0;
    virtual int Close() = 0;
    // Bytes read: short at the end, 0 there or on an error.
    virtual uint32_t Read(void* dst, uint32_t bytes) = 0;
    // Positions are clamped to [0, size]; returns the new position.
    virtual int64_t Seek(int64_t offset, int origin) = 0;
    virtual int64_t Tell() = 0;
    virtual uint64_t GetSize() = 0;

protected:
    ~DataStream() override = default;
};

// Clamps a seek to [0, size]; other origins leave the position.
int64_t ClampedSeek(int64_t position, uint64_t size, int64_t offset, int origin);
// Reads up to bytes of the extent [start, start + size) of fd from position,
// which advances by the bytes read.
uint32_t ReadExtent(int fd, uint64_t start, uint64_t size, int64_t& position, void* dst,
                    uint32_t bytes);

// A loose file. Open (name) splits the name at its last '/' into a folder
// (found with plat::FindFile) and a member (plat::ResolveMember).
class FileDataStream : public DataStream {
public:
    int Open(const char* name) override;
    // The folder is a path the program built; the member comes from data and
    // never leaves the folder.
    int Open(const char* folder, const char* member);
    int Close() override;
    uint32_t Read(void* dst, uint32_t bytes) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Tell() override { return position_; }
    uint64_t GetSize() override { return size_; }

protected:
    ~FileDataStream() override;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    int64_t position_ = 0;
};

// Bytes held in memory (fuzzing and tests); Open ignores the name.
class MemoryDataStream : public DataStream {
public:
    explicit MemoryDataStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int Open(const char*) override {
        position_ = 0;
        return 1;
    }
    int Close() override {
        position_ = 0;
        return 1;
    }
    uint32_t Read(void* dst, uint32_t bytes) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Tell() override { return position_; }
    uint64_t GetSize() override { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
};

// A closed FileDataStream with count 1.
FileDataStream* NewFileDataStream();
