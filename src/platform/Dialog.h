#pragma once

#include "platform/CmdTarget.h"
#include "platform/ControlPanel.h"
#include "platform/Prompt.h"

#include <QDialog>

// A modal dialog built from a template. OK (id 1) and Cancel (id 2) end it
// with IDOK and IDCANCEL unless the dialog binds them itself; other controls'
// commands go to the dialog's own bindings.
class CDialog : public QDialog, public CCmdTarget {
  public:
    CDialog(const CDialogTemplate& dialogTemplate, QWidget* pParent);

    // Runs the dialog through the prompt interface; returns its end code.
    int DoModal();
    void EndDialog(int nResult) { done(nResult); }

    CControlPanel* GetPanel() const { return m_pPanel; }
    QWidget* GetDlgItem(int nID) const { return m_pPanel->GetDlgItem(nID); }

    bool OnCmdMsg(int nID, int nCode) override;
    bool OnUpdateCmdUI(int nID, CCmdUI* pCmdUI) override;
    bool HasCommandHandler(int nID) const override;

    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

  protected:
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // A derived dialog's own bindings; false when it binds nothing for (id, code).
    virtual bool OnDialogCommand(int nID, int nCode)
    {
        (void)nID;
        (void)nCode;
        return false;
    }

  private:
    CControlPanel* m_pPanel;
};
