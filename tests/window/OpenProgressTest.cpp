// Long opens: decoded while the window stays painted, with a progress dialog
// that can cancel them.
#include "EditingFixture.h"

#include "image/files/ProgressDevice.h"
#include "view/OpenProgress.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// Opens pattern files while CReadProgress slows down or holds the reads, then compares the view's
// images and history with copies taken beforehand. An open does not return until it is finished or
// cancelled but lets events run meanwhile, so Watch can observe it with a timer and leave what it
// saw in the members. These are not cleared by Watch, so a test that watches twice must reset
// m_bDialogSeen in between.
class OpenProgressTest : public CEditingTest {
  protected:
    void TearDown() override
    {
        // Both settings are static and would outlive the test. Resetting them here also covers a
        // test that an ASSERT ended early, which would otherwise slow or stall the next one.
        CReadProgress::SetReadDelayMs(0);
        CReadProgress::HoldReads(false);
        CEditingTest::TearDown();
    }

    // Watches for the progress dialog while fn runs; pressCancel presses its
    // キャンセル once seen.
    void Watch(bool bPressCancel, const std::function<void()>& fn)
    {
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // The cast gives null both when no modal widget is open and when it is of another
            // kind. A QProgressDialog can also exist before it is shown, hence the check for
            // visibility.
            auto* pDialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (!pDialog || !pDialog->isVisible())
                return;
            // Tried only at the first sight of the dialog. close() returns false when the window
            // refuses, which is the result wanted here.
            if (!m_bDialogSeen) // the window stays while the open runs
                m_bCloseRefused = !Frame()->close();
            m_bDialogSeen = true;
            m_strDialogText = pDialog->labelText();
            for (QPushButton* pButton : pDialog->findChildren<QPushButton*>())
                if (pButton->text() == QStringLiteral("キャンセル")) {
                    m_bCancelButton = true;
                    // Clicking from inside the timer is what ends the open, since fn() is still
                    // waiting further up the stack.
                    if (bPressCancel)
                        pButton->click();
                }
        });
        watch.start();
        fn();
        watch.stop();
    }

    bool m_bDialogSeen = false;
    bool m_bCancelButton = false;
    bool m_bCloseRefused = false;
    QString m_strDialogText;
};

TEST_F(OpenProgressTest, ASlowOpenShowsTheDialogAndGivesTheSameImagesAsAFastOne)
{
    const QString editPath = WritePattern(QStringLiteral("edit.bmp"), 600, 500, 3);
    const QString wallPath = WritePattern(QStringLiteral("wall.bmp"), 600, 450, 7);
    CMosvelView& view = *View();

    // The first two opens run without delay and supply the reference images for the slow ones.
    OpenEdit(editPath);
    OpenWall(wallPath);
    ASSERT_TRUE(view.m_pEdit && view.m_pWall);
    const auto pFastEdit = CImageBuffer::CreateCopy(*view.m_pEdit);
    const auto pFastWall = CImageBuffer::CreateCopy(*view.m_pWall);
    const auto pFastLayer = CImageBuffer::CreateCopy(*view.m_pWallLayer);
    // Dropped so that the comparisons at the end cannot succeed on images left from the fast
    // opens.
    view.m_pEdit.reset();
    view.m_pWall.reset();

    CReadProgress::SetReadDelayMs(15);
    Watch(false, [&] { OpenEdit(editPath); });
    EXPECT_TRUE(m_bDialogSeen);
    EXPECT_TRUE(m_bCancelButton);
    EXPECT_TRUE(m_bCloseRefused);
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_EQ(m_strDialogText, QStringLiteral("画像を読み込んでいます…"));
    // Still true from the edit image; without the reset the check for the wall would prove
    // nothing.
    m_bDialogSeen = false;
    Watch(false, [&] { OpenWall(wallPath); });
    EXPECT_TRUE(m_bDialogSeen);

    ASSERT_TRUE(view.m_pEdit && view.m_pWall);
    EXPECT_TRUE(SamePixels(*view.m_pEdit, *pFastEdit));
    EXPECT_TRUE(SamePixels(*view.m_pApplied, *pFastEdit));
    EXPECT_TRUE(SamePixels(*view.m_pWall, *pFastWall));
    EXPECT_TRUE(SamePixels(*view.m_pWallLayer, *pFastLayer));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(m_prompt.m_messages.empty());
}

TEST_F(OpenProgressTest, AFastOpenShowsNoDialog)
{
    const QString path = WritePattern(QStringLiteral("small.png"), 40, 30);
    Watch(false, [&] { OpenEdit(path); });
    EXPECT_FALSE(m_bDialogSeen);
    // Shows that the file really was opened, so the missing dialog is not due to an open that
    // failed early.
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 40);
}

TEST_F(OpenProgressTest, CancelLeavesEverythingAsItWas)
{
    OpenEdit(WritePattern(QStringLiteral("edit.png"), 40, 30));
    OpenWall(WritePattern(QStringLiteral("wall.png"), 50, 45, 9));
    CMosvelView& view = *View();
    // Leaves a change that is not applied, and a selection is added below, so the test has state
    // that a cancelled open could destroy.
    MakeEdit(1, 2, 0xAB);
    view.m_nRectSelection = 2;
    view.m_rcSelection = {2, 2, 10, 10};
    view.UpdateDisplay();
    const auto pEdit = CImageBuffer::CreateCopy(*view.m_pEdit);
    const auto pApplied = CImageBuffer::CreateCopy(*view.m_pApplied);
    const auto pDisplay = CImageBuffer::CreateCopy(*view.m_pDisplay);
    const auto pWall = CImageBuffer::CreateCopy(*view.m_pWall);
    const auto pLayer = CImageBuffer::CreateCopy(*view.m_pWallLayer);
    const int32_t nCurrent = view.m_pHistory->GetCurrent();
    const int32_t nLast = view.m_pHistory->GetLast();
    const bool bModified = view.m_bEditModified;
    // The flag must be set here, or finding it unchanged after the cancel would say little.
    ASSERT_TRUE(bModified);

    const QString bigPath = WritePattern(QStringLiteral("big.bmp"), 600, 500, 5);
    CReadProgress::SetReadDelayMs(15);
    // Both rounds compare with the same copies, so the wall round also starts from what the
    // cancelled edit round left behind.
    for (bool bWall : {false, true}) {
        SCOPED_TRACE(bWall ? "wall" : "edit");
        m_bDialogSeen = false;
        // Starts as true, so the false expected below can only come from the open itself.
        bool bOpened = true;
        // The edit image is opened directly: the unsaved-edit question is not what is tested.
        Watch(true,
              [&] { bOpened = bWall ? view.OpenWallImageFile(bigPath) : view.OpenEditImageFile(bigPath); });
        EXPECT_TRUE(m_bDialogSeen);
        EXPECT_FALSE(bOpened);
        EXPECT_TRUE(m_prompt.m_messages.empty()); // a cancel says nothing
        EXPECT_TRUE(SamePixels(*view.m_pEdit, *pEdit));
        EXPECT_TRUE(SamePixels(*view.m_pApplied, *pApplied));
        EXPECT_TRUE(SamePixels(*view.m_pDisplay, *pDisplay));
        EXPECT_TRUE(SamePixels(*view.m_pWall, *pWall));
        EXPECT_TRUE(SamePixels(*view.m_pWallLayer, *pLayer));
        EXPECT_EQ(view.m_pHistory->GetCurrent(), nCurrent);
        EXPECT_EQ(view.m_pHistory->GetLast(), nLast);
        EXPECT_EQ(view.m_nRectSelection, 2);
        EXPECT_FALSE(view.m_bApplied);
        EXPECT_EQ(view.m_bEditModified, bModified);
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A file whose reads stall from the first byte (the check of its size
// included): the window does not wait for it, the dialog shows, and
// キャンセル ends the open with nothing changed.
TEST_F(OpenProgressTest, AStalledFileShowsTheDialogAndCancelEndsIt)
{
    OpenEdit(WritePattern(QStringLiteral("edit.png"), 40, 30));
    CMosvelView& view = *View();
    const auto pEdit = CImageBuffer::CreateCopy(*view.m_pEdit);
    const QString stalled = WritePattern(QStringLiteral("stalled.png"), 50, 40, 5);
    CReadProgress::HoldReads(true);
    bool bOpened = true;
    Watch(true, [&] { bOpened = view.OpenEditImageFile(stalled); });
    // Lifted before the checks, because the same file is opened once more below and that read has
    // to go through.
    CReadProgress::HoldReads(false);
    EXPECT_TRUE(m_bDialogSeen);
    EXPECT_TRUE(m_bCancelButton);
    EXPECT_FALSE(bOpened);
    EXPECT_TRUE(m_prompt.m_messages.empty());
    EXPECT_TRUE(SamePixels(*view.m_pEdit, *pEdit));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Released, the same file opens.
    EXPECT_TRUE(view.OpenEditImageFile(stalled));
    // The image from before was 40 wide, so 50 shows that the file held up earlier has now
    // replaced it.
    EXPECT_EQ(view.m_pEdit->GetWidth(), 50);
}

} // namespace
