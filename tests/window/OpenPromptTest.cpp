// Opening another edit image with unsaved changes asks first, as closing does;
// opening a wall image never asks.
#include "EditingFixture.h"

#include <QFile>

namespace {

// Drives the view's open command while the edit image holds an unsaved change, and checks what the
// scripted prompt was asked and which image ends up loaded. SetUp leaves a 10 pixel wide edited
// image with no save name. Each test then sets the message answer, queues file paths where a
// dialog should get one, and triggers opening. The outcome is read from the recorded questions,
// the order of dialogs and the image width, since next.png is 12 wide.
class OpenPromptTest : public CEditingTest {
  protected:
    const QString kQuestion = QStringLiteral("編集画像は保存されていません。保存しますか？");

    void SetUp() override
    {
        CEditingTest::SetUp();
        // Opened from a file whose extension has no encoder: no name to save under is known.
        m_strFirst = FilePath(QStringLiteral("first.tmf"));
        ASSERT_TRUE(QFile::rename(WritePattern(QStringLiteral("first.png"), 10, 8), m_strFirst));
        m_strNext = WritePattern(QStringLiteral("next.png"), 12, 9, 5);
        OpenEdit(m_strFirst);
        // The value 0x11 at (1, 1) marks the unsaved edit; StillTheEditedFirst and the saved
        // copies are checked against it.
        MakeEdit(1, 1, 0x11);
        m_prompt.m_fileDialogs.clear();
    }

    int Questions() const
    {
        // Only the exact question text counts, so a save failure message in the same list does not
        // raise the number.
        int n = 0;
        for (const auto& message : m_prompt.m_messages)
            n += message.second == kQuestion;
        return n;
    }

    // The kinds of the file dialogs shown since SetUp: 'o' open, 's' save.
    std::string Dialogs() const
    {
        std::string kinds;
        for (const CFileDialogRequest& request : m_prompt.m_fileDialogs)
            kinds += request.bOpen ? 'o' : 's';
        return kinds;
    }

    bool StillTheEditedFirst() const
    {
        return View()->m_pEdit->GetWidth() == 10 && View()->m_pEdit->GetBlue(1, 1) == 0x11;
    }

    QString m_strFirst, m_strNext;
};

TEST_F(OpenPromptTest, CancelKeepsEverythingAndShowsNoDialog)
{
    m_prompt.m_nMessageAnswer = IDCANCEL;
    // Queued although no dialog may take it: if one did open, the 12 wide image would replace the
    // first and the checks below would fail.
    m_prompt.m_paths.push_back(m_strNext);
    Click(Frame()->m_wndMainBar, IDC_OPEN_EDIT_BUTTON);
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(Dialogs(), "");
    EXPECT_TRUE(StillTheEditedFirst());
    EXPECT_TRUE(View()->m_bEditModified);
}

TEST_F(OpenPromptTest, NoOpensWithoutSaving)
{
    m_prompt.m_nMessageAnswer = IDNO;
    m_prompt.m_paths.push_back(m_strNext);
    ChooseMenuItem(ID_FILE_OPEN);
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(Dialogs(), "o");
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 12);
    EXPECT_FALSE(View()->m_bEditModified);
    EXPECT_TRUE(View()->m_strSavePath.isEmpty());
}

TEST_F(OpenPromptTest, YesSavesAsWhenNoNameIsKnownThenOpens)
{
    m_prompt.m_nMessageAnswer = IDYES;
    const QString saved = FilePath(QStringLiteral("saved.png"));
    // The order matters: the save dialog takes the first path and the open dialog the second,
    // matching "so" below.
    m_prompt.m_paths.push_back(saved);
    m_prompt.m_paths.push_back(m_strNext);
    View()->OnOpenEditImage();
    EXPECT_EQ(Questions(), 1);
    EXPECT_EQ(Dialogs(), "so");
    auto pSaved = LoadImageFile(saved.toStdString());
    ASSERT_TRUE(pSaved && pSaved->GetWidth() == 10);
    EXPECT_EQ(pSaved->GetBlue(1, 1), 0x11);
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 12);
}

TEST_F(OpenPromptTest, YesWithAKnownNameSavesThereWithoutADialog)
{
    View()->m_strSavePath = FilePath(QStringLiteral("known.bmp"));
    View()->m_strSaveExt = QStringLiteral("bmp");
    m_prompt.m_nMessageAnswer = IDYES;
    m_prompt.m_paths.push_back(m_strNext);
    View()->OnOpenEditImage();
    EXPECT_EQ(Dialogs(), "o");
    auto pSaved = LoadImageFile(FilePath(QStringLiteral("known.bmp")).toStdString());
    ASSERT_TRUE(pSaved && pSaved->GetWidth() == 10);
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 12);
}

TEST_F(OpenPromptTest, YesOpensNothingUnlessTheSaveSucceeded)
{
    m_prompt.m_nMessageAnswer = IDYES;
    // Save As cancelled: no open dialog, nothing changes.
    View()->OnOpenEditImage();
    EXPECT_EQ(Dialogs(), "s");
    EXPECT_TRUE(StillTheEditedFirst());

    // A name that cannot be written: the failure is shown and nothing opens.
    m_prompt.m_paths.push_back(FilePath(QStringLiteral("nowhere/x.png")));
    m_prompt.m_paths.push_back(m_strNext);
    View()->OnOpenEditImage();
    // Counts both attempts: one 's' from the cancelled dialog, one from the failed write, and no
    // 'o' although m_strNext was still queued.
    EXPECT_EQ(Dialogs(), "ss");
    EXPECT_TRUE(m_prompt.m_messages.back().second.startsWith(QStringLiteral("保存できませんでした: x.png")));
    EXPECT_TRUE(StillTheEditedFirst());
    EXPECT_TRUE(View()->m_bEditModified);
    // Once per attempt, because the image stays modified after a save that did not happen.
    EXPECT_EQ(Questions(), 2);
}

TEST_F(OpenPromptTest, OpeningAWallNeverAsks)
{
    // Cancel would stop the opening if the question were asked, so a loaded wall also shows that
    // it was not.
    m_prompt.m_nMessageAnswer = IDCANCEL;
    OpenWall(m_strNext);
    ASSERT_NE(View()->m_pWall, nullptr);
    EXPECT_EQ(View()->m_pWall->GetWidth(), 12);
    EXPECT_EQ(Questions(), 0);
    EXPECT_TRUE(StillTheEditedFirst());
}

} // namespace
