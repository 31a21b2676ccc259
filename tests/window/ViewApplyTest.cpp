// "編集適用" with its confirmation dialog, and the setting that skips the
// dialog in this and later runs.
#include "EditingFixture.h"

#include "view/ConfirmApplyDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Runs the apply command on a freshly changed edit image and checks the applied image, the
// history, the Apply button and the flag that skips the question. MakePendingEdit makes the edit
// image differ from the applied one, and AppliedMatchesEdit then tells whether an apply took
// place. The inherited m_prompt answers the dialogs through m_onDialog and keeps counting them in
// m_nDialogs across a StopEditor and StartEditor, so a test can tell a skipped dialog from an
// answered one in both runs.
class ViewApplyTest : public CEditingTest {
  protected:
    void MakePendingEdit()
    {
        LoadEditDirect(30, 20);
        MakeEdit(2, 3, 0xEE);
    }

    // Dereferences both images, so it may be called only once an edit image is loaded.
    bool AppliedMatchesEdit() const { return SamePixels(*View()->m_pApplied, *View()->m_pEdit); }
};

TEST_F(ViewApplyTest, TheDialogAsTheTemplateGivesIt)
{
    CConfirmApplyDlg dialog(Frame());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("確認ダイアログ"));
    EXPECT_EQ(CConfirmApplyDlg::Template().nID, IDD_CONFIRM_APPLY);
    const CDialogUnits& units = dialog.GetPanel()->GetUnits();
    EXPECT_EQ(dialog.size(), QSize(units.ToPixelsX(186), units.ToPixelsY(90)));
    auto* pOk = qobject_cast<QPushButton*>(dialog.GetDlgItem(IDOK));
    auto* pCancel = qobject_cast<QPushButton*>(dialog.GetDlgItem(IDCANCEL));
    auto* pCheck = qobject_cast<QCheckBox*>(dialog.GetDlgItem(IDC_DONT_SHOW_AGAIN));
    ASSERT_TRUE(pOk && pCancel && pCheck);
    EXPECT_EQ(pOk->text(), QStringLiteral("OK"));
    EXPECT_TRUE(pOk->isDefault());
    EXPECT_EQ(pCancel->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(pCheck->text(), QStringLiteral("以後このダイアログを表示しない"));
    EXPECT_FALSE(pCheck->isChecked());
    EXPECT_FALSE(dialog.m_bDontShowAgain);
    EXPECT_EQ(pCheck->geometry(), units.ToPixels(47, 53, 119, 10));
    // The label is found by its widget class, not by an ID. The loop does not stop at a match, so
    // the last QLabel of the panel is the one checked.
    QLabel* pText = nullptr;
    for (const CControlPanel::CControl& control : dialog.GetPanel()->GetControls())
        if (auto* pLabel = qobject_cast<QLabel*>(control.pWnd))
            pText = pLabel;
    ASSERT_NE(pText, nullptr);
    EXPECT_EQ(pText->text(),
              QStringLiteral(
                  "編集適用ブタンを押すと編集画像に実際に編集が適用されます。見た目に変化はありませんが、"
                  "合成操作などに影響し、編集画像書き込みをしても編集的用後の画像が描画されます。また、"
                  "アンドゥ、リドゥの履歴もクリアされます。編集適用してよろしいですか？"));
    EXPECT_TRUE(pText->wordWrap());
    EXPECT_EQ(pText->geometry(), units.ToPixels(7, 7, 172, 41));

    // Each click on the box flips the choice.
    pCheck->click();
    EXPECT_TRUE(dialog.m_bDontShowAgain);
    pCheck->click();
    EXPECT_FALSE(dialog.m_bDontShowAgain);
}

TEST_F(ViewApplyTest, OkAppliesTheEditAndClearsTheHistory)
{
    MakePendingEdit();
    m_prompt.m_onDialog = [](CDialog& dialog) {
        EXPECT_NE(dynamic_cast<CConfirmApplyDlg*>(&dialog), nullptr);
        return IDOK;
    };
    // Only the address is kept, to tell later whether the display image was replaced.
    const CImageBuffer* pDisplayBefore = View()->m_pDisplay.get();
    Click(Frame()->m_wndMainBar, IDC_APPLY_EDIT);
    EXPECT_EQ(m_prompt.m_nDialogs, 1);
    EXPECT_TRUE(AppliedMatchesEdit());
    EXPECT_TRUE(View()->m_bApplied);
    EXPECT_FALSE(Frame()->m_wndMainBar->GetDlgItem(IDC_APPLY_EDIT)->isEnabled());
    EXPECT_FALSE(View()->m_bCanUndo);
    EXPECT_FALSE(View()->m_bCanRedo);
    // A cleared history still holds one snapshot, at index 0, and it is the edit image as applied.
    EXPECT_EQ(View()->m_pHistory->GetLast(), 0);
    EXPECT_TRUE(SamePixels(*View()->m_pHistory->GetSnapshot(0)->ToImage(), *View()->m_pEdit));
    EXPECT_EQ(View()->m_pDisplay.get(), pDisplayBefore) << "nothing is redrawn";
    EXPECT_FALSE(View()->m_bNoConfirmApply);
}

TEST_F(ViewApplyTest, ApplyingAfterAResizeBringsTheBaseToTheNewSize)
{
    MakePendingEdit();
    // With the flag set, OnApplyEdit runs straight through. The applied image still has the size
    // from MakePendingEdit, so the apply must take over 61 x 41 as well as the pixels.
    View()->m_bNoConfirmApply = 1;
    View()->m_pEdit = CImageBuffer::CreateBlankImage(61, 41);
    View()->OnApplyEdit();
    EXPECT_EQ(m_prompt.m_nDialogs, 0);
    EXPECT_EQ(View()->m_pApplied->GetWidth(), 61);
    EXPECT_EQ(View()->m_pApplied->GetHeight(), 41);
}

TEST_F(ViewApplyTest, WithoutAnEditImageApplyDoesNothing)
{
    View()->OnApplyEdit();
    EXPECT_EQ(m_prompt.m_nDialogs, 0);
    EXPECT_EQ(View()->m_pApplied, nullptr);
}

TEST_F(ViewApplyTest, DontShowAgainWithCancelAppliesNothingAndIsNeverAskedAgain)
{
    MakePendingEdit();
    // The box is ticked before the cancel, so the flag must be taken from the dialog even when
    // nothing is applied.
    m_prompt.m_onDialog = [](CDialog& dialog) {
        qobject_cast<QAbstractButton*>(dialog.GetDlgItem(IDC_DONT_SHOW_AGAIN))->click();
        return IDCANCEL;
    };
    Click(Frame()->m_wndMainBar, IDC_APPLY_EDIT);
    EXPECT_EQ(m_prompt.m_nDialogs, 1);
    EXPECT_FALSE(AppliedMatchesEdit());
    EXPECT_FALSE(View()->m_bApplied);
    EXPECT_TRUE(View()->m_bCanUndo);
    EXPECT_EQ(View()->m_bNoConfirmApply, 1);

    // The next Apply goes through at once.
    View()->OnApplyEdit();
    EXPECT_EQ(m_prompt.m_nDialogs, 1);
    EXPECT_TRUE(AppliedMatchesEdit());

    // And after a restart still nothing is asked.
    StopEditor();
    StartEditor();
    EXPECT_EQ(View()->m_bNoConfirmApply, 1);
    MakePendingEdit();
    View()->OnApplyEdit();
    EXPECT_EQ(m_prompt.m_nDialogs, 1);
    EXPECT_TRUE(AppliedMatchesEdit());
}

TEST_F(ViewApplyTest, CancelWithoutTheTickAsksAgainNextTime)
{
    // No m_onDialog is set, so the prompt gives its own answer, which here leaves the edit
    // unapplied.
    MakePendingEdit();
    View()->OnApplyEdit();
    EXPECT_EQ(m_prompt.m_nDialogs, 1);
    EXPECT_FALSE(AppliedMatchesEdit());
    StopEditor();
    StartEditor();
    EXPECT_EQ(View()->m_bNoConfirmApply, 0);
    MakePendingEdit();
    View()->OnApplyEdit();
    // One dialog in each of the two runs.
    EXPECT_EQ(m_prompt.m_nDialogs, 2);
}

} // namespace
