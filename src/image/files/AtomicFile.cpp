#include "image/files/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string RandomSuffix()
{
    static std::mt19937_64 s_generator{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(s_generator()));
    return text;
}

void SyncFolder(const std::string& folder)
{
    // Makes the rename itself durable; a failure here loses nothing already written.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

CAtomicFile::~CAtomicFile()
{
    Abort();
}

bool CAtomicFile::Open(const std::string& targetPath)
{
    Abort();
    if (targetPath.empty() || targetPath.back() == '/')
        return false;
    m_strTarget = targetPath;
    struct stat info {};
    if (::lstat(m_strTarget.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        std::error_code error;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(m_strTarget, error);
        if (!error)
            m_strTarget = resolved.string();
    }
    int keepMode = -1;
    if (::stat(m_strTarget.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return false;
        if (S_ISREG(info.st_mode))
            keepMode = static_cast<int>(info.st_mode & 07777);
    }
    const std::string folder = FolderOf(m_strTarget);
    for (int attempt = 0; attempt < 64; ++attempt) {
        // A short name of our own, so that a long target name cannot push it past the name limit.
        std::string temp = folder + "/.quorrel-" + RandomSuffix() + ".tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            m_nFd = fd;
            m_strTemp = std::move(temp);
            if (keepMode >= 0)
                ::fchmod(m_nFd, static_cast<mode_t>(keepMode));
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool CAtomicFile::Commit()
{
    if (m_nFd < 0)
        return false;
    const bool synced = ::fsync(m_nFd) == 0;
    const bool closed = ::close(m_nFd) == 0;
    m_nFd = -1;
    if (!synced || !closed || ::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0) {
        Abort();
        return false;
    }
    m_strTemp.clear();
    SyncFolder(FolderOf(m_strTarget));
    return true;
}

void CAtomicFile::Abort()
{
    if (m_nFd >= 0) {
        ::close(m_nFd);
        m_nFd = -1;
    }
    if (!m_strTemp.empty()) {
        ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
    }
}
