#include "platform/ScrollBarCtrl.h"

#include <QSignalBlocker>

#include <algorithm>

CScrollBarCtrl::CScrollBarCtrl(Qt::Orientation eOrientation, int nID, QWidget* pParent)
    : QScrollBar(eOrientation, pParent), m_nID(nID)
{
    setSingleStep(1);
    setTracking(true);
    Sync();
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int nAction) { OnAction(nAction); });
    // Qt sets some values itself (the context menu's "scroll here"); the owner decides those too.
    connect(this, &QAbstractSlider::valueChanged, this, [this](int nValue) { OnValueChanged(nValue); });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        SendScroll(SB_THUMBPOSITION, sliderPosition());
        SendScroll(SB_ENDSCROLL, 0);
    });
}

int CScrollBarCtrl::GetMaxReachable() const
{
    const int64_t nTop = m_nPage > 0 ? int64_t(m_nMax) - m_nPage + 1 : int64_t(m_nMax);
    return static_cast<int>(std::max<int64_t>(nTop, m_nMin));
}

void CScrollBarCtrl::SetScrollInfo(const CScrollInfo& info, bool bRedraw)
{
    (void)bRedraw; // the widget repaints itself when its state changes
    if (info.fMask & SIF_RANGE) {
        m_nMin = info.nMin;
        m_nMax = info.nMax;
    }
    if (info.fMask & SIF_PAGE)
        m_nPage = info.nPage;
    if (info.fMask & SIF_POS)
        m_nPos = info.nPos;
    m_nPos = std::clamp(m_nPos, m_nMin, GetMaxReachable());
    // A bar whose page shows the whole range has nothing to scroll.
    if ((info.fMask & SIF_DISABLENOSCROLL) && int64_t(m_nPage) > int64_t(m_nMax) - m_nMin)
        setEnabled(false);
    Sync();
}

CScrollInfo CScrollBarCtrl::GetScrollInfo() const
{
    CScrollInfo info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
    info.nMin = m_nMin;
    info.nMax = m_nMax;
    info.nPage = m_nPage;
    info.nPos = m_nPos;
    info.nTrackPos = sliderPosition();
    return info;
}

int CScrollBarCtrl::SetScrollPos(int nPos, bool bRedraw)
{
    (void)bRedraw;
    const int nOld = m_nPos;
    m_nPos = std::clamp(nPos, m_nMin, GetMaxReachable());
    Sync();
    return nOld;
}

void CScrollBarCtrl::GetScrollRange(int* pMin, int* pMax) const
{
    *pMin = m_nMin;
    *pMax = m_nMax;
}

void CScrollBarCtrl::SendScroll(int nSBCode, int nThumbPos)
{
    if (m_handler)
        m_handler(nSBCode, nThumbPos, this);
    Sync();
}

void CScrollBarCtrl::OnAction(int nAction)
{
    switch (nAction) {
    case SliderSingleStepAdd:
        SendScroll(SB_LINEDOWN, 0);
        break;
    case SliderSingleStepSub:
        SendScroll(SB_LINEUP, 0);
        break;
    case SliderPageStepAdd:
        SendScroll(SB_PAGEDOWN, 0);
        break;
    case SliderPageStepSub:
        SendScroll(SB_PAGEUP, 0);
        break;
    case SliderToMinimum:
        // The menu's ends are positions the user chose; elsewhere (keys) the codes stay.
        if (m_bInContextMenu)
            SendScroll(SB_THUMBTRACK, m_nMin);
        else
            SendScroll(SB_TOP, 0);
        break;
    case SliderToMaximum:
        if (m_bInContextMenu)
            SendScroll(SB_THUMBTRACK, GetMaxReachable());
        else
            SendScroll(SB_BOTTOM, 0);
        break;
    case SliderMove:
        SendScroll(SB_THUMBTRACK, sliderPosition());
        break;
    default:
        break;
    }
    // Qt has already moved the slider by its own rule; the owner's decision wins.
    setSliderPosition(m_nPos);
}

void CScrollBarCtrl::OnValueChanged(int nValue)
{
    // Our own changes come with signals blocked, and the actions above end at
    // the owner's position; anything else is Qt moving the thumb on its own.
    if (nValue != m_nPos)
        SendScroll(SB_THUMBTRACK, nValue);
}

void CScrollBarCtrl::contextMenuEvent(QContextMenuEvent* pEvent)
{
    m_bInContextMenu = true;
    QScrollBar::contextMenuEvent(pEvent);
    m_bInContextMenu = false;
}

void CScrollBarCtrl::Sync()
{
    const QSignalBlocker blocker(this);
    setRange(m_nMin, GetMaxReachable());
    setPageStep(std::max(m_nPage, 0));
    setValue(m_nPos);
}
