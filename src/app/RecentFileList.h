#pragma once

#include <QStringList>

// The per-user list of recently opened files, kept in the user's profile
// (QSettings under the application's organisation and name). Nothing shows it.
class CRecentFileList {
  public:
    explicit CRecentFileList(int nSize) : m_nSize(nSize) {}

    void ReadList();
    void WriteList() const;
    // Puts path first, dropping an older entry for it and the oldest beyond the size.
    void Add(const QString& path);
    const QStringList& GetFiles() const { return m_files; }

  private:
    int m_nSize;
    QStringList m_files;
};
