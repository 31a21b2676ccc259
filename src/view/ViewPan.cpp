// Panning: a middle-button drag, or a left drag while Space is held, moves the
// picture with the pointer in every mode and composes nothing. Space counts
// wherever the keyboard focus is in the window, as long as the pointer is over
// the view: a bar control that has the focus never sees that Space.
#include "view/MosvelView.h"

#include <QApplication>
#include <QCursor>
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

void CMosvelView::WatchSpaceKey()
{
    qApp->installEventFilter(this);
}

void CMosvelView::HoldSpace(bool bHeld)
{
    if (bHeld == m_bSpaceHeld)
        return;
    m_bSpaceHeld = bHeld;
    if (m_ePanButton != Qt::NoButton)
        return;
    if (bHeld)
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

bool CMosvelView::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    const QEvent::Type eType = pEvent->type();
    if (eType == QEvent::WindowDeactivate && pWatched == window()) {
        // The release of a Space held when another window took the keyboard never comes.
        HoldSpace(false);
        return false;
    }
    if (eType != QEvent::KeyPress && eType != QEvent::KeyRelease)
        return false;
    auto* pKey = static_cast<QKeyEvent*>(pEvent);
    if (pKey->key() != Qt::Key_Space || pWatched == this || !pWatched->isWidgetType())
        return false;
    // Only keys meant for this window (a dialog keeps its own Space).
    auto* pWidget = static_cast<QWidget*>(pWatched);
    if (pWidget->window() != window())
        return false;
    if (eType == QEvent::KeyPress) {
        if (!m_bSpaceHeld && !rect().contains(mapFromGlobal(QCursor::pos())))
            return false; // the pointer is elsewhere: the control has its Space
        if (!pKey->isAutoRepeat())
            HoldSpace(true);
        return true;
    }
    if (!m_bSpaceHeld)
        return false;
    if (!pKey->isAutoRepeat())
        HoldSpace(false);
    return true;
}

void CMosvelView::keyPressEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() != Qt::Key_Space) {
        QWidget::keyPressEvent(pEvent);
        return;
    }
    if (!pEvent->isAutoRepeat())
        HoldSpace(true);
}

void CMosvelView::keyReleaseEvent(QKeyEvent* pEvent)
{
    if (pEvent->key() != Qt::Key_Space) {
        QWidget::keyReleaseEvent(pEvent);
        return;
    }
    if (!pEvent->isAutoRepeat())
        HoldSpace(false);
}

void CMosvelView::focusOutEvent(QFocusEvent* pEvent)
{
    // The release of a Space held when the keyboard went to another window
    // never comes; within the window it still reaches the view's key filter.
    if (pEvent->reason() == Qt::ActiveWindowFocusReason || pEvent->reason() == Qt::PopupFocusReason)
        HoldSpace(false);
    QWidget::focusOutEvent(pEvent);
}
