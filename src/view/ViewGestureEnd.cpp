// Gestures that do not end with one press and one release.
//
// A double-click acts as one click: its second press does nothing and its
// release comes as any release.
//
// A drag normally ends with its release. When a modal prompt opens, another
// window becomes active, or an open, Undo or Redo replaces the images, that
// release goes elsewhere or comes too late, and the view ends the gesture
// itself first:
// - a brush stroke (sub-modes 2 and 3) ends as its release would: its stamps
//   are in the edit image already, and recording them keeps the history in
//   step with what is shown (one undo step for the stroke);
// - a rectangle or free selection (4, 5) ends as its release would at the
//   last point reached, so the outline the user saw is the selection;
// - wall positioning (6) stays where the wall was last moved to;
// - a pan (any mode) stops where the picture is;
// - the right-button preview (0, 1) is dropped: its release would commit a
//   composite at a tolerance the user had not settled on yet, so the display
//   goes back to the edit image, which the preview never changed, and nothing
//   is recorded.
// Afterwards no move paints or previews until the next press.
#include "view/MosvelView.h"
#include "view/ViewStates.h"

#include <QMouseEvent>

namespace {

// Where the left drag last was, in image pixels: the point the gesture's
// release will not report.
CPoint LastDragPoint(const CMosvelView& view)
{
    if (view.m_nComposeMode == kSubRectSelect && view.m_nRectSelection == kSelectionDrawing)
        return {view.m_rcSelection.right, view.m_rcSelection.bottom};
    if (view.m_nComposeMode == kSubFreeSelect && view.m_nFreeSelection == kSelectionDrawing &&
        view.m_pFreePoints && !view.m_pFreePoints->empty())
        return view.m_pFreePoints->back();
    return view.m_ptDrag;
}

} // namespace

void CMosvelView::EndInterruptedGesture()
{
    EndPan();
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
    switch (pEvent->type()) {
    case QEvent::WindowDeactivate:
        // Another window became active (the window passes this on to every
        // child): the release of a drag goes there.
        EndInterruptedGesture();
        break;
    case QEvent::MouseMove: {
        // A move without the button of the gesture in progress: its release
        // went elsewhere, so the gesture ends before this move can paint or preview.
        const Qt::MouseButtons buttons = static_cast<QMouseEvent*>(pEvent)->buttons();
        if ((m_bDragging && !(buttons & Qt::LeftButton)) || (m_bRightPreview && !(buttons & Qt::RightButton)) ||
            (m_ePanButton != Qt::NoButton && !(buttons & m_ePanButton)))
            EndInterruptedGesture();
        break;
    }
    default:
        break;
    }
    return QWidget::event(pEvent);
}

void CMosvelView::mouseDoubleClickEvent(QMouseEvent*)
{
    // The second press of a double-click does nothing.
}
