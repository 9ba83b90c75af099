// The single-instance lock: a file held with flock until the process ends.
#pragma once

#include <filesystem>
#include <string_view>

namespace plat {

// True when this process now holds the lock for key (or already did);
// false when another process holds it. The file is made with
// O_NOFOLLOW, mode 0600. A lock file that cannot be opened or belongs to
// another user is not trusted: a debug line, and true (the game runs).
// GTK: "nuberaki01-<uid>-<display>.lock" in XDG_RUNTIME_DIR, else the temp
// folder. Headless: the key is NUBERAKI_INSTANCE_KEY, else one of this
// process's own.
bool AcquireSingleInstance(std::string_view key);

enum class LockResult { Acquired, HeldElsewhere, Untrusted };
// The lock on one file; the descriptor stays open (and locked) until
// ReleaseInstanceLocks or exit.
LockResult LockInstanceFile(const std::filesystem::path& path);
// Closes every held lock file (tests).
void ReleaseInstanceLocks();

} // namespace plat
