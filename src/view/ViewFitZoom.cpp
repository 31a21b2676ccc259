// Zooms outside the zoom box's list: the small ones below 25 %, the zoom at
// which the whole image fits the view ("ウィンドウに合わせる"), and a number
// typed into the zoom box. Every zoom keeps the view's one rule: image pixel =
// client coordinate x 100 / zoom.
#include "view/MosvelView.h"

#include "ids/ResourceIds.h"
#include "platform/DialogBar.h"
#include "platform/WaitCursor.h"

#include <QComboBox>

#include <algorithm>
#include <iterator>

namespace {

// Every zoom the wheel and the zoom keys step through, besides the fitting one.
constexpr int kZoomSteps[] = {5, 10, 15, 20, 25, 50, 75, 100, 150, 200, 250, 300, 400, 800, 1000};

QComboBox* ZoomBox(const CMosvelView& view)
{
    CDialogBar* pMainBar = view.GetBar(EViewBar::Main);
    return pMainBar ? qobject_cast<QComboBox*>(pMainBar->GetDlgItem(IDC_ZOOM)) : nullptr;
}

// The zoom a typed text asks for: a whole number 1..1000, blanks around it
// allowed; 0 for anything else.
int TypedZoom(const QString& text)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty() || digits.size() > 8)
        return 0;
    int nValue = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        nValue = nValue * 10 + (c.unicode() - '0');
    }
    return nValue >= CMosvelView::kMinZoom && nValue <= CMosvelView::kMaxZoom ? nValue : 0;
}

} // namespace

int CMosvelView::FitZoom(int32_t nWidth, int32_t nHeight, int cx, int cy)
{
    // The largest zoom at which the zoomed extents (as the scroll bars count
    // them) need no scrolling. The extent is not monotonic in the zoom (the +1
    // of zooms off a multiple of 100), so the search runs from the top.
    for (int nZoom = kMaxZoom; nZoom > kMinZoom; --nZoom)
        if (ZoomedExtent(nWidth, nZoom) <= cx && ZoomedExtent(nHeight, nZoom) <= cy)
            return nZoom;
    return kMinZoom;
}

int CMosvelView::FitZoom() const
{
    if (!m_pEdit)
        return 0;
    const QRect area = ImageArea();
    return FitZoom(m_pEdit->GetWidth(), m_pEdit->GetHeight(), area.width(), area.height());
}

std::vector<int> CMosvelView::ZoomSteps() const
{
    std::vector<int> steps(std::begin(kZoomSteps), std::end(kZoomSteps));
    if (const int nFit = FitZoom(); nFit > 0 && !std::binary_search(steps.begin(), steps.end(), nFit))
        steps.insert(std::upper_bound(steps.begin(), steps.end(), nFit), nFit);
    return steps;
}

void CMosvelView::OnFitWindow()
{
    // As the other zoom commands: not under the right-button preview.
    if (!m_pEdit || m_bRightPreview)
        return;
    ChooseZoom(FitZoom(), ImageArea().center());
}

void CMosvelView::SetOtherZoom(int nZoom)
{
    m_nZoom = nZoom;
    ShowZoomInBox();
    if (m_nZoom == s_nLastZoom)
        return;
    // As choosing an entry of the box does.
    CWaitCursor wait;
    s_nLastZoom = m_nZoom;
    SwitchMode();
}

void CMosvelView::ShowZoomInBox()
{
    QComboBox* pZoom = ZoomBox(*this);
    if (!pZoom)
        return;
    const QString text = QString::number(m_nZoom);
    const int nIndex = pZoom->findText(text);
    // A zoom of the list is its entry; any other shows as its number, no entry chosen.
    pZoom->setCurrentIndex(nIndex);
    pZoom->setEditText(text);
}

void CMosvelView::OnZoomReturn()
{
    QComboBox* pZoom = ZoomBox(*this);
    if (!pZoom)
        return;
    const int nZoom = TypedZoom(pZoom->currentText());
    if (nZoom == 0 || m_bRightPreview) {
        ShowZoomInBox(); // the zoom in force again
        return;
    }
    ChooseZoom(nZoom, ImageArea().center());
    ShowZoomInBox();
}

void CMosvelView::OnZoomKillFocus()
{
    // Text typed and left without Return does not stay as if it were the zoom.
    ShowZoomInBox();
}
