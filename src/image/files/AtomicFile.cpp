#include "image/files/AtomicFile.h"

#include "image/files/CheckedIo.h"
#include "image/files/FileFaults.h"
#include "image/files/TempFileCleanup.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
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

void SyncFolder(const std::string& folder)
{
    // Makes the rename itself durable. The new contents are already in place
    // and on the disk; some file systems cannot sync a folder at all, so a
    // failure here is not a failed save.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Whether the user may write the existing file: 0 or the errno of the refusal.
int AccessForWriting(const std::string& path)
{
    if (const int nFault = TakeFileFault(EFileCall::Access))
        return nFault;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// A sticky folder (such as /tmp) lets only the file's owner, the folder's owner
// and root replace or remove a file.
bool StickyFolderKeeps(const std::string& folder, const struct stat& target)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !(info.st_mode & S_ISVTX))
        return false;
    const uid_t user = ::geteuid();
    return user != 0 && target.st_uid != user && info.st_uid != user;
}

// The file system has no unnamed temporary files.
bool UnnamedUnsupported(int nErrno)
{
    return nErrno == EOPNOTSUPP || nErrno == EISDIR || nErrno == EINVAL;
}

// The unnamed file cannot be linked here, though a named file could be made.
bool LinkUnsupported(int nErrno)
{
    return nErrno == ENOENT || nErrno == EPERM || nErrno == EINVAL || nErrno == EOPNOTSUPP;
}

int OpenWithFault(EFileCall eCall, const char* pszPath, int nFlags)
{
    if (const int nFault = TakeFileFault(eCall)) {
        errno = nFault;
        return -1;
    }
    return ::open(pszPath, nFlags, 0666);
}

} // namespace

CAtomicFile::~CAtomicFile()
{
    Abort();
}

ESaveError CAtomicFile::Open(const std::string& targetPath, bool bUnnamed)
{
    Abort();
    m_bExisted = false;
    m_bCouldNotName = false;
    m_nWritten = 0;
    if (targetPath.empty() || targetPath.back() == '/')
        return ESaveError::CannotWrite;
    m_strTarget = targetPath;
    struct stat info {};
    if (::lstat(m_strTarget.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        std::error_code error;
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(m_strTarget, error);
        if (!error)
            m_strTarget = resolved.string();
    }
    m_strFolder = FolderOf(m_strTarget);
    if (::stat(m_strTarget.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return ESaveError::CannotWrite;
        m_bExisted = true;
        m_targetInfo = info;
        const int nRefusal = AccessForWriting(m_strTarget);
        if (nRefusal == EACCES || nRefusal == EPERM)
            return ESaveError::ReadOnly;
        if (nRefusal != 0)
            return SaveErrorForErrno(nRefusal);
    } else if (errno != ENOENT) {
        return SaveErrorForErrno(errno);
    }

    const bool bRegular = m_bExisted && S_ISREG(m_targetInfo.st_mode);
    if (bRegular && StickyFolderKeeps(m_strFolder, m_targetInfo))
        return OpenInPlace();
    const ESaveError eError = OpenTemporary(bUnnamed, bRegular);
    if (eError == ESaveError::PermissionDenied && bRegular)
        return OpenInPlace(); // the folder may not be written, the file may
    return eError;
}

ESaveError CAtomicFile::OpenTemporary(bool bUnnamed, bool bReplacing)
{
    if (bUnnamed) {
        const int fd =
            OpenWithFault(EFileCall::OpenUnnamed, m_strFolder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            m_nFd = fd;
            m_eKind = EKind::Unnamed;
            if (bReplacing)
                KeepOwnerAndMode();
            return ESaveError::None;
        }
        if (!UnnamedUnsupported(errno))
            return SaveErrorForErrno(errno);
    }
    for (int nAttempt = 0; nAttempt < 64; ++nAttempt) {
        std::string temp = NewTempFileName(m_strFolder);
        // Known to the signal handlers before it exists, so that no moment leaves it unknown.
        SetPendingTempFile(temp);
        const int fd =
            OpenWithFault(EFileCall::OpenNamed, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
        if (fd >= 0) {
            m_nFd = fd;
            m_strTemp = std::move(temp);
            m_eKind = EKind::Named;
            if (bReplacing)
                KeepOwnerAndMode();
            return ESaveError::None;
        }
        const int nError = errno;
        SetPendingTempFile(std::string());
        if (nError != EEXIST)
            return SaveErrorForErrno(nError);
    }
    return ESaveError::CannotWrite;
}

ESaveError CAtomicFile::OpenInPlace()
{
    const int fd = OpenWithFault(EFileCall::OpenNamed, m_strTarget.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return SaveErrorForErrno(errno);
    m_nFd = fd;
    m_eKind = EKind::InPlace;
    return ESaveError::None;
}

void CAtomicFile::KeepOwnerAndMode()
{
    struct stat mine {};
    if (::fstat(m_nFd, &mine) != 0)
        return;
    // Only root may give a file away; a member of the file's group may still keep the group.
    if ((mine.st_uid != m_targetInfo.st_uid || mine.st_gid != m_targetInfo.st_gid) &&
        ::fchown(m_nFd, m_targetInfo.st_uid, m_targetInfo.st_gid) != 0 && mine.st_gid != m_targetInfo.st_gid)
        if (::fchown(m_nFd, static_cast<uid_t>(-1), m_targetInfo.st_gid) != 0) {
            // Best effort: otherwise the file keeps the saver's group.
        }
    // After the owner: a change of owner clears the set-user-id bits.
    ::fchmod(m_nFd, m_targetInfo.st_mode & 07777);
}

ESaveError CAtomicFile::Reserve(size_t nTotal)
{
    if (m_nFd < 0)
        return ESaveError::CannotWrite;
    if (m_eKind == EKind::InPlace && ::fallocate(m_nFd, FALLOC_FL_KEEP_SIZE, 0, off_t(nTotal)) != 0 &&
        (errno == ENOSPC || errno == EDQUOT))
        return ESaveError::NoSpace;
    return ESaveError::None;
}

ESaveError CAtomicFile::Write(const void* data, size_t size)
{
    if (m_nFd < 0)
        return ESaveError::CannotWrite;
    if (m_eKind == EKind::InPlace) {
        // Reserve the room first (beyond the end, the size unchanged), so that
        // a full disk is found before the old contents are touched.
        if (::fallocate(m_nFd, FALLOC_FL_KEEP_SIZE, 0, m_nWritten + off_t(size)) != 0 &&
            (errno == ENOSPC || errno == EDQUOT))
            return ESaveError::NoSpace;
    }
    if (const int nError = WriteAll(m_nFd, data, size)) {
        Abort();
        return SaveErrorForErrno(nError);
    }
    m_nWritten += off_t(size);
    return ESaveError::None;
}

int CAtomicFile::LinkUnnamed()
{
    char szProcPath[64];
    std::snprintf(szProcPath, sizeof szProcPath, "/proc/self/fd/%d", m_nFd);
    for (int nAttempt = 0; nAttempt < 64; ++nAttempt) {
        std::string temp = NewTempFileName(m_strFolder);
        // Named from here until the rename: a signal now must remove the name.
        SetPendingTempFile(temp);
        int nError = TakeFileFault(EFileCall::Link);
        if (nError == 0) {
            // Through /proc any user may link it; AT_EMPTY_PATH needs a privilege.
            if (::linkat(AT_FDCWD, szProcPath, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                (errno == ENOENT && ::linkat(m_nFd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0)) {
                m_strTemp = std::move(temp);
                return 0;
            }
            nError = errno;
        }
        SetPendingTempFile(std::string());
        if (nError != EEXIST)
            return nError;
    }
    return EEXIST;
}

ESaveError CAtomicFile::Commit()
{
    if (m_nFd < 0)
        return ESaveError::CannotWrite;
    int nError = 0;
    if (m_eKind == EKind::InPlace && ::ftruncate(m_nFd, m_nWritten) != 0)
        nError = errno;
    if (nError == 0)
        nError = SyncFile(m_nFd);
    if (nError == 0 && m_eKind == EKind::Unnamed) {
        nError = LinkUnnamed();
        m_bCouldNotName = nError != 0 && LinkUnsupported(nError);
    }
    if (nError != 0) {
        Abort();
        return SaveErrorForErrno(nError);
    }
    const int fd = m_nFd;
    m_nFd = -1;
    if (::close(fd) != 0) {
        nError = errno;
        Abort();
        return SaveErrorForErrno(nError);
    }
    if (m_eKind == EKind::InPlace) {
        m_eKind = EKind::None;
        return ESaveError::None;
    }
    if (const int nFault = TakeFileFault(EFileCall::Rename))
        nError = nFault;
    else if (::rename(m_strTemp.c_str(), m_strTarget.c_str()) != 0)
        nError = errno;
    if (nError != 0) {
        Abort();
        return SaveErrorForErrno(nError);
    }
    SetPendingTempFile(std::string());
    m_strTemp.clear();
    m_eKind = EKind::None;
    SyncFolder(m_strFolder);
    SweepStaleTempFiles(m_strFolder);
    return ESaveError::None;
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
        SetPendingTempFile(std::string());
    }
    m_eKind = EKind::None;
}

ESaveError WriteFileAtomically(const std::string& path, const void* data, size_t size)
{
    return WriteFileAtomically(path, std::vector<CFilePiece>{{data, size}});
}

ESaveError WriteFileAtomically(const std::string& path, const std::vector<CFilePiece>& pieces)
{
    size_t total = 0;
    for (const CFilePiece& piece : pieces)
        total += piece.nSize;
    for (const bool bUnnamed : {true, false}) {
        CAtomicFile file;
        ESaveError eError = file.Open(path, bUnnamed);
        if (eError == ESaveError::None && pieces.size() > 1)
            eError = file.Reserve(total);
        for (size_t i = 0; i < pieces.size() && eError == ESaveError::None; ++i)
            eError = file.Write(pieces[i].pData, pieces[i].nSize);
        if (eError == ESaveError::None)
            eError = file.Commit();
        if (eError != ESaveError::None && bUnnamed && file.CouldNotName())
            continue;
        return eError;
    }
    return ESaveError::CannotWrite;
}
