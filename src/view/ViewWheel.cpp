// The wheel and the trackpad over the view: scrolling, and Ctrl for the zoom.
#include "view/MosvelView.h"

#include <QApplication>
#include <QWheelEvent>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

// One notch of a wheel reports 120 (eighths of a degree).
constexpr int64_t kNotch = 120;
// View pixels one wheel line scrolls; a notch scrolls the desktop's lines per notch of them.
constexpr int64_t kWheelLinePixels = 20;

int ClampToInt(int64_t value)
{
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Whole notches out of travel (plus what was left over last time); the rest stays in rest.
int64_t TakeWhole(int64_t travel, int& rest, int64_t unit)
{
    const int64_t total = travel + rest;
    const int64_t whole = total / unit;
    rest = static_cast<int>(total - whole * unit);
    return whole;
}

} // namespace

void CMosvelView::wheelEvent(QWheelEvent* pEvent)
{
    pEvent->accept();
    // The picture holds still while the right button previews a composite,
    // which is computed only for what is shown.
    if (m_bRightPreview)
        return;
    const QPoint angle = pEvent->angleDelta();
    if (pEvent->modifiers() & Qt::ControlModifier) {
        // A notch forward zooms in one entry of the list, backward out.
        const int64_t travel = angle.y() != 0 ? angle.y() : angle.x();
        const int64_t nSteps = TakeWhole(travel, m_nZoomWheelRest, kNotch);
        if (nSteps != 0)
            StepZoom(ClampToInt(nSteps), pEvent->position().toPoint());
        return;
    }

    // Trackpads report the distance in pixels; wheels in notches.
    int64_t dx = pEvent->pixelDelta().x();
    int64_t dy = pEvent->pixelDelta().y();
    if (dx == 0 && dy == 0) {
        const int64_t lineTravel = int64_t(std::max(QApplication::wheelScrollLines(), 1)) * kWheelLinePixels;
        dx = TakeWhole(int64_t(angle.x()) * lineTravel, m_ptWheelRest.rx(), kNotch);
        dy = TakeWhole(int64_t(angle.y()) * lineTravel, m_ptWheelRest.ry(), kNotch);
    }
    // Shift turns a vertical wheel sideways.
    if ((pEvent->modifiers() & Qt::ShiftModifier) && dx == 0)
        std::swap(dx, dy);
    // Turning the wheel forward (positive) moves the picture down: the position goes back.
    ScrollBy(ClampToInt(-dx), ClampToInt(-dy));
}

void CMosvelView::ScrollBy(int dx, int dy)
{
    bool bMoved = false;
    for (auto [pBar, nDelta] : {std::pair{m_pHScroll, dx}, std::pair{m_pVScroll, dy}}) {
        if (!pBar || nDelta == 0)
            continue;
        // As the thumb dragged that far: the same clamping, and one repaint for both bars.
        const int nPos = pBar->GetScrollPos();
        MoveScrollBar(pBar, int64_t(nPos) + nDelta);
        bMoved = bMoved || pBar->GetScrollPos() != nPos;
    }
    // Already at the end that way: nothing moves, nothing is drawn.
    if (bMoved)
        OnPaint();
}
