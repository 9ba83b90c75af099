// The packed ".saf" archives. Archive3 carries what every version shares
// (file, position, directory, reading and unpacking); the tree versions
// change how the directory is read and how a name is found.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.hpp"
#include "archive/byte_reader.hpp"

class Archive3 : public Archive {
public:
    Archive3() = default;

    void SetDirectoryBuffer(std::vector<uint8_t> buffer) override;
    int ArchiveOpen(const char* path) override;
    void Close() override;
    uint32_t Tell() override { return static_cast<uint32_t>(pos_); }
    int GetHandle() override { return fd_; }
    int Find(const ArchiveEntry* entries, uint32_t count, const char* name) override;
    std::unique_ptr<MappedFile> Map(const char* name) override;
    int Select(const char* name) override;
    void EndSelect() override {}
    uint32_t GetStoredSize() override;
    uint32_t GetUnpackedSize() override;
    bool SelectedInFile() override;
    void CheckDecodable() override;
    void ReadDecode(void* dst) override;
    int Read(void* dst, uint32_t n) override;
    void* ReadByName(const char* name, void* dst, uint32_t n, uint32_t* got) override;
    void* ReadEntry(const ArchiveEntry* entry, void* dst, uint32_t n, uint32_t* got) override;
    int SeekSectors(int n, int origin) override;
    const ArchiveEntry* GetDirectory(uint32_t* count) override;
    const ArchiveEntry* GetCurrentEntry() override;
    int Extract(const char* name, const char* destination) override;
    const char* GetFolder() override { return nullptr; }

protected:
    ~Archive3() override;

    virtual uint32_t HeaderSize() const { return 4; }
    virtual uint32_t EntrySize() const { return 24; }
    virtual uint32_t NameWidth() const { return 12; }
    virtual const char* DecodeErrorSource() const { return "Archive3"; }
    virtual ArchiveEntry ParseEntry(ByteReader& in) const;
    // Reads what follows the header: the directory, and for version 6 the
    // name table. False when the file is too short for them.
    virtual bool ReadTables(std::span<const uint8_t> header, uint64_t fileSize, bool scrambled);

    // Reads n bytes at offset into out (descrambled when asked); false when
    // the file holds fewer.
    bool ReadBlock(uint64_t offset, size_t n, std::vector<uint8_t>& out, bool scrambled);
    // Space-padded name compare on the name width, in place.
    bool PaddedNameMatches(const ArchiveEntry& entry, std::string_view name, bool folder) const;
    [[noreturn]] void ThrowInflateError(const char* what) const;

    std::vector<ArchiveEntry> entries_;

private:
    uint64_t FileSize() const;
    bool InFile(const ArchiveEntry& e) const;
    size_t ReadAt(uint64_t offset, void* dst, size_t n) const;
    // Unpacks e into dst (e.unpackedSize bytes); false with the message.
    bool Unpack(const ArchiveEntry& e, uint8_t* dst, std::string* error) const;

    int fd_ = -1;
    uint64_t pos_ = 0;
    int32_t current_ = -1;
    std::vector<uint8_t> directoryBuffer_;
};

// Directory tree of 24-byte entries with 12-byte names.
class Archive4 : public Archive3 {
public:
    void SetDirectoryBuffer(std::vector<uint8_t>) override {}
    int Find(const ArchiveEntry* entries, uint32_t count, const char* name) override;

protected:
    ~Archive4() override = default;
    const char* DecodeErrorSource() const override { return "Archive3"; }
    // Folder components ignore bit 7 of the entry's first name byte; the
    // final name keeps it.
    virtual bool EntryMatches(const ArchiveEntry& entry, std::string_view name, bool folder) const;
};

// Directory tree of 32-byte entries with 20-byte names.
class Archive5 : public Archive4 {
protected:
    ~Archive5() override = default;
    uint32_t EntrySize() const override { return 32; }
    uint32_t NameWidth() const override { return 20; }
    const char* DecodeErrorSource() const override { return "Archive5"; }
};

// Directory tree of 16-byte entries whose names live in a name table.
class Archive6 : public Archive4 {
public:
    void Close() override;

protected:
    ~Archive6() override = default;
    uint32_t HeaderSize() const override { return 8; }
    uint32_t EntrySize() const override { return 16; }
    const char* DecodeErrorSource() const override { return "Archive6"; }
    ArchiveEntry ParseEntry(ByteReader& in) const override;
    bool ReadTables(std::span<const uint8_t> header, uint64_t fileSize, bool scrambled) override;
    bool EntryMatches(const ArchiveEntry& entry, std::string_view name, bool folder) const override;

private:
    std::vector<uint8_t> names_; // the table plus one NUL
    uint32_t namesSize_ = 0;
};
