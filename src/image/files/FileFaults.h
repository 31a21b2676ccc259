#pragma once

#include <cstddef>

// A seam for tests: makes one of the file layer's system calls fail with a
// chosen errno, or stops the process there, without touching the real call
// sites. Nothing is set in a running program; the counts cost one increment.

// The calls the file layer makes while saving, in the order a save makes them.
enum class EFileCall {
    Access,      // the check that the user may write an existing target
    OpenUnnamed, // creating an unnamed temporary file (O_TMPFILE)
    OpenNamed,   // creating a named temporary file, or opening the target to write it in place
    Write,       // each write(2), one per chunk
    Sync,        // fsync of the written file
    Link,        // giving the unnamed temporary file its name
    Rename,      // moving the temporary file over the target
};

// Stops the process with SIGSTOP at the call instead of failing it (the call
// then runs normally once the process is continued).
constexpr int kFaultStop = -1;

// From now on the nAt-th call (counting from 1) of that kind fails with nErrno
// (or stops, with kFaultStop). Replaces any earlier fault and restarts the counts.
void SetFileFault(EFileCall eCall, int nAt, int nErrno);
// One more fault beside those set (up to four), counted from the same start.
void AddFileFault(EFileCall eCall, int nAt, int nErrno);
// Each write(2) passes at most nBytes (0: no limit), as a short write would.
void SetWriteLimit(size_t nBytes);
// Each write(2) waits this long first (0: no wait), so that a save is slow.
void SetWriteDelayMs(int nMilliseconds);
// No fault, no limit, no wait, counts at 0.
void ClearFileFaults();
// How many calls of that kind were made since the last Set or Clear.
int FileCallCount(EFileCall eCall);

// For the file layer: counts the call and returns the errno it must fail with, or 0.
int TakeFileFault(EFileCall eCall);
size_t WriteLimit();
int WriteDelayMs();
