// Space held for panning wherever the keyboard focus is in the window: a bar
// control that has the focus neither takes the key nor lets a left drag compose.
#include "MouseFixture.h"

#include <QCursor>
#include <QToolBar>

namespace {

// Checks who gets the Space key when a bar control has the focus: the view, for panning, if the
// pointer is over it, otherwise the control. The tests send the key to the control but the mouse
// events to the view, and they place the real cursor before the key goes down, because its
// position decides. SetUp loads images large enough to scroll and activates the window so that
// controls can take the focus.
class ViewSpaceKeyTest : public CMouseTest {
  protected:
    void SetUp() override
    {
        CMouseTest::SetUp();
        LoadEdit(1000, 800);
        LoadWall(1000, 800);
        Frame()->activateWindow();
        QApplication::setActiveWindow(Frame());
    }

    QPoint Scroll() const { return {View()->m_pHScroll->GetScrollPos(), View()->m_pVScroll->GetScrollPos()}; }

    // Moves the system cursor and sends no mouse event itself; the coordinates are the view's, so
    // negative ones lie outside it.
    void PointerAt(int x, int y) { QCursor::setPos(View()->mapToGlobal(QPoint(x, y))); }

    // Every control of the shown bars that can take the keyboard focus.
    std::vector<QWidget*> FocusableBarControls() const
    {
        // Widgets with a focus proxy are left out: setFocus on one hands the focus to the proxy,
        // and the caller's check of the focused widget would fail.
        std::vector<QWidget*> controls;
        for (CDialogBar* pBar :
             {Frame()->m_wndModeBar, Frame()->m_wndMainBar, Frame()->m_wndComposeBar, Frame()->m_wndRangeBar})
            for (QWidget* pWidget : pBar->findChildren<QWidget*>())
                if (pWidget->isVisible() && pWidget->isEnabled() && pWidget->focusPolicy() != Qt::NoFocus &&
                    !pWidget->focusProxy())
                    controls.push_back(pWidget);
        return controls;
    }
};

TEST_F(ViewSpaceKeyTest, SpaceWithTheFocusOnAnyBarControlPansAndComposesNothing)
{
    const std::vector<QWidget*> controls = FocusableBarControls();
    // Without a lower bound, an empty list would let the loop below pass with nothing tested.
    ASSERT_GE(controls.size(), 15u) << "radios, buttons, the zoom field and the tolerance boxes";
    const std::vector<uint8_t> edit = Bytes(*View()->m_pEdit);
    for (QWidget* pControl : controls) {
        SCOPED_TRACE(pControl->metaObject()->className() + (" " + pControl->objectName().toStdString()));
        // Each round starts from the same mode and scroll position, so a change caused by one
        // control cannot hide in the next.
        SubMode(IDC_SUB_WHOLE);
        Frame()->m_wndComposeBar->GetPanel()->CheckDlgButton(IDC_SUB_WHOLE, true);
        View()->m_pHScroll->SetScrollPos(100);
        View()->m_pVScroll->SetScrollPos(100);
        pControl->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), pControl);
        // A tolerance box that took the key would gain a space in its text, which the comparison
        // after the drag would show.
        const QString text = Frame()->m_wndRangeBar->GetPanel()->GetWindowText(IDC_TOLERANCE_RED);
        PointerAt(120, 110);
        QTest::keyPress(pControl, Qt::Key_Space);
        QTest::keyPress(pControl, Qt::Key_Space, {}, -1); // held: the key repeats
        Press(Qt::LeftButton, 120, 110);
        Move(150, 130, Qt::LeftButton);
        Release(Qt::LeftButton, 150, 130);
        QTest::keyRelease(pControl, Qt::Key_Space);
        // The picture follows the pointer: dragging 30 right and 20 down lowers the positions from
        // 100, 100 to 70, 80.
        EXPECT_EQ(Scroll(), QPoint(70, 80));
        EXPECT_EQ(HistorySteps(), 0);
        EXPECT_EQ(Bytes(*View()->m_pEdit), edit);
        EXPECT_TRUE(View()->m_bApplied);
        EXPECT_EQ(View()->m_nComposeMode, 0) << "the focused control was not pressed by the Space";
        EXPECT_EQ(View()->m_nMode, 0);
        EXPECT_EQ(Frame()->m_wndRangeBar->GetPanel()->GetWindowText(IDC_TOLERANCE_RED), text);
        EXPECT_TRUE(View()->cursor().shape() != Qt::ClosedHandCursor);
    }

    // Released, a left click composes again.
    controls.front()->setFocus();
    SetTolerance(QStringLiteral("10"));
    Click(100, 100);
    EXPECT_EQ(HistorySteps(), 1);
}

TEST_F(ViewSpaceKeyTest, WithThePointerAwayFromTheViewTheFocusedControlKeepsItsSpace)
{
    QWidget* pFill = Frame()->m_wndComposeBar->GetDlgItem(IDC_SUB_FILL);
    pFill->setFocus();
    PointerAt(-50, -50);
    QTest::keyClick(pFill, Qt::Key_Space);
    EXPECT_EQ(View()->m_nComposeMode, 1) << "Space pressed the radio";
    PointerAt(120, 110);
    // The pointer is over the view again before the key goes down, so the same control no longer
    // gets it, and the click, even without movement, fills nothing.
    QTest::keyPress(pFill, Qt::Key_Space);
    Press(Qt::LeftButton, 120, 110);
    Release(Qt::LeftButton, 120, 110);
    QTest::keyRelease(pFill, Qt::Key_Space);
    EXPECT_EQ(HistorySteps(), 0);
    Click(120, 110);
    EXPECT_EQ(HistorySteps(), 1) << "the fill composes once Space is up";
}

} // namespace
