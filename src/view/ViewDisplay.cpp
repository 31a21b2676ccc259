#include "view/MosvelView.h"

#include "ids/ResourceIds.h"
#include "platform/DialogBar.h"
#include "view/ViewStates.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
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
    const CPixelRatio ratio = CPixelRatio::FromReal(devicePixelRatioF());
    if (m_pDisplay && nAreaWidth > 0 && nAreaHeight > 0 && !ratio.IsOne()) {
        PaintDevicePicture(painter, *pEvent, ratio);
    } else if (m_pDisplay && nAreaWidth > 0 && nAreaHeight > 0) {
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
            painter.drawImage(part.topLeft(), ScreenPicture(picture, part, h, v), part);
        }
    } else {
        painter.fillRect(0, 0, nAreaWidth, nAreaHeight, grey);
    }
    // The strips under the scroll bars and the corner between them.
    painter.fillRect(nAreaWidth, 0, cx - nAreaWidth, cy, grey);
    painter.fillRect(0, nAreaHeight, nAreaWidth, cy - nAreaHeight, grey);
}

void CMosvelView::PaintDevicePicture(QPainter& painter, const QPaintEvent& event, CPixelRatio ratio)
{
    // On a screen of more device pixels than view pixels the picture is
    // sampled at the device's own pixels and put on them one to one, so that
    // nothing is smoothed and parts drawn apart meet without a seam.
    const QRect area = ImageArea();
    const int h = m_pHScroll ? m_pHScroll->GetScrollPos() : 0;
    const int v = m_pVScroll ? m_pVScroll->GetScrollPos() : 0;
    auto ceilDevice = [ratio](int c) {
        return static_cast<int>((int64_t(c) * ratio.n + ratio.d - 1) / ratio.d);
    };
    auto floorDevice = [ratio](int c) { return static_cast<int>(int64_t(c) * ratio.n / ratio.d); };
    const QSize device(ceilDevice(area.width()), ceilDevice(area.height()));
    if (m_imgDevicePicture.size() != device)
        m_imgDevicePicture = QImage(device, QImage::Format_RGB32);
    if (m_imgDevicePicture.isNull())
        return;
    RenderDevicePicture(*m_pDisplay, m_nZoom, h, v, ratio, m_imgDevicePicture, kBackgroundColour);
    DevicePictureToScreenColours(h, v, ratio);
    m_imgDevicePicture.setDevicePixelRatio(1.0);
    const qreal dpr = qreal(ratio.n) / ratio.d;
    for (const QRect& asked : event.region()) {
        const QRect part = asked & area;
        if (part.isEmpty())
            continue;
        // The device pixels the part touches, whole.
        const QRect source =
            QRect(QPoint(floorDevice(part.left()), floorDevice(part.top())),
                  QPoint(ceilDevice(part.right() + 1) - 1, ceilDevice(part.bottom() + 1) - 1)) &
            m_imgDevicePicture.rect();
        const QRectF target(source.left() / dpr, source.top() / dpr, source.width() / dpr,
                            source.height() / dpr);
        painter.drawImage(target, m_imgDevicePicture, source);
    }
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
    return (m_bWallBlend || (m_nMode == kModeCompose && m_nComposeMode == kSubPosition)) && m_pWallLayer;
}

void CMosvelView::UpdateDisplay()
{
    if (!m_pEdit || !m_pDisplay)
        return;
    if (!m_bRightPreview) {
        const int32_t w = m_pDisplay->GetWidth();
        const int32_t h = m_pDisplay->GetHeight();
        // Pages the display still shares with the edit image's (as an open
        // leaves them) are left alone where the pixels are the same.
        if (w == m_pEdit->GetWidth() && h == m_pEdit->GetHeight())
            m_pDisplay->CopyDifferingFrom(*m_pEdit);
        else
            m_pDisplay->CopyFrom(*m_pEdit, 0, 0, 0, 0, w, h);
        if (ShowsWallBlended())
            m_pDisplay->BlendFrom(*m_pWallLayer, 0, 0, 0, 0, w, h, 128);
    }
    if (m_nRectSelection != kSelectionNone) {
        m_pDisplay->InvertRect(m_rcSelection.left, m_rcSelection.top,
                               ClampedDifference(m_rcSelection.right, m_rcSelection.left),
                               ClampedDifference(m_rcSelection.bottom, m_rcSelection.top));
    } else if (m_nFreeSelection != kSelectionNone && m_pFreePoints) {
        const auto nPoints = static_cast<int32_t>(
            std::min<int64_t>(m_nFreePoints, static_cast<int64_t>(m_pFreePoints->size())));
        m_pDisplay->InvertPolygon(m_pFreePoints->data(), nPoints);
    }
}

bool CMosvelView::DisplayRebuiltWhole() const
{
    // Overlays that span the image (selection outlines, the preview) are only
    // rebuilt whole, and so is a display of another size.
    return m_bRightPreview || m_nRectSelection != kSelectionNone ||
           (m_nFreeSelection != kSelectionNone && m_pFreePoints) ||
           m_pDisplay->GetWidth() != m_pEdit->GetWidth() || m_pDisplay->GetHeight() != m_pEdit->GetHeight();
}

void CMosvelView::UpdateDisplayArea(const CRect& area)
{
    if (!m_pEdit || !m_pDisplay)
        return;
    if (DisplayRebuiltWhole()) {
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

bool CMosvelView::UpdateDisplayRows(int32_t top, int32_t bottom)
{
    // The wall mixed in would be lost on the rest of the pages the rows lie on.
    if (!m_pEdit || !m_pDisplay || DisplayRebuiltWhole() || ShowsWallBlended())
        return false;
    m_pDisplay->CopyDifferingRowsFrom(*m_pEdit, top, bottom);
    return true;
}

CPoint CMosvelView::ClientToImage(int x, int y) const
{
    const int h = m_pHScroll ? m_pHScroll->GetScrollPos() : 0;
    const int v = m_pVScroll ? m_pVScroll->GetScrollPos() : 0;
    return CPoint{ViewToImage(x, h, m_nZoom), ViewToImage(y, v, m_nZoom)};
}

QPoint CMosvelView::EventClientPoint(QPointF position) const
{
    const QPoint rounded = position.toPoint();
    const CPixelRatio ratio = CPixelRatio::FromReal(devicePixelRatioF());
    if (ratio.IsOne() || m_nZoom <= 0)
        return rounded;
    const double dpr = double(ratio.n) / ratio.d;
    auto axis = [&](double c, int nScroll, int nFallback) {
        // The device pixel under the pointer and the image pixel drawn there.
        const int32_t pixel = DeviceToImage(std::llround(c * dpr), nScroll, m_nZoom, ratio);
        // The first view column showing that pixel.
        const int64_t column = (int64_t(pixel) * m_nZoom + 99) / 100 - nScroll;
        if (column < INT32_MIN || column > INT32_MAX ||
            ViewToImage(static_cast<int32_t>(column), nScroll, m_nZoom) != pixel)
            return nFallback;
        return static_cast<int>(column);
    };
    const int h = m_pHScroll ? m_pHScroll->GetScrollPos() : 0;
    const int v = m_pVScroll ? m_pVScroll->GetScrollPos() : 0;
    return QPoint(axis(position.x(), h, rounded.x()), axis(position.y(), v, rounded.y()));
}

void CMosvelView::SetApplied(bool bApplied)
{
    m_bApplied = bApplied;
    if (CDialogBar* pMainBar = GetBar(EViewBar::Main))
        pMainBar->GetPanel()->EnableWindow(IDC_APPLY_EDIT, !bApplied);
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
