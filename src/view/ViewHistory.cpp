// The view's side of the edit history: recording an edit, and putting a
// snapshot back for Undo and Redo.
#include "view/MosvelView.h"

namespace {

bool SameSize(const CTiledSnapshot& snapshot, const CImageBuffer* pImage)
{
    return pImage && snapshot.SameSize(*pImage);
}

} // namespace

void CMosvelView::RecordEdit(const CImageBuffer& image)
{
    RecordEdit(image, CRect{0, 0, image.GetWidth(), image.GetHeight()});
}

bool CMosvelView::RecordEdit(const CImageBuffer& image, const CRect& area)
{
    if (!m_pHistory)
        return false;
    // The history compares only where the image may have changed since it last
    // matched a snapshot; after a failed push that part stays unrecorded.
    const bool bPushed = m_pHistory->Push(image, UnionRect(area, m_rcUnrecorded));
    if (bPushed)
        m_rcUnrecorded = {};
    // The history's own answers: a push that found no room leaves it as it was.
    m_bCanUndo = m_pHistory->CanUndo();
    m_bCanRedo = m_pHistory->CanRedo();
    m_bEditModified = true;
    update();
    return bPushed;
}

void CMosvelView::NoteUnrecordedEdit(const CRect& area)
{
    m_rcUnrecorded = UnionRect(m_rcUnrecorded, area);
}

void CMosvelView::OnEditUndo()
{
    EndInterruptedGesture(); // a stroke in progress is the step undone
    if (!m_pHistory)
        return;
    // A snapshot put back has been painted already; otherwise the view is
    // drawn again in its turn, as after any command.
    bool bPainted = false;
    if (const CTiledSnapshot* pSnapshot = m_pHistory->Undo()) {
        // Without room for the images the history steps back to where the view is.
        bPainted = RestoreSnapshot(*pSnapshot);
        if (!bPainted)
            m_pHistory->Redo();
    }
    m_bCanUndo = m_pHistory->CanUndo();
    m_bCanRedo = m_pHistory->CanRedo();
    if (!bPainted)
        update();
}

void CMosvelView::OnEditRedo()
{
    EndInterruptedGesture();
    if (!m_pHistory)
        return;
    bool bPainted = false;
    if (const CTiledSnapshot* pSnapshot = m_pHistory->Redo()) {
        bPainted = RestoreSnapshot(*pSnapshot);
        if (!bPainted)
            m_pHistory->Undo();
    }
    m_bCanUndo = m_pHistory->CanUndo();
    m_bCanRedo = m_pHistory->CanRedo();
    if (!bPainted)
        update();
}

bool CMosvelView::RestoreSnapshot(const CTiledSnapshot& snapshot)
{
    CRect rewritten;
    if (SameSize(snapshot, m_pEdit.get()) && SameSize(snapshot, m_pDisplay.get()) &&
        SameSize(snapshot, m_pWallLayer.get())) {
        // The working images keep their size: only the tiles that differ from
        // what the edit image holds are written, and the display is rebuilt
        // there. The wall layer is the wall at the offset whatever the edit
        // image holds, so it stays as it is.
        if (!m_pHistory->RestoreInto(*m_pEdit, m_rcUnrecorded, false, rewritten))
            return false;
        m_rcUnrecorded = {};
        m_bEditModified = true;
        UpdateDisplayArea(rewritten);
        // The rest of the picture on screen is already what it shows.
        OnPaintArea(rewritten);
        return true;
    }
    // A snapshot of another size (a resize is recorded like any other edit):
    // all three working images are made anew at its size, before the old ones
    // go, so that a failure changes nothing.
    const int32_t w = snapshot.GetWidth();
    const int32_t h = snapshot.GetHeight();
    std::unique_ptr<CImageBuffer> pEdit = CImageBuffer::CreateBlankImage(w, h);
    std::unique_ptr<CImageBuffer> pDisplay = CImageBuffer::CreateBlankImage(w, h);
    std::shared_ptr<CImageBuffer> pWallLayer = CreateWallLayer(w, h);
    if (!pEdit || !pDisplay || !pWallLayer || !m_pHistory->RestoreInto(*pEdit, {}, true, rewritten))
        return false;
    m_pEdit = std::move(pEdit);
    m_pDisplay = std::move(pDisplay);
    m_pWallLayer = std::move(pWallLayer);
    m_rcUnrecorded = {};
    // The wall layer follows the wall at the current offset; without a wall it stays black.
    if (m_pWall)
        RebuildWallLayer();
    m_bEditModified = true;
    UpdateDisplay();
    OnPaint();
    update(); // the whole view again in its turn, as after any other command
    return true;
}
