/*
 * Takes and keeps per-file flock locks so that a second process can tell the first is running. The
 * path comes from the platform, and a descriptor that was locked goes into a process-wide map,
 * which keeps it open. Only a lock held by another process makes AcquireSingleInstance return
 * false.
 */
#include "platform/instance_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/debug.hpp"
#include "platform/platform.hpp"

namespace plat {
namespace {

struct LockState {
    std::map<std::string, int> held; // path -> descriptor
    void Reset() {
        for (auto& [path, fd] : held)
            ::close(fd);
        held.clear();
    }
};

LockState& Locks() {
    static LockState state;
    return state;
}

void Untrusted(const std::filesystem::path& path, const char* why) {
    DebugOutput("instance lock: " + path.string() + ": " + why + "; running anyway\n");
}

} // namespace

LockResult LockInstanceFile(const std::filesystem::path& path) {
    LockState& locks = Locks();
    // flock belongs to the open file, so opening the path a second time would clash with this
    // process's own lock and look like another holder.
    if (locks.held.count(path.string()))
        return LockResult::Acquired;
    // O_CLOEXEC keeps a program started from here from inheriting the descriptor and holding the
    // lock after this process ends.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Untrusted(path, std::strerror(errno));
        return LockResult::Untrusted;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Untrusted(path, "not a file of this user");
        return LockResult::Untrusted;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may change errno.
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return LockResult::HeldElsewhere;
        Untrusted(path, std::strerror(err));
        return LockResult::Untrusted;
    }
    locks.held.emplace(path.string(), fd);
    return LockResult::Acquired;
}

void ReleaseInstanceLocks() { Locks().Reset(); }

bool AcquireSingleInstance(std::string_view key) {
    return LockInstanceFile(Current().InstanceLockPath(key)) != LockResult::HeldElsewhere;
}

std::filesystem::path Platform::InstanceLockPath(std::string_view key) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path dir = (runtime && *runtime) ? runtime : "/tmp";
    // The user id keeps the files of different users apart in a shared /tmp.
    return dir / ("nuberaki01-" + std::to_string(::getuid()) + "-" + std::string(key) + ".lock");
}

} // namespace plat
