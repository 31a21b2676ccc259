/*
 * Lets code that works on file paths use the process's standard streams. Input is copied from
 * descriptor 0 to a temporary file that lives as long as its descriptor is open. For output,
 * Create() must come first, then the caller writes the file at Path(), and CopyToStandardOutput()
 * sends it to descriptor 1. Both directions share CopyAll.
 */
#include "CliStreams.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string TemporaryFolder()
{
    const char* pszFolder = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR falls back to /tmp.
    return pszFolder && *pszFolder == '/' ? pszFolder : "/tmp";
}

std::string ErrnoText(int nErrno)
{
    return std::strerror(nErrno);
}

// Copies everything readable from `from` to `to`; the errno of a failed read
// or write (0 when none) goes to the matching out value.
bool CopyAll(int from, int to, int& nReadErrno, int& nWriteErrno)
{
    nReadErrno = nWriteErrno = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            nReadErrno = errno;
            return false;
        }
        if (got == 0)
            return true;
        // A write may take fewer bytes than asked: if 4096 of 65536 go out, the next write starts
        // at offset 4096.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, buffer.data() + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                // A write that returns 0 sets no errno, so EIO keeps the reported code nonzero.
                nWriteErrno = put < 0 ? errno : EIO;
                return false;
            }
            done += put;
        }
    }
}

bool s_bStandardInputRead = false;

} // namespace

CStandardInputFile::~CStandardInputFile()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
}

bool CStandardInputFile::Read(std::string& reason)
{
    if (s_bStandardInputRead) {
        reason = "standard input is read once: only one input may be -";
        return false;
    }
    // Set before the attempt, so a failed Read() also uses up standard input for all objects.
    s_bStandardInputRead = true;
    const std::string folder = TemporaryFolder();
    m_nFd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (m_nFd < 0) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string name = folder + "/quorrel-cli-stdin-XXXXXX";
        // Fills in the X's in place, so unlink gets the real name; the open descriptor keeps the
        // data.
        m_nFd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_nFd >= 0)
            ::unlink(name.c_str());
    }
    if (m_nFd < 0) {
        reason = "no temporary file for standard input in " + folder + " (" + ErrnoText(errno) + ")";
        return false;
    }
    int nReadErrno = 0, nWriteErrno = 0;
    if (!CopyAll(0, m_nFd, nReadErrno, nWriteErrno)) {
        reason = nReadErrno ? "standard input cannot be read (" + ErrnoText(nReadErrno) + ")"
                            : "no room for standard input in " + folder + " (" + ErrnoText(nWriteErrno) + ")";
        return false;
    }
    // The copy left m_nFd's offset at the end, but opening this path gives a new descriptor that
    // starts at 0.
    m_strPath = "/proc/self/fd/" + std::to_string(m_nFd);
    return true;
}

CStandardOutputFile::~CStandardOutputFile()
{
    // The file goes first because rmdir removes only an empty folder. Both strings stay empty
    // unless Create() succeeded.
    if (!m_strPath.empty())
        ::unlink(m_strPath.c_str());
    if (!m_strFolder.empty())
        ::rmdir(m_strFolder.c_str());
}

bool CStandardOutputFile::Create(std::string& reason)
{
    std::string folder = TemporaryFolder() + "/quorrel-cli-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        reason = "no temporary folder in " + TemporaryFolder() + " (" + ErrnoText(errno) + ")";
        return false;
    }
    m_strFolder = folder;
    // Only names the file; the encoder has to create it.
    m_strPath = folder + "/out";
    return true;
}

bool CStandardOutputFile::CopyToStandardOutput(std::string& reason) const
{
    const int fd = ::open(m_strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = "the encoded file cannot be read back (" + ErrnoText(errno) + ")";
        return false;
    }
    int nReadErrno = 0, nWriteErrno = 0;
    // CopyAll has saved the error codes, so the close below cannot change the reason reported.
    const bool bCopied = CopyAll(fd, 1, nReadErrno, nWriteErrno);
    ::close(fd);
    if (!bCopied)
        reason = nReadErrno ? "the encoded file cannot be read back (" + ErrnoText(nReadErrno) + ")"
                            : "standard output cannot be written (" + ErrnoText(nWriteErrno) + ")";
    return bCopied;
}
