/*
 * Gives each running editor its own locked folder and finds those left by editors that have ended.
 * The lock is an flock on a file inside the folder, held through an open descriptor, so the system
 * drops it when the process ends, however it ends. A folder object owns that descriptor and passes
 * it on when moved. The search takes the lock of each folder before looking at its journal, and
 * returns the folders still locked.
 */
#include "history/journal/RecoveryFolder.h"

#include "history/journal/JournalReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Starts with a slash because it is appended directly to a folder's path.
constexpr char kLockName[] = "/lock";

// Judges by what is there afterwards, not by the error code, so a folder that already exists
// counts as success.
bool MakeFolders(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Returns the descriptor that holds the lock, or -1. It does not wait for a lock held elsewhere.
// O_CLOEXEC keeps programs started by the editor from holding the lock on after it ends.
int LockFolder(const std::string& folder)
{
    const int fd = ::open((folder + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

// Only the exact text 1 counts; "true" or "01" leaves the journal on.
bool RecoveryDisabled()
{
    const char* value = std::getenv(kNoRecoveryVariable);
    return value && std::strcmp(value, "1") == 0;
}

// A relative XDG_STATE_HOME is ignored in favour of HOME. With neither usable the result is empty,
// which Create and FindAbandonedJournals take as no root.
std::string RecoveryRoot()
{
    std::string state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/')
        state = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0])
        state = std::string(home) + "/.local/state";
    else
        return std::string();
    return state + "/quorrel/recovery";
}

CRecoveryFolder::CRecoveryFolder(CRecoveryFolder&& other) noexcept
    : m_strPath(std::move(other.m_strPath)), m_nLockFd(other.m_nLockFd)
{
    // Without this both objects would close the same descriptor.
    other.m_nLockFd = -1;
}

CRecoveryFolder& CRecoveryFolder::operator=(CRecoveryFolder&& other) noexcept
{
    if (this != &other) {
        Release();
        m_strPath = std::move(other.m_strPath);
        m_nLockFd = other.m_nLockFd;
        other.m_nLockFd = -1;
    }
    return *this;
}

bool CRecoveryFolder::Create(const std::string& root)
{
    Release();
    if (root.empty() || !MakeFolders(root))
        return false;
    static std::mt19937_64 s_random{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "%ld-%016llx", long(::getpid()),
                      static_cast<unsigned long long>(s_random()));
        // Made under a hidden name, locked, then shown: no one sees it unlocked.
        const std::string hidden = root + "/." + name;
        const std::string shown = root + "/" + name;
        // A name already taken gets another random number, up to 16 tries; any other error gives
        // up at once.
        if (::mkdir(hidden.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const int fd = LockFolder(hidden);
        // The lock belongs to the open file, not to its path, so it survives the rename.
        if (fd < 0 || ::rename(hidden.c_str(), shown.c_str()) != 0) {
            if (fd >= 0)
                ::close(fd);
            std::error_code error;
            std::filesystem::remove_all(hidden, error);
            return false;
        }
        m_strPath = shown;
        m_nLockFd = fd;
        return true;
    }
    return false;
}

// The folder held before is let go first, even if the new lock then fails.
bool CRecoveryFolder::Lock(const std::string& folder)
{
    Release();
    const int fd = LockFolder(folder);
    if (fd < 0)
        return false;
    m_strPath = folder;
    m_nLockFd = fd;
    return true;
}

// Closing the only descriptor frees the lock. The path is kept.
void CRecoveryFolder::Release()
{
    if (m_nLockFd >= 0) {
        ::close(m_nLockFd);
        m_nLockFd = -1;
    }
}

void CRecoveryFolder::Remove()
{
    // Deletes only a folder whose lock is held, and before letting go of it.
    if (m_nLockFd >= 0 && !m_strPath.empty()) {
        std::error_code error;
        std::filesystem::remove_all(m_strPath, error);
    }
    Release();
    m_strPath.clear();
}

std::vector<CRecoveryFolder> FindAbandonedJournals(const std::string& root)
{
    std::vector<std::pair<int64_t, CRecoveryFolder>> found;
    DIR* pDir = root.empty() ? nullptr : ::opendir(root.c_str());
    if (!pDir)
        return {};
    while (const dirent* pEntry = ::readdir(pDir)) {
        // Skips "." and ".." as well as the hidden folders Create is still preparing.
        if (pEntry->d_name[0] == '.')
            continue;
        const std::string folder = root + "/" + pEntry->d_name;
        struct stat info {};
        // lstat does not follow links, so a link to a folder is passed over.
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        CRecoveryFolder held;
        if (!held.Lock(folder))
            continue; // its editor runs
        struct stat journal {};
        if (!JournalHasState(held.JournalPath())) {
            held.Remove();
            continue;
        }
        ::stat(held.JournalPath().c_str(), &journal);
        // Seconds and nanoseconds become one number to sort by: 2 s and 5 ns give 2000000005.
        found.emplace_back(int64_t(journal.st_mtim.tv_sec) * 1000000000 + journal.st_mtim.tv_nsec,
                           std::move(held));
    }
    ::closedir(pDir);
    // Compares the times only, as the folders have no order of their own.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<CRecoveryFolder> folders;
    for (auto& entry : found)
        folders.push_back(std::move(entry.second));
    return folders;
}
