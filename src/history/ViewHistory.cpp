// The view's side of the edit history: recording an edit, and putting a
// snapshot back for Undo and Redo.
#include "view/MosvelView.h"

void CMosvelView::RecordEdit(const CImageBuffer& image)
{
    if (!m_pHistory)
        return;
    m_pHistory->Push(image);
    // The history's own answers: a push that found no room leaves it as it was.
    m_bCanUndo = m_pHistory->CanUndo();
    m_bCanRedo = m_pHistory->CanRedo();
    m_bEditModified = true;
    update();
}

void CMosvelView::OnEditUndo()
{
    EndInterruptedGesture(); // a stroke in progress is the step undone
    if (!m_pHistory)
        return;
    if (const CImageBuffer* pSnapshot = m_pHistory->Undo()) {
        // Without room for the images the history steps back to where the view is.
        if (!RestoreSnapshot(*pSnapshot))
            m_pHistory->Redo();
    }
    m_bCanUndo = m_pHistory->CanUndo();
    m_bCanRedo = m_pHistory->CanRedo();
    update();
}

void CMosvelView::OnEditRedo()
{
    EndInterruptedGesture();
    if (!m_pHistory)
        return;
    if (const CImageBuffer* pSnapshot = m_pHistory->Redo()) {
        if (!RestoreSnapshot(*pSnapshot))
            m_pHistory->Undo();
    }
    m_bCanUndo = m_pHistory->CanUndo();
    m_bCanRedo = m_pHistory->CanRedo();
    update();
}

bool CMosvelView::RestoreSnapshot(const CImageBuffer& snapshot)
{
    // A snapshot may have another size than the working images (a resize is
    // recorded like any other edit), so all three are made anew at its size.
    // They are made before the old ones go, so that a failure changes nothing.
    const int32_t w = snapshot.GetWidth();
    const int32_t h = snapshot.GetHeight();
    std::unique_ptr<CImageBuffer> pEdit = CImageBuffer::CreateCopy(snapshot);
    std::unique_ptr<CImageBuffer> pDisplay = CImageBuffer::CreateBlankImage(w, h);
    std::unique_ptr<CImageBuffer> pWallLayer = CImageBuffer::CreateBlankImage(w, h);
    if (!pEdit || !pDisplay || !pWallLayer)
        return false;
    m_pEdit = std::move(pEdit);
    m_pDisplay = std::move(pDisplay);
    m_pWallLayer = std::move(pWallLayer);
    // The wall layer follows the wall at the current offset; without a wall it stays black.
    if (m_pWall)
        RebuildWallLayer();
    m_bEditModified = true;
    UpdateDisplay();
    OnPaint();
    return true;
}
