// Files. A path the program builds is a native path; a name that comes from
// the game's data is CP932 bytes and is resolved with ResolveMember.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace plat {

namespace fs = std::filesystem;

// readlink("/proc/self/exe"), or what the current back end reports.
fs::path ExecutablePath();

// Finds a path case-insensitively, one component at a time: the exact name
// first, else the first ASCII-case-insensitive match in sorted order. '\\'
// separates like '/' except as the trail byte of a CP932 character; each
// component is tried as CP932 converted to UTF-8, then as raw bytes. "." is
// skipped; ".." is taken literally. No listing is cached.
std::optional<fs::path> FindFile(std::string_view path);

// Resolves a name from data under `folder` like FindFile. Refuses ".."
// components, absolute and empty names; the result must be a regular file.
std::optional<fs::path> ResolveMember(const fs::path& folder, std::string_view name);

bool IsRegularFile(const fs::path& path);
bool IsDirectory(const fs::path& path);
// A folder that already exists counts as success.
bool MakeDir(const fs::path& path);
bool SetCurrentDir(const fs::path& path);
// The whole file, or nothing when it cannot be opened or read completely.
std::optional<std::vector<uint8_t>> ReadFile(const fs::path& path);

// Writes a temporary file beside the target, fsyncs and closes it, renames
// it over the target and fsyncs the folder. A symlink target is followed,
// so the link stays. On failure the temporary file is removed, a debug
// line with the errno text is written, the old file stays whole and false
// is returned.
bool WriteFileAtomic(const fs::path& path, const void* data, size_t size);
inline bool WriteFileAtomic(const fs::path& path, const std::vector<uint8_t>& bytes) {
    return WriteFileAtomic(path, bytes.data(), bytes.size());
}

enum class RenameResult { Ok, SourceMissing, TargetExists, Error };
// Renames without ever replacing: "target exists" also when a name that
// differs from `to` only in ASCII letter case is present in its folder.
// renameat2(RENAME_NOREPLACE) first; a file system that refuses it gets
// link + unlink, and where links are refused too, test-then-rename (safe
// only under the single-instance lock). The folder is fsynced after.
RenameResult RenameNoReplace(const fs::path& from, const fs::path& to);
// Removes a file (not a folder); false when nothing was removed.
bool RemoveFile(const fs::path& path);

// The local wall-clock time, with the fields of a SYSTEMTIME.
struct LocalDateTime {
    int year = 0;
    int month = 0;     // 1..12
    int dayOfWeek = 0; // 0 = Sunday
    int day = 0;       // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int ms = 0;
    bool operator==(const LocalDateTime&) const = default;
};
// clock_gettime + localtime_r, or the fixed time a test set.
LocalDateTime LocalTime();

// Test seams for the file functions; each fault is spent when it strikes.
enum class WriteFailStep { None, Write, Fsync, Rename };
struct FileSeams {
    WriteFailStep failStep = WriteFailStep::None;
    // The next WriteFileAtomic: after this many bytes of the temporary
    // file, the write fails with failErrno (ENOSPC unless set).
    std::optional<size_t> failAtByte;
    int failErrno = 0;
    // The next WriteFileAtomic raises SIGKILL after this many bytes, or
    // after its fsync (child-process tests).
    std::optional<size_t> killAtByte;
    bool killAfterFsync = false;
    // RenameNoReplace from this path, or RemoveFile of it, fails (Error /
    // false) once.
    std::optional<fs::path> failRenameFrom;
    std::optional<fs::path> failRemove;
    // 1: RenameNoReplace meets EINVAL from renameat2; 2: from link too.
    int renameFallback = 0;
    std::optional<LocalDateTime> fixedTime;

    void Reset() { *this = FileSeams{}; }
};
FileSeams& Seams();
// The next WriteFileAtomic fails at this step (EIO).
void FailNextWrite(WriteFailStep step);

} // namespace plat
