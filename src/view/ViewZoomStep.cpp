// Stepping through the zooms from the wheel and the keyboard. A step to a zoom
// of the box's list is a choice in the zoom box (the box shows it and runs its
// usual handler), to another zoom the same work (ViewFitZoom.cpp); in
// addition the view scrolls so that the image pixel under the pointer stays
// under it as nearly as the scroll range allows.
#include "view/MosvelView.h"

#include "ids/ResourceIds.h"
#include "platform/DialogBar.h"

#include <QComboBox>
#include <QKeySequence>
#include <QShortcut>

#include <algorithm>
#include <cstdint>

namespace {

QComboBox* ZoomBox(const CMosvelView& view)
{
    CDialogBar* pMainBar = view.GetBar(EViewBar::Main);
    return pMainBar ? qobject_cast<QComboBox*>(pMainBar->GetDlgItem(IDC_ZOOM)) : nullptr;
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b)
{
    return -FloorDiv(-a, b);
}

// The scroll position that keeps the image pixel shown at view coordinate c
// (with scroll position s at zoom z) under c at zoom z2, as near as possible to
// the same place within that pixel.
int AnchoredScroll(int c, int s, int z, int z2)
{
    const int64_t at = int64_t(c) + s; // zoomed coordinate of c
    const int64_t pixel = at * 100 / z;
    // The same relative place at the new zoom, kept within the pixel's zoomed columns when it has any.
    int64_t target = FloorDiv(at * z2, z);
    const int64_t first = CeilDiv(pixel * z2, 100);
    const int64_t last = CeilDiv((pixel + 1) * z2, 100) - 1;
    if (first <= last)
        target = std::clamp(target, first, last);
    return static_cast<int>(std::clamp<int64_t>(target - c, 0, INT32_MAX));
}

} // namespace

void CMosvelView::CreateZoomKeys()
{
    const struct {
        QKeySequence keys;
        int nSteps; // 0: back to 100
    } keys[] = {
        {QKeySequence::ZoomIn, 1},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), 1},
        {QKeySequence::ZoomOut, -1},
        {QKeySequence(Qt::CTRL | Qt::Key_0), 0},
    };
    for (const auto& key : keys) {
        auto* pShortcut = new QShortcut(key.keys, this);
        pShortcut->setContext(Qt::WindowShortcut);
        const int nSteps = key.nSteps;
        connect(pShortcut, &QShortcut::activated, this, [this, nSteps] { StepZoomFromKeys(nSteps); });
    }
}

void CMosvelView::StepZoomFromKeys(int nSteps)
{
    // As the wheel: no zoom change under the right-button preview.
    if (m_bRightPreview)
        return;
    const QPoint middle = ImageArea().center();
    if (nSteps == 0)
        ChooseZoom(100, middle);
    else
        StepZoom(nSteps, middle);
}

void CMosvelView::StepZoom(int nSteps, QPoint anchor)
{
    if (!ZoomBox(*this))
        return;
    // From a zoom between two steps, the first step goes to the next one that way.
    const std::vector<int> steps = ZoomSteps();
    const auto below = std::lower_bound(steps.begin(), steps.end(), m_nZoom);
    const auto above = std::upper_bound(steps.begin(), steps.end(), m_nZoom);
    const int64_t nLast = int64_t(steps.size()) - 1;
    int64_t nNext = 0;
    if (nSteps > 0)
        nNext = (above - steps.begin()) + int64_t(nSteps) - 1;
    else
        nNext = (below - steps.begin()) + int64_t(nSteps);
    nNext = std::clamp<int64_t>(nNext, 0, nLast);
    if (steps[size_t(nNext)] != m_nZoom)
        ChooseZoom(steps[size_t(nNext)], anchor);
}

void CMosvelView::ChooseZoom(int nZoom, QPoint anchor)
{
    QComboBox* pZoom = ZoomBox(*this);
    if (!pZoom || nZoom < kMinZoom || nZoom > kMaxZoom)
        return;
    const int nIndex = pZoom->findText(QString::number(nZoom));
    if (m_pEdit && nZoom != m_nZoom && m_nZoom > 0 && m_pHScroll && m_pVScroll) {
        const QRect area = ImageArea();
        const int x = std::clamp(anchor.x(), 0, std::max(area.width() - 1, 0));
        const int y = std::clamp(anchor.y(), 0, std::max(area.height() - 1, 0));
        m_ptZoomScroll = QPoint(AnchoredScroll(x, m_pHScroll->GetScrollPos(), m_nZoom, nZoom),
                                AnchoredScroll(y, m_pVScroll->GetScrollPos(), m_nZoom, nZoom));
    }
    if (nIndex >= 0) {
        // Exactly what choosing the entry in the box does.
        pZoom->setCurrentIndex(nIndex);
        emit pZoom->activated(nIndex);
    } else {
        SetOtherZoom(nZoom);
    }
    m_ptZoomScroll.reset();
}

void CMosvelView::TakeZoomScroll()
{
    if (!m_ptZoomScroll)
        return;
    // The bars keep the positions within their new reach.
    m_pHScroll->SetScrollPos(m_ptZoomScroll->x(), true);
    m_pVScroll->SetScrollPos(m_ptZoomScroll->y(), true);
    m_ptZoomScroll.reset();
}
