/*
 * Sizes and moves the view's two scroll bars. The layout turns the edit image's size and the zoom
 * into each bar's range and keeps the old position where it still fits. Scroll commands work out a
 * new position from the bar's own state, clamp it to its range and repaint. Without an edit image
 * both ranges are zero.
 */
#include "view/MosvelView.h"

#include <algorithm>
#include <limits>

int CMosvelView::ZoomedExtent(int32_t nDimension, int32_t nZoom)
{
    // 64 bits: a wide image at a high zoom exceeds 32 bits; the bar's range stops at the int maximum.
    int64_t nExtent = int64_t(nDimension) * nZoom / 100;
    // The division truncates, so a partial last pixel needs one more: 333 at 150 % gives 499, then
    // 500. An exact result grows too: 200 gives 301.
    if (nZoom % 100 != 0)
        nExtent += 1;
    return static_cast<int>(std::clamp<int64_t>(nExtent, 0, std::numeric_limits<int>::max()));
}

void CMosvelView::LayoutScrollBars(int cx, int cy)
{
    const int nExtentX = m_pEdit ? ZoomedExtent(m_pEdit->GetWidth(), m_nZoom) : 0;
    const int nExtentY = m_pEdit ? ZoomedExtent(m_pEdit->GetHeight(), m_nZoom) : 0;

    // Horizontal bar along the bottom edge.
    m_siScroll = CScrollInfo();
    m_siScroll.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
    m_siScroll.nPage = cx - 17;
    m_siScroll.nMax = nExtentX;
    m_siScroll.nMin = 0;
    // Zooming out can shrink the range below the old position: 600 becomes 400 when the maximum
    // drops to 400.
    m_siScroll.nPos = std::max(std::min(m_pHScroll->GetScrollPos(), m_siScroll.nMax), m_siScroll.nMin);
    m_pHScroll->setGeometry(0, cy - kScrollBarSize, std::max(cx - kScrollBarSize, 0), kScrollBarSize);
    m_pHScroll->raise();
    m_pHScroll->SetScrollInfo(m_siScroll, false);
    // Enabled only if the picture exceeds the width left beside the other bar: extent 1000 with cx
    // 817 leaves 200 to scroll.
    m_pHScroll->setEnabled(int64_t(nExtentX) - cx + 17 > 0);

    // Vertical bar along the right edge.
    m_siScroll.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    m_siScroll.nPage = cy - 17;
    m_siScroll.nMax = nExtentY;
    m_siScroll.nMin = 0;
    m_siScroll.nPos = std::max(std::min(m_pVScroll->GetScrollPos(), m_siScroll.nMax), m_siScroll.nMin);
    m_pVScroll->setEnabled(false);
    m_pVScroll->setGeometry(cx - kScrollBarSize, 0, kScrollBarSize, std::max(cy - kScrollBarSize, 0));
    m_pVScroll->raise();
    m_pVScroll->SetScrollInfo(m_siScroll, true);
    if (int64_t(nExtentY) - cy + 17 > 0)
        m_pVScroll->setEnabled(true);
}

void CMosvelView::OnScroll(int nSBCode, int nPos, CScrollBarCtrl* pScrollBar)
{
    if (!pScrollBar)
        return;
    int64_t p = pScrollBar->GetScrollPos();
    int nMin = 0;
    int nMax = 0;
    pScrollBar->GetScrollRange(&nMin, &nMax);
    // A page is an eighth of the range, so 0 to 800 moves by 100.
    const int64_t nPage = (int64_t(nMax) - nMin) >> 3;
    switch (nSBCode) {
    case SB_LINEUP:
        p -= 1;
        break;
    case SB_LINEDOWN:
        p += 1;
        break;
    case SB_PAGEUP:
        p -= nPage;
        break;
    case SB_PAGEDOWN:
        p += nPage;
        break;
    case SB_THUMBTRACK:
        p = nPos;
        break;
    default:
        // Thumb release, top, bottom and end of scrolling change nothing.
        return;
    }
    MoveScrollBar(pScrollBar, p);
    OnPaint();
}

// Takes 64 bits so that a caller's sum is clamped before it is narrowed; painting is left to the
// caller.
void CMosvelView::MoveScrollBar(CScrollBarCtrl* pScrollBar, int64_t p)
{
    int nMin = 0;
    int nMax = 0;
    pScrollBar->GetScrollRange(&nMin, &nMax);
    if (p < nMin)
        p = nMin;
    if (p > nMax)
        p = nMax;
    // The bar clamps further to its largest reachable position.
    pScrollBar->SetScrollPos(static_cast<int>(p), true);
}
