#pragma once

#include "image/files/ImageFiles.h"

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// A piece of a file's contents, written after the one before it.
struct CFilePiece {
    const void* pData;
    size_t nSize;
};

// A file replaced in one step. Open makes a temporary file in the target's
// folder, unnamed (O_TMPFILE) where the file system can, so that a process that
// dies leaves nothing behind; Write appends with every write checked (and asks
// the disk to start on every 8 MB written, sync_file_range, so that the sync
// finds little left); Commit flushes it to the disk, names it and renames it
// over the target. Without a
// successful Commit whatever was at the target stays as it was.
//
// An existing target that the user may not write is refused (ReadOnly), even
// where the folder would let it be replaced. A new file gets mode 0666 less the
// umask; a replaced regular file keeps its permission bits, and its owner and
// group where the process may set them. A target that is a symbolic link is
// resolved, so the link keeps pointing at the new contents; a link that points
// at nothing creates the file it names. A target that is no regular file (a
// device, a FIFO, a socket, a folder), directly or through links, is refused
// (NotRegularFile) and left alone. A file with more than one hard link is
// written in place, so that every name sees the new contents. The temporary
// file is named within the target's folder, so its path never matters.
//
// A writable file that cannot be replaced (its folder may not be written, or a
// sticky folder keeps another user's file) is written in place instead: that is
// not atomic, and a failure part-way can leave it damaged. Room for the whole
// new contents is reserved first, so a full disk fails before anything changes.
class CAtomicFile {
  public:
    CAtomicFile() = default;
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // bUnnamed false: a named temporary file even where an unnamed one would do.
    ESaveError Open(const std::string& targetPath, bool bUnnamed = true);
    ESaveError Write(const void* data, size_t size);
    // Where the file is written in place: makes room for nTotal bytes in all
    // before the first Write, so that a file written in several pieces finds a
    // full disk before any of its old contents change. Elsewhere nothing.
    ESaveError Reserve(size_t nTotal);
    // Writes the pieces one after the other, the room for them all reserved
    // first where there are several.
    ESaveError WritePieces(const std::vector<CFilePiece>& pieces);
    ESaveError Commit();
    // Removes the temporary file; the target is untouched.
    void Abort();

    bool IsInPlace() const { return m_eKind == EKind::InPlace; }
    bool IsUnnamed() const { return m_eKind == EKind::Unnamed; }
    // After a failed Commit: the unnamed file could not be given a name here
    // (no /proc, no privilege), and a named one would do.
    bool CouldNotName() const { return m_bCouldNotName; }

  private:
    enum class EKind { None, Unnamed, Named, InPlace };

    ESaveError OpenTemporary(bool bUnnamed, bool bReplacing);
    ESaveError OpenInPlace();
    void KeepOwnerAndMode();
    int LinkUnnamed();

    std::string m_strTarget;
    std::string m_strFolder;
    std::string m_strName; // the target's name within its folder
    std::string m_strTemp; // the temporary file's name within the folder, once it has one
    int m_nFolderFd = -1;
    EKind m_eKind = EKind::None;
    int m_nFd = -1;
    off_t m_nWritten = 0;
    off_t m_nWritebackFrom = 0; // the start of what the disk was not yet asked to write
    bool m_bExisted = false;
    struct stat m_targetInfo {};
    bool m_bCouldNotName = false;
};

// Replaces the file at path with size bytes of data through CAtomicFile, with a
// named temporary file where an unnamed one cannot be given its name.
ESaveError WriteFileAtomically(const std::string& path, const void* data, size_t size);

// The same for contents given as pieces, written one after the other.
ESaveError WriteFileAtomically(const std::string& path, const std::vector<CFilePiece>& pieces);

// The same for contents that write puts into the open file itself (it may be
// called twice: again into a named file where the unnamed one could not be named).
ESaveError WriteFileAtomicallyWith(const std::string& path,
                                   const std::function<ESaveError(CAtomicFile&)>& write);
