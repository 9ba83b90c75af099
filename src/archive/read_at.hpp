// pread until n bytes are read, the file ends or an error other than EINTR.
#pragma once

#include <cstddef>
#include <cstdint>

size_t ReadFullAt(int fd, uint64_t offset, void* dst, size_t n);
