#pragma once

#include <QString>
#include <QStringList>

class QWidget;

constexpr unsigned OFN_OVERWRITEPROMPT = 0x0002;
constexpr unsigned OFN_HIDEREADONLY = 0x0004;
constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;

// The common open or save dialog: what the program asks for (kind, default
// extension, initial name, flags, filter in "description|patterns|...|" form)
// and, after IDOK, the chosen path. It runs through the prompt interface.
class CFileDialog {
  public:
    CFileDialog(bool bOpenFileDialog, const QString& defExt, const QString& fileName, unsigned nFlags,
                const QString& filter, QWidget* pParent = nullptr);

    int DoModal();

    bool IsOpenDialog() const { return m_bOpenFileDialog; }
    const QString& GetDefExt() const { return m_strDefExt; }
    const QString& GetFileName() const { return m_strFileName; }
    unsigned GetFlags() const { return m_nFlags; }
    const QString& GetFilter() const { return m_strFilter; }
    QWidget* GetParent() const { return m_pParent; }
    // The filter as Qt's name filters: "description (pattern pattern)".
    QStringList GetQtNameFilters() const;
    // The filter chosen when the dialog opens, counted from 1 (0: the first).
    void SetFilterIndex(int nIndex) { m_nFilterIndex = nIndex; }
    int GetFilterIndex() const { return m_nFilterIndex; }

    // The chosen full path; the default extension is appended when the name has none.
    void SetPathName(const QString& path);
    const QString& GetPathName() const { return m_strPathName; }
    // The text after the last dot of the chosen file's name, without the dot.
    QString GetFileExt() const;

  private:
    bool m_bOpenFileDialog;
    QString m_strDefExt;
    QString m_strFileName;
    unsigned m_nFlags;
    QString m_strFilter;
    QWidget* m_pParent;
    QString m_strPathName;
    int m_nFilterIndex = 0;
};
