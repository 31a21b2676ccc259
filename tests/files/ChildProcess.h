#pragma once

#include <functional>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// How a forked child ended, and what it reported.
struct CChildResult {
    bool bExited = false;
    int nExitCode = -1;
    int nSignal = 0;
    std::string strReport;
};

// Runs body in a forked child. Whatever body appends to its report comes back
// to the parent; the child exits with 0 after body returns. onStarted, when
// given, runs in the parent with the child's pid before the parent waits (to
// signal it); body may also end the process itself.
inline CChildResult RunInChild(const std::function<void(std::string& report)>& body,
                               const std::function<void(pid_t)>& onStarted = nullptr)
{
    CChildResult result;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        result.strReport = "no pipe";
        return result;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        std::string report;
        body(report);
        size_t nDone = 0;
        while (nDone < report.size()) {
            const ssize_t n = ::write(pipeEnds[1], report.data() + nDone, report.size() - nDone);
            if (n <= 0)
                break;
            nDone += size_t(n);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    if (pid < 0) {
        ::close(pipeEnds[0]);
        result.strReport = "no fork";
        return result;
    }
    if (onStarted)
        onStarted(pid);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        result.strReport.append(buffer, size_t(n));
    ::close(pipeEnds[0]);
    int nStatus = 0;
    ::waitpid(pid, &nStatus, 0);
    result.bExited = WIFEXITED(nStatus);
    result.nExitCode = result.bExited ? WEXITSTATUS(nStatus) : -1;
    result.nSignal = WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0;
    return result;
}

// Adds message to the report when the condition fails (for checks inside a child).
inline void Check(std::string& report, bool bCondition, const std::string& message)
{
    if (!bCondition)
        report += message + "\n";
}
