#pragma once

#include <cstddef>

// System calls whose every failure is seen: each returns 0 or the errno.

// Writes all of data at the descriptor's offset, again after a short write or EINTR.
int WriteAll(int fd, const void* data, size_t size);
// fsync, again after EINTR.
int SyncFile(int fd);
