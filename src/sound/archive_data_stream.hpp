// One member of an archive as a byte stream. The stream reads its own
// extent with pread on its own duplicate of the archive's descriptor, so it
// never depends on the archive's current member or position, and several
// streams on one archive interleave freely.
#pragma once

#include <cstdint>

#include "sound/data_stream.hpp"

class ArchiveDataStream : public DataStream {
public:
    // Holds a reference on a packed archive; a folder archive gets a folder
    // archive of its own on the same folder.
    explicit ArchiveDataStream(Archive* archive);

    // 1 when the member exists and is stored plain; a compressed member is
    // refused (it would have to be unpacked whole).
    int Open(const char* name) override;
    int Close() override;
    uint32_t Read(void* dst, uint32_t bytes) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Tell() override { return position_; }
    uint64_t GetSize() override { return size_; }

protected:
    ~ArchiveDataStream() override;

private:
    Archive* archive_ = nullptr;
    int fd_ = -1;
    uint64_t start_ = 0;
    uint64_t size_ = 0;
    int64_t position_ = 0;
};

ArchiveDataStream* NewArchiveDataStream(Archive* archive);
