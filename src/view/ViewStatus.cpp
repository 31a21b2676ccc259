// The status bar's panes beside the command prompts: the image pixel under the
// pointer ("X, Y") or, while the right button previews a composite, the
// tolerances in force; the edit image's size; the zoom. They follow when the
// window is about to wait, from the last pointer position over the view.
#include "view/MosvelView.h"

#include "ids/ResourceIds.h"
#include "platform/DialogBar.h"
#include "view/TextNumber.h"

#include <QEvent>

#include <algorithm>

namespace {

// The tolerance the engine works with: negative values act as 0.
int32_t InForce(int32_t nTyped, int32_t nWiden)
{
    return std::max<int32_t>(AddSaturated(nTyped, nWiden), 0);
}

} // namespace

QString CMosvelView::PointerStatusText() const
{
    if (!m_pEdit || !m_ptPointer)
        return QString();
    const CPoint pt = ClientToImage(m_ptPointer->x(), m_ptPointer->y());
    if (m_bRightPreview) {
        // The preview widens each typed tolerance by the pointer's distance to the right of the press.
        const CDialogBar* pRangeBar = GetBar(EViewBar::Range);
        const CControlPanel* pRange = pRangeBar ? pRangeBar->GetPanel() : nullptr;
        if (!pRange)
            return QString();
        const int32_t nWiden = SubtractSaturated(pt.x, m_ptDrag.x);
        return QStringLiteral("許容値 赤 %1 緑 %2 青 %3")
            .arg(InForce(TextToInt(pRange->GetWindowText(IDC_TOLERANCE_RED)), nWiden))
            .arg(InForce(TextToInt(pRange->GetWindowText(IDC_TOLERANCE_GREEN)), nWiden))
            .arg(InForce(TextToInt(pRange->GetWindowText(IDC_TOLERANCE_BLUE)), nWiden));
    }
    if (!ImageArea().contains(*m_ptPointer) || pt.x < 0 || pt.y < 0 || pt.x >= m_pEdit->GetWidth() ||
        pt.y >= m_pEdit->GetHeight())
        return QString();
    return QStringLiteral("%1, %2").arg(pt.x).arg(pt.y);
}

void CMosvelView::UpdateStatus()
{
    if (!m_pHost)
        return;
    QString size, zoom;
    if (m_pEdit) {
        size = QStringLiteral("%1 × %2").arg(m_pEdit->GetWidth()).arg(m_pEdit->GetHeight());
        zoom = QStringLiteral("%1%").arg(m_nZoom);
    }
    m_pHost->ShowStatus(PointerStatusText(), size, zoom);
}

void CMosvelView::NotePointer(QPoint client)
{
    m_ptPointer = client;
}

void CMosvelView::leaveEvent(QEvent* pEvent)
{
    // A drag keeps the pointer's place: its moves still come while the button is held.
    if (!m_bRightPreview && !m_bDragging)
        m_ptPointer.reset();
    QWidget::leaveEvent(pEvent);
}
