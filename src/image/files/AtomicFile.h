#pragma once

#include <string>

// A file replaced in one step. Open creates a temporary file in the target's
// folder; the caller writes to GetDescriptor(); Commit flushes it to disk and
// renames it over the target. Without a successful Commit the temporary file is
// removed and whatever was at the target stays as it was.
//
// A new file gets mode 0666 less the umask (the temporary file is created with
// 0666 and the system applies the umask); a replaced regular file keeps its
// permission bits. A target that is a symbolic link is resolved, so the link
// keeps pointing at the new contents.
class CAtomicFile {
  public:
    CAtomicFile() = default;
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    bool Open(const std::string& targetPath);
    int GetDescriptor() const { return m_nFd; }
    bool Commit();
    // Removes the temporary file; the target is untouched.
    void Abort();

  private:
    std::string m_strTarget;
    std::string m_strTemp;
    int m_nFd = -1;
};
