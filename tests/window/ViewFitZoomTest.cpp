// Zooms below the list: the zoom that fits the whole image, the small steps,
// and the one rule of screen and image coordinates at every one of them.
#include "EditingFixture.h"
#include "MouseFixture.h"
#include "ViewFixture.h"

#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

constexpr uint32_t kGrey = 0x404040;

uint32_t Rgb(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

TEST(FitZoom, IsTheLargestWholeZoomThatNeedsNoScrolling)
{
    const struct {
        int w, h, cx, cy, nZoom;
    } cases[] = {
        {100, 100, 1000, 1000, 1000}, // the largest zoom, exactly
        {100, 100, 999, 999, 998},    // 999 % would be 999 + 1 columns
        {4000, 3000, 800, 600, 19},   // 20 % is 800 + 1 columns
        {4000, 3000, 1392, 647, 21},  // a 12 MP photo in a maximised window
        {640, 480, 640, 480, 100},
        {1, 1, 5, 5, 500},         // 499 % fits too: the largest is taken
        {100000, 10, 500, 500, 1}, // nothing fits: the smallest zoom
        {1, 1, 0, 0, 1},
        {30000, 20000, 1200, 800, 3},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.w << 'x' << test.h << " in " << test.cx << 'x' << test.cy);
        const int nZoom = CMosvelView::FitZoom(test.w, test.h, test.cx, test.cy);
        EXPECT_EQ(nZoom, test.nZoom);
        auto fits = [&](int z) {
            return CMosvelView::ZoomedExtent(test.w, z) <= test.cx &&
                   CMosvelView::ZoomedExtent(test.h, z) <= test.cy;
        };
        EXPECT_TRUE(fits(nZoom) || nZoom == 1);
        for (int z = nZoom + 1; z <= 1000; ++z)
            ASSERT_FALSE(fits(z)) << z;
    }
}

class FitZoomViewTest : public CViewTest {};

// Below 25 % the picture still shows at every client pixel the image pixel a
// click there reaches, scrolled or not.
TEST_F(FitZoomViewTest, EverySmallZoomShowsThePixelAClickReaches)
{
    LoadEdit(3000, 2000);
    SetClientSize(200, 150);
    const int nFit = CMosvelView::FitZoom(3000, 2000, 182, 132);
    EXPECT_EQ(nFit, 6);
    for (const int nZoom : {1, 3, 5, 7, 10, 13, 15, 20, nFit}) {
        for (const int nScroll : {0, 37}) {
            m_pView->m_nZoom = nZoom;
            m_pView->LayoutScrollBars(200, 150);
            m_pView->m_pHScroll->SetScrollPos(nScroll);
            m_pView->m_pVScroll->SetScrollPos(nScroll / 2);
            const int h = m_pView->m_pHScroll->GetScrollPos(), v = m_pView->m_pVScroll->GetScrollPos();
            const QImage shot = m_pView->grab().toImage();
            for (int y = 0; y < 132; ++y)
                for (int x = 0; x < 182; ++x) {
                    const CPoint clicked = m_pView->ClientToImage(x, y);
                    ASSERT_EQ(clicked.x, (x + h) * 100 / nZoom);
                    ASSERT_EQ(clicked.y, (y + v) * 100 / nZoom);
                    const bool bInside = clicked.x < 3000 && clicked.y < 2000;
                    ASSERT_EQ(Rgb(shot, x, y), bInside ? PatternColour(clicked.x, clicked.y) : kGrey)
                        << x << ',' << y << " at " << nZoom << " % scrolled " << h << ',' << v;
                }
        }
    }
}

class FitZoomTest : public CMouseTest {
  protected:
    QComboBox* Zoom() const { return qobject_cast<QComboBox*>(Frame()->m_wndMainBar->GetDlgItem(IDC_ZOOM)); }
};

TEST_F(FitZoomTest, CtrlNineAndTheMenuFitTheWholeImageAndTheSmallZoomsFollow)
{
    CMosvelView::s_nLastZoom = 100;
    LoadEdit(4000, 3000);
    const QRect area = View()->ImageArea();
    const int nFit = CMosvelView::FitZoom(4000, 3000, area.width(), area.height());
    ASSERT_GT(nFit, 1);
    ASSERT_LT(nFit, 25);
    QTest::keyClick(Frame(), Qt::Key_9, Qt::ControlModifier);
    EXPECT_EQ(View()->m_nZoom, nFit);
    EXPECT_EQ(CMosvelView::s_nLastZoom, nFit);
    EXPECT_FALSE(View()->m_pHScroll->isEnabled());
    EXPECT_FALSE(View()->m_pVScroll->isEnabled());
    EXPECT_EQ(Zoom()->currentIndex(), -1);
    EXPECT_EQ(Zoom()->currentText(), QString::number(nFit));
    EXPECT_EQ(Zoom()->count(), 11);

    // The next zoom up already needs a scroll bar.
    View()->m_nZoom = nFit + 1;
    View()->LayoutScrollBars(View()->width(), View()->height());
    EXPECT_TRUE(View()->m_pHScroll->isEnabled() || View()->m_pVScroll->isEnabled());
    View()->m_nZoom = nFit;
    View()->LayoutScrollBars(View()->width(), View()->height());

    // Ctrl+- steps on down through the small zooms, to 5 and no further.
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(Frame(), Qt::Key_Minus, Qt::ControlModifier);
        seen.push_back(View()->m_nZoom);
    }
    std::vector<int> expected;
    for (int z : {20, 15, 10, 5})
        if (z < nFit)
            expected.push_back(z);
    while (expected.size() < seen.size())
        expected.push_back(5);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(Zoom()->currentText(), QStringLiteral("5"));

    // A click at 5 % reaches the pixel of the rule.
    Command(IDC_SUB_RECT_SELECT);
    Press(Qt::LeftButton, 37, 21);
    EXPECT_EQ(View()->m_rcSelection.left, 37 * 100 / 5);
    EXPECT_EQ(View()->m_rcSelection.top, 21 * 100 / 5);
    Release(Qt::LeftButton, 41, 29);

    // The menu item fits too, and Ctrl++ goes on from there to the next step up.
    Command(IDC_SUB_WHOLE);
    View()->ChooseZoom(400, {0, 0});
    QAction* pFit = Frame()->FindMenuAction(ID_VIEW_FIT_WINDOW);
    ASSERT_TRUE(pFit);
    pFit->trigger();
    EXPECT_EQ(View()->m_nZoom, nFit);
    QTest::keyClick(Frame(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(View()->m_nZoom, (nFit / 5 + 1) * 5) << "the next small zoom above " << nFit;
}

TEST_F(FitZoomTest, WithoutAnImageFittingDoesNothing)
{
    QTest::keyClick(Frame(), Qt::Key_9, Qt::ControlModifier);
    EXPECT_EQ(View()->m_nZoom, 100);
    EXPECT_EQ(Zoom()->currentText(), QStringLiteral("100"));
}

} // namespace
