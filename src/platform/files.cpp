/*
 * Looks up files whose names may differ from the disk in letter case or encoding, and reads,
 * writes, renames and removes them. FindFile and ResolveMember cut a path into components and hand
 * them to Walk, which resolves each one against the folder found so far. WriteFileAtomic,
 * RenameNoReplace and RemoveFile end a successful change with an fsync of the folder concerned, so
 * that the new directory entry is on disk too. The test faults and the fixed clock live in one
 * process-wide FileSeams object, which these functions consult as they run and which has no lock.
 */
#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/debug.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"

namespace plat {
namespace {

// Splits at '/' and '\\', except a 0x5C that is the trail byte of a CP932
// character.
std::vector<std::string> SplitComponents(std::string_view path) {
    std::vector<std::string> parts;
    std::string current;
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(path[i]);
        // Lead and trail are copied as a pair, so a trail byte is never tested as a separator:
        // 0x83 0x5C stays one character. A lead byte at the very end has no partner and is copied
        // alone below.
        if (IsSjisLead(b) && i + 1 < path.size()) {
            current += path[i];
            current += path[i + 1];
            ++i;
        } else if (b == '/' || b == '\\') {
            parts.push_back(std::move(current));
            // A moved-from string has no guaranteed content, so it is emptied explicitly.
            current.clear();
        } else {
            current += path[i];
        }
    }
    parts.push_back(std::move(current));
    // Doubled, leading and trailing separators leave empty parts, which go here with the dots:
    // "/a//b/." gives "a" and "b".
    std::erase_if(parts, [](const std::string& p) { return p.empty() || p == "."; });
    return parts;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Follows symlinks, so a dangling link counts as absent; ExistsNoFollow counts it as present.
bool Exists(const fs::path& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

bool EqualsFoldAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// A folder that cannot be opened gives the same empty list as an empty one. The sort is needed
// because readdir promises no order, and the first match must be the same on each run.
std::vector<std::string> ListFolder(const fs::path& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return names;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// One component under base: the exact name first (as UTF-8, then as raw
// bytes), else the first case-insensitive match in sorted order.
std::optional<fs::path> FindComponent(const fs::path& base, const std::string& component) {
    // Returned without a test of its own; Walk's final Exists covers a path that ends in "..".
    if (component == "..")
        return base.empty() ? fs::path("..") : base / "..";
    std::vector<std::string> candidates;
    if (auto utf8 = ToUtf8Strict(component))
        candidates.push_back(*utf8);
    // A plain ASCII name is the same in both forms and is then looked up once.
    if (candidates.empty() || candidates[0] != component)
        candidates.push_back(component);
    for (const auto& c : candidates) {
        fs::path p = base.empty() ? fs::path(c) : base / c;
        if (Exists(p))
            return p;
    }
    std::vector<std::string> names = ListFolder(base);
    // The UTF-8 form is compared with the whole listing before the raw bytes get a turn. Asked for
    // "readme" with "README" and "Readme" on disk, it returns "README", which sorts first.
    for (const auto& c : candidates) {
        for (const auto& n : names) {
            if (EqualsFoldAscii(n, c))
                return base.empty() ? fs::path(n) : base / n;
        }
    }
    return std::nullopt;
}

// An empty base stands for the current folder and comes back as "." when there are no parts. The
// first component that is not found ends the walk.
std::optional<fs::path> Walk(fs::path base, const std::vector<std::string>& parts) {
    for (const auto& part : parts) {
        auto next = FindComponent(base, part);
        if (!next)
            return std::nullopt;
        base = std::move(*next);
    }
    if (base.empty())
        base = ".";
    if (!Exists(base))
        return std::nullopt;
    return base;
}

// Only the step that was armed spends the fault: one set for Rename passes the Write and Fsync
// checks untouched and strikes at the rename.
bool ShouldFail(WriteFailStep step) {
    if (Seams().failStep != step)
        return false;
    Seams().failStep = WriteFailStep::None;
    return true;
}

// Takes a path fault when it names this path.
bool TakeFault(std::optional<fs::path>& fault, const fs::path& path) {
    // The comparison is purely textual: "a/./b" matches "a/b", but a relative path does not match
    // its absolute form.
    if (!fault || fault->lexically_normal() != path.lexically_normal())
        return false;
    fault.reset();
    return true;
}

// Best effort: the change to the folder has already happened by now, so an error here is not
// reported.
void FsyncFolder(const fs::path& folder) {
    int dirFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
}

// A name in to's folder, other than from itself, that equals to's name but
// for ASCII letter case.
bool CaseVariantExists(const fs::path& from, const fs::path& to) {
    std::string name = to.filename().string();
    bool sameFolder = from.parent_path().lexically_normal() == to.parent_path().lexically_normal();
    for (const auto& n : ListFolder(to.parent_path())) {
        // The source's own entry must not block a change of case, such as "save.dat" to "SAVE.DAT"
        // in one folder.
        if (sameFolder && n == from.filename().string())
            continue;
        if (EqualsFoldAscii(n, name))
            return true;
    }
    return false;
}

// Looks at the link itself, because even a dangling symlink occupies its name.
bool ExistsNoFollow(const fs::path& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

void ReportWriteFailure(const fs::path& path, const char* step, int err) {
    std::string line = "WriteFileAtomic: " + ToCp932Lenient(path.string()) + ": " + step +
                       " failed: " + ToCp932Lenient(std::strerror(err)) + "\n";
    DebugOutput(line);
}

} // namespace

fs::path ExecutablePath() { return Current().ExecutablePath(); }

std::optional<fs::path> FindFile(std::string_view path) {
    if (path.empty())
        return std::nullopt;
    // SplitComponents drops the empty part before a leading separator, so the root has to be kept
    // here.
    fs::path base = IsSeparator(path[0]) ? fs::path("/") : fs::path();
    return Walk(std::move(base), SplitComponents(path));
}

std::optional<fs::path> ResolveMember(const fs::path& folder, std::string_view name) {
    if (name.empty() || IsSeparator(name[0]))
        return std::nullopt;
    if (name.size() >= 2 && name[1] == ':')
        return std::nullopt; // a drive letter
    std::vector<std::string> parts = SplitComponents(name);
    // A name such as "./" has no parts left and would otherwise resolve to the folder itself.
    if (parts.empty())
        return std::nullopt;
    // Whole components are compared: "a/../b" is refused even though it would stay inside the
    // folder, while "..a" is an ordinary name.
    for (const auto& p : parts) {
        if (p == "..")
            return std::nullopt;
    }
    auto found = Walk(folder, parts);
    if (!found || !IsRegularFile(*found))
        return std::nullopt;
    return found;
}

bool IsRegularFile(const fs::path& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const fs::path& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDir(const fs::path& path) {
    if (mkdir(path.c_str(), 0777) == 0)
        return true;
    // EEXIST is also reported when a plain file has the name, hence the second test. Parent
    // folders are not created.
    return errno == EEXIST && IsDirectory(path);
}

bool SetCurrentDir(const fs::path& path) { return chdir(path.c_str()) == 0; }

std::optional<std::vector<uint8_t>> ReadFile(const fs::path& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    struct stat st;
    // The size only saves reallocations. The loop reads until end of file, so a file that reports
    // size 0 or grows meanwhile is still read to its end.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Bytes already read are dropped, so a caller never gets part of a file. An empty
            // file, by contrast, gives an empty vector.
            close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    close(fd);
    return bytes;
}

FileSeams& Seams() {
    static FileSeams seams;
    return seams;
}

void FailNextWrite(WriteFailStep step) { Seams().failStep = step; }

RenameResult RenameNoReplace(const fs::path& from, const fs::path& to) {
    if (!ExistsNoFollow(from))
        return RenameResult::SourceMissing;
    // The kernel's no-replace check covers only the exact name, so case variants have to be looked
    // for beforehand.
    if (ExistsNoFollow(to) || CaseVariantExists(from, to))
        return RenameResult::TargetExists;
    // Taken only after the checks above, so a call that ends in SourceMissing or TargetExists
    // leaves the fault armed.
    if (TakeFault(Seams().failRenameFrom, from))
        return RenameResult::Error;
    // Both folders changed when the file moved between them, so both are synced.
    auto done = [&] {
        FsyncFolder(to.parent_path());
        if (from.parent_path() != to.parent_path())
            FsyncFolder(from.parent_path());
        return RenameResult::Ok;
    };
    auto fromErrno = [](int err) {
        if (err == EEXIST)
            return RenameResult::TargetExists;
        if (err == ENOENT)
            return RenameResult::SourceMissing;
        return RenameResult::Error;
    };
    // With renameFallback 1 the real renameat2 is skipped and link is tried; with 2 link is
    // skipped as well and the plain rename at the end runs.
    int err = Seams().renameFallback >= 1 ? EINVAL : 0;
    if (err == 0) {
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return done();
        err = errno;
    }
    if (err != EINVAL && err != ENOSYS)
        return fromErrno(err);
    // The file system has no RENAME_NOREPLACE: a link fails on an existing
    // target just the same.
    err = Seams().renameFallback >= 2 ? EPERM : 0;
    if (err == 0) {
        // The file has both names for a moment, so an interruption between the two calls leaves an
        // extra name, not a lost file.
        if (link(from.c_str(), to.c_str()) == 0) {
            unlink(from.c_str());
            return done();
        }
        err = errno;
    }
    if (err == EEXIST || err == ENOENT)
        return fromErrno(err);
    // No links either: test, then rename.
    if (ExistsNoFollow(to))
        return RenameResult::TargetExists;
    // A plain rename replaces an existing target, which is why the test stands directly before it.
    if (rename(from.c_str(), to.c_str()) != 0)
        return fromErrno(errno);
    return done();
}

bool RemoveFile(const fs::path& path) {
    // IsDirectory follows links, so a symlink to a folder is refused too.
    if (IsDirectory(path))
        return false;
    if (TakeFault(Seams().failRemove, path))
        return false;
    if (unlink(path.c_str()) != 0)
        return false;
    FsyncFolder(path.parent_path());
    return true;
}

LocalDateTime LocalTime() {
    if (Seams().fixedTime)
        return *Seams().fixedTime;
    // Seconds and milliseconds come from one reading, so they belong to the same instant.
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &tm);
    LocalDateTime t;
    // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.dayOfWeek = tm.tm_wday;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    // A leap second reads as the 59th.
    t.second = std::min(tm.tm_sec, 59);
    t.ms = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
}

bool WriteFileAtomic(const fs::path& requested, const void* data, size_t size) {
    // A symlink is followed: its target is rewritten and the link stays.
    fs::path path = requested;
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
        fs::path target = fs::read_symlink(path, ec);
        // A relative link target counts from the link's own folder: "data/cur" pointing to "v2"
        // gives "data/v2".
        if (!ec)
            path = target.is_absolute() ? target : path.parent_path() / target;
    }
    fs::path folder = path.parent_path();
    if (folder.empty())
        folder = ".";
    // The temporary file must be in the target's folder because rename cannot cross file systems.
    // mkstemp replaces the X's in place, so temp then holds the real name.
    std::string temp = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        ReportWriteFailure(path, "create", errno);
        return false;
    }

    // Shared exit for failures once the temporary file exists. err is passed by value because
    // close and unlink may change errno.
    auto fail = [&](const char* step, int err) {
        if (fd >= 0)
            close(fd);
        unlink(temp.c_str());
        ReportWriteFailure(path, step, err);
        return false;
    };

    // Keep the mode of the file it replaces; a new file gets 0666 less umask.
    struct stat st;
    mode_t mode;
    // mkstemp creates the file with mode 0600, so the mode has to be set in either case.
    if (stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so the old value is put back at once. With 022 a
        // new file gets 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);

    // The byte faults are taken now: the first write of a file is theirs.
    FileSeams& seams = Seams();
    // All four are cleared even if this write is too short to reach them, so they cannot strike a
    // later file.
    std::optional<size_t> failAt = std::exchange(seams.failAtByte, std::nullopt);
    int failErrno = std::exchange(seams.failErrno, 0);
    std::optional<size_t> killAt = std::exchange(seams.killAtByte, std::nullopt);
    bool killAfterFsync = std::exchange(seams.killAfterFsync, false);

    const auto* p = static_cast<const uint8_t*>(data);
    size_t left = size;
    size_t written = 0;
    for (;;) {
        // Tested before the end-of-data check, so a fault at exactly the file's size still
        // strikes.
        if (killAt && written >= *killAt)
            raise(SIGKILL);
        if (failAt && written >= *failAt)
            return fail("write", failErrno != 0 ? failErrno : ENOSPC);
        if (left == 0)
            break;
        if (ShouldFail(WriteFailStep::Write))
            return fail("write", EIO);
        size_t chunk = left;
        // Chunks are cut to end exactly at the fault: with failAt 100 and 250 bytes, 100 are
        // written and the next pass fails.
        if (killAt && *killAt > written)
            chunk = std::min(chunk, *killAt - written);
        if (failAt && *failAt > written)
            chunk = std::min(chunk, *failAt - written);
        ssize_t n = write(fd, p, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail("write", errno);
        }
        // write may take fewer bytes than asked, so progress follows n and the loop sends the
        // rest.
        p += n;
        left -= static_cast<size_t>(n);
        written += static_cast<size_t>(n);
    }
    // Empty data leaves the loop before the Write check inside it, so the fault is taken here.
    if (size == 0 && ShouldFail(WriteFailStep::Write))
        return fail("write", EIO);
    if (ShouldFail(WriteFailStep::Fsync))
        return fail("fsync", EIO);
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (fsync(fd) != 0)
        return fail("fsync", errno);
    if (killAfterFsync)
        raise(SIGKILL);
    int closeResult = close(fd);
    // Cleared even when close failed, so that fail does not close the descriptor a second time.
    fd = -1;
    if (closeResult != 0)
        return fail("close", errno);
    if (ShouldFail(WriteFailStep::Rename))
        return fail("rename", EIO);
    if (rename(temp.c_str(), path.c_str()) != 0)
        return fail("rename", errno);
    FsyncFolder(folder);
    return true;
}

} // namespace plat
