#include "platform/Prompt.h"

#include "platform/Dialog.h"
#include "platform/FileDialog.h"
#include "platform/ModalNotice.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace {

CPrompt* s_pPrompt = nullptr;

} // namespace

CPrompt& CPrompt::Get()
{
    // Every prompt is fetched here just before it runs: whatever holds the
    // mouse lets go first, since the prompt will take the release.
    CModalNotice::Announce();
    static CQtPrompt s_qtPrompt;
    return s_pPrompt ? *s_pPrompt : s_qtPrompt;
}

void CPrompt::Set(CPrompt* pPrompt)
{
    s_pPrompt = pPrompt;
}

int CQtPrompt::MessageBox(QWidget* pOwner, const QString& text, const QString& caption, unsigned nType)
{
    QMessageBox box(pOwner ? pOwner : QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    const unsigned nButtons = nType & 0xF;
    if (nButtons == MB_YESNOCANCEL) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
    } else if (nButtons == MB_YESNO) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton((nType & MB_DEFBUTTON2) ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else if (nButtons == MB_OKCANCEL) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int nResult = box.exec();
    switch (nButtons) {
    case MB_YESNOCANCEL:
        return nResult == QMessageBox::Yes ? IDYES : nResult == QMessageBox::No ? IDNO : IDCANCEL;
    case MB_YESNO:
        return nResult == QMessageBox::Yes ? IDYES : IDNO;
    case MB_OKCANCEL:
        return nResult == QMessageBox::Ok ? IDOK : IDCANCEL;
    default:
        return IDOK;
    }
}

int CQtPrompt::RunFileDialog(CFileDialog& dialog)
{
    QFileDialog qtDialog(dialog.GetParent() ? dialog.GetParent() : QApplication::activeWindow());
    if (dialog.IsOpenDialog()) {
        qtDialog.setAcceptMode(QFileDialog::AcceptOpen);
        qtDialog.setFileMode((dialog.GetFlags() & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                     : QFileDialog::AnyFile);
    } else {
        qtDialog.setAcceptMode(QFileDialog::AcceptSave);
        qtDialog.setFileMode(QFileDialog::AnyFile);
        // Without the overwrite-prompt flag an existing file is replaced without a question.
        qtDialog.setOption(QFileDialog::DontConfirmOverwrite, !(dialog.GetFlags() & OFN_OVERWRITEPROMPT));
    }
    const QStringList nameFilters = dialog.GetQtNameFilters();
    qtDialog.setNameFilters(nameFilters);
    if (dialog.GetFilterIndex() >= 1 && dialog.GetFilterIndex() <= nameFilters.size())
        qtDialog.selectNameFilter(nameFilters[dialog.GetFilterIndex() - 1]);
    qtDialog.setDefaultSuffix(dialog.GetDefExt());
    // An initial name with wildcards ("*.bmp") is a filter on the original
    // platform; Qt's dialog would save under it as a name, and the filter
    // list shows the pattern already. A full path opens its folder.
    const QString& fileName = dialog.GetFileName();
    if (!fileName.isEmpty() && !fileName.contains(QLatin1Char('*')) && !fileName.contains(QLatin1Char('?')))
        qtDialog.selectFile(fileName);
    if (qtDialog.exec() != QDialog::Accepted || qtDialog.selectedFiles().isEmpty())
        return IDCANCEL;
    dialog.SetPathName(qtDialog.selectedFiles().constFirst());
    return IDOK;
}

int CQtPrompt::RunDialog(CDialog& dialog)
{
    return dialog.exec();
}

int AfxMessageBox(const QString& text, unsigned nType)
{
    return CPrompt::Get().MessageBox(QApplication::activeWindow(), text, QApplication::applicationName(),
                                     nType);
}
