// Undo, Redo and Apply follow the view's flags: when a menu opens and
// whenever the event loop is about to wait.
#include "WindowFixture.h"

#include "ids/ResourceIds.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

// Runs the event loop until a timer ends it, so that it waits for events in between.
void RunEventLoopBriefly()
{
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

class CommandStateTest : public CEditorTest {
  protected:
    QWidget* ApplyButton() const { return Frame()->m_wndMainBar->GetDlgItem(IDC_APPLY_EDIT); }
    QMenu* EditMenu() const { return Frame()->menuBar()->actions()[1]->menu(); }
};

TEST_F(CommandStateTest, IdleUpdateEnablesUndoRedoAndApplyExactlyFromTheFlags)
{
    for (int nFlags = 0; nFlags < 8; ++nFlags) {
        const bool bCanUndo = nFlags & 1;
        const bool bCanRedo = nFlags & 2;
        const bool bApplied = nFlags & 4;
        SCOPED_TRACE(testing::Message() << bCanUndo << bCanRedo << bApplied);
        View()->m_bCanUndo = bCanUndo;
        View()->m_bCanRedo = bCanRedo;
        View()->m_bApplied = bApplied;
        // The event loop waits here, and the tool bar and dialog bars are brought up to date.
        RunEventLoopBriefly();
        EXPECT_EQ(Frame()->FindToolBarAction(ID_EDIT_UNDO)->isEnabled(), bCanUndo);
        EXPECT_EQ(Frame()->FindToolBarAction(ID_EDIT_REDO)->isEnabled(), bCanRedo);
        EXPECT_EQ(ApplyButton()->isEnabled(), !bApplied);

        // The menu items follow when the menu opens.
        emit EditMenu()->aboutToShow();
        EXPECT_EQ(Frame()->FindMenuAction(ID_EDIT_UNDO)->isEnabled(), bCanUndo);
        EXPECT_EQ(Frame()->FindMenuAction(ID_EDIT_REDO)->isEnabled(), bCanRedo);
    }
}

TEST_F(CommandStateTest, ButtonsWithHandlersStayEnabled)
{
    Frame()->UpdateControlBars();
    for (int nID : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE})
        EXPECT_TRUE(Frame()->FindToolBarAction(nID)->isEnabled()) << nID;
    for (int nID : {IDC_OPEN_EDIT_BUTTON, IDC_OPEN_WALL_BUTTON, IDC_SAVE_BUTTON, IDC_SAVE_AS_BUTTON})
        EXPECT_TRUE(Frame()->m_wndMainBar->GetDlgItem(nID)->isEnabled()) << nID;
    // Hidden bars are updated once they are shown.
    Frame()->ShowControlBar(Frame()->m_wndSizeBar, true);
    Frame()->UpdateControlBars();
    EXPECT_TRUE(Frame()->m_wndSizeBar->GetDlgItem(IDC_SIZE_DECIDE)->isEnabled());
}

TEST_F(CommandStateTest, SetAppliedSwitchesTheApplyButtonAtOnce)
{
    View()->SetApplied(false);
    EXPECT_FALSE(View()->m_bApplied);
    EXPECT_TRUE(ApplyButton()->isEnabled());
    View()->SetApplied(true);
    EXPECT_TRUE(View()->m_bApplied);
    EXPECT_FALSE(ApplyButton()->isEnabled());
}

TEST_F(CommandStateTest, PushButtonWithoutAnyHandlerIsDisabled)
{
    // With a view that binds nothing, the main bar's load buttons have no
    // handler anywhere and the idle update disables them; radios keep their state.
    struct CEmptyTarget : CCmdTarget {
        bool OnCmdMsg(int, int) override { return false; }
        bool OnUpdateCmdUI(int, CCmdUI*) override { return false; }
        bool HasCommandHandler(int) const override { return false; }
    } empty;
    Frame()->SetActiveView(&empty);
    Frame()->UpdateControlBars();
    EXPECT_FALSE(Frame()->m_wndMainBar->GetDlgItem(IDC_OPEN_EDIT_BUTTON)->isEnabled());
    EXPECT_FALSE(Frame()->FindToolBarAction(ID_FILE_OPEN)->isEnabled());
    EXPECT_TRUE(Frame()->FindToolBarAction(ID_FILE_NEW)->isEnabled()) << "the application binds it";
    EXPECT_TRUE(Frame()->m_wndModeBar->GetDlgItem(IDC_MODE_SIZE)->isEnabled());
    Frame()->SetActiveView(View());
    Frame()->UpdateControlBars();
    EXPECT_TRUE(Frame()->m_wndMainBar->GetDlgItem(IDC_OPEN_EDIT_BUTTON)->isEnabled());
}

} // namespace
