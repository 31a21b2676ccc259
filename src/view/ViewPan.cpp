// Panning: a middle-button drag, or a left drag while Space is held, moves the
// picture with the pointer in every mode and composes nothing.
#include "view/MosvelView.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cstdint>

bool CMosvelView::PanPress(const QMouseEvent& event)
{
    // While the picture is dragged, other buttons do nothing.
    if (m_ePanButton != Qt::NoButton)
        return true;
    const bool bPanButton =
        event.button() == Qt::MiddleButton || (event.button() == Qt::LeftButton && m_bSpaceHeld);
    if (!bPanButton)
        return false;
    // During another gesture (a stroke, a selection, the right-button preview)
    // the press does nothing at all.
    if (m_bDragging || m_bRightPreview || !m_pHScroll || !m_pVScroll)
        return true;
    m_ePanButton = event.button();
    m_ptPanStart = event.position().toPoint();
    m_ptPanScroll = QPoint(m_pHScroll->GetScrollPos(), m_pVScroll->GetScrollPos());
    setCursor(Qt::ClosedHandCursor);
    return true;
}

bool CMosvelView::PanMove(const QMouseEvent& event)
{
    if (m_ePanButton == Qt::NoButton)
        return false;
    // The image point under the pointer at the start stays under it.
    const QPoint moved = event.position().toPoint() - m_ptPanStart;
    const int64_t h = int64_t(m_ptPanScroll.x()) - moved.x();
    const int64_t v = int64_t(m_ptPanScroll.y()) - moved.y();
    ScrollBy(static_cast<int>(std::clamp<int64_t>(h - m_pHScroll->GetScrollPos(), INT32_MIN, INT32_MAX)),
             static_cast<int>(std::clamp<int64_t>(v - m_pVScroll->GetScrollPos(), INT32_MIN, INT32_MAX)));
    return true;
}

bool CMosvelView::PanRelease(const QMouseEvent& event)
{
    if (m_ePanButton == Qt::NoButton) {
        // The release of a press that was refused above.
        return event.button() == Qt::MiddleButton;
    }
    if (event.button() != m_ePanButton)
        return true;
    EndPan();
    return true;
}

void CMosvelView::EndPan()
{
    if (m_ePanButton == Qt::NoButton)
        return;
    m_ePanButton = Qt::NoButton;
    if (m_bSpaceHeld)
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

void CMosvelView::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() != Qt::Key_Space) {
        QWidget::keyPressEvent(pEvent);
        return;
    }
    if (!pEvent->isAutoRepeat() && !m_bSpaceHeld) {
        m_bSpaceHeld = true;
        if (m_ePanButton == Qt::NoButton)
            setCursor(Qt::OpenHandCursor);
    }
}

void CMosvelView::keyReleaseEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() != Qt::Key_Space) {
        QWidget::keyReleaseEvent(pEvent);
        return;
    }
    if (!pEvent->isAutoRepeat()) {
        m_bSpaceHeld = false;
        if (m_ePanButton == Qt::NoButton)
            unsetCursor();
    }
}

void CMosvelView::focusOutEvent(QFocusEvent* pEvent)
{
    // The release of a Space held when the keyboard went elsewhere never comes.
    m_bSpaceHeld = false;
    if (m_ePanButton == Qt::NoButton)
        unsetCursor();
    QWidget::focusOutEvent(pEvent);
}
