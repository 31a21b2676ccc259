// Closing the window with unsaved changes of the edit image asks first.
#include "EditingFixture.h"

#include <QFile>

namespace {

class ClosePromptTest : public CEditingTest {
  protected:
    const QString kQuestion = QStringLiteral("編集画像は保存されていません。保存しますか？");

    // Closes through the menu's "終了(&X)"; true when the window went.
    bool Exit()
    {
        Frame()->show();
        ChooseMenuItem(ID_APP_EXIT);
        return !Frame()->isVisible();
    }

    // An edit image opened from a file whose extension has no encoder, so
    // that no name to save under is known yet.
    void OpenUnwritable()
    {
        const QString png = WritePattern(QStringLiteral("edit.png"), 10, 8);
        const QString tmf = FilePath(QStringLiteral("edit.tmf"));
        ASSERT_TRUE(QFile::rename(png, tmf));
        OpenEdit(tmf);
        ASSERT_NE(View()->m_pEdit, nullptr);
    }

    int Questions() const
    {
        int n = 0;
        for (const auto& message : m_prompt.m_messages)
            n += message.second == kQuestion;
        return n;
    }
};

TEST_F(ClosePromptTest, NothingUnsavedClosesWithoutAQuestion)
{
    EXPECT_TRUE(Exit()) << "no image at all";
    OpenEdit(WritePattern(QStringLiteral("edit.png"), 10, 8));
    EXPECT_TRUE(Exit()) << "opened, not changed";
    // Changed and saved (to the opened file).
    MakeEdit(1, 1, 0x11);
    View()->OnFileSave();
    EXPECT_TRUE(Exit());
    EXPECT_EQ(Questions(), 0);
    // Changed, then another image opened: asked there (and not saved), not again at the close.
    MakeEdit(1, 1, 0x12);
    m_prompt.m_nMessageAnswer = IDNO;
    OpenEdit(WritePattern(QStringLiteral("other.png"), 10, 8));
    EXPECT_EQ(Questions(), 1);
    EXPECT_TRUE(Exit());
    EXPECT_EQ(Questions(), 1);
}

TEST_F(ClosePromptTest, CancelStaysAndNoCloses)
{
    OpenEdit(WritePattern(QStringLiteral("edit.png"), 10, 8));
    MakeEdit(1, 1, 0x11);
    m_prompt.m_nMessageAnswer = IDCANCEL;
    EXPECT_FALSE(Exit());
    EXPECT_EQ(Questions(), 1);
    // The window's close button asks the same.
    EXPECT_FALSE(Frame()->close());
    EXPECT_EQ(Questions(), 2);
    m_prompt.m_nMessageAnswer = IDNO;
    EXPECT_TRUE(Exit());
    EXPECT_EQ(Questions(), 3);
    EXPECT_TRUE(m_prompt.m_fileDialogs.size() == 1u) << "only the open dialog";
}

TEST_F(ClosePromptTest, UndoAndRedoAlsoCountAsChanges)
{
    OpenEdit(WritePattern(QStringLiteral("edit.png"), 10, 8));
    MakeEdit(1, 1, 0x11);
    m_prompt.m_paths.push_back(FilePath(QStringLiteral("saved.png")));
    View()->OnFileSave();
    View()->OnEditUndo();
    m_prompt.m_nMessageAnswer = IDCANCEL;
    EXPECT_FALSE(Exit());
    EXPECT_EQ(Questions(), 1);
}

TEST_F(ClosePromptTest, YesSavesAndClosesOnlyWhenTheSaveSucceeded)
{
    OpenUnwritable();
    MakeEdit(1, 1, 0x11);
    m_prompt.m_nMessageAnswer = IDYES;

    // No path known yet: Save As, cancelled, so the window stays.
    EXPECT_FALSE(Exit());
    EXPECT_EQ(m_prompt.m_fileDialogs.size(), 2u);

    // Save As to a name that cannot be written: the failure is shown, the window stays.
    m_prompt.m_paths.push_back(FilePath(QStringLiteral("a.tmf")));
    EXPECT_FALSE(Exit());
    EXPECT_EQ(m_prompt.m_fileDialogs.size(), 3u);
    EXPECT_TRUE(m_prompt.m_messages.back().second.startsWith(QStringLiteral("保存できませんでした: a.tmf")));

    // The known path is a.tmf now, so Yes tries it again without a dialog, and fails again.
    EXPECT_FALSE(Exit());
    EXPECT_EQ(m_prompt.m_fileDialogs.size(), 3u);

    // A writable name: saved, and the window closes.
    View()->m_strSavePath = FilePath(QStringLiteral("done.png"));
    View()->m_strSaveExt = QStringLiteral("png");
    EXPECT_TRUE(Exit());
    auto pSaved = LoadImageFile(FilePath(QStringLiteral("done.png")).toStdString());
    ASSERT_NE(pSaved, nullptr);
    EXPECT_TRUE(SamePixels(*pSaved, *View()->m_pEdit));
}

TEST_F(ClosePromptTest, YesWithSaveAsClosesAfterWriting)
{
    OpenUnwritable();
    MakeEdit(1, 1, 0x11);
    m_prompt.m_nMessageAnswer = IDYES;
    m_prompt.m_paths.push_back(FilePath(QStringLiteral("new")));
    EXPECT_TRUE(Exit());
    EXPECT_TRUE(QFile::exists(FilePath(QStringLiteral("new.bmp"))));
}

} // namespace
