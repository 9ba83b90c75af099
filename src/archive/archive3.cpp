#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "archive/packed_archive.hpp"
#include "archive/read_at.hpp"
#include "archive/saf_scramble.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "shell/exception.hpp"
#include "shell/misc.hpp"

namespace {

// One deflate stream cannot unpack to more than about 1032 bytes per byte.
constexpr uint64_t kMaxDeflateRatio = 1032;

const ArchiveEntry kNoEntries[1] = {};

} // namespace

Archive3::~Archive3() { Archive3::Close(); }

void Archive3::SetDirectoryBuffer(std::vector<uint8_t> buffer) { directoryBuffer_ = std::move(buffer); }

void Archive3::Close() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    pos_ = 0;
    current_ = -1;
    entries_.clear();
    entries_.shrink_to_fit();
    directoryBuffer_.clear();
}

uint64_t Archive3::FileSize() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

// An empty extent touches nothing, wherever it starts.
bool Archive3::InFile(const ArchiveEntry& e) const {
    return e.storedSize == 0 || e.sector * kSectorSize + e.storedSize <= FileSize();
}

size_t Archive3::ReadAt(uint64_t offset, void* dst, size_t n) const { return ReadFullAt(fd_, offset, dst, n); }

bool Archive3::ReadBlock(uint64_t offset, size_t n, std::vector<uint8_t>& out, bool scrambled) {
    if (out.size() < n)
        out.resize(n);
    if (ReadAt(offset, out.data(), n) != n)
        return false;
    if (scrambled)
        SafDescramble(std::span<uint8_t>(out.data(), n), offset);
    return true;
}

ArchiveEntry Archive3::ParseEntry(ByteReader& in) const {
    ArchiveEntry e;
    in.Bytes(e.name.data(), NameWidth());
    std::fill(e.name.begin() + NameWidth(), e.name.end(), ' ');
    e.sector = in.U32();
    e.storedSize = in.U32();
    e.unpackedSize = in.U32();
    return e;
}

bool Archive3::ReadTables(std::span<const uint8_t> header, uint64_t fileSize, bool scrambled) {
    uint32_t count = static_cast<uint32_t>(header[2] | (header[3] << 8));
    uint64_t bytes = uint64_t{count} * EntrySize();
    if (HeaderSize() + bytes > fileSize)
        return false;
    std::vector<uint8_t> raw = std::move(directoryBuffer_);
    directoryBuffer_.clear();
    if (!ReadBlock(HeaderSize(), static_cast<size_t>(bytes), raw, scrambled))
        return false;
    ByteReader in(std::span<const uint8_t>(raw.data(), static_cast<size_t>(bytes)));
    entries_.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        entries_.push_back(ParseEntry(in));
    return in.Ok();
}

int Archive3::ArchiveOpen(const char* path) {
    std::vector<uint8_t> buffer = std::move(directoryBuffer_); // version 3 reads into it
    Close();
    directoryBuffer_ = std::move(buffer);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        RaiseException("archive", __LINE__, ErrorExit, "ArchiveOpen: File not found '%s'.", path);
    fd_ = fd;
    uint64_t fileSize = FileSize();
    uint8_t header[8] = {};
    bool ok = ReadAt(0, header, HeaderSize()) == HeaderSize() &&
              ReadTables(std::span<const uint8_t>(header, HeaderSize()), fileSize, header[0] & 1);
    if (!ok) {
        DebugPrintf("ArchiveOpen: damaged archive '%s'\n", path);
        Close();
        return 0;
    }
    return 1;
}

bool Archive3::PaddedNameMatches(const ArchiveEntry& entry, std::string_view name, bool folder) const {
    const size_t width = NameWidth();
    std::array<char, 20> stored = entry.name;
    if (folder)
        stored[0] = static_cast<char>(stored[0] & 0x7F);
    size_t n = std::min(name.size(), width);
    for (size_t i = n; i < width; ++i) {
        if (stored[i] != ' ')
            return false;
    }
    return plat::CompareFoldCp932(std::string_view(stored.data(), n), name.substr(0, n)) == 0;
}

int Archive3::Find(const ArchiveEntry* entries, uint32_t count, const char* name) {
    if (!entries || !name)
        return -1;
    std::string_view wanted(name);
    for (uint32_t i = 0; i < count; ++i) {
        if (PaddedNameMatches(entries[i], wanted, false))
            return static_cast<int>(i);
    }
    return -1;
}

int Archive3::Select(const char* name) {
    current_ = Find(entries_.data(), static_cast<uint32_t>(entries_.size()), name);
    if (current_ < 0)
        return 0;
    pos_ = entries_[current_].sector * kSectorSize;
    return 1;
}

uint32_t Archive3::GetStoredSize() { return current_ < 0 ? 0 : entries_[current_].storedSize; }

uint32_t Archive3::GetUnpackedSize() { return current_ < 0 ? 0 : entries_[current_].unpackedSize; }

bool Archive3::SelectedInFile() { return current_ >= 0 && InFile(entries_[current_]); }

void Archive3::ThrowInflateError(const char* what) const {
    RaiseException("archive", __LINE__, ErrorExit, "%s::ReadDecode: inflate error '%s'.", DecodeErrorSource(),
                   what);
}

void Archive3::CheckDecodable() {
    if (current_ < 0)
        return;
    const ArchiveEntry& e = entries_[current_];
    if (!InFile(e))
        ThrowInflateError("data outside the archive");
    if (e.unpackedSize > kMaxDeflateRatio * e.storedSize)
        ThrowInflateError("unpacked size too large");
}

bool Archive3::Unpack(const ArchiveEntry& e, uint8_t* dst, std::string* error) const {
    if (e.unpackedSize > kMaxDeflateRatio * e.storedSize) {
        *error = "unpacked size too large";
        return false;
    }
    MappedFile view;
    const uint8_t* src = view.Attach(fd_, 0) ? view.Map(e.sector * kSectorSize, e.storedSize) : nullptr;
    if (!src) {
        *error = "data outside the archive";
        return false;
    }
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        *error = z.msg ? z.msg : "???";
        return false;
    }
    z.next_in = const_cast<Bytef*>(src);
    z.avail_in = e.storedSize;
    z.next_out = dst;
    z.avail_out = e.unpackedSize;
    int rc = inflate(&z, Z_NO_FLUSH);
    // A stream that ends early keeps its success; a stream cut short, or
    // one that fails, does not.
    bool ok = rc == Z_STREAM_END || (rc == Z_OK && z.avail_out == 0);
    if (!ok)
        *error = z.msg ? z.msg : "???";
    else if (z.avail_out > 0)
        std::memset(z.next_out, 0, z.avail_out);
    inflateEnd(&z);
    return ok;
}

void Archive3::ReadDecode(void* dst) {
    if (current_ < 0)
        return;
    CheckDecodable();
    std::string error;
    if (!Unpack(entries_[current_], static_cast<uint8_t*>(dst), &error))
        ThrowInflateError(error.c_str());
}

int Archive3::Read(void* dst, uint32_t n) {
    size_t got = ReadAt(pos_, dst, n);
    pos_ += got;
    return got == n ? 1 : 0;
}

void* Archive3::ReadEntry(const ArchiveEntry* entry, void* dst, uint32_t n, uint32_t* got) {
    if (got)
        *got = 0;
    if (!entry)
        return nullptr;
    if (n == 0)
        n = entry->storedSize;
    pos_ = entry->sector * kSectorSize;
    if (n != 0 && pos_ + n > FileSize())
        return nullptr;
    size_t read = ReadAt(pos_, dst, n);
    pos_ += read;
    if (read != n)
        return nullptr;
    if (got)
        *got = n;
    return dst;
}

void* Archive3::ReadByName(const char* name, void* dst, uint32_t n, uint32_t* got) {
    int index = Find(entries_.data(), static_cast<uint32_t>(entries_.size()), name);
    if (index < 0) {
        if (got)
            *got = 0;
        return nullptr;
    }
    return ReadEntry(&entries_[index], dst, n, got);
}

int Archive3::SeekSectors(int n, int origin) {
    if (current_ < 0)
        return 0;
    const int64_t first = entries_[current_].sector;
    int64_t target;
    if (origin == 0)
        target = (first + n) * static_cast<int64_t>(kSectorSize);
    else if (origin == 1)
        target = static_cast<int64_t>(pos_) + int64_t{n} * static_cast<int64_t>(kSectorSize);
    else
        return 0;
    if (target < 0)
        return 0;
    pos_ = static_cast<uint64_t>(target);
    return static_cast<int>(target / static_cast<int64_t>(kSectorSize) - first);
}

const ArchiveEntry* Archive3::GetDirectory(uint32_t* count) {
    if (count)
        *count = static_cast<uint32_t>(entries_.size());
    return entries_.empty() ? kNoEntries : entries_.data();
}

const ArchiveEntry* Archive3::GetCurrentEntry() { return current_ < 0 ? nullptr : &entries_[current_]; }

std::unique_ptr<MappedFile> Archive3::Map(const char* name) {
    int index = Find(entries_.data(), static_cast<uint32_t>(entries_.size()), name);
    if (index < 0)
        return nullptr;
    const ArchiveEntry& e = entries_[index];
    auto view = std::make_unique<MappedFile>();
    if (!view->Attach(fd_, 0) || !view->Map(e.sector * kSectorSize, e.storedSize))
        return nullptr;
    return view;
}

int Archive3::Extract(const char* name, const char* destination) {
    int index = Find(entries_.data(), static_cast<uint32_t>(entries_.size()), name);
    if (index < 0)
        return ExtractNotFound;
    plat::fs::path dest(destination);
    if (dest.has_parent_path() && !plat::IsDirectory(dest.parent_path()))
        return ExtractCannotCreate;
    const ArchiveEntry& e = entries_[index];
    if (!InFile(e))
        return ExtractUnpackFailed;
    std::vector<uint8_t> bytes;
    if (e.unpackedSize != 0) {
        if (e.unpackedSize > kMaxDeflateRatio * e.storedSize)
            return ExtractUnpackFailed;
        bytes.resize(e.unpackedSize);
        std::string error;
        if (!Unpack(e, bytes.data(), &error))
            return ExtractUnpackFailed;
    } else {
        bytes.resize(e.storedSize);
        if (ReadAt(e.sector * kSectorSize, bytes.data(), bytes.size()) != bytes.size())
            return ExtractUnpackFailed;
    }
    return plat::WriteFileAtomic(dest, bytes) ? ExtractDone : ExtractCannotCreate;
}
