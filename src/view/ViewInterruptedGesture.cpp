// Gestures the mouse is taken away from. A drag normally ends with its
// release; when a modal prompt opens, another window becomes active or an open
// replaces the images, that release goes elsewhere or never comes, and the
// view ends the gesture itself:
// - a brush stroke (sub-modes 2 and 3) ends as its release would: its stamps
//   are in the edit image already, and recording them keeps the history in
//   step with what is shown (one undo step for the stroke);
// - a rectangle or free selection (4, 5) ends as its release would at the
//   last point reached, so the outline the user saw is the selection;
// - wall positioning (6) stays where the wall was last moved to;
// - the right-button preview (0, 1) is dropped: its release would commit a
//   composite at a tolerance the user had not settled on yet, so the display
//   goes back to the edit image, which the preview never changed, and nothing
//   is recorded.
// Afterwards no move paints or previews until the next press.
#include "view/MosvelView.h"

#include <QEvent>

namespace {

// Where the left drag last was, in image pixels: the point the gesture's
// release will not report.
CPoint LastDragPoint(const CMosvelView& view)
{
    if (view.m_nComposeMode == 4 && view.m_nRectSelection == 1)
        return {view.m_rcSelection.right, view.m_rcSelection.bottom};
    if (view.m_nComposeMode == 5 && view.m_nFreeSelection == 1 && view.m_pFreePoints &&
        !view.m_pFreePoints->empty())
        return view.m_pFreePoints->back();
    return view.m_ptDrag;
}

} // namespace

void CMosvelView::EndInterruptedGesture()
{
    if (m_bRightPreview) {
        m_bRightPreview = false;
        UpdateDisplay();
        OnPaint();
    }
    if (m_bDragging)
        EndLeftDrag(LastDragPoint(*this));
}

bool CMosvelView::event(QEvent* pEvent)
{
    // Another window became active (the window passes this on to every
    // child): the release of a drag goes there.
    if (pEvent->type() == QEvent::WindowDeactivate)
        EndInterruptedGesture();
    return QWidget::event(pEvent);
}
