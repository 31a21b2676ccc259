// The main frame: caption, arrangement of the bars, menu, tool bar, status
// bar, accelerators, about box and the routing of commands.
#include "WindowFixture.h"

#include "ids/ResourceIds.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// Runs against the whole editor that the base fixture starts. Looks and texts are read straight
// from the frame's widgets; behaviour is set off by clicks, keys, triggered actions or
// RouteCommand and then read back from the state of the frame, the view or the application. Where
// only the arrival of a command matters, SpyOnCommands puts m_spy in the view's place as first
// target, so the real view does not act on it. TearDown hands that place back to the view before
// the base fixture takes the editor down.
class MainFrameTest : public CEditorTest {
  protected:
    QAbstractButton* Button(CDialogBar* pBar, int nID) const
    {
        // The bar has to be given because control numbers repeat between bars. The cast gives null
        // when the control is no button, and callers use the result unchecked, so pass only ids of
        // buttons on that bar.
        return qobject_cast<QAbstractButton*>(pBar->GetDlgItem(nID));
    }

    // Replaces the view by a spy as the first command target.
    CCommandSpy* SpyOnCommands()
    {
        Frame()->SetActiveView(&m_spy);
        return &m_spy;
    }

    void TearDown() override
    {
        // A test may end without a frame, hence the check. The view goes back while the frame
        // still exists, so the base teardown runs with the real command target.
        if (Frame())
            Frame()->SetActiveView(View());
        CEditorTest::TearDown();
    }

    CCommandSpy m_spy;
};

TEST_F(MainFrameTest, OpensMaximisedWithTheFixedCaption)
{
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("Quorrel - 0.2.7α"));
    EXPECT_TRUE(Frame()->isVisible());
    // The state is a set of flags and may also hold Qt::WindowActive, so one bit is tested instead
    // of comparing the whole value.
    EXPECT_TRUE(Frame()->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(m_pApp->GetMainWnd(), Frame());
    EXPECT_EQ(Frame()->centralWidget(), View());
    EXPECT_EQ(Frame()->m_nBlendLevel, 0);
    EXPECT_EQ(Frame()->m_nEdgeSize, 0);
}

TEST_F(MainFrameTest, BarsStandTopLeftAndBottomAroundTheView)
{
    // Pending layout work has to run first, or the rectangles read below could be those from
    // before the bars were arranged.
    QCoreApplication::processEvents();
    const QRect tool = Frame()->m_wndToolBar->geometry();
    const QRect mode = Frame()->m_wndModeBar->geometry();
    const QRect main = Frame()->m_wndMainBar->geometry();
    const QRect compose = Frame()->m_wndComposeBar->geometry();
    const QRect range = Frame()->m_wndRangeBar->geometry();
    const QRect status = Frame()->m_wndStatusBar->geometry();
    const QRect view = View()->geometry();
    EXPECT_EQ(Frame()->toolBarArea(Frame()->m_wndToolBar), Qt::TopToolBarArea);
    EXPECT_LE(Frame()->menuBar()->geometry().bottom(), tool.top());
    // QRect::bottom() is top + height - 1: a bar at 0 with height 30 has bottom 29 and its
    // neighbour starts at 30. The comparison thus holds for bars that touch and for bars with a
    // gap.
    EXPECT_LE(tool.bottom(), mode.top());
    EXPECT_LE(mode.bottom(), main.top());
    EXPECT_LE(main.bottom(), compose.top());
    EXPECT_LE(main.bottom(), view.top());
    EXPECT_LE(compose.right(), view.left());
    EXPECT_LE(view.bottom(), range.top());
    EXPECT_LE(range.bottom(), status.top());
    // The main bar's panel is shown whole, not folded into an overflow menu.
    EXPECT_TRUE(Frame()->m_wndMainBar->GetPanel()->isVisible());
    EXPECT_FALSE(Frame()->m_wndBrushBar->isVisible());
    EXPECT_FALSE(Frame()->m_wndSelectBar->isVisible());
    EXPECT_FALSE(Frame()->m_wndSizeBar->isVisible());
}

TEST_F(MainFrameTest, NarrowWindowClipsTheBarsInsteadOfFoldingThemAway)
{
    // The frame opens maximised, so it has to return to its normal state before a size of its own
    // can take effect.
    Frame()->showNormal();
    Frame()->resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Frame()->m_wndMainBar->GetPanel()->isVisible());
    // isVisible() tells shown from hidden, not whether the pixels lie inside the window. A control
    // cut off at the edge still passes, one folded into an overflow menu does not.
    EXPECT_TRUE(Frame()->m_wndMainBar->GetDlgItem(IDC_ZOOM)->isVisible());
}

TEST_F(MainFrameTest, MenuHasItsTextsAndMnemonics)
{
    const QList<QAction*> popups = Frame()->menuBar()->actions();
    // Stops the test on a mismatch, because the lines below index the four popups directly.
    ASSERT_EQ(popups.size(), 4);
    EXPECT_EQ(popups[0]->text(), QStringLiteral("ファイル(&F)"));
    EXPECT_EQ(popups[1]->text(), QStringLiteral("編集(&E)"));
    EXPECT_EQ(popups[2]->text(), QStringLiteral("表示(&V)"));
    EXPECT_EQ(popups[3]->text(), QStringLiteral("ヘルプ(&H)"));

    // An nID of 0 stands for a separator; its text is not looked at.
    struct CItem {
        int nID;
        const char* pszText;
    };
    // One inner list for each popup, in menu bar order. The part of a text after the tab is the
    // shortcut column, and some items carry their mnemonic there, as in Ctrl+O(&O).
    const std::vector<std::vector<CItem>> expected = {
        {{57601, "編集画像を開く...\tCtrl+O(&O)"},
         {32772, "壁画像を開く...\tCtrl+W(&W)"},
         {57603, "上書き保存\tCtrl+S(&S)"},
         {57604, "名前を付けて保存(&A)..."},
         {0, ""},
         {57665, "終了(&X)"}},
        {{32777, "元に戻す\tCtrl+Z(&U)"},
         {32778, "やり直し\tCtrl+Y(&R)"},
         {0, ""},
         {ID_EDIT_COPY, "コピー\tCtrl+C"},
         {ID_EDIT_PASTE, "貼り付け\tCtrl+V"},
         {ID_EDIT_PASTE_WALL, "壁画像として貼り付け\tCtrl+Shift+V"}},
        {{ID_VIEW_FIT_WINDOW, "ウィンドウに合わせる\tCtrl+9"}},
        {{57664, "バージョン情報 (&A)..."}},
    };
    for (size_t p = 0; p < expected.size(); ++p) {
        const QList<QAction*> items = popups[p]->menu()->actions();
        // The lengths must agree before the loop, which uses one index for both lists. An added or
        // removed menu item therefore ends the test here.
        ASSERT_EQ(static_cast<size_t>(items.size()), expected[p].size());
        for (size_t i = 0; i < expected[p].size(); ++i) {
            if (expected[p][i].nID == 0) {
                EXPECT_TRUE(items[i]->isSeparator());
                continue;
            }
            EXPECT_EQ(CFrameBase::CommandIdOf(items[i]), expected[p][i].nID);
            EXPECT_EQ(items[i]->text(), QString::fromUtf8(expected[p][i].pszText));
        }
    }
}

TEST_F(MainFrameTest, SaveItemsMarkedInactiveAreEnabledWhenTheMenuOpens)
{
    QMenu* pFile = Frame()->menuBar()->actions()[0]->menu();
    QAction* pSave = Frame()->FindMenuAction(ID_FILE_SAVE);
    QAction* pSaveAs = Frame()->FindMenuAction(ID_FILE_SAVE_AS);
    EXPECT_FALSE(pSave->isEnabled()) << "inactive as the resource has it";
    EXPECT_FALSE(pSaveAs->isEnabled());
    // Emitting the signal by hand runs the same update as opening the menu, without a popup on the
    // screen. The two actions fetched above are then expected to change from disabled to enabled.
    emit pFile->aboutToShow();
    EXPECT_TRUE(pSave->isEnabled());
    EXPECT_TRUE(pSaveAs->isEnabled());
    EXPECT_TRUE(Frame()->FindMenuAction(ID_APP_EXIT)->isEnabled());
}

TEST_F(MainFrameTest, HoveringAMenuItemShowsItsPromptInTheStatusBar)
{
    EXPECT_EQ(Frame()->GetMessagePane()->text(), QStringLiteral("レディ"));
    QMenu* pFile = Frame()->menuBar()->actions()[0]->menu();
    // Making the entry active on the menu bar opens its popup, and the events let it appear before
    // an item in it is made active.
    Frame()->menuBar()->setActiveAction(Frame()->menuBar()->actions()[0]);
    QCoreApplication::processEvents();
    pFile->setActiveAction(Frame()->FindMenuAction(ID_APP_EXIT));
    // The prompt is the status bar's temporary message, whereas the idle text checked at the start
    // sits in the label of the message pane.
    EXPECT_EQ(Frame()->m_wndStatusBar->currentMessage(),
              QStringLiteral("アプリケーションを終了し、ファイルの保存を指示"));
    // Comes after the exit item on purpose: a message is showing by now, so an empty one proves
    // that an item without a prompt clears the previous text.
    pFile->setActiveAction(Frame()->FindMenuAction(ID_OPEN_WALL_IMAGE));
    EXPECT_TRUE(Frame()->m_wndStatusBar->currentMessage().isEmpty()) << "32772 has no prompt";
    pFile->hide();
}

TEST_F(MainFrameTest, StatusBarHasTheMessagePaneAndThreeIndicators)
{
    QStringList texts;
    for (QLabel* pPane : Frame()->GetIndicators())
        texts << pPane->text();
    EXPECT_EQ(texts, QStringList({"CAP", "NUM", "SCRL"}));
    EXPECT_EQ(Frame()->GetMessagePane()->text(), QStringLiteral("レディ"));
    // The message pane comes first, the indicators follow to its right.
    QCoreApplication::processEvents();
    // The first indicator is measured against the right edge of the message pane, each later one
    // against the left edge of the indicator before it.
    int nLeft = Frame()->GetMessagePane()->geometry().right();
    for (QLabel* pPane : Frame()->GetIndicators()) {
        EXPECT_GT(pPane->geometry().left(), nLeft);
        nLeft = pPane->geometry().left();
    }
}

TEST_F(MainFrameTest, ToolBarButtonsTipsAndPictures)
{
    QToolBar* pToolBar = Frame()->m_wndToolBar;
    EXPECT_TRUE(pToolBar->isMovable());
    EXPECT_TRUE(pToolBar->isFloatable());
    EXPECT_EQ(pToolBar->allowedAreas(), Qt::AllToolBarAreas);
    EXPECT_EQ(pToolBar->iconSize(), QSize(16, 15));

    const QList<QAction*> actions = pToolBar->actions();
    ASSERT_EQ(actions.size(), 6);
    // ids, tips and prompts run in parallel, one entry for each action; 0 is the separator. Undo
    // and redo (32777 and 32778) are expected to have neither tip nor prompt.
    const int ids[] = {57600, 57601, 57603, 0, 32777, 32778};
    const char* const tips[] = {"新規ファイル", "開く", "保存", "", "", ""};
    const char* const prompts[] = {
        "新規にファイルを作成", "既存のファイルを開く", "作業中のファイルを上書きして保存", "", "", ""};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        if (ids[i] == 0) {
            EXPECT_TRUE(actions[i]->isSeparator());
            continue;
        }
        EXPECT_EQ(CFrameBase::CommandIdOf(actions[i]), ids[i]);
        EXPECT_FALSE(actions[i]->icon().isNull());
        auto* pButton = qobject_cast<QToolButton*>(pToolBar->widgetForAction(actions[i]));
        ASSERT_NE(pButton, nullptr);
        // Read from the button and not from the action, since QAction::toolTip() falls back to the
        // action's text when no tip was set.
        EXPECT_EQ(pButton->toolTip(), QString::fromUtf8(tips[i]));
        EXPECT_EQ(pButton->statusTip(), QString::fromUtf8(prompts[i]));
        EXPECT_TRUE(pButton->autoRaise()) << "flat buttons";
    }
}

TEST_F(MainFrameTest, AcceleratorsSendTheirCommands)
{
    CCommandSpy* pSpy = SpyOnCommands();
    QApplication::setActiveWindow(Frame());
    // Shortcuts are only delivered to the active window, so keys sent before activation could be
    // lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
    const std::pair<Qt::Key, int> keys[] = {{Qt::Key_O, ID_FILE_OPEN},
                                            {Qt::Key_S, ID_FILE_SAVE},
                                            {Qt::Key_W, ID_OPEN_WALL_IMAGE},
                                            {Qt::Key_Z, ID_EDIT_UNDO},
                                            {Qt::Key_Y, ID_EDIT_REDO}};
    for (const auto& [eKey, nID] : keys) {
        // Emptied for each key, so that a command left from an earlier one cannot satisfy the
        // check.
        pSpy->m_commands.clear();
        QTest::keyClick(Frame(), eKey, Qt::ControlModifier);
        EXPECT_TRUE(pSpy->Received(nID)) << nID;
    }
}

TEST_F(MainFrameTest, AcceleratorOfADisabledCommandDoesNothing)
{
    QApplication::setActiveWindow(Frame());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
    // Undo is disabled while there is nothing to undo; count what reaches the view.
    CCommandSpy spy;
    // Passes commands on to the spy but answers the update query for undo itself. As it claims a
    // handler for every id, a missing handler cannot be the reason why the command stays away.
    struct CUndoBlocker : CCmdTarget {
        CCommandSpy* pSpy;
        bool bCanUndo = false;
        bool OnCmdMsg(int nID, int nCode) override { return pSpy->OnCmdMsg(nID, nCode); }
        bool OnUpdateCmdUI(int nID, CCmdUI* pCmdUI) override
        {
            if (nID != ID_EDIT_UNDO)
                return false;
            pCmdUI->Enable(bCanUndo);
            return true;
        }
        bool HasCommandHandler(int) const override { return true; }
    } blocker;
    blocker.pSpy = &spy;
    Frame()->SetActiveView(&blocker);
    QTest::keyClick(Frame(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(spy.Received(ID_EDIT_UNDO));
    // The same key again with only this flag changed: that the command now arrives shows the first
    // press was stopped by the disabled state, not by a lost key.
    blocker.bCanUndo = true;
    QTest::keyClick(Frame(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(spy.Received(ID_EDIT_UNDO));
    // blocker is a local and dies at the end of this test, before TearDown, so the frame must let
    // go of it here.
    Frame()->SetActiveView(View());
}

TEST_F(MainFrameTest, CommandsGoToTheViewThenTheFrameThenTheApplication)
{
    // 1015 is both the sub-mode radio "壁画像描き込み" and the hidden blend radio "中": the view wins.
    EXPECT_EQ(Frame()->RouteCommand(IDC_BLEND_MEDIUM), View());
    EXPECT_EQ(View()->m_nComposeMode, 3);
    // The frame's level must still be 0: once the view has taken the command, the frame may not
    // act on it as well.
    EXPECT_EQ(Frame()->m_nBlendLevel, 0);
    // The frame's empty handler of 1002 and 1003 is never reached.
    EXPECT_EQ(Frame()->RouteCommand(IDC_MODE_COMPOSE), View());
    EXPECT_EQ(Frame()->RouteCommand(IDC_MODE_PAINT), View());
    EXPECT_EQ(View()->m_nMode, 1);
    // Radios only the frame binds.
    EXPECT_EQ(Frame()->RouteCommand(IDC_BLEND_WEAK), Frame());
    EXPECT_EQ(Frame()->RouteCommand(IDC_EDGE_WEAK), Frame());
    // Commands of the application.
    EXPECT_EQ(Frame()->RouteCommand(ID_FILE_NEW), m_pApp.get());
    // Nobody binds the framework's own undo command or a notification nobody asked for.
    EXPECT_EQ(Frame()->RouteCommand(ID_EDIT_UNDO_STANDARD), nullptr);
    // RouteCommand returns the target that took the command, or null when none did. The
    // notification code counts too, so an id handled for a click may go unhandled for EN_CHANGE.
    EXPECT_EQ(Frame()->RouteCommand(IDC_TOLERANCE_GREEN, EN_CHANGE), nullptr);
}

TEST_F(MainFrameTest, EdgeAndBlendRadiosStoreTheirValues)
{
    CDialogBar* pRange = Frame()->m_wndRangeBar;
    // The radio for none comes last, so that its 0 has to replace the 1 stored just before and
    // cannot be the starting value.
    const std::pair<int, int> edges[] = {
        {IDC_EDGE_MEDIUM, 3}, {IDC_EDGE_STRONG, 5}, {IDC_EDGE_WEAK, 1}, {IDC_EDGE_NONE, 0}};
    for (const auto& [nID, nSize] : edges) {
        Button(pRange, nID)->click();
        EXPECT_EQ(Frame()->m_nEdgeSize, nSize) << nID;
        EXPECT_TRUE(Button(pRange, nID)->isChecked());
    }
    // The medium radio is left out because its number goes to the view; it is tested separately
    // below.
    const std::pair<int, int> blends[] = {{IDC_BLEND_STRONG, 3}, {IDC_BLEND_WEAK, 1}, {IDC_BLEND_NONE, 0}};
    for (const auto& [nID, nLevel] : blends) {
        Button(pRange, nID)->click();
        EXPECT_EQ(Frame()->m_nBlendLevel, nLevel) << nID;
    }
    // Set by hand to a level other than the 0 left by the loop, so the check can tell an untouched
    // value from a reset one.
    Frame()->m_nBlendLevel = 1;
    Button(pRange, IDC_BLEND_MEDIUM)->click();
    EXPECT_EQ(Frame()->m_nBlendLevel, 1) << "1015 selects the sub-mode instead";
    EXPECT_EQ(View()->m_nComposeMode, 3);
}

TEST_F(MainFrameTest, TypingIntoToleranceBoxesNeverPressesTheSameNumberedButtons)
{
    CCommandSpy* pSpy = SpyOnCommands();
    auto* pRed = qobject_cast<QLineEdit*>(Frame()->m_wndRangeBar->GetDlgItem(IDC_TOLERANCE_RED));
    auto* pGreen = qobject_cast<QLineEdit*>(Frame()->m_wndRangeBar->GetDlgItem(IDC_TOLERANCE_GREEN));
    QTest::keyClicks(pRed, QStringLiteral("9"));
    QTest::keyClicks(pGreen, QStringLiteral("7"));
    EXPECT_TRUE(pSpy->Received(IDC_TOLERANCE_RED, EN_CHANGE));
    // The edit boxes share their numbers with buttons of the main bar. Only the notification code,
    // EN_CHANGE against BN_CLICKED, keeps typing from being taken for a press.
    EXPECT_FALSE(pSpy->Received(IDC_OPEN_WALL_BUTTON, BN_CLICKED));
    EXPECT_FALSE(pSpy->Received(IDC_OPEN_EDIT_BUTTON, BN_CLICKED));
    // The main bar's buttons with the same ids do send their command.
    Button(Frame()->m_wndMainBar, IDC_OPEN_WALL_BUTTON)->click();
    EXPECT_TRUE(pSpy->Received(IDC_OPEN_WALL_BUTTON, BN_CLICKED));
}

TEST_F(MainFrameTest, OnlyChoosingAZoomEntrySendsASelectionChange)
{
    CCommandSpy* pSpy = SpyOnCommands();
    auto* pZoom = qobject_cast<QComboBox*>(Frame()->m_wndMainBar->GetDlgItem(IDC_ZOOM));
    // With everything selected the typed digits replace the old text instead of being added to it.
    pZoom->lineEdit()->selectAll();
    QTest::keyClicks(pZoom->lineEdit(), QStringLiteral("150"));
    QTest::keyClick(pZoom->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(pSpy->Received(IDC_ZOOM, CBN_EDITUPDATE));
    EXPECT_FALSE(pSpy->Received(IDC_ZOOM, CBN_SELCHANGE));
    EXPECT_EQ(pZoom->count(), 11) << "typed text is not added to the list";
    // Still the entry from before typing. 150 is the text of the next entry, 4, so neither the
    // digits nor Return may move the selection there; the Down key below does.
    EXPECT_EQ(pZoom->currentIndex(), 3);

    // Choosing the next entry from the list does send it.
    pZoom->setFocus();
    QTest::keyClick(pZoom, Qt::Key_Down);
    EXPECT_TRUE(pSpy->Received(IDC_ZOOM, CBN_SELCHANGE));
    EXPECT_EQ(pZoom->currentText(), QStringLiteral("150"));
}

TEST_F(MainFrameTest, AboutBoxShowsVersionAndClosesWithOk)
{
    CTestPrompt prompt;
    QString caption;
    QString text;
    int nResult = 0;
    // Called while the about command runs, and the dialog is only used in here, so the caption,
    // text and result are copied out. EXPECT is used throughout because gtest's ASSERT returns
    // without a value, which a lambda returning int does not allow.
    prompt.m_onDialog = [&](CDialog& dialog) {
        caption = dialog.windowTitle();
        const CControlPanel* pPanel = dialog.GetPanel();
        EXPECT_EQ(pPanel->GetTemplate().nID, IDD_ABOUTBOX);
        const auto& controls = pPanel->GetControls();
        EXPECT_EQ(controls.size(), 2u);
        text = qobject_cast<QLabel*>(controls[0].pWnd)->text();
        // Places are given in dialog units and converted by the panel's own units, so they do not
        // depend on the font. The 1, 1 size is a filler, as only the corner is compared.
        EXPECT_EQ(controls[0].pWnd->pos(), pPanel->GetUnits().ToPixels(20, 15, 1, 1).topLeft());
        auto* pOk = qobject_cast<QAbstractButton*>(dialog.GetDlgItem(IDOK));
        EXPECT_NE(pOk, nullptr);
        EXPECT_EQ(pOk->text(), QStringLiteral("OK"));
        EXPECT_EQ(pOk->geometry(), pPanel->GetUnits().ToPixels(145, 7, 50, 16));
        EXPECT_EQ(dialog.size(), pPanel->GetUnits().ToPixels(0, 0, 206, 56).size());
        // exec() blocks until the dialog closes, so the click is queued beforehand and fires once
        // the dialog's own event loop runs.
        QTimer::singleShot(0, pOk, &QAbstractButton::click);
        nResult = dialog.exec();
        return nResult;
    };
    Frame()->FindMenuAction(ID_APP_ABOUT)->trigger();
    EXPECT_EQ(prompt.m_nDialogs, 1);
    EXPECT_EQ(caption, QStringLiteral("バージョン情報"));
    EXPECT_EQ(text, QStringLiteral("Quorrel Version 0.2.7α"));
    EXPECT_EQ(nResult, IDOK);
}

TEST_F(MainFrameTest, NewReinitialisesTheDocumentAndKeepsTheImages)
{
    View()->m_pEdit = CImageBuffer::CreateBlankImage(4, 4);
    // The address is kept, not a copy: the check below demands the very same buffer, not just
    // equal pixels.
    const CImageBuffer* pEdit = View()->m_pEdit.get();
    // Compared as a difference, so it does not matter how many documents were created before this
    // point.
    const int nBefore = m_pApp->GetDocument()->GetNewDocumentCount();
    Frame()->FindToolBarAction(ID_FILE_NEW)->trigger();
    EXPECT_EQ(m_pApp->GetDocument()->GetNewDocumentCount(), nBefore + 1);
    EXPECT_EQ(View()->m_pEdit.get(), pEdit);
    EXPECT_EQ(Frame()->windowTitle(), QStringLiteral("Quorrel - 0.2.7α"));
}

TEST_F(MainFrameTest, ExitClosesWithoutAsking)
{
    // Has to exist before the command is triggered, to record a question if one were asked.
    CTestPrompt prompt;
    View()->m_bApplied = false; // an edit that was never applied
    Frame()->FindMenuAction(ID_APP_EXIT)->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Frame()->isVisible());
    EXPECT_TRUE(prompt.m_messages.empty());
    EXPECT_EQ(prompt.m_nDialogs, 0);
}

TEST_F(MainFrameTest, RightClickOnTheBarsOffersNoBarList)
{
    // QMainWindow calls this for a right click on a bar, and null means that no menu is shown.
    EXPECT_EQ(Frame()->createPopupMenu(), nullptr);
}

} // namespace

namespace {

TEST_F(MainFrameTest, QtsOwnTextsSpeakJapanese)
{
    // translate() returns the source text when no translation is installed, so this would give
    // "Cancel" without the Japanese one.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
}

} // namespace
