#pragma once

#include "platform/Dialog.h"

// Explains what applying an edit does before it happens, and offers never to
// ask again.
class CConfirmApplyDlg : public CDialog {
  public:
    explicit CConfirmApplyDlg(QWidget* pParent = nullptr);

    // The template of this dialog (157).
    static const CDialogTemplate& Template();

    // "以後このダイアログを表示しない" was ticked when the dialog closed.
    bool m_bDontShowAgain = false;

  protected:
    bool OnDialogCommand(int nID, int nCode) override;
};
