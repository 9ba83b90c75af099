/*
 * Picks the archive class from the file's version byte and wraps member access in plain functions
 * that accept a null archive. Access follows one order: select a member, ask its size, read or
 * decode it, end the selection. LoadMember runs the whole sequence, while SelectArchiveFile,
 * ReadSelectedFile and EndArchiveSelect leave the steps to the caller. An unpacked size of 0 marks
 * a member stored plain.
 */
#include "archive/archive_loader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "archive/directory_archive.hpp"
#include "archive/packed_archive.hpp"
#include "archive/read_at.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "shell/exception.hpp"

namespace {

constexpr uint32_t kVersion3EntrySize = 24;

// Releases a half-opened archive on a failed open or an exception; setting the pointer to null
// hands ownership on.
struct ReleaseGuard {
    Archive* archive;
    ~ReleaseGuard() {
        if (archive)
            archive->Release();
    }
};

// Ends the selection on each way out of LoadMember once Select has succeeded, exceptions included.
struct EndSelectGuard {
    Archive* archive;
    ~EndSelectGuard() { archive->EndSelect(); }
};

// Selects name and reads it whole into a buffer of size + extra bytes.
template <typename Byte>
std::vector<Byte> LoadMember(Archive* archive, const char* name, size_t extra) {
    if (!archive || !archive->Select(name))
        RaiseException("archive", __LINE__, ErrorExit, "File not found '%s'.", name ? name : "");
    EndSelectGuard selected{archive};
    const uint32_t unpacked = archive->GetUnpackedSize();
    const uint64_t size = unpacked != 0 ? unpacked : archive->GetStoredSize();
    if (size == 0)
        RaiseException("archive", __LINE__, ErrorExit, "File not found '%s'.", name ? name : "");
    // Checked before the buffer is allocated, so a member that fails costs no memory of its
    // claimed size.
    if (!archive->SelectedInFile())
        RaiseException("archive", __LINE__, ErrorExit, "File read error '%s'.", name);
    if (unpacked != 0)
        archive->CheckDecodable();
    // The vector starts zeroed, and the sum is 64-bit: a size of 10 with 1 extra gives 11 bytes,
    // of which the read is meant for the first 10.
    std::vector<Byte> buffer(static_cast<size_t>(size + extra));
    if (unpacked != 0)
        archive->ReadDecode(buffer.data());
    else if (!archive->Read(buffer.data(), static_cast<uint32_t>(size)))
        RaiseException("archive", __LINE__, ErrorExit, "File read error '%s'.", name);
    return buffer;
}

// Steps over two-byte Shift-JIS characters whole, because a trail byte can equal a backslash: 0x83
// 0x5C is one character, not a separator.
bool HasSeparator(std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(name[i]);
        if (plat::IsSjisLead(b) && i + 1 < name.size())
            ++i;
        else if (b == '/' || b == '\\')
            return true;
    }
    return false;
}

} // namespace

Archive* CreateArchive(const char* path) {
    if (!path)
        return nullptr;
    auto found = plat::FindFile(path);
    if (!found)
        return nullptr;
    uint8_t header[4];
    {
        int fd = open(found->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        struct stat st;
        // A folder can be opened read-only too, so the file type has to be tested.
        bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadFullAt(fd, 0, header, 4) == 4;
        close(fd);
        if (!ok)
            return nullptr;
    }
    // Little-endian: bytes 0x34 0x12 give 0x1234.
    const uint32_t count = static_cast<uint32_t>(header[2] | (header[3] << 8));
    Archive* archive = nullptr;
    switch (header[1]) {
    case 3:
        archive = new Archive3();
        // Version 3 gets its directory buffer before ArchiveOpen runs; the 16-bit count limits it
        // to 65535 * 24 = 1572840 bytes.
        archive->SetDirectoryBuffer(std::vector<uint8_t>(size_t{count} * kVersion3EntrySize));
        break;
    case 4:
        archive = new Archive4();
        break;
    case 5:
        archive = new Archive5();
        break;
    case 6:
        archive = new Archive6();
        break;
    default:
        return nullptr;
    }
    ReleaseGuard guard{archive};
    if (!archive->ArchiveOpen(found->c_str()))
        return nullptr;
    guard.archive = nullptr;
    return archive;
}

Archive* CreateDirectoryArchive(const char* folder) {
    Archive* archive = new DirectoryArchive();
    if (folder)
        archive->ArchiveOpen(folder);
    return archive;
}

int CloseArchive(Archive* archive) {
    if (!archive)
        return 0;
    archive->Close();
    archive->Release();
    return 0;
}

int GetArchiveHandle(Archive* archive) { return archive ? archive->GetHandle() : -1; }

uint32_t GetArchivePosition(Archive* archive) { return archive ? archive->Tell() : 0; }

const ArchiveEntry* GetArchiveDirectory(Archive* archive, uint32_t* count) {
    if (!archive) {
        if (count)
            *count = 0;
        return nullptr;
    }
    return archive->GetDirectory(count);
}

const char* GetArchiveFolder(Archive* archive) { return archive ? archive->GetFolder() : nullptr; }

// Tests by a real Select, ended at once when it succeeds.
int ArchiveFileExists(Archive* archive, const char* name) {
    if (!archive || !name || !archive->Select(name))
        return 0;
    archive->EndSelect();
    return 1;
}

int FindArchiveMember(Archive* archive, const char* name, std::string* out) {
    if (!name)
        return 0;
    // A bare name that is not found leaves out unchanged.
    if (out && HasSeparator(name))
        *out = name;
    if (!ArchiveFileExists(archive, name))
        return 0;
    if (out)
        *out = name;
    return 1;
}

// An empty member also gives 0 yet is selected, so a result of 0 does not prove that the member is
// absent.
uint32_t SelectArchiveFile(Archive* archive, const char* name) {
    if (!archive || !name || !archive->Select(name))
        return 0;
    uint32_t unpacked = archive->GetUnpackedSize();
    return unpacked != 0 ? unpacked : archive->GetStoredSize();
}

void EndArchiveSelect(Archive* archive) {
    if (archive)
        archive->EndSelect();
}

// For a packed member n is ignored, so dst must be sized from SelectArchiveFile's result.
int ReadSelectedFile(Archive* archive, void* dst, uint32_t n) {
    if (!archive)
        return 0;
    if (archive->GetUnpackedSize() != 0) {
        archive->ReadDecode(dst);
        return 1;
    }
    return archive->Read(dst, n);
}

std::vector<uint8_t> LoadArchiveFile(Archive* archive, const char* name, uint64_t* size) {
    std::vector<uint8_t> bytes = LoadMember<uint8_t>(archive, name, 0);
    if (size)
        *size = bytes.size();
    return bytes;
}

std::vector<char> LoadArchiveText(Archive* archive, const char* name, uint64_t* size) {
    std::vector<char> text = LoadMember<char>(archive, name, 1);
    // back() is valid because LoadMember was asked for one extra byte; a 10-byte member reports a
    // size of 11.
    text.back() = '\0';
    if (size)
        *size = text.size();
    return text;
}
