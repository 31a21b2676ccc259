// `quorrel FILE [WALL]`: files named on the command line open as the open commands open them.
#include "EditingFixture.h"

#include "platform/PathBytes.h"
#include "view/FileErrorText.h"

#include <unistd.h>

namespace {

class CommandLineTest : public CEditingTest {
  protected:
    void Restart(const QStringList& arguments)
    {
        StopEditor();
        m_pApp = std::make_unique<CMosvelApp>();
        ASSERT_TRUE(m_pApp->InitInstance(arguments));
        QCoreApplication::processEvents();
    }
};

TEST_F(CommandLineTest, OpensTheEditImageAndTheWall)
{
    const QString edit = WritePattern(QStringLiteral("edit.png"), 40, 30);
    const QString wall = WritePattern(QStringLiteral("wall.tiff"), 50, 20, 3);
    Restart({edit});
    ASSERT_TRUE(View()->m_pEdit);
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 40);
    EXPECT_FALSE(View()->m_pWall);
    EXPECT_TRUE(View()->m_pHScroll->GetScrollPos() == 0 && View()->m_bApplied);

    Restart({edit, wall});
    ASSERT_TRUE(View()->m_pEdit && View()->m_pWall);
    EXPECT_EQ(View()->m_pWall->GetWidth(), 50);
    auto expected = CImageBuffer::CreateBlankImage(40, 30);
    FillPattern(*expected);
    EXPECT_TRUE(SamePixels(*View()->m_pEdit, *expected));
    EXPECT_TRUE(m_prompt.m_messages.empty());
}

TEST_F(CommandLineTest, AFileThatCannotBeOpenedSaysWhyAndTheOtherStillOpens)
{
    const QString missing = FilePath(QStringLiteral("missing.png"));
    const QString wall = WritePattern(QStringLiteral("wall.png"), 50, 20);
    Restart({missing, wall});
    EXPECT_FALSE(View()->m_pEdit);
    ASSERT_TRUE(View()->m_pWall);
    ASSERT_EQ(m_prompt.Texts().size(), 1);
    EXPECT_EQ(m_prompt.Texts().front(), OpenFailedMessage(missing, ELoadError::NotFound));

    // Options are not files; without files the editor starts empty.
    Restart({QStringLiteral("--verbose")});
    EXPECT_FALSE(View()->m_pEdit);
    EXPECT_EQ(m_prompt.Texts().size(), 1);
}

} // namespace

namespace {

// A file whose name is not UTF-8 (Latin-1 bytes) opens from the command line
// and is saved under such a name.
TEST_F(CommandLineTest, AFileNamedInLatin1OpensAndSaves)
{
    const std::string folder = PathBytes(FilePath(QString()));
    const std::string path = folder + "/caf\xE9.png";
    auto image = CImageBuffer::CreateBlankImage(23, 11);
    image->Fill(0x204060);
    ASSERT_EQ(SaveToFile(*image, path, "image/png", 80), ESaveError::None);
    Restart({PathFromBytes(path)});
    ASSERT_TRUE(View()->m_pEdit) << m_prompt.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 23);
    EXPECT_TRUE(m_prompt.m_messages.empty());
    const std::string saved = folder + "/r\xE9sultat.bmp";
    View()->m_strSavePath = PathFromBytes(saved);
    View()->m_strSaveExt = QStringLiteral("bmp");
    View()->OnFileSave();
    EXPECT_TRUE(m_prompt.m_messages.empty());
    auto again = LoadImageFile(saved);
    ASSERT_TRUE(again && !again->IsEmpty());
    EXPECT_EQ(again->GetRed(3, 3), 0x20);
    // The temporary folder's own clean-up cannot name these.
    ::unlink(path.c_str());
    ::unlink(saved.c_str());
}

} // namespace
