// Panning: middle-button drags and left drags with Space held move the picture
// in every mode and compose nothing.
#include "MouseFixture.h"

namespace {

class ViewPanTest : public CMouseTest {
  protected:
    void SetUp() override
    {
        CMouseTest::SetUp();
        LoadEdit(1000, 800);
        LoadWall(1000, 800);
        View()->m_pVScroll->SetScrollPos(100);
        View()->m_pHScroll->SetScrollPos(100);
    }

    QPoint Scroll() const { return {View()->m_pHScroll->GetScrollPos(), View()->m_pVScroll->GetScrollPos()}; }

    // Drags with button from (120, 110) by (dx, dy) in three moves.
    void Drag(Qt::MouseButton button, int dx, int dy)
    {
        Press(button, 120, 110);
        for (int i = 1; i <= 3; ++i)
            Move(120 + dx * i / 3, 110 + dy * i / 3, button);
        Release(button, 120 + dx, 110 + dy);
    }

    void HoldSpace(bool bHeld)
    {
        if (bHeld)
            QTest::keyPress(View(), Qt::Key_Space);
        else
            QTest::keyRelease(View(), Qt::Key_Space);
    }
};

TEST_F(ViewPanTest, MiddleAndSpaceDragsMoveThePictureInEveryModeAndComposeNothing)
{
    const int subModes[] = {IDC_SUB_WHOLE,       IDC_SUB_FILL,        IDC_SUB_PAINT_EDIT, IDC_SUB_PAINT_WALL,
                            IDC_SUB_RECT_SELECT, IDC_SUB_FREE_SELECT, IDC_SUB_POSITION};
    auto expectNothingComposed = [&](const std::vector<uint8_t>& edit, const char* pszWhat) {
        EXPECT_EQ(Bytes(*View()->m_pEdit), edit) << pszWhat;
        EXPECT_EQ(HistorySteps(), 0) << pszWhat;
        EXPECT_TRUE(View()->m_bApplied) << pszWhat;
        EXPECT_EQ(View()->m_nRectSelection, 0) << pszWhat;
        EXPECT_EQ(View()->m_nFreeSelection, 0) << pszWhat;
        EXPECT_EQ(View()->m_ptWallOffset.x, 0) << pszWhat;
        EXPECT_FALSE(View()->m_bDragging) << pszWhat;
    };
    for (int nSubMode : subModes) {
        SubMode(nSubMode);
        const std::vector<uint8_t> edit = Bytes(*View()->m_pEdit);
        View()->m_pHScroll->SetScrollPos(100);
        View()->m_pVScroll->SetScrollPos(100);

        Drag(Qt::MiddleButton, -40, -30); // pointer left and up: the picture follows, the view scrolls on
        EXPECT_EQ(Scroll(), QPoint(140, 130)) << nSubMode;
        expectNothingComposed(edit, "middle");

        HoldSpace(true);
        Drag(Qt::LeftButton, 50, 20);
        HoldSpace(false);
        EXPECT_EQ(Scroll(), QPoint(90, 110)) << nSubMode;
        expectNothingComposed(edit, "space");
    }
    Command(IDC_MODE_SIZE);
    Drag(Qt::MiddleButton, 10, 10);
    EXPECT_EQ(Scroll(), QPoint(80, 100));
    EXPECT_EQ(View()->m_nMode, 2);
}

TEST_F(ViewPanTest, PanningStopsAtTheEndsAndLeftClicksComposeAgainAfterSpace)
{
    SubMode(IDC_SUB_WHOLE);
    Drag(Qt::MiddleButton, 500, 500); // far beyond the start
    EXPECT_EQ(Scroll(), QPoint(0, 0));
    Drag(Qt::MiddleButton, -5000, -5000);
    EXPECT_EQ(Scroll(), QPoint(View()->m_pHScroll->GetMaxReachable(), View()->m_pVScroll->GetMaxReachable()));

    // A left press during a middle drag does nothing; Space released, a click composes as usual.
    Press(Qt::MiddleButton, 100, 100);
    Click(100, 100);
    Release(Qt::MiddleButton, 100, 100);
    EXPECT_EQ(HistorySteps(), 0);
    HoldSpace(true);
    HoldSpace(false);
    SetTolerance(QStringLiteral("10"));
    Click(100, 100);
    EXPECT_EQ(HistorySteps(), 1);
    EXPECT_FALSE(View()->m_bApplied);

    // A middle press during a brush stroke is refused, and the stroke goes on.
    SubMode(IDC_SUB_PAINT_WALL);
    const QPoint before = Scroll();
    Press(Qt::LeftButton, 50, 50);
    Press(Qt::MiddleButton, 60, 60);
    Move(90, 90, Qt::LeftButton | Qt::MiddleButton);
    Release(Qt::MiddleButton, 90, 90);
    Release(Qt::LeftButton, 90, 90);
    EXPECT_EQ(Scroll(), before);
    EXPECT_EQ(HistorySteps(), 2) << "the stroke is one step";
}

// A pan whose release goes elsewhere (a prompt takes the mouse) stops there:
// later moves without the button do not move the picture.
TEST_F(ViewPanTest, APanInterruptedByAPromptStops)
{
    SubMode(IDC_SUB_WHOLE);
    Press(Qt::MiddleButton, 120, 110);
    Move(100, 100, Qt::MiddleButton);
    const QPoint during = Scroll();
    EXPECT_EQ(during, QPoint(120, 110));
    AfxMessageBox(QStringLiteral("?"), MB_OKCANCEL);
    Move(40, 40);
    Move(20, 20, Qt::MiddleButton);
    EXPECT_EQ(Scroll(), during);
    EXPECT_EQ(HistorySteps(), 0);
}

// While the right button previews a composite the picture holds still: the
// wheel and the zoom keys wait for the release.
TEST_F(ViewPanTest, WheelAndZoomKeysWaitForTheRightButtonPreview)
{
    SubMode(IDC_SUB_WHOLE);
    Press(Qt::RightButton, 120, 110);
    Move(140, 110, Qt::RightButton);
    ASSERT_TRUE(View()->m_bRightPreview);
    const QPoint before = Scroll();
    QWheelEvent wheel(QPointF(140, 110), View()->mapToGlobal(QPointF(140, 110)), QPoint(), QPoint(0, -120),
                      Qt::RightButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View(), &wheel);
    QTest::keyClick(Frame(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(Scroll(), before);
    EXPECT_EQ(View()->m_nZoom, 100);
    Release(Qt::RightButton, 140, 110);
    EXPECT_FALSE(View()->m_bRightPreview);
    EXPECT_EQ(HistorySteps(), 1);
}

} // namespace
