/*
 * Keeps the list in memory and copies it to or from numbered QSettings entries; Add changes only
 * the memory copy, so WriteList has to follow for the change to last.
 */
#include "app/RecentFileList.h"

#include <QSettings>

namespace {

const char* const kSection = "Recent File List";

QString EntryKey(int i)
{
    // Stored names count from 1, so index 0 is File1.
    return QStringLiteral("File%1").arg(i + 1);
}

} // namespace

void CRecentFileList::ReadList()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kSection));
    m_files.clear();
    for (int i = 0; i < m_nSize; ++i) {
        const QString path = settings.value(EntryKey(i)).toString();
        // Gaps are skipped, so later entries move up.
        if (!path.isEmpty())
            m_files << path;
    }
}

void CRecentFileList::WriteList() const
{
    QSettings settings;
    settings.beginGroup(QLatin1String(kSection));
    for (int i = 0; i < m_nSize; ++i) {
        // Slots past the list's end are removed, or ReadList would bring old entries back.
        if (i < m_files.size())
            settings.setValue(EntryKey(i), m_files[i]);
        else
            settings.remove(EntryKey(i));
    }
}

void CRecentFileList::Add(const QString& path)
{
    m_files.removeAll(path);
    m_files.prepend(path);
    while (m_files.size() > m_nSize)
        m_files.removeLast();
}
