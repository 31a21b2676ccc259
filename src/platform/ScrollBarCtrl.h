#pragma once

#include <QScrollBar>

#include <cstdint>
#include <functional>

// Scroll-information record: which fields count (fMask), range, page and position.
struct CScrollInfo {
    uint32_t cbSize = sizeof(CScrollInfo);
    uint32_t fMask = 0;
    int nMin = 0;
    int nMax = 0;
    int nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};

constexpr uint32_t SIF_RANGE = 0x01;
constexpr uint32_t SIF_PAGE = 0x02;
constexpr uint32_t SIF_POS = 0x04;
constexpr uint32_t SIF_DISABLENOSCROLL = 0x08;
constexpr uint32_t SIF_TRACKPOS = 0x10;

// Scroll codes reported to the owner.
constexpr int SB_LINEUP = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_ENDSCROLL = 8;

// A scroll-bar control that keeps a range, a page and a position with the
// classic rules: the page may exceed the range, and the largest position is
// maximum - page + 1 (never below the minimum). It moves only when its owner
// sets a position: every user action (arrow, track click, thumb drag, thumb
// release) is reported as a scroll code to the owner, who decides. So is a
// position chosen in the bar's context menu ("ここにスクロール", the ends),
// reported as a thumb track to that position.
class CScrollBarCtrl : public QScrollBar {
  public:
    using ScrollHandler = std::function<void(int nSBCode, int nPos, CScrollBarCtrl* pBar)>;

    CScrollBarCtrl(Qt::Orientation eOrientation, int nID, QWidget* pParent);

    int GetDlgCtrlID() const { return m_nID; }
    void SetScrollHandler(ScrollHandler handler) { m_handler = std::move(handler); }

    void SetScrollInfo(const CScrollInfo& info, bool bRedraw = true);
    CScrollInfo GetScrollInfo() const;
    int GetScrollPos() const { return m_nPos; }
    // Sets the position clamped to the reachable range; returns the previous one.
    int SetScrollPos(int nPos, bool bRedraw = true);
    void GetScrollRange(int* pMin, int* pMax) const;
    int GetPage() const { return m_nPage; }
    // The largest position the bar can take.
    int GetMaxReachable() const;

    // Reports a scroll code as a user action on the bar would.
    void SendScroll(int nSBCode, int nThumbPos);

  protected:
    void contextMenuEvent(QContextMenuEvent* pEvent) override;

  private:
    void OnAction(int nAction);
    void OnValueChanged(int nValue);
    void Sync();

    int m_nID;
    int m_nMin = 0;
    int m_nMax = 0;
    int m_nPage = 0;
    int m_nPos = 0;
    ScrollHandler m_handler;
    bool m_bInContextMenu = false;
};
