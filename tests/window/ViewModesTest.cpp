// Switching between the composition and size modes, the bars each mode and
// sub-mode shows, and the zoom box.
#include "EditingFixture.h"

#include "platform/Controls.h"
#include "view/ConfirmApplyDlg.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// Clicks the real mode, sub-mode and zoom controls of the frame, then checks what the view and its
// bars look like afterwards. A pending edit is built first, and the answers to the message and the
// dialog are put into m_prompt before the click, because both are asked while the click is
// handled. The checks then cover the mode, the applied image, the undo history and the row of
// shown bars together, since a refused switch must leave them all as they were. The zoom tests
// build on the same fixture, because a zoom change also refills the boxes of the size mode.
class ViewModesTest : public CEditingTest {
  protected:
    // An edit pending: the edit image differs from the applied one.
    void MakePendingEdit()
    {
        // Loading alone leaves nothing pending; the recorded edit makes the applied image differ
        // and gives undo a step. A failing ASSERT here returns from this helper only, not from the
        // test that called it.
        LoadEditDirect(30, 20);
        MakeEdit(2, 3, 0xEE);
        ASSERT_FALSE(View()->m_bApplied);
        ASSERT_TRUE(View()->m_bCanUndo);
    }

    void ExpectMode(int nMode)
    {
        // Mode 0 is composition and 2 is size. The current and previous mode must agree once a
        // switch has ended, whether it went through or was refused. The radio buttons are checked
        // too, since the click may already have moved the mark: after a cancelled switch to size,
        // compose must read 1 and size 0.
        EXPECT_EQ(View()->m_nMode, nMode);
        EXPECT_EQ(View()->m_nPrevMode, nMode);
        EXPECT_EQ(ModeBar()->IsDlgButtonChecked(IDC_MODE_COMPOSE), nMode == 0);
        EXPECT_EQ(ModeBar()->IsDlgButtonChecked(IDC_MODE_SIZE), nMode == 2);
    }

    bool AppliedMatchesEdit() const { return SamePixels(*View()->m_pApplied, *View()->m_pEdit); }
};

TEST_F(ViewModesTest, WithoutAPendingEditTheSwitchAsksNothing)
{
    LoadEditDirect(30, 20);
    Click(Frame()->m_wndModeBar, IDC_MODE_SIZE);
    ExpectMode(2);
    Click(Frame()->m_wndModeBar, IDC_MODE_COMPOSE);
    ExpectMode(0);
    EXPECT_TRUE(m_prompt.m_messages.empty());
    EXPECT_EQ(m_prompt.m_nDialogs, 0);
}

TEST_F(ViewModesTest, PendingEditAndOkAppliesAndResetsTheHistory)
{
    MakePendingEdit();
    // Two questions come in turn: the message first, then the dialog, which is reached only after
    // OK to the message.
    m_prompt.m_nMessageAnswer = IDOK;
    m_prompt.m_onDialog = [](CDialog&) { return IDOK; };
    Click(Frame()->m_wndModeBar, IDC_MODE_SIZE);
    ASSERT_EQ(m_prompt.m_messages.size(), 1u);
    EXPECT_EQ(m_prompt.m_messages[0].first, QStringLiteral("確認ダイアログ"));
    EXPECT_EQ(m_prompt.m_messages[0].second, QStringLiteral("変更を適用します。よろしいですか？"));
    EXPECT_EQ(m_prompt.m_nDialogs, 1);
    ExpectMode(2);
    EXPECT_TRUE(View()->m_bApplied);
    EXPECT_TRUE(AppliedMatchesEdit());
    EXPECT_FALSE(View()->m_bCanUndo);
    EXPECT_FALSE(View()->m_bCanRedo);
    // The single recorded edit had put the last step at 1; applying starts the history again at 0.
    EXPECT_EQ(View()->m_pHistory->GetLast(), 0);
}

TEST_F(ViewModesTest, PendingEditAndCancelKeepsTheModeAndAppliesNothing)
{
    MakePendingEdit();
    // No dialog answer is set, as cancelling the message must end the switch before a dialog
    // opens.
    m_prompt.m_nMessageAnswer = IDCANCEL;
    Click(Frame()->m_wndModeBar, IDC_MODE_SIZE);
    ASSERT_EQ(m_prompt.m_messages.size(), 1u);
    EXPECT_EQ(m_prompt.m_nDialogs, 0);
    ExpectMode(0);
    EXPECT_FALSE(View()->m_bApplied);
    EXPECT_FALSE(AppliedMatchesEdit());
    EXPECT_TRUE(View()->m_bCanUndo);
    EXPECT_EQ((ShownBars()), (std::vector<bool>{true, false, true, false, false}));
}

TEST_F(ViewModesTest, PendingEditOkWithoutConfirmationAppliesAtOnceAndFillsTheSizeBoxes)
{
    MakePendingEdit();
    // This flag skips the dialog but not the message, so one message and no dialog are expected
    // below.
    View()->m_bNoConfirmApply = 1;
    // A resize pending: the edit image is larger than the applied one.
    View()->m_pEdit = CImageBuffer::CreateBlankImage(45, 25);
    // The display image and wall layer are replaced along with the edit image, so that all three
    // working images keep one size. The edit still counts as pending from MakePendingEdit; the
    // swap itself records nothing.
    View()->m_pDisplay = CImageBuffer::CreateBlankImage(45, 25);
    View()->m_pWallLayer = CImageBuffer::CreateBlankImage(45, 25);
    Click(Frame()->m_wndModeBar, IDC_MODE_SIZE);
    EXPECT_EQ(m_prompt.m_messages.size(), 1u);
    EXPECT_EQ(m_prompt.m_nDialogs, 0);
    ExpectMode(2);
    EXPECT_TRUE(View()->m_bApplied);
    EXPECT_FALSE(View()->m_bCanUndo);
    // The boxes must show the newly applied 45 x 25, not the 30 x 20 that was loaded.
    EXPECT_EQ(SizeBar()->GetWindowText(IDC_EDIT_WIDTH), QStringLiteral("45"));
    EXPECT_EQ(SizeBar()->GetWindowText(IDC_EDIT_HEIGHT), QStringLiteral("25"));
}

TEST_F(ViewModesTest, CancellingTheApplyConfirmationCancelsTheSwitch)
{
    MakePendingEdit();
    m_prompt.m_nMessageAnswer = IDOK;
    // OK to the message but Cancel in the dialog: the second refusal must undo the switch as fully
    // as the first would.
    m_prompt.m_onDialog = [](CDialog&) { return IDCANCEL; };
    Click(Frame()->m_wndModeBar, IDC_MODE_SIZE);
    EXPECT_EQ(m_prompt.m_nDialogs, 1);
    ExpectMode(0);
    EXPECT_FALSE(View()->m_bApplied);
    EXPECT_FALSE(AppliedMatchesEdit());
    EXPECT_TRUE(View()->m_bCanUndo) << "the history is kept";
    EXPECT_EQ(View()->m_pHistory->GetLast(), 1);
    EXPECT_EQ((ShownBars()), (std::vector<bool>{true, false, true, false, false}));
}

TEST_F(ViewModesTest, BarsFollowTheModeAndSubMode)
{
    struct CCase {
        int nSubRadio;
        std::vector<bool> shown; // compose, size, range, brush, select
    };
    const CCase cases[] = {
        {IDC_SUB_WHOLE, {true, false, true, false, false}},
        {IDC_SUB_FILL, {true, false, true, false, false}},
        {IDC_SUB_PAINT_EDIT, {true, false, false, true, false}},
        {IDC_SUB_PAINT_WALL, {true, false, false, true, false}},
        {IDC_SUB_RECT_SELECT, {true, false, false, false, true}},
        {IDC_SUB_FREE_SELECT, {true, false, false, false, true}},
        {IDC_SUB_POSITION, {true, false, false, false, false}},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.nSubRadio);
        Click(Frame()->m_wndComposeBar, c.nSubRadio);
        EXPECT_EQ(ShownBars(), c.shown);
        // The size mode shows only its own bar, and coming back brings the sub-mode's bar.
        Click(Frame()->m_wndModeBar, IDC_MODE_SIZE);
        EXPECT_EQ((ShownBars()), (std::vector<bool>{false, true, false, false, false}));
        Click(Frame()->m_wndModeBar, IDC_MODE_COMPOSE);
        EXPECT_EQ(ShownBars(), c.shown);
    }
    // The hidden sub-mode 7 shows no bottom bar; the hidden modes no panel at all.
    View()->OnSubIgnoreArea();
    EXPECT_EQ((ShownBars()), (std::vector<bool>{true, false, false, false, false}));
    // These modes are entered by calling their handlers directly through member pointers, one
    // after another without going back to composition.
    for (void (CMosvelView::*pMode)() : {&CMosvelView::OnModePaint, &CMosvelView::OnModeEffect,
                                         &CMosvelView::OnModeText, &CMosvelView::OnModeColor}) {
        (View()->*pMode)();
        // Round brackets make a vector of five false entries; braces would be read as a list of
        // two values.
        EXPECT_EQ((ShownBars()), (std::vector<bool>(5, false)));
    }
}

TEST_F(ViewModesTest, ScrollBarsAreLaidOutForTheViewSizeAfterTheBarsChange)
{
    LoadEditDirect(3000, 2000);
    Click(Frame()->m_wndModeBar, IDC_MODE_SIZE);
    // The page of each bar follows the view's size once the bars have moved.
    const QSize sizeMode = View()->size();
    EXPECT_EQ(int(View()->m_pHScroll->GetScrollInfo().nPage), sizeMode.width() - 17);
    EXPECT_EQ(int(View()->m_pVScroll->GetScrollInfo().nPage), sizeMode.height() - 17);
    Click(Frame()->m_wndModeBar, IDC_MODE_COMPOSE);
    // Guards the page checks that follow: with an unchanged view size, pages left over from the
    // size mode would pass as well.
    EXPECT_NE(View()->size(), sizeMode) << "the bars took other room";
    EXPECT_EQ(int(View()->m_pHScroll->GetScrollInfo().nPage), View()->width() - 17);
    EXPECT_EQ(int(View()->m_pVScroll->GetScrollInfo().nPage), View()->height() - 17);
}

class ViewZoomTest : public ViewModesTest {
  protected:
    CComboBoxCtrl* Zoom() const
    {
        return dynamic_cast<CComboBoxCtrl*>(Frame()->m_wndMainBar->GetDlgItem(IDC_ZOOM));
    }

    // Picks an entry from the list as a person would.
    void ChooseZoom(const QString& text)
    {
        const int nIndex = Zoom()->findText(text);
        ASSERT_GE(nIndex, 0) << text.toStdString();
        // Setting the index from code does not emit activated, which Qt keeps for a choice by the
        // user, so it is emitted by hand. The index goes first, so that the box already shows the
        // new entry when the handler runs.
        Zoom()->setCurrentIndex(nIndex);
        emit Zoom()->activated(nIndex);
    }
};

TEST_F(ViewZoomTest, EveryEntrySetsTheZoomAndLaysTheBarsOut)
{
    LoadEditDirect(333, 222);
    // 100 comes last so that choosing it is a real change, from 1000; choosing the zoom already in
    // force does nothing.
    for (const int nZoom : {25, 50, 75, 150, 200, 250, 300, 400, 800, 1000, 100}) {
        ChooseZoom(QString::number(nZoom));
        EXPECT_EQ(View()->m_nZoom, nZoom);
        EXPECT_EQ(CMosvelView::s_nLastZoom, nZoom);
        EXPECT_EQ(View()->m_pHScroll->GetScrollInfo().nMax, CMosvelView::ZoomedExtent(333, nZoom));
        EXPECT_EQ(View()->m_pVScroll->GetScrollInfo().nMax, CMosvelView::ZoomedExtent(222, nZoom));
    }
}

TEST_F(ViewZoomTest, AZoomChangeInTheSizeModeRefillsTheBoxes)
{
    LoadEditDirect(64, 48);
    Click(Frame()->m_wndModeBar, IDC_MODE_SIZE);
    EXPECT_EQ(SizeBar()->GetWindowText(IDC_EDIT_WIDTH), QStringLiteral("64"));
    EXPECT_EQ(SizeBar()->GetWindowText(IDC_EDIT_HEIGHT), QStringLiteral("48"));
    EXPECT_EQ(SizeBar()->GetWindowText(IDC_WALL_WIDTH), QString()) << "no wall: the boxes keep their text";

    // Stale values are planted, and the wall is set behind the panel's back, so only a refill can
    // explain what follows: 300 returns to 64, and the wall height goes from 7 to 70.
    SizeBar()->SetWindowText(IDC_EDIT_WIDTH, QStringLiteral("300"));
    SizeBar()->SetWindowText(IDC_WALL_HEIGHT, QStringLiteral("7"));
    View()->m_pWall = CImageBuffer::CreateBlankImage(90, 70);
    ChooseZoom(QStringLiteral("200"));
    EXPECT_EQ(SizeBar()->GetWindowText(IDC_EDIT_WIDTH), QStringLiteral("64"));
    EXPECT_EQ(SizeBar()->GetWindowText(IDC_WALL_WIDTH), QStringLiteral("90"));
    EXPECT_EQ(SizeBar()->GetWindowText(IDC_WALL_HEIGHT), QStringLiteral("70"));
    EXPECT_EQ((ShownBars()), (std::vector<bool>{false, true, false, false, false}));
}

TEST_F(ViewZoomTest, TheZoomInForceDoesNothingMore)
{
    LoadEditDirect(64, 48);
    Click(Frame()->m_wndModeBar, IDC_MODE_SIZE);
    SizeBar()->SetWindowText(IDC_EDIT_WIDTH, QStringLiteral("300"));
    // The zoom is already 100, so the planted 300 must survive; a refill would have put back 64.
    ChooseZoom(QStringLiteral("100"));
    EXPECT_EQ(View()->m_nZoom, 100);
    EXPECT_EQ(SizeBar()->GetWindowText(IDC_EDIT_WIDTH), QStringLiteral("300")) << "no refresh";
}

// A number typed into the field and confirmed with Return becomes the zoom;
// anything else, or leaving the field, puts back the zoom in force.
TEST_F(ViewZoomTest, ATypedNumberBecomesTheZoomAndAnythingElseIsPutBack)
{
    LoadEditDirect(64, 48);
    Frame()->activateWindow();
    // The order of the cases matters, because refused text leaves the zoom of the case before it.
    // "0" expects 1 since "1" came just before, and "5.5" expects 50 after "0050". Whole numbers
    // from 1 to 1000 are taken, with spaces around them or leading zeros allowed. The index counts
    // the ascending list from 0, so 300 is entry 7, while 333 is not in the list and gives -1.
    const struct {
        const char* pszTyped;
        int nZoom;      // in force afterwards
        int nIndex;     // entry chosen in the box, -1 for none
        const char* pszShown;
    } cases[] = {
        {"300", 300, 7, "300"},   {"333", 333, -1, "333"}, {" 7 ", 7, -1, "7"},  {"1000", 1000, 10, "1000"},
        {"1", 1, -1, "1"},        {"0", 1, -1, "1"},       {"1001", 1, -1, "1"}, {"abc", 1, -1, "1"},
        {"", 1, -1, "1"},         {"12a", 1, -1, "1"},     {"-5", 1, -1, "1"},   {"99999999999", 1, -1, "1"},
        {"0050", 50, 1, "50"},    {"5.5", 50, 1, "50"},    {"25", 25, 0, "25"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszTyped);
        Zoom()->setFocus();
        Zoom()->lineEdit()->selectAll();
        // Typing an empty string would send no keys and leave the old text standing, so the
        // selection is deleted instead.
        if (*test.pszTyped)
            QTest::keyClicks(Zoom()->lineEdit(), QString::fromLatin1(test.pszTyped));
        else
            QTest::keyClick(Zoom()->lineEdit(), Qt::Key_Delete);
        QTest::keyClick(Zoom()->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(View()->m_nZoom, test.nZoom);
        EXPECT_EQ(CMosvelView::s_nLastZoom, test.nZoom);
        // An editable Qt combo box by default adds confirmed text to its list, which would make
        // 333 a twelfth entry.
        EXPECT_EQ(Zoom()->count(), 11) << "nothing inserted";
        EXPECT_EQ(Zoom()->currentIndex(), test.nIndex);
        EXPECT_EQ(Zoom()->currentText(), QString::fromLatin1(test.pszShown));
        EXPECT_EQ(View()->m_pHScroll->GetScrollInfo().nMax, CMosvelView::ZoomedExtent(64, test.nZoom));
    }
    // Enter as Return; typing and leaving the field changes nothing and shows the zoom again.
    Zoom()->lineEdit()->selectAll();
    QTest::keyClicks(Zoom()->lineEdit(), QStringLiteral("150"));
    // Qt gives the keypad's Enter a key code of its own, so it needs a check apart from Return.
    QTest::keyClick(Zoom()->lineEdit(), Qt::Key_Enter);
    EXPECT_EQ(View()->m_nZoom, 150);
    Zoom()->lineEdit()->selectAll();
    QTest::keyClicks(Zoom()->lineEdit(), QStringLiteral("80"));
    // Moving the focus away ends the typing without confirming it, so 80 is dropped and 150 shown
    // again.
    View()->setFocus();
    EXPECT_EQ(View()->m_nZoom, 150);
    EXPECT_EQ(Zoom()->currentText(), QStringLiteral("150"));
    // A list entry chosen after a typed zoom is chosen as ever.
    ChooseZoom(QStringLiteral("100"));
    EXPECT_EQ(View()->m_nZoom, 100);
    EXPECT_EQ(Zoom()->currentIndex(), 3);
}

} // namespace
