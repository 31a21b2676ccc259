// The view's scroll bars: maximum, page, enabled state, clamping and scrolling.
#include "ViewFixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <climits>

namespace {

using ViewScrollTest = CViewTest;

struct CBarState {
    int nMax;
    int nPage;
    bool bEnabled;
};

CBarState StateOf(const CScrollBarCtrl* pBar)
{
    int nMin = -1;
    int nMax = -1;
    pBar->GetScrollRange(&nMin, &nMax);
    EXPECT_EQ(nMin, 0);
    return {nMax, pBar->GetPage(), pBar->isEnabled()};
}

void ExpectBar(const CScrollBarCtrl* pBar, int nMax, int nPage, bool bEnabled)
{
    const CBarState state = StateOf(pBar);
    EXPECT_EQ(state.nMax, nMax);
    EXPECT_EQ(state.nPage, nPage);
    EXPECT_EQ(state.bEnabled, bEnabled);
}

TEST_F(ViewScrollTest, WithoutAnImageBothBarsAreDisabledWithRangeZero)
{
    SetClientSize(800, 600);
    ExpectBar(m_pView->m_pHScroll, 0, 783, false);
    ExpectBar(m_pView->m_pVScroll, 0, 583, false);
    EXPECT_EQ(m_pView->m_pHScroll->GetScrollPos(), 0);
    EXPECT_EQ(m_pView->m_pVScroll->GetScrollPos(), 0);
}

TEST_F(ViewScrollTest, SmallImageAtFullSizeNeedsNoScrolling)
{
    LoadEdit(500, 400);
    SetClientSize(800, 600);
    ExpectBar(m_pView->m_pHScroll, 500, 783, false);
    ExpectBar(m_pView->m_pVScroll, 400, 583, false);
    // The bars take 18-pixel strips along the bottom and right edges.
    EXPECT_EQ(m_pView->m_pHScroll->geometry(), QRect(0, 582, 782, 18));
    EXPECT_EQ(m_pView->m_pVScroll->geometry(), QRect(782, 0, 18, 582));
    EXPECT_EQ(m_pView->m_pHScroll->GetMaxReachable(), 0);
}

TEST_F(ViewScrollTest, ZoomedExtentAddsOneForZoomsThatAreNotWholeMultiples)
{
    const struct {
        int nSize, nZoom, nExtent;
    } cases[] = {
        {101, 150, 152}, {100, 150, 151}, {1000, 25, 251}, {500, 100, 500},          {3, 250, 8},
        {1, 75, 1},      {7, 1000, 70},   {0, 200, 0},     {1 << 28, 1000, INT_MAX}, // clamped, no overflow
    };
    for (const auto& test : cases)
        EXPECT_EQ(CMosvelView::ZoomedExtent(test.nSize, test.nZoom), test.nExtent)
            << test.nSize << " at " << test.nZoom;

    for (const auto& test : {cases[0], cases[1], cases[2]}) {
        LoadEdit(test.nSize, 10);
        m_pView->m_nZoom = test.nZoom;
        SetClientSize(300, 200);
        EXPECT_EQ(StateOf(m_pView->m_pHScroll).nMax, test.nExtent);
        EXPECT_EQ(StateOf(m_pView->m_pHScroll).bEnabled, test.nExtent - 300 + 17 > 0);
    }
}

TEST_F(ViewScrollTest, EnabledExactlyWhenTheZoomedImageExceedsThePage)
{
    LoadEdit(783, 583);
    SetClientSize(800, 600); // extent equal to the page
    EXPECT_FALSE(m_pView->m_pHScroll->isEnabled());
    EXPECT_FALSE(m_pView->m_pVScroll->isEnabled());
    LoadEdit(784, 584);
    SetClientSize(800, 600);
    EXPECT_TRUE(m_pView->m_pHScroll->isEnabled());
    EXPECT_TRUE(m_pView->m_pVScroll->isEnabled());
    EXPECT_EQ(m_pView->m_pHScroll->GetMaxReachable(), 2);
}

TEST_F(ViewScrollTest, LineAndPageStepsFollowTheRangeNotTheWindow)
{
    LoadEdit(1200, 100);
    SetClientSize(400, 300);
    CScrollBarCtrl* pBar = m_pView->m_pHScroll;
    ExpectBar(pBar, 1200, 383, true);
    EXPECT_EQ(pBar->GetMaxReachable(), 1200 - 383 + 1);

    const struct {
        QAbstractSlider::SliderAction eAction;
        int nPos;
    } steps[] = {
        {QAbstractSlider::SliderPageStepAdd, 150},   {QAbstractSlider::SliderPageStepAdd, 300},
        {QAbstractSlider::SliderSingleStepAdd, 301}, {QAbstractSlider::SliderPageStepSub, 151},
        {QAbstractSlider::SliderSingleStepSub, 150}, {QAbstractSlider::SliderPageStepSub, 0},
        {QAbstractSlider::SliderSingleStepSub, 0},
    };
    for (const auto& step : steps) {
        QCoreApplication::processEvents(); // updates still pending from the layout
        const int nPaints = m_paints.m_nImagePaints;
        pBar->triggerAction(step.eAction);
        EXPECT_EQ(pBar->GetScrollPos(), step.nPos);
        EXPECT_EQ(pBar->value(), step.nPos);
        EXPECT_EQ(m_paints.m_nImagePaints, nPaints + 1) << "each step draws the image once";
    }
    // Page steps stop at the largest reachable position.
    for (int i = 0; i < 10; ++i)
        pBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(pBar->GetScrollPos(), 818);
}

TEST_F(ViewScrollTest, DraggingTheThumbMovesReleasingItDoesNothing)
{
    LoadEdit(1200, 1000);
    SetClientSize(400, 300);
    CScrollBarCtrl* pBar = m_pView->m_pVScroll;
    pBar->setSliderDown(true);
    pBar->setSliderPosition(400);
    EXPECT_EQ(pBar->GetScrollPos(), 400);

    int nPaints = m_paints.m_nPaints;
    pBar->setSliderDown(false); // release: thumb position, then end of scrolling
    EXPECT_EQ(pBar->GetScrollPos(), 400);
    EXPECT_EQ(m_paints.m_nPaints, nPaints);

    // The codes themselves: track moves and repaints; release, top, bottom and end do nothing.
    pBar->SendScroll(SB_THUMBTRACK, 500);
    EXPECT_EQ(pBar->GetScrollPos(), 500);
    EXPECT_GT(m_paints.m_nPaints, nPaints);
    nPaints = m_paints.m_nPaints;
    for (int nCode : {SB_THUMBPOSITION, SB_TOP, SB_BOTTOM, SB_ENDSCROLL, 99}) {
        pBar->SendScroll(nCode, 20);
        EXPECT_EQ(pBar->GetScrollPos(), 500) << nCode;
    }
    pBar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(pBar->GetScrollPos(), 500);
    EXPECT_EQ(m_paints.m_nPaints, nPaints);

    // A track far beyond the end stops at maximum - page + 1.
    pBar->SendScroll(SB_THUMBTRACK, 5000);
    EXPECT_EQ(pBar->GetScrollPos(), 1000 - 283 + 1);
}

TEST_F(ViewScrollTest, PositionsKeepTheirNumbersAndAreOnlyClampedOnLayout)
{
    LoadEdit(1200, 100);
    SetClientSize(400, 300);
    m_pView->m_pHScroll->SendScroll(SB_THUMBTRACK, 300);
    // Zoom 50: extent 601; the position would stay 300 as a number but the bar reaches only 601 - 383 + 1.
    m_pView->m_nZoom = 50;
    m_pView->LayoutScrollBars(400, 300);
    EXPECT_EQ(m_pView->m_pHScroll->GetScrollPos(), 219);
    // Back at 100 the position is not restored.
    m_pView->m_nZoom = 100;
    m_pView->LayoutScrollBars(400, 300);
    EXPECT_EQ(m_pView->m_pHScroll->GetScrollPos(), 219);
    // The image going away clamps to zero.
    m_pView->m_pEdit.reset();
    m_pView->LayoutScrollBars(400, 300);
    EXPECT_EQ(m_pView->m_pHScroll->GetScrollPos(), 0);
}

TEST_F(ViewScrollTest, ResizingTheViewLaysOutTheBars)
{
    LoadEdit(1200, 900);
    m_pView->resize(640, 480);
    QCoreApplication::processEvents();
    ExpectBar(m_pView->m_pHScroll, 1200, 623, true);
    ExpectBar(m_pView->m_pVScroll, 900, 463, true);
    EXPECT_EQ(m_pView->m_pVScroll->geometry(), QRect(622, 0, 18, 462));
}

TEST(ScrollBarCtrl, KeepsTheClassicRangeRules)
{
    CScrollBarCtrl bar(Qt::Horizontal, 20000, nullptr);
    CScrollInfo info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = 100;
    info.nPage = 30;
    info.nPos = 95;
    bar.SetScrollInfo(info);
    EXPECT_EQ(bar.GetScrollPos(), 71) << "maximum - page + 1";
    EXPECT_EQ(bar.maximum(), 71);
    EXPECT_EQ(bar.pageStep(), 30);
    // A page larger than the range leaves only position 0, never below it.
    info.nPage = 500;
    bar.SetScrollInfo(info);
    EXPECT_EQ(bar.GetScrollPos(), 0);
    EXPECT_EQ(bar.GetMaxReachable(), 0);
    // With the disable flag an unneeded bar is disabled, a needed one left as it is.
    info.fMask |= SIF_DISABLENOSCROLL;
    bar.SetScrollInfo(info);
    EXPECT_FALSE(bar.isEnabled());
    info.nPage = 10;
    bar.SetScrollInfo(info);
    EXPECT_FALSE(bar.isEnabled());
    // Negative pages (a tiny client area) and extreme ranges stay in bounds.
    info.nPage = -17;
    info.nMax = INT_MAX;
    info.nPos = INT_MAX;
    bar.SetScrollInfo(info);
    EXPECT_EQ(bar.GetScrollPos(), INT_MAX);
}

} // namespace

namespace {

// Opens the bar's own context menu at point and chooses its nth item (separators not counted).
void ChooseFromContextMenu(CScrollBarCtrl* pBar, QPoint point, int nItem)
{
    QTimer::singleShot(0, [nItem] {
        auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(pMenu, nullptr);
        QList<QAction*> items;
        for (QAction* pAction : pMenu->actions())
            if (!pAction->isSeparator())
                items << pAction;
        ASSERT_GT(items.size(), nItem);
        pMenu->setActiveAction(items[nItem]);
        QTest::keyClick(pMenu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, pBar->mapToGlobal(point));
    QApplication::sendEvent(pBar, &event);
}

TEST_F(ViewScrollTest, TheBarsContextMenuMovesThePicture)
{
    LoadEdit(1200, 1000);
    SetClientSize(400, 300);
    CScrollBarCtrl* pBar = m_pView->m_pVScroll;
    const int nReach = pBar->GetMaxReachable();
    // Items: scroll here, top, bottom, page up, page down, line up, line down.
    const struct {
        int nItem;
        int nStart;
        int nExpected; // -1: somewhere past the middle of the range
    } items[] = {
        {0, 0, -1},          {1, 300, 0},   {2, 300, nReach}, {3, 300, 300 - 125},
        {4, 300, 300 + 125}, {5, 300, 299}, {6, 300, 301},
    };
    for (const auto& item : items) {
        pBar->SendScroll(SB_THUMBTRACK, item.nStart);
        QCoreApplication::processEvents();
        const int nPaints = m_paints.m_nImagePaints;
        // Near the bottom end of the bar, where "scroll here" goes far down.
        ChooseFromContextMenu(pBar, QPoint(9, pBar->height() * 3 / 4), item.nItem);
        if (item.nExpected < 0)
            EXPECT_GT(pBar->GetScrollPos(), nReach / 2) << item.nItem;
        else
            EXPECT_EQ(pBar->GetScrollPos(), item.nExpected) << item.nItem;
        EXPECT_EQ(pBar->value(), pBar->GetScrollPos()) << "the thumb shows the picture's position";
        // (Closing the menu may show the view again as well.)
        EXPECT_GE(m_paints.m_nImagePaints, nPaints + 1) << item.nItem;
    }
    // A value Qt sets on its own goes the same way; the keyboard's ends keep their codes.
    pBar->setValue(123);
    EXPECT_EQ(pBar->GetScrollPos(), 123);
    pBar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(pBar->GetScrollPos(), 123);
}

} // namespace
