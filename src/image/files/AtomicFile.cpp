#include "image/files/AtomicFile.h"

#include "image/files/CheckedIo.h"
#include "image/files/FileFaults.h"
#include "image/files/TempFileCleanup.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Written bytes after which the disk is asked to start writing them.
constexpr off_t kWritebackBytes = off_t(8) << 20;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of symbolic links ends at, named as the last link says (a
// name that does not exist yet when the last link dangles); empty with *pnError
// set when the chain cannot be followed.
std::string FollowLinks(std::string path, int* pnError)
{
    for (int nHop = 0; nHop < 40; ++nHop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string target(size_t(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t nLength = ::readlink(path.c_str(), target.data(), target.size());
        if (nLength < 0) {
            *pnError = errno;
            return std::string();
        }
        if (size_t(nLength) >= target.size()) { // changed under us: read it again
            --nHop;
            continue;
        }
        target.resize(size_t(nLength));
        if (target.empty()) {
            *pnError = ENOENT;
            return std::string();
        }
        path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
    }
    *pnError = ELOOP;
    return std::string();
}

// Whether the user may write the existing file: 0 or the errno of the refusal.
int AccessForWriting(int nFolderFd, const std::string& name)
{
    if (const int nFault = TakeFileFault(EFileCall::Access))
        return nFault;
    return ::faccessat(nFolderFd, name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

// A sticky folder (such as /tmp) lets only the file's owner, the folder's owner
// and root replace or remove a file.
bool StickyFolderKeeps(int nFolderFd, const struct stat& target)
{
    struct stat info {};
    if (::fstat(nFolderFd, &info) != 0 || !(info.st_mode & S_ISVTX))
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

int OpenWithFault(EFileCall eCall, int nFolderFd, const char* pszName, int nFlags)
{
    if (const int nFault = TakeFileFault(eCall)) {
        errno = nFault;
        return -1;
    }
    return ::openat(nFolderFd, pszName, nFlags, 0666);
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
    m_nWritebackFrom = 0;
    if (targetPath.empty() || targetPath.back() == '/')
        return ESaveError::CannotWrite;
    int nError = 0;
    m_strTarget = FollowLinks(targetPath, &nError);
    if (m_strTarget.empty())
        return nError == ELOOP ? ESaveError::CannotWrite : SaveErrorForErrno(nError);
    m_strFolder = FolderOf(m_strTarget);
    m_strName = BaseOf(m_strTarget);
    // The folder is reached once; every later call names files within it, so
    // that a temporary name longer than the target's does not reach PATH_MAX.
    m_nFolderFd = ::open(m_strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_nFolderFd < 0 && errno == EACCES)
        m_nFolderFd = ::open(m_strFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_nFolderFd < 0)
        return SaveErrorForErrno(errno);
    struct stat info {};
    if (::fstatat(m_nFolderFd, m_strName.c_str(), &info, 0) == 0) {
        // A device, a FIFO, a socket or a folder is never replaced by a file.
        if (!S_ISREG(info.st_mode)) {
            Abort();
            return ESaveError::NotRegularFile;
        }
        m_bExisted = true;
        m_targetInfo = info;
        const int nRefusal = AccessForWriting(m_nFolderFd, m_strName);
        if (nRefusal != 0)
            Abort();
        if (nRefusal == EACCES || nRefusal == EPERM)
            return ESaveError::ReadOnly;
        if (nRefusal != 0)
            return SaveErrorForErrno(nRefusal);
    } else if (errno != ENOENT) {
        nError = errno;
        Abort();
        return SaveErrorForErrno(nError);
    }

    // A file of several names is written in place, so that every name sees the new contents.
    if (m_bExisted && (m_targetInfo.st_nlink > 1 || StickyFolderKeeps(m_nFolderFd, m_targetInfo)))
        return OpenInPlace();
    const ESaveError eError = OpenTemporary(bUnnamed, m_bExisted);
    if (eError == ESaveError::PermissionDenied && m_bExisted)
        return OpenInPlace(); // the folder may not be written, the file may
    if (eError != ESaveError::None)
        Abort();
    return eError;
}

ESaveError CAtomicFile::OpenTemporary(bool bUnnamed, bool bReplacing)
{
    if (bUnnamed) {
        const int fd =
            OpenWithFault(EFileCall::OpenUnnamed, m_nFolderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC);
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
        std::string temp = NewTempFileBaseName();
        // Known to the signal handlers before it exists, so that no moment leaves it unknown.
        SetPendingTempFileAt(m_nFolderFd, temp);
        const int fd = OpenWithFault(EFileCall::OpenNamed, m_nFolderFd, temp.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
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
    // Not blocking and not following a link, in case something else took the name meanwhile.
    const int fd = OpenWithFault(EFileCall::OpenNamed, m_nFolderFd, m_strName.c_str(),
                                 O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int nError = errno;
        Abort();
        return nError == ELOOP ? ESaveError::NotRegularFile : SaveErrorForErrno(nError);
    }
    m_nFd = fd;
    m_eKind = EKind::InPlace;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        Abort();
        return ESaveError::NotRegularFile;
    }
    const int nFlags = ::fcntl(fd, F_GETFL);
    if (nFlags >= 0)
        ::fcntl(fd, F_SETFL, nFlags & ~O_NONBLOCK);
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
    // The disk starts on what is written while more is still to come, so that
    // the sync in Commit finds little left. Only a hint: Commit's sync reports
    // whatever fails.
    if (m_nWritten - m_nWritebackFrom >= kWritebackBytes) {
        ::sync_file_range(m_nFd, m_nWritebackFrom, m_nWritten - m_nWritebackFrom, SYNC_FILE_RANGE_WRITE);
        m_nWritebackFrom = m_nWritten;
    }
    return ESaveError::None;
}

int CAtomicFile::LinkUnnamed()
{
    char szProcPath[64];
    std::snprintf(szProcPath, sizeof szProcPath, "/proc/self/fd/%d", m_nFd);
    for (int nAttempt = 0; nAttempt < 64; ++nAttempt) {
        std::string temp = NewTempFileBaseName();
        // Named from here until the rename: a signal now must remove the name.
        SetPendingTempFileAt(m_nFolderFd, temp);
        int nError = TakeFileFault(EFileCall::Link);
        if (nError == 0) {
            // Through /proc any user may link it; AT_EMPTY_PATH needs a privilege.
            if (::linkat(AT_FDCWD, szProcPath, m_nFolderFd, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
                (errno == ENOENT && ::linkat(m_nFd, "", m_nFolderFd, temp.c_str(), AT_EMPTY_PATH) == 0)) {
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
        Abort();
        return ESaveError::None;
    }
    if (const int nFault = TakeFileFault(EFileCall::Rename))
        nError = nFault;
    else if (::renameat(m_nFolderFd, m_strTemp.c_str(), m_nFolderFd, m_strName.c_str()) != 0)
        nError = errno;
    if (nError != 0) {
        Abort();
        return SaveErrorForErrno(nError);
    }
    SetPendingTempFile(std::string());
    m_strTemp.clear();
    // Makes the rename itself durable. The new contents are already in place
    // and on the disk; some file systems cannot sync a folder at all, so a
    // failure here is not a failed save.
    ::fsync(m_nFolderFd);
    Abort();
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
        ::unlinkat(m_nFolderFd, m_strTemp.c_str(), 0);
        m_strTemp.clear();
        SetPendingTempFile(std::string());
    }
    if (m_nFolderFd >= 0) {
        ::close(m_nFolderFd);
        m_nFolderFd = -1;
    }
    m_eKind = EKind::None;
}

ESaveError WriteFileAtomically(const std::string& path, const void* data, size_t size)
{
    return WriteFileAtomically(path, std::vector<CFilePiece>{{data, size}});
}

ESaveError CAtomicFile::WritePieces(const std::vector<CFilePiece>& pieces)
{
    ESaveError eError = ESaveError::None;
    if (pieces.size() > 1) {
        size_t total = 0;
        for (const CFilePiece& piece : pieces)
            total += piece.nSize;
        eError = Reserve(total);
    }
    for (size_t i = 0; i < pieces.size() && eError == ESaveError::None; ++i)
        eError = Write(pieces[i].pData, pieces[i].nSize);
    return eError;
}

ESaveError WriteFileAtomically(const std::string& path, const std::vector<CFilePiece>& pieces)
{
    return WriteFileAtomicallyWith(path, [&pieces](CAtomicFile& file) { return file.WritePieces(pieces); });
}

ESaveError WriteFileAtomicallyWith(const std::string& path,
                                   const std::function<ESaveError(CAtomicFile&)>& write)
{
    for (const bool bUnnamed : {true, false}) {
        CAtomicFile file;
        ESaveError eError = file.Open(path, bUnnamed);
        if (eError == ESaveError::None)
            eError = write(file);
        if (eError == ESaveError::None)
            eError = file.Commit();
        if (eError != ESaveError::None && bUnnamed && file.CouldNotName())
            continue;
        return eError;
    }
    return ESaveError::CannotWrite;
}
