#pragma once

#include <string>

// Temporary files of saves that did not finish.
//
// Where the file system cannot make an unnamed temporary file, a save writes a
// named one (".quorrel-<16 hex digits>.tmp" beside the target). The one name in
// use is kept here, so that SIGINT, SIGTERM and SIGHUP can remove it before the
// process ends; SIGKILL cannot be caught, and what it leaves is removed by a
// later save in the same folder once it is a day old.

// Installs the handlers for SIGINT, SIGTERM and SIGHUP, except where a signal is
// already ignored or handled. Each handler removes the file being written, then
// ends the process with the signal's default action.
void InstallTempFileCleanup();

// The named temporary file now being written (an empty path: none).
void SetPendingTempFile(const std::string& path);
// The same, as a name within the folder open as nFolderFd (kept open while it
// is pending), so that a folder whose path is near PATH_MAX still works.
void SetPendingTempFileAt(int nFolderFd, const std::string& name);

// Removes ".quorrel-*.tmp" files in folder that belong to this user and were
// last changed more than a day ago. Best effort: errors are ignored.
void SweepStaleTempFiles(const std::string& folder);

// The name of a temporary file in folder, from 64 random bits.
std::string NewTempFileName(const std::string& folder);
// The same name without the folder.
std::string NewTempFileBaseName();
