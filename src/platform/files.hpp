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

// Test seam: the next WriteFileAtomic fails at this step.
enum class WriteFailStep { None, Write, Fsync, Rename };
void FailNextWrite(WriteFailStep step);

} // namespace plat
