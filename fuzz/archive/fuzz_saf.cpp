// The input is an archive file: open it, look up a fixed list of names,
// load them and read every directory entry.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/archive_loader.hpp"
#include "shell/exception.hpp"

namespace {

// The names vary letter case, slash direction, doubled, leading and trailing slashes and a drive
// prefix. The escaped name has 0x5C, the backslash byte, as the second half of a two-byte
// character, so a bytewise split on separators would cut it.
const char* const kNames[] = {
    "SUBMIT.WAV", "CANCEL.WAV", "SYSTEM", "bgm/x.ogg", "BGM\\X.OGG", "a.ogg", "x.ogg", "text.txt",
    "dir/sub/file.bin", "/bgm/x.ogg", "bgm//x.ogg", "C:bgm/x.ogg", "", "\x95\x5C\x8E\xA6.png", "bgm",
    "bgm/", "a.ogg/x",
};

// Sizes come from the input itself, so this 1,048,576-byte limit keeps a small input from asking
// for huge buffers.
constexpr uint32_t kReadLimit = 1u << 20;

// Returns a descriptor that the caller must close, or -1 after closing it here.
int InputFile(const uint8_t* data, size_t size) {
    int fd = memfd_create("fuzz_saf", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t done = 0;
    while (done < size) {
        // write may take only part of the data, so the loop goes on from what was done.
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = InputFile(data, size);
    if (fd < 0)
        return 0;
    // Opening this path gives a new file position at 0, although the writes left the descriptor at
    // the end.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    try {
        ArchivePtr archive(CreateArchive(path.c_str()));
        if (archive) {
            for (const char* name : kNames) {
                // An ExceptionHandle from one name is dropped here so that the remaining names are
                // still tried.
                try {
                    uint32_t size = SelectArchiveFile(archive.get(), name);
                    archive->SeekSectors(1, 1);
                    archive->EndSelect();
                    if (size <= kReadLimit) {
                        LoadArchiveFile(archive.get(), name);
                        LoadArchiveText(archive.get(), name);
                    }
                } catch (const ExceptionHandle&) {
                }
                auto view = archive->Map(name);
                if (view && view->Length() > 0) {
                    // The volatile read really touches the last byte, so a view longer than its
                    // memory shows up as a fault.
                    volatile uint8_t last = view->Data()[view->Length() - 1];
                    (void)last;
                }
            }
            uint32_t count = 0;
            const ArchiveEntry* entries = archive->GetDirectory(&count);
            std::vector<uint8_t> buffer;
            for (uint32_t i = 0; entries && i < count; ++i) {
                if (entries[i].storedSize > kReadLimit)
                    continue;
                buffer.resize(entries[i].storedSize);
                uint32_t got = 0;
                archive->ReadEntry(&entries[i], buffer.data(), entries[i].storedSize, &got);
            }
        }
    } catch (const ExceptionHandle&) {
    }
    close(fd);
    return 0;
}
