// A double-click acts as one click: its second press does nothing and its
// release is handled as any release.
#include "GestureState.h"
#include "MouseFixture.h"

#include <QWindow>

namespace {

// Records the kinds of mouse button events the view receives.
class CButtonEventLog : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        switch (pEvent->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            m_types.push_back(pEvent->type());
            break;
        default:
            break;
        }
        // False passes the event on to the view; true would swallow it, and the double-click under
        // test would have no effect.
        return false;
    }
    // In order of arrival, so that the test can tell a double-click from two separate clicks.
    std::vector<QEvent::Type> m_types;
};

class DoubleClickTest : public CMouseTest {
  protected:
    // Brings the view to the same state before the single click and before the double-click.
    // Anything left over from the run before, such as a selection or a wall offset, would make the
    // two results differ for the wrong reason.
    void Start(int nCommand)
    {
        LoadEdit(100, 80);
        CMosvelView& view = *View();
        view.m_ptWallOffset = CPoint{0, 0};
        view.m_nRectSelection = 0;
        view.m_nFreeSelection = 0;
        view.m_pFreePoints.reset();
        view.m_nFreePoints = 0;
        LoadWall(100, 80);
        if (nCommand == IDC_SUB_PAINT_EDIT) {
            view.m_pEdit->Fill(0xFFFFFF);
            // Fill changes the pixels directly, so the history is restarted from the white image
            // and does not keep the earlier pixels as its base.
            view.m_pHistory->Reset(*view.m_pEdit);
        }
        SetTolerance(QStringLiteral("30"));
        SubMode(nCommand);
        view.UpdateDisplay();
    }

    // Mouse events through the window, as the platform delivers them: Qt
    // itself tells the second press of a double-click apart.
    QWindow* Window() const { return Frame()->windowHandle(); }
    // The events go to the frame's window, so a point in the view has to be moved by the view's
    // place inside the frame.
    QPoint InWindow(QPoint pt) const { return View()->mapTo(Frame(), pt); }
};

TEST_F(DoubleClickTest, ADoubleClickInEverySubModeActsAsOneClick)
{
    // Set once for all cases, since Start does not touch the edge size.
    ClickControl(Frame()->m_wndRangeBar, IDC_EDGE_STRONG);
    ASSERT_EQ(Frame()->m_nEdgeSize, 5);
    struct CCase {
        int nCommand;
        Qt::MouseButton button;
        // Selecting and positioning leave the edit image alone, so they have 0 steps.
        int nSteps; // history steps of one click
    };
    const CCase cases[] = {
        {IDC_SUB_WHOLE, Qt::LeftButton, 1},       {IDC_SUB_FILL, Qt::LeftButton, 1},
        {IDC_SUB_WHOLE, Qt::RightButton, 1},      {IDC_SUB_FILL, Qt::RightButton, 1},
        {IDC_SUB_PAINT_EDIT, Qt::LeftButton, 1},  {IDC_SUB_PAINT_WALL, Qt::LeftButton, 1},
        {IDC_SUB_RECT_SELECT, Qt::LeftButton, 0}, {IDC_SUB_FREE_SELECT, Qt::LeftButton, 0},
        {IDC_SUB_POSITION, Qt::LeftButton, 0},
    };
    const QPoint point(40, 30);
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.nCommand << " button " << int(c.button));
        Start(c.nCommand);
        const CGestureState before = GestureState(*View());
        QTest::mouseClick(Window(), c.button, {}, InWindow(point));
        const CGestureState once = GestureState(*View());
        EXPECT_EQ(once.nHistorySteps, c.nSteps);
        if (c.nSteps > 0) {
            // Without this, a click that did nothing would make the comparison below pass as well.
            EXPECT_NE(once.edit, before.edit) << "the click changed the edit image";
        }

        Start(c.nCommand);
        CButtonEventLog log;
        // Installed after Start, so that the log holds the double-click alone.
        View()->installEventFilter(&log);
        QTest::mouseDClick(Window(), c.button, {}, InWindow(point));
        View()->removeEventFilter(&log);
        // Proves that the second press really arrived as a double-click; if it came as a plain
        // press, the comparison below would test something else.
        EXPECT_EQ(log.m_types,
                  (std::vector<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                             QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}));
        EXPECT_TRUE(GestureState(*View()) == once) << "the double-click acted as one click";
    }
}

} // namespace
