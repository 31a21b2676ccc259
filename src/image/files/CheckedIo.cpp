/*
 * Repeats write and fsync until they finish or fail, returning 0 or the errno, with hooks that can
 * inject faults, delay writes and limit their size.
 */
#include "image/files/CheckedIo.h"

#include "image/files/FileFaults.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <unistd.h>

namespace {

// Linux moves at most about 2 GiB in one write; smaller pieces change nothing else.
constexpr size_t kMaxChunk = size_t(1) << 30;

} // namespace

// A size of 0 succeeds without a call. After an error, earlier pieces may already be in the file.
int WriteAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    const size_t nLimit = WriteLimit();
    while (size > 0) {
        size_t nChunk = std::min(size, kMaxChunk);
        if (nLimit > 0)
            nChunk = std::min(nChunk, nLimit);
        if (const int nDelay = WriteDelayMs(); nDelay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(nDelay));
        ssize_t nWritten;
        if (const int nFault = TakeFileFault(EFileCall::Write)) {
            // Passing the fault through errno sends it down the same path as a real failure,
            // including the retry on EINTR.
            errno = nFault;
            nWritten = -1;
        } else {
            nWritten = ::write(fd, p, nChunk);
        }
        if (nWritten < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (nWritten == 0)
            return EIO; // a regular file never takes nothing without saying why
        // With a limit of 4, 10 bytes go out as 4, 4 and 2.
        p += nWritten;
        size -= size_t(nWritten);
    }
    return 0;
}

int SyncFile(int fd)
{
    if (const int nFault = TakeFileFault(EFileCall::Sync))
        return nFault;
    while (::fsync(fd) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}
