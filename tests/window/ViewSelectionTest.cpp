// Rectangle and free selections made with the mouse, clearing them, and what
// they survive.
#include "MouseFixture.h"

#include "compose/ColorRange.h"
#include "compose/RegionCompose.h"

namespace {

// Checks the rectangle and free selections of the compose mode by feeding the view mouse events
// and reading its selection state back. Both kinds share the same state numbers: 1 while the
// button is down, 2 once it is released, 0 when there is no selection. The drawing helpers switch
// the sub-mode themselves and then run press, moves and release, so a test that needs another
// sub-mode has to choose it afterwards. Composite results are compared byte for byte with an image
// built separately by the compose functions.
class ViewSelectionTest : public CMouseTest {
  protected:
    void DragRect(QPoint from, QPoint to)
    {
        SubMode(IDC_SUB_RECT_SELECT);
        Press(Qt::LeftButton, from.x(), from.y());
        Move((from.x() + to.x()) / 2, (from.y() + to.y()) / 2, Qt::LeftButton);
        Move(to.x(), to.y(), Qt::LeftButton);
        Release(Qt::LeftButton, to.x(), to.y());
    }

    // The press gives the first point, each move a middle one and the release the last. The list
    // must not be empty. With two points the loop body does not run, so the selection consists of
    // press and release alone.
    void DrawFree(const std::vector<QPoint>& points)
    {
        SubMode(IDC_SUB_FREE_SELECT);
        Press(Qt::LeftButton, points.front().x(), points.front().y());
        for (size_t i = 1; i + 1 < points.size(); ++i)
            Move(points[i].x(), points[i].y(), Qt::LeftButton);
        Release(Qt::LeftButton, points.back().x(), points.back().y());
    }

    void ExpectRect(int nState, CRect rc)
    {
        EXPECT_EQ(View()->m_nRectSelection, nState);
        const CRect& got = View()->m_rcSelection;
        EXPECT_EQ(got.left, rc.left);
        EXPECT_EQ(got.top, rc.top);
        EXPECT_EQ(got.right, rc.right);
        EXPECT_EQ(got.bottom, rc.bottom);
    }

    // The plain whole composite at (x, y) with tolerance 30 on a copy of the edit image.
    std::unique_ptr<CImageBuffer> WholeComposite(int x, int y, const CRect* pRect = nullptr)
    {
        // The key colour is read from the applied image while the copy starts from the edit image
        // as it is now. Call this before the click it predicts, because the click changes the edit
        // image.
        const CImageBuffer& a = *View()->m_pApplied;
        auto image = CImageBuffer::CreateCopy(*View()->m_pEdit);
        if (pRect)
            ComposeColorRangeInRect(*image, a, *View()->m_pWallLayer, a.GetRed(x, y), a.GetGreen(x, y),
                                    a.GetBlue(x, y), 30, 30, 30, 0, 0, *pRect);
        else
            ComposeColorRange(*image, a, *View()->m_pWallLayer, a.GetRed(x, y), a.GetGreen(x, y),
                              a.GetBlue(x, y), 30, 30, 30, 0, 0);
        return image;
    }
};

// Follows one drag up and to the left through its states, then tries two flat drags and one that
// ends outside the image.
TEST_F(ViewSelectionTest, RectangleIsOrderedOnReleaseAndDroppedWhenFlat)
{
    LoadEdit(100, 80);
    SubMode(IDC_SUB_RECT_SELECT);
    // Marking the image as applied first makes the next check meaningful: it is the press alone
    // that enables the apply button again.
    View()->SetApplied(true);
    Press(Qt::LeftButton, 10, 20);
    EXPECT_TRUE(ApplyEnabled());
    ExpectRect(1, {10, 20, 10, 20});
    // While dragging the press corner stays and the rectangle may be inverted.
    Move(7, 12, Qt::LeftButton);
    ExpectRect(1, {10, 20, 7, 12});
    auto outlined = CImageBuffer::CreateCopy(*View()->m_pEdit);
    // The outline takes signed extents from the press corner: 7 - 10 = -3 across and 12 - 20 = -8
    // down.
    outlined->InvertRect(10, 20, -3, -8);
    EXPECT_EQ(Bytes(*View()->m_pDisplay), Bytes(*outlined));
    Release(Qt::LeftButton, 4, 8);
    // The release at (4, 8) swaps both axes, so left and top become 4 and 8 and the press corner
    // (10, 20) becomes right and bottom.
    ExpectRect(2, {4, 8, 10, 20});
    EXPECT_EQ(HistorySteps(), 0);

    // Width 0 here and height 0 in the next drag: one flat axis is enough to drop the selection.
    DragRect({10, 20}, {10, 40});
    EXPECT_EQ(View()->m_nRectSelection, 0);
    DragRect({10, 20}, {30, 20});
    EXPECT_EQ(View()->m_nRectSelection, 0);
    // A release outside the image keeps its coordinates.
    DragRect({50, 40}, {150, 120});
    ExpectRect(2, {50, 40, 150, 120});
}

TEST_F(ViewSelectionTest, FreeSelectionCollectsEveryPoint)
{
    LoadEdit(100, 80);
    DrawFree({{5, 5}, {30, 5}, {30, 5}, {30, 30}, {5, 30}});
    EXPECT_EQ(View()->m_nFreeSelection, 2);
    ASSERT_TRUE(View()->m_pFreePoints);
    const std::vector<CPoint>& points = *View()->m_pFreePoints;
    ASSERT_EQ(View()->m_nFreePoints, 5);
    ASSERT_EQ(points.size(), 5u);
    // The repeated (30, 5) stays in the list; points are not merged when the mouse reports the
    // same place twice.
    const CPoint want[] = {{5, 5}, {30, 5}, {30, 5}, {30, 30}, {5, 30}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(points[i].x, want[i].x) << i;
        EXPECT_EQ(points[i].y, want[i].y) << i;
    }
    // Two points count as complete all the same.
    DrawFree({{40, 40}, {45, 50}});
    EXPECT_EQ(View()->m_nFreeSelection, 2);
    EXPECT_EQ(View()->m_nFreePoints, 2);
}

TEST_F(ViewSelectionTest, StartingOneSelectionDropsTheOther)
{
    LoadEdit(100, 80);
    DragRect({10, 10}, {50, 50});
    ASSERT_EQ(View()->m_nRectSelection, 2);
    SubMode(IDC_SUB_FREE_SELECT);
    // Changing the sub-mode is not checked to drop anything; the press is what must clear the
    // rectangle and start the free selection.
    Press(Qt::LeftButton, 20, 20);
    EXPECT_EQ(View()->m_nRectSelection, 0);
    EXPECT_EQ(View()->m_nFreeSelection, 1);
    Move(60, 20, Qt::LeftButton);
    Release(Qt::LeftButton, 40, 60);
    EXPECT_EQ(View()->m_nFreeSelection, 2);

    SubMode(IDC_SUB_RECT_SELECT);
    Press(Qt::LeftButton, 5, 5);
    EXPECT_EQ(View()->m_nFreeSelection, 0);
    EXPECT_FALSE(View()->m_pFreePoints);
    Release(Qt::LeftButton, 15, 25);
    ExpectRect(2, {5, 5, 15, 25});
    // Only the new rectangle may be inverted on the display. A leftover of the free outline would
    // make the bytes differ.
    EXPECT_EQ(Bytes(*View()->m_pDisplay), [&] {
        auto outlined = CImageBuffer::CreateCopy(*View()->m_pEdit);
        outlined->InvertRect(5, 5, 10, 20);
        return Bytes(*outlined);
    }());
}

TEST_F(ViewSelectionTest, RectangleLimitsTheCompositeUntilCleared)
{
    LoadEdit(100, 80);
    LoadWall(100, 80);
    SetTolerance(QStringLiteral("30"));
    // Narrower than the band of colours around (40, 30), which reaches from x 25 to 55.
    DragRect({30, 15}, {50, 35});
    const CRect rect{30, 15, 50, 35};

    // After switching to the whole composite the rectangle still limits the click.
    SubMode(IDC_SUB_WHOLE);
    auto limited = WholeComposite(40, 30, &rect);
    Click(40, 30);
    EXPECT_EQ(Bytes(*View()->m_pEdit), Bytes(*limited));

    // "選択範囲解除" clears it: the same click now composes the whole image.
    SubMode(IDC_SUB_RECT_SELECT);
    Command(IDC_CLEAR_SELECTION);
    EXPECT_EQ(View()->m_nRectSelection, 0);
    EXPECT_EQ(View()->m_nFreeSelection, 0);
    EXPECT_EQ(Bytes(*View()->m_pDisplay), Bytes(*View()->m_pEdit));
    SubMode(IDC_SUB_WHOLE);
    // Starts from the edit image that already holds the limited composite, just as the second
    // click does.
    auto whole = WholeComposite(40, 30);
    // If both results were equal, the last comparison could not tell a cleared rectangle from one
    // still in force.
    ASSERT_NE(Bytes(*whole), Bytes(*limited));
    Click(40, 30);
    EXPECT_EQ(Bytes(*View()->m_pEdit), Bytes(*whole));
}

// Runs the same sequence once with a rectangle and once with a free selection, checking after each
// command that the selection is still there.
TEST_F(ViewSelectionTest, SelectionsSurviveModesUndoSizePanelAndApply)
{
    for (bool bFree : {false, true}) {
        SCOPED_TRACE(bFree);
        LoadEdit(100, 80);
        LoadWall(100, 80);
        View()->m_bNoConfirmApply = 1;
        if (bFree)
            DrawFree({{5, 5}, {60, 10}, {30, 50}});
        else
            DragRect({10, 20}, {40, 60});
        const int nRect = View()->m_nRectSelection;
        const int nFree = View()->m_nFreeSelection;
        // Copied by value so that the comparison does not depend on the view's own list, which is
        // not read for a rectangle.
        const std::vector<CPoint> points = bFree ? *View()->m_pFreePoints : std::vector<CPoint>();
        // A failing ASSERT inside the lambda leaves only the lambda, so the remaining commands
        // still run; the trace names the step that failed.
        auto expectKept = [&](const char* pszAfter) {
            SCOPED_TRACE(pszAfter);
            EXPECT_EQ(View()->m_nRectSelection, nRect);
            EXPECT_EQ(View()->m_nFreeSelection, nFree);
            if (bFree) {
                ASSERT_TRUE(View()->m_pFreePoints);
                EXPECT_EQ(View()->m_pFreePoints->size(), points.size());
            } else {
                ExpectRect(2, {10, 20, 40, 60});
            }
        };
        SetTolerance(QStringLiteral("30"));
        SubMode(IDC_SUB_WHOLE);
        Click(30, 30);
        expectKept("a composite");
        Command(ID_EDIT_UNDO);
        expectKept("undo");
        Command(ID_EDIT_REDO);
        expectKept("redo");
        Command(IDC_APPLY_EDIT);
        expectKept("apply");
        Command(IDC_MODE_SIZE);
        ASSERT_EQ(View()->m_nMode, 2);
        expectKept("the size mode");
        CControlPanel* pSize = Frame()->m_wndSizeBar->GetPanel();
        // Halves the 100 x 80 image. The rectangle is neither scaled nor clipped: its bottom stays
        // 60 although the image is now 40 high.
        pSize->SetWindowText(IDC_EDIT_WIDTH, QStringLiteral("50"));
        pSize->SetWindowText(IDC_EDIT_HEIGHT, QStringLiteral("40"));
        Command(IDC_SIZE_DECIDE);
        expectKept("a resize");
        Command(IDC_APPLY_EDIT);
        Command(IDC_MODE_COMPOSE);
        ASSERT_EQ(View()->m_nMode, 0);
        SubMode(IDC_SUB_POSITION);
        SubMode(IDC_SUB_PAINT_EDIT);
        expectKept("sub-mode changes");
    }
}

} // namespace
