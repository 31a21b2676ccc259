// The wheel and trackpad over the view, and the zoom steps of Ctrl+wheel and the keyboard.
#include "EditingFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <string>

namespace {

class ViewWheelTest : public CEditingTest {
  protected:
    void SetUp() override
    {
        CEditingTest::SetUp();
        LoadEditDirect(4000, 3000);
        View()->LayoutScrollBars(View()->width(), View()->height());
        QCoreApplication::processEvents();
        View()->installEventFilter(&m_paints);
    }
    void TearDown() override
    {
        View()->removeEventFilter(&m_paints);
        CEditingTest::TearDown();
    }

    void Wheel(QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers modifiers = {}, QPoint at = {100, 80})
    {
        QWheelEvent event(QPointF(at), View()->mapToGlobal(QPointF(at)), pixels, angle, Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(View(), &event);
    }

    QPoint Scroll() const { return {View()->m_pHScroll->GetScrollPos(), View()->m_pVScroll->GetScrollPos()}; }
    void SetScroll(int h, int v)
    {
        View()->m_pHScroll->SetScrollPos(h);
        View()->m_pVScroll->SetScrollPos(v);
    }
    QString ZoomBoxText() const
    {
        return qobject_cast<QComboBox*>(Frame()->m_wndMainBar->GetDlgItem(IDC_ZOOM))->currentText();
    }

    static int Notch() { return QApplication::wheelScrollLines() * 20; }

    CPaintCounter m_paints;
};

TEST_F(ViewWheelTest, WheelAndTrackpadScrollThroughTheBarsRules)
{
    ASSERT_TRUE(View()->m_pVScroll->isEnabled());
    ASSERT_TRUE(View()->m_pHScroll->isEnabled());
    const struct {
        QPoint angle, pixels;
        Qt::KeyboardModifiers modifiers;
        QPoint scroll; // after the event, starting from (200, 200)
    } cases[] = {
        {{0, -120}, {}, {}, {200, 200 + Notch()}},                // a notch back scrolls down
        {{0, 120}, {}, {}, {200, 200 - Notch()}},                 // forward scrolls up
        {{0, -240}, {}, {}, {200, 200 + 2 * Notch()}},            // two notches at once
        {{0, -120}, {}, Qt::ShiftModifier, {200 + Notch(), 200}}, // Shift turns it sideways
        {{-120, 0}, {}, {}, {200 + Notch(), 200}},                // a horizontal wheel
        {{-120, 0}, {}, Qt::ShiftModifier, {200 + Notch(), 200}}, // stays horizontal with Shift
        {{-30, -45}, {-7, -13}, {}, {207, 213}},                  // trackpad pixels win over angles
        {{0, 0}, {25, 0}, {}, {175, 200}},                        // a sideways swipe
        {{0, 0}, {0, -13}, Qt::ShiftModifier, {213, 200}},        // Shift on a vertical swipe
        {{0, -120000}, {}, {}, {200, View()->m_pVScroll->GetMaxReachable()}}, // clamped at the end
        {{0, 120000}, {}, {}, {200, 0}},                                      // and at the start
    };
    for (const auto& test : cases) {
        SetScroll(200, 200);
        QCoreApplication::processEvents();
        const int nPaints = m_paints.m_nImagePaints;
        Wheel(test.angle, test.pixels, test.modifiers);
        EXPECT_EQ(Scroll(), test.scroll) << test.angle.x() << "," << test.angle.y();
        EXPECT_EQ(View()->m_pHScroll->value(), test.scroll.x());
        EXPECT_EQ(View()->m_pVScroll->value(), test.scroll.y());
        EXPECT_EQ(m_paints.m_nImagePaints, nPaints + 1)
            << "drawn once, as a bar step is: " << test.scroll.x() << "," << test.scroll.y();
        EXPECT_EQ(View()->m_nZoom, 100);
    }
    // Fine wheels send parts of a notch: they add up.
    SetScroll(0, 0);
    for (int i = 0; i < 8; ++i)
        Wheel({0, -15});
    EXPECT_EQ(Scroll(), QPoint(0, Notch()));
    // Nothing to scroll (at the start already): nothing is drawn.
    SetScroll(0, 0);
    QCoreApplication::processEvents();
    const int nPaints = m_paints.m_nImagePaints;
    Wheel({0, 120});
    EXPECT_EQ(m_paints.m_nImagePaints, nPaints);
}

TEST_F(ViewWheelTest, CtrlWheelStepsTheZoomListKeepingThePointedPixel)
{
    SetScroll(50, 40);
    const QPoint at(123, 77);
    const CPoint before = View()->ClientToImage(at.x(), at.y());
    const char* const steps[] = {"150", "200", "250", "300", "400", "800", "1000", "1000"};
    for (const char* pszZoom : steps) {
        Wheel({0, 120}, {}, Qt::ControlModifier, at);
        EXPECT_EQ(View()->m_nZoom, QString::fromLatin1(pszZoom).toInt());
        EXPECT_EQ(ZoomBoxText(), QString::fromLatin1(pszZoom));
        EXPECT_EQ(CMosvelView::s_nLastZoom, View()->m_nZoom) << "the zoom box's own handler ran";
        const CPoint now = View()->ClientToImage(at.x(), at.y());
        EXPECT_EQ(now.x, before.x) << pszZoom;
        EXPECT_EQ(now.y, before.y) << pszZoom;
    }
    // Back down: every image pixel has columns of its own down to 100.
    for (const char* pszZoom : {"800", "400", "300", "250", "200", "150", "100"}) {
        Wheel({0, -120}, {}, Qt::ControlModifier, at);
        EXPECT_EQ(ZoomBoxText(), QString::fromLatin1(pszZoom));
        const CPoint now = View()->ClientToImage(at.x(), at.y());
        EXPECT_EQ(now.x, before.x) << pszZoom;
        EXPECT_EQ(now.y, before.y) << pszZoom;
    }
    // Below 100 the whole image may fit: the scroll range stops the anchor,
    // else the nearest pixel that has a column of its own stays.
    // Below the list: the small zooms and the one that fits the image, down to 5.
    std::vector<int> down = {75, 50, 25};
    const std::vector<int> zoomSteps = View()->ZoomSteps();
    for (auto it = std::lower_bound(zoomSteps.begin(), zoomSteps.end(), 25); it != zoomSteps.begin();)
        down.push_back(*--it);
    down.push_back(5);
    EXPECT_EQ(std::count(down.begin(), down.end(), View()->FitZoom()), View()->FitZoom() == 5 ? 2 : 1);
    for (const int nZoom : down) {
        const std::string pszZoom = std::to_string(nZoom);
        Wheel({0, -120}, {}, Qt::ControlModifier, at);
        EXPECT_EQ(View()->m_nZoom, nZoom);
        EXPECT_EQ(ZoomBoxText(), QString::number(nZoom));
        const CPoint now = View()->ClientToImage(at.x(), at.y());
        auto atEnd = [](const CScrollBarCtrl* pBar) {
            return pBar->GetScrollPos() == 0 || pBar->GetScrollPos() == pBar->GetMaxReachable();
        };
        EXPECT_TRUE(std::abs(now.x - before.x) <= 100 / View()->m_nZoom || atEnd(View()->m_pHScroll))
            << pszZoom;
        EXPECT_TRUE(std::abs(now.y - before.y) <= 100 / View()->m_nZoom || atEnd(View()->m_pVScroll))
            << pszZoom;
    }
    // Half notches add up to a step.
    Wheel({0, 60}, {}, Qt::ControlModifier, at);
    EXPECT_EQ(View()->m_nZoom, 5);
    Wheel({0, 60}, {}, Qt::ControlModifier, at);
    EXPECT_EQ(View()->m_nZoom, 10);
}

TEST_F(ViewWheelTest, ZoomingNearTheOriginKeepsWithinTheScrollRange)
{
    // The pixel under the pointer stays unless the range stops it: near the
    // top-left corner a zoom out cannot scroll below 0.
    SetScroll(10, 0);
    Wheel({0, -120}, {}, Qt::ControlModifier, {300, 200});
    EXPECT_EQ(View()->m_nZoom, 75);
    EXPECT_EQ(Scroll(), QPoint(0, 0));
    // Without an edit image the zoom still follows, as the box does.
    View()->m_pEdit.reset();
    View()->m_pApplied.reset();
    View()->m_pDisplay.reset();
    View()->m_pWallLayer.reset();
    Wheel({0, 120}, {}, Qt::ControlModifier);
    EXPECT_EQ(View()->m_nZoom, 100);
}

TEST_F(ViewWheelTest, CtrlPlusMinusAndZeroStepTheZoom)
{
    Frame()->activateWindow();
    const struct {
        int nKey;
        const char* pszZoom;
    } keys[] = {
        {Qt::Key_Plus, "150"}, {Qt::Key_Equal, "200"}, {Qt::Key_Minus, "150"}, {Qt::Key_Minus, "100"},
        {Qt::Key_Minus, "75"}, {Qt::Key_0, "100"},     {Qt::Key_0, "100"},
    };
    for (const auto& key : keys) {
        QTest::keyClick(Frame(), Qt::Key(key.nKey), Qt::ControlModifier);
        EXPECT_EQ(ZoomBoxText(), QString::fromLatin1(key.pszZoom));
        EXPECT_EQ(View()->m_nZoom, ZoomBoxText().toInt());
    }
    // The middle of the image area keeps its pixel.
    SetScroll(100, 100);
    const QPoint middle = View()->ImageArea().center();
    const CPoint before = View()->ClientToImage(middle.x(), middle.y());
    QTest::keyClick(Frame(), Qt::Key_Plus, Qt::ControlModifier);
    const CPoint after = View()->ClientToImage(middle.x(), middle.y());
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
}

} // namespace
