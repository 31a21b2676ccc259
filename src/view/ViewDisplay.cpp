#include "view/MosvelView.h"

#include "app/MainFrame.h"
#include "app/ResourceIds.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <limits>

namespace {

int32_t ClampedDifference(int32_t a, int32_t b)
{
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(a) - b, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

QRect CMosvelView::ImageArea() const
{
    return QRect(0, 0, std::max(width() - kScrollBarSize, 0), std::max(height() - kScrollBarSize, 0));
}

void CMosvelView::OnPaint()
{
    // Draw the image area now, as the handlers expect after a change. The
    // scroll bars and the strips around them do not change with the image.
    if (isVisible())
        repaint(ImageArea());
}

void CMosvelView::OnPaintArea(const CRect& area)
{
    if (!isVisible())
        return;
    const int h = m_pHScroll ? m_pHScroll->GetScrollPos() : 0;
    const int v = m_pVScroll ? m_pVScroll->GetScrollPos() : 0;
    const QRect part = ViewRectOfImageArea(area, m_nZoom, h, v, ImageArea());
    if (!part.isEmpty())
        repaint(part);
}

bool CMosvelView::OnEraseBkgnd()
{
    OnPaint();
    return true;
}

void CMosvelView::paintEvent(QPaintEvent* pEvent)
{
    QPainter painter(this);
    const int cx = width();
    const int cy = height();
    const QColor grey = QColor::fromRgb(kBackgroundColour);
    // The image area is the client area less the two scroll-bar strips.
    const int nAreaWidth = std::max(cx - kScrollBarSize, 0);
    const int nAreaHeight = std::max(cy - kScrollBarSize, 0);
    if (m_pDisplay && nAreaWidth > 0 && nAreaHeight > 0) {
        const int h = m_pHScroll ? m_pHScroll->GetScrollPos() : 0;
        const int v = m_pVScroll ? m_pVScroll->GetScrollPos() : 0;
        // Only the parts asked for are drawn again (the renderer draws everything
        // when the zoom, scroll or size changed since its last picture). The
        // region's own rectangles, not its bounds: the strips of both scroll
        // bars together would bound the whole view.
        for (const QRect& asked : pEvent->region()) {
            const QRect part = asked & QRect(0, 0, nAreaWidth, nAreaHeight);
            if (part.isEmpty())
                continue;
            const QImage& picture = m_renderer.Render(*m_pDisplay, m_nZoom, h, v, nAreaWidth, nAreaHeight,
                                                      kBackgroundColour, part);
            painter.drawImage(part.topLeft(), picture, part);
        }
    } else {
        painter.fillRect(0, 0, nAreaWidth, nAreaHeight, grey);
    }
    // The strips under the scroll bars and the corner between them.
    painter.fillRect(nAreaWidth, 0, cx - nAreaWidth, cy, grey);
    painter.fillRect(0, nAreaHeight, nAreaWidth, cy - nAreaHeight, grey);
}

void CMosvelView::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    OnSize(0, pEvent->size().width(), pEvent->size().height());
}

void CMosvelView::OnSize(int nType, int cx, int cy)
{
    (void)nType;
    if (!m_pHScroll || !m_pVScroll)
        return;
    LayoutScrollBars(cx, cy);
    OnPaint();
}

bool CMosvelView::ShowsWallBlended() const
{
    // Asked for, or while the wall is being positioned.
    return (m_bWallBlend || (m_nMode == 0 && m_nComposeMode == 6)) && m_pWallLayer;
}

void CMosvelView::UpdateDisplay()
{
    if (!m_pEdit || !m_pDisplay)
        return;
    if (!m_bRightPreview) {
        const int32_t w = m_pDisplay->GetWidth();
        const int32_t h = m_pDisplay->GetHeight();
        m_pDisplay->CopyFrom(*m_pEdit, 0, 0, 0, 0, w, h);
        if (ShowsWallBlended())
            m_pDisplay->BlendFrom(*m_pWallLayer, 0, 0, 0, 0, w, h, 128);
    }
    if (m_nRectSelection != 0) {
        m_pDisplay->InvertRect(m_rcSelection.left, m_rcSelection.top,
                               ClampedDifference(m_rcSelection.right, m_rcSelection.left),
                               ClampedDifference(m_rcSelection.bottom, m_rcSelection.top));
    } else if (m_nFreeSelection != 0 && m_pFreePoints) {
        const auto nPoints = static_cast<int32_t>(
            std::min<int64_t>(m_nFreePoints, static_cast<int64_t>(m_pFreePoints->size())));
        m_pDisplay->InvertPolygon(m_pFreePoints->data(), nPoints);
    }
}

void CMosvelView::UpdateDisplayArea(const CRect& area)
{
    if (!m_pEdit || !m_pDisplay)
        return;
    // Overlays that span the image (selection outlines, the preview) are only
    // rebuilt whole.
    if (m_bRightPreview || m_nRectSelection != 0 || (m_nFreeSelection != 0 && m_pFreePoints) ||
        m_pDisplay->GetWidth() != m_pEdit->GetWidth() || m_pDisplay->GetHeight() != m_pEdit->GetHeight()) {
        UpdateDisplay();
        return;
    }
    const int32_t left = std::max(area.left, 0);
    const int32_t top = std::max(area.top, 0);
    const int32_t right = std::min(area.right, m_pDisplay->GetWidth());
    const int32_t bottom = std::min(area.bottom, m_pDisplay->GetHeight());
    if (left >= right || top >= bottom)
        return;
    m_pDisplay->CopyFrom(*m_pEdit, left, top, left, top, right, bottom);
    if (ShowsWallBlended())
        m_pDisplay->BlendFrom(*m_pWallLayer, left, top, left, top, right - left, bottom - top, 128);
}

CPoint CMosvelView::ClientToImage(int x, int y) const
{
    const int h = m_pHScroll ? m_pHScroll->GetScrollPos() : 0;
    const int v = m_pVScroll ? m_pVScroll->GetScrollPos() : 0;
    return CPoint{ViewToImage(x, h, m_nZoom), ViewToImage(y, v, m_nZoom)};
}

void CMosvelView::SetApplied(bool bApplied)
{
    m_bApplied = bApplied;
    if (CMainFrame* pFrame = GetMainFrame())
        pFrame->m_wndMainBar->GetPanel()->EnableWindow(IDC_APPLY_EDIT, !bApplied);
}

void CMosvelView::OnUpdateUndo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_bCanUndo);
}

void CMosvelView::OnUpdateRedo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_bCanRedo);
}

void CMosvelView::OnUpdateApplyEdit(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(!m_bApplied);
}
