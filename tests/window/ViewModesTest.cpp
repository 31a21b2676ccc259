// Switching between the composition and size modes, the bars each mode and
// sub-mode shows, and the zoom box.
#include "EditingFixture.h"

#include "platform/Controls.h"
#include "view/ConfirmApplyDlg.h"

#include <QLineEdit>
#include <QTest>

namespace {

class ViewModesTest : public CEditingTest {
  protected:
    // An edit pending: the edit image differs from the applied one.
    void MakePendingEdit()
    {
        LoadEditDirect(30, 20);
        MakeEdit(2, 3, 0xEE);
        ASSERT_FALSE(View()->m_bApplied);
        ASSERT_TRUE(View()->m_bCanUndo);
    }

    void ExpectMode(int nMode)
    {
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
    EXPECT_EQ(View()->m_pHistory->GetLast(), 0);
}

TEST_F(ViewModesTest, PendingEditAndCancelKeepsTheModeAndAppliesNothing)
{
    MakePendingEdit();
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
    View()->m_bNoConfirmApply = 1;
    // A resize pending: the edit image is larger than the applied one.
    View()->m_pEdit = CImageBuffer::CreateBlankImage(45, 25);
    View()->m_pDisplay = CImageBuffer::CreateBlankImage(45, 25);
    View()->m_pWallLayer = CImageBuffer::CreateBlankImage(45, 25);
    Click(Frame()->m_wndModeBar, IDC_MODE_SIZE);
    EXPECT_EQ(m_prompt.m_messages.size(), 1u);
    EXPECT_EQ(m_prompt.m_nDialogs, 0);
    ExpectMode(2);
    EXPECT_TRUE(View()->m_bApplied);
    EXPECT_FALSE(View()->m_bCanUndo);
    EXPECT_EQ(SizeBar()->GetWindowText(IDC_EDIT_WIDTH), QStringLiteral("45"));
    EXPECT_EQ(SizeBar()->GetWindowText(IDC_EDIT_HEIGHT), QStringLiteral("25"));
}

TEST_F(ViewModesTest, CancellingTheApplyConfirmationCancelsTheSwitch)
{
    MakePendingEdit();
    m_prompt.m_nMessageAnswer = IDOK;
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
    for (void (CMosvelView::*pMode)() : {&CMosvelView::OnModePaint, &CMosvelView::OnModeEffect,
                                         &CMosvelView::OnModeText, &CMosvelView::OnModeColor}) {
        (View()->*pMode)();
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
    EXPECT_NE(View()->size(), sizeMode) << "the bars took other room";
    EXPECT_EQ(int(View()->m_pHScroll->GetScrollInfo().nPage), View()->width() - 17);
    EXPECT_EQ(int(View()->m_pVScroll->GetScrollInfo().nPage), View()->height() - 17);
}

} // namespace
