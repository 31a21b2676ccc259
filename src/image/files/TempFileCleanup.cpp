/*
 * Keeps at most one temporary file name in static storage for the signal handlers to remove, and
 * makes and recognises such names. A save registers its file with SetPendingTempFile or
 * SetPendingTempFileAt, and an empty name withdraws it; a handler installed by
 * InstallTempFileCleanup takes the flag, unlinks the file and lets the signal end the process.
 * NewTempFileBaseName and IsTempFileName must agree on the pattern, because SweepStaleTempFiles
 * deletes only what the second accepts.
 */
#include "image/files/TempFileCleanup.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kPrefix[] = ".quorrel-";
constexpr char kSuffix[] = ".tmp";
constexpr size_t kHexDigits = 16;
constexpr time_t kStaleSeconds = 24 * 60 * 60;

// Read by the signal handlers: a fixed buffer and a lock-free flag, so that the
// handler touches nothing that a half-finished update could leave inconsistent.
char s_szPendingPath[4096];
int s_nPendingFolder = AT_FDCWD;
std::atomic<bool> s_bPending{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void RemovePendingAndDie(int nSignal)
{
    const int nSavedErrno = errno;
    // The calls made here are ones that POSIX allows in a signal handler. The exchange clears the
    // flag as it reads it, so the file is unlinked at most once.
    if (s_bPending.exchange(false))
        ::unlinkat(s_nPendingFolder, s_szPendingPath, 0);
    // The default action, delivered once the handler returns (the signal is blocked until then).
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(nSignal, &action, nullptr);
    ::raise(nSignal);
    errno = nSavedErrno;
}

bool IsTempFileName(const char* pszName)
{
    const size_t nPrefix = sizeof kPrefix - 1;
    const size_t nSuffix = sizeof kSuffix - 1;
    // 9 + 16 + 4 = 29 characters; the exact length also keeps the offsets below inside the name.
    if (std::strlen(pszName) != nPrefix + kHexDigits + nSuffix)
        return false;
    if (std::strncmp(pszName, kPrefix, nPrefix) != 0 ||
        std::strcmp(pszName + nPrefix + kHexDigits, kSuffix) != 0)
        return false;
    for (size_t i = nPrefix; i < nPrefix + kHexDigits; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(pszName[i])))
            return false;
    return true;
}

} // namespace

void InstallTempFileCleanup()
{
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(nSignal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO))
            continue; // ignored (nohup) or someone else's: left alone
        struct sigaction action {};
        action.sa_handler = RemovePendingAndDie;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(nSignal, &action, nullptr);
    }
}

void SetPendingTempFile(const std::string& path)
{
    SetPendingTempFileAt(AT_FDCWD, path);
}

void SetPendingTempFileAt(int nFolderFd, const std::string& name)
{
    // The flag is down while the buffer and folder change, so a signal in between finds nothing
    // pending instead of half a name. An empty name, or one that does not fit with its terminator,
    // leaves it down.
    s_bPending.store(false);
    if (name.empty() || name.size() >= sizeof s_szPendingPath)
        return;
    std::memcpy(s_szPendingPath, name.c_str(), name.size() + 1);
    s_nPendingFolder = nFolderFd;
    s_bPending.store(true);
}

void SweepStaleTempFiles(const std::string& folder)
{
    const int nFolder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nFolder < 0)
        return;
    DIR* pDir = ::fdopendir(nFolder);
    if (!pDir) {
        ::close(nFolder);
        return;
    }
    const time_t now = std::time(nullptr);
    const uid_t user = ::geteuid();
    while (const dirent* pEntry = ::readdir(pDir)) {
        if (!IsTempFileName(pEntry->d_name))
            continue;
        struct stat info {};
        // A symbolic link is judged as itself, and so is not a regular file.
        if (::fstatat(nFolder, pEntry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode) && info.st_uid == user && now - info.st_mtime > kStaleSeconds)
            ::unlinkat(nFolder, pEntry->d_name, 0);
    }
    ::closedir(pDir); // closes nFolder too
}

std::string NewTempFileName(const std::string& folder)
{
    return folder + "/" + NewTempFileBaseName();
}

std::string NewTempFileBaseName()
{
    static std::mt19937_64 s_generator{std::random_device{}()};
    char szName[sizeof kPrefix + kHexDigits + sizeof kSuffix];
    // The number is padded with zeros to 16 digits, as IsTempFileName requires: 0x2A becomes
    // fourteen zeros and 2a.
    std::snprintf(szName, sizeof szName, "%s%016llx%s", kPrefix,
                  static_cast<unsigned long long>(s_generator()), kSuffix);
    return szName;
}
