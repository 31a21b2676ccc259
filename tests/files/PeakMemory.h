#pragma once

#include <cstdint>
#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs work in a forked child and returns how far the child's peak resident
// memory (getrusage's ru_maxrss) rose above where it started, in bytes, with
// the int that work returned; {-1, -1} when the child could not run or died.
struct CPeakResult {
    int64_t nPeakBytes;
    int nResult;
};

inline CPeakResult MeasurePeakInChild(const std::function<int()>& work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {-1, -1};
    const pid_t child = ::fork();
    if (child < 0)
        return {-1, -1};
    if (child == 0) {
        ::close(fds[0]);
        // A forked child starts with its parent's high-water mark; "5" resets it to the present.
        const int clear = ::open("/proc/self/clear_refs", O_WRONLY);
        if (clear >= 0) {
            (void)!::write(clear, "5", 1);
            ::close(clear);
        }
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        const int result = work();
        rusage after{};
        ::getrusage(RUSAGE_SELF, &after);
        const int64_t report[2] = {(int64_t(after.ru_maxrss) - before.ru_maxrss) * 1024, result};
        const ssize_t written = ::write(fds[1], report, sizeof report);
        ::_exit(written == ssize_t(sizeof report) ? 0 : 1);
    }
    ::close(fds[1]);
    int64_t report[2] = {-1, -1};
    const ssize_t got = ::read(fds[0], report, sizeof report);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got != ssize_t(sizeof report) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-1, -1};
    return {report[0], int(report[1])};
}
