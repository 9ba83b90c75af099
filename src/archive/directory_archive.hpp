// A folder of loose files behind the archive interface. A member name is a
// path under the folder, resolved case-insensitively with "\" read as "/";
// ".." and absolute names are refused. The selected member is an open file
// whose own position is the archive's position.
#pragma once

#include <string>
#include <vector>

#include "archive/archive.hpp"

class DirectoryArchive : public Archive {
public:
    DirectoryArchive() = default;

    void SetDirectoryBuffer(std::vector<uint8_t> buffer) override { buffer_ = std::move(buffer); }
    // Keeps folder, found case-insensitively when it exists; a folder that
    // does not exist is kept as given and simply has no members.
    int ArchiveOpen(const char* folder) override;
    void Close() override;
    uint32_t Tell() override { return static_cast<uint32_t>(pos_); }
    int GetHandle() override { return fd_; }
    int Find(const ArchiveEntry*, uint32_t, const char*) override { return -1; }
    std::unique_ptr<MappedFile> Map(const char* name) override;
    // Opens a regular file only: a folder or a FIFO is not a member.
    int Select(const char* name) override;
    void EndSelect() override;
    uint32_t GetStoredSize() override;
    uint32_t GetUnpackedSize() override { return 0; }
    bool SelectedInFile() override { return fd_ >= 0; }
    void CheckDecodable() override {}
    void ReadDecode(void*) override {}
    int Read(void* dst, uint32_t n) override;
    void* ReadByName(const char*, void*, uint32_t, uint32_t* got) override;
    // Reads the open member from its start, whatever entry is given.
    void* ReadEntry(const ArchiveEntry* entry, void* dst, uint32_t n, uint32_t* got) override;
    int SeekSectors(int n, int origin) override;
    const ArchiveEntry* GetDirectory(uint32_t* count) override;
    const ArchiveEntry* GetCurrentEntry() override { return nullptr; }
    int Extract(const char* name, const char* destination) override;
    const char* GetFolder() override { return hasFolder_ ? folder_.c_str() : nullptr; }

protected:
    ~DirectoryArchive() override;

private:
    size_t ReadAt(uint64_t offset, void* dst, size_t n) const;

    std::string folder_;
    bool hasFolder_ = false;
    int fd_ = -1;
    uint64_t pos_ = 0;
    std::vector<uint8_t> buffer_;
};
