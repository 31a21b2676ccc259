/*
 * Wraps a CControlPanel in a fixed-size modal window and routes its notifications. The panel's
 * sink calls OnCmdMsg, which asks OnDialogCommand first and then turns clicks on IDOK and IDCANCEL
 * into OnOK and OnCancel. Qt's accept and reject go straight to those two methods, without asking
 * OnDialogCommand.
 */
#include "platform/Dialog.h"

#include "platform/Prompt.h"

#include <QApplication>

CDialog::CDialog(const CDialogTemplate& dialogTemplate, QWidget* pParent)
    : QDialog(pParent ? pParent : QApplication::activeWindow())
{
    setWindowTitle(QString::fromUtf8(dialogTemplate.pszCaption));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    m_pPanel = new CControlPanel(dialogTemplate, CDialogUnits(font()), this);
    setFixedSize(m_pPanel->size());
    m_pPanel->SetCommandSink([this](int nID, int nCode) { OnCmdMsg(nID, nCode); });
}

int CDialog::DoModal()
{
    return CPrompt::Get().RunDialog(*this);
}

bool CDialog::OnCmdMsg(int nID, int nCode)
{
    if (OnDialogCommand(nID, nCode))
        return true;
    if (nCode != BN_CLICKED)
        return false;
    if (nID == IDOK) {
        OnOK();
        return true;
    }
    if (nID == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

bool CDialog::OnUpdateCmdUI(int nID, CCmdUI* pCmdUI)
{
    (void)nID;
    (void)pCmdUI;
    return false;
}

bool CDialog::HasCommandHandler(int nID) const
{
    // Covers the two built-in ids; what a derived dialog binds in OnDialogCommand does not show
    // here.
    return nID == IDOK || nID == IDCANCEL;
}
