/*
 * Carries the settings and result of one file dialog, while the installed CPrompt does the
 * showing. DoModal hands over the object itself; the prompt reads the settings back, and Qt's
 * prompt stores the choice through SetPathName before returning IDOK. GetFileExt works on that
 * stored path, so it sees an appended default extension.
 */
#include "platform/FileDialog.h"

#include "platform/Prompt.h"

#include <QFileInfo>

CFileDialog::CFileDialog(bool bOpenFileDialog, const QString& defExt, const QString& fileName,
                         unsigned nFlags, const QString& filter, QWidget* pParent)
    : m_bOpenFileDialog(bOpenFileDialog), m_strDefExt(defExt), m_strFileName(fileName), m_nFlags(nFlags),
      m_strFilter(filter), m_pParent(pParent)
{
}

int CFileDialog::DoModal()
{
    return CPrompt::Get().RunFileDialog(*this);
}

QStringList CFileDialog::GetQtNameFilters() const
{
    // "画像ファイル(*.bmp;*.jpg)|*.bmp;*.jpg|" becomes "画像ファイル (*.bmp *.jpg)": Qt shows
    // the patterns after the description itself, so a copy of them in the
    // description goes. "*.*" means every file, which on this system is "*".
    QStringList filters;
    const QStringList parts = m_strFilter.split(QLatin1Char('|'));
    // Descriptions sit at even indexes, patterns after them. "A|*.a|" splits into three parts, and
    // the empty last one has no partner, so the loop ends after one pair.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString description = parts[i].trimmed();
        if (description.endsWith(QLatin1Char(')'))) {
            const qsizetype nOpen = description.lastIndexOf(QLatin1Char('('));
            // At index 0 the parentheses are the whole description, so they stay rather than leave
            // it empty.
            if (nOpen > 0)
                description = description.left(nOpen).trimmed();
        }
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            if (pattern == QStringLiteral("*.*"))
                pattern = QStringLiteral("*");
        filters << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

void CFileDialog::SetPathName(const QString& path)
{
    m_strPathName = path;
    const QString name = QFileInfo(path).fileName();
    // Only the last path component is tested, so dots in folder names don't count. With default
    // "bmp", "photo" becomes "photo.bmp", while "photo.v2" stays as it is.
    if (!m_strDefExt.isEmpty() && !name.isEmpty() && !name.contains(QLatin1Char('.')))
        m_strPathName += QLatin1Char('.') + m_strDefExt;
}

QString CFileDialog::GetFileExt() const
{
    const QString name = QFileInfo(m_strPathName).fileName();
    const qsizetype nDot = name.lastIndexOf(QLatin1Char('.'));
    // "a.tar.gz" gives "gz"; a name without a dot, or with nothing after it, gives an empty
    // string.
    return nDot < 0 ? QString() : name.mid(nDot + 1);
}
