/*
 * Repeats pread, which may return less than asked, without moving the descriptor's own position; a
 * negative fd reads nothing and gives 0.
 */
#include "archive/read_at.hpp"

#include <unistd.h>

#include <cerrno>

size_t ReadFullAt(int fd, uint64_t offset, void* dst, size_t n) {
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(dst);
    while (done < n && fd >= 0) {
        ssize_t got = pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    return done;
}
