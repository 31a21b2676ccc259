// "編集適用": the edit image becomes the base that colours are tested against.
#include "view/MosvelView.h"

#include "view/ConfirmApplyDlg.h"

void CMosvelView::OnApplyEdit()
{
    ApplyEdit();
}

bool CMosvelView::ApplyEdit()
{
    if (!m_pApplied || !m_pEdit)
        return true; // nothing loaded, nothing to apply
    if (!m_bNoConfirmApply) {
        CConfirmApplyDlg dialog(DialogOwner());
        const int nResult = dialog.DoModal();
        // The tick counts whichever button closed the dialog.
        if (dialog.m_bDontShowAgain)
            m_bNoConfirmApply = 1;
        if (nResult != IDOK)
            return false;
    }
    // The copy comes first: without room for it nothing changes.
    std::unique_ptr<CImageBuffer> pApplied = CImageBuffer::CreateCopy(*m_pEdit);
    if (!pApplied)
        return false;
    m_pHistory->Reset(*m_pEdit);
    m_bCanUndo = m_pHistory->CanUndo();
    m_bCanRedo = m_pHistory->CanRedo();
    SetApplied(true);
    m_pApplied = std::move(pApplied);
    return true;
}
