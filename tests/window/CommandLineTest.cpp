// `quorrel [options] [FILE [WALL]]`: files named on the command line open as the open commands open
// them; --help, --version, `--` and unknown options.
#include "EditingFixture.h"

#include "app/CommandLine.h"
#include "platform/PathBytes.h"
#include "view/FileErrorText.h"

#include <QDir>
#include <QProcess>

#include <unistd.h>

namespace {

// Drives file names and options from a list of arguments to the images the view holds.
// CCommandLine sorts the arguments into files, a decision to run and an exit code. Restart then
// starts a new application on a file list, and the tests read the view and the recorded prompts.
// One test runs the built program as a separate process instead. The recorded prompts outlast a
// Restart, so message counts add up within a test.
class CommandLineTest : public CEditingTest {
  protected:
    // Takes files only, without the program name, which is why callers pass plain paths or the
    // Files() of a CCommandLine. A failed ASSERT in here returns to the caller, which then runs
    // on.
    void Restart(const QStringList& arguments)
    {
        StopEditor();
        m_pApp = std::make_unique<CMosvelApp>();
        ASSERT_TRUE(m_pApp->InitInstance(arguments));
        // Handles the events queued during the start, so that the tests look at a settled view.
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
    // Rebuilds the 40 by 30 pattern in memory. PNG is lossless, so the opened pixels must match
    // exactly.
    auto expected = CImageBuffer::CreateBlankImage(40, 30);
    FillPattern(*expected);
    EXPECT_TRUE(SamePixels(*View()->m_pEdit, *expected));
    EXPECT_TRUE(m_prompt.m_messages.empty());
}

TEST_F(CommandLineTest, AFileThatCannotBeOpenedSaysWhyAndTheOtherStillOpens)
{
    const QString missing = FilePath(QStringLiteral("missing.png"));
    const QString wall = WritePattern(QStringLiteral("wall.png"), 50, 20);
    // The position decides the role: wall.png stays the wall although the file before it fails,
    // and does not move up to become the edit image.
    Restart({missing, wall});
    EXPECT_FALSE(View()->m_pEdit);
    ASSERT_TRUE(View()->m_pWall);
    ASSERT_EQ(m_prompt.Texts().size(), 1);
    EXPECT_EQ(m_prompt.Texts().front(), OpenFailedMessage(missing, ELoadError::NotFound));

    // Options are not files: an unknown one is refused before the editor
    // starts; without files the editor starts empty.
    EXPECT_FALSE(CCommandLine({QStringLiteral("quorrel"), QStringLiteral("--verbose")}).Runs());
    // With the program name alone Files() is empty. The count below is still 1 from the missing
    // file above, so this start added no message.
    Restart(CCommandLine({QStringLiteral("quorrel")}).Files());
    EXPECT_FALSE(View()->m_pEdit);
    EXPECT_EQ(m_prompt.Texts().size(), 1);
}

TEST(CommandLine, OptionsFilesAndTheEndOfOptions)
{
    // When the program is not to run, the file list is empty even if a file was named, as for "-h
    // a.png". Help and version end with 0, refused options with 2.
    const struct {
        QStringList arguments;
        bool bRuns;
        int nExitCode;
        QStringList files;
    } cases[] = {
        {{"a.png", "b.png"}, true, 0, {"a.png", "b.png"}},
        // `--` ends the options: names after it are files even with a leading '-'.
        {{"--", "-edit.png", "--wall.png"}, true, 0, {"-edit.png", "--wall.png"}},
        {{"a.png", "--", "--help"}, true, 0, {"a.png", "--help"}},
        // Qt's own options and their values stay Qt's.
        {{"-platform", "offscreen", "a.png", "-reverse"}, true, 0, {"a.png"}},
        {{"--help"}, false, 0, {}},
        {{"-h", "a.png"}, false, 0, {}},
        {{"--version"}, false, 0, {}},
        {{"-V"}, false, 0, {}},
        {{"--bogus", "a.png"}, false, 2, {}},
        {{"-x"}, false, 2, {}},
        {{"--help=1"}, false, 2, {}},
        {{"-style"}, false, 2, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.arguments.join(QLatin1Char(' ')).toStdString());
        const CCommandLine commandLine(QStringList{QStringLiteral("quorrel")} + test.arguments);
        EXPECT_EQ(commandLine.Runs(), test.bRuns);
        EXPECT_EQ(commandLine.ExitCode(), test.nExitCode);
        EXPECT_EQ(commandLine.Files(), test.files);
        // Errors go with exit code 2 only: "--help" does not run either, yet reports none.
        EXPECT_EQ(commandLine.Errors().isEmpty(), test.nExitCode == 0);
    }
}

TEST_F(CommandLineTest, AFileWhoseNameStartsWithADashOpensAfterTheEndOfOptions)
{
    WritePattern(QStringLiteral("-edit.png"), 40, 30);
    const QString previous = QDir::currentPath();
    // The bare name has to begin with the dash; a full path would begin with the folder and not
    // put `--` to the test.
    ASSERT_TRUE(QDir::setCurrent(FilePath(QString())));
    const CCommandLine commandLine(
        {QStringLiteral("quorrel"), QStringLiteral("--"), QStringLiteral("-edit.png")});
    Restart(commandLine.Files());
    // Put back before the first ASSERT on the result, since a failure there would leave the
    // following tests in the temporary folder.
    QDir::setCurrent(previous);
    ASSERT_TRUE(View()->m_pEdit);
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 40);
    EXPECT_TRUE(m_prompt.m_messages.empty());
}

#ifdef QUORREL_EDITOR_PATH
// The real program, with no display at all: --help, --version and an unknown
// option answer and end without a window (a window would need a display, or
// wait for its close).
TEST(CommandLine, HelpVersionAndAnUnknownOptionEndTheProgramWithoutAWindow)
{
    // Both texts are beginnings of what is printed; an empty one means that the stream must stay
    // empty.
    const struct {
        const char* pszArgument;
        int nExitCode;
        const char* pszOutput;
        const char* pszErrors;
    } cases[] = {
        {"--help", 0, "Usage: quorrel [options] [EDIT [WALL]]\n", ""},
        {"--version", 0, "quorrel " QUORREL_VERSION "\n", ""},
        {"--bogus", 2, "", "quorrel: Unknown option 'bogus'.\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszArgument);
        QProcess editor;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM goes too, because a value such as "offscreen" would let a window open
        // without a display.
        for (const char* pszName : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(pszName));
        editor.setProcessEnvironment(environment);
        editor.start(QStringLiteral(QUORREL_EDITOR_PATH), {QString::fromLatin1(test.pszArgument)});
        // A program that waits in a window fails here after 30 seconds instead of hanging the
        // test.
        ASSERT_TRUE(editor.waitForFinished(30000));
        EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(editor.exitCode(), test.nExitCode);
        const QByteArray output = editor.readAllStandardOutput();
        const QByteArray errors = editor.readAllStandardError();
        EXPECT_TRUE(output.startsWith(test.pszOutput)) << output.constData();
        EXPECT_TRUE(errors.startsWith(test.pszErrors)) << errors.constData();
        // startsWith("") is true of any text, so this is the check that catches unexpected output.
        EXPECT_EQ(output.isEmpty(), *test.pszOutput == 0);
        EXPECT_EQ(errors.isEmpty(), *test.pszErrors == 0);
    }
}
#endif

} // namespace

namespace {

// A file whose name is not UTF-8 (Latin-1 bytes) opens from the command line
// and is saved under such a name.
TEST_F(CommandLineTest, AFileNamedInLatin1OpensAndSaves)
{
    const std::string folder = PathBytes(FilePath(QString()));
    // The name is built as bytes, since E9 followed by '.' is not valid UTF-8. The hex escape ends
    // at the first character that is no hex digit, here the dot.
    const std::string path = folder + "/caf\xE9.png";
    auto image = CImageBuffer::CreateBlankImage(23, 11);
    image->Fill(0x204060);
    ASSERT_EQ(SaveToFile(*image, path, "image/png", 80), ESaveError::None);
    Restart({PathFromBytes(path)});
    ASSERT_TRUE(View()->m_pEdit) << m_prompt.Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 23);
    EXPECT_TRUE(m_prompt.m_messages.empty());
    const std::string saved = folder + "/r\xE9sultat.bmp";
    // Path and extension are set beforehand so that the save writes straight to this name.
    View()->m_strSavePath = PathFromBytes(saved);
    View()->m_strSaveExt = QStringLiteral("bmp");
    View()->OnFileSave();
    EXPECT_TRUE(m_prompt.m_messages.empty());
    // Loading by the raw bytes proves that the file on disk has exactly this name, with no
    // conversion in between.
    auto again = LoadImageFile(saved);
    ASSERT_TRUE(again && !again->IsEmpty());
    // 0x20 is the red byte of the fill colour 0x204060, which BMP keeps unchanged.
    EXPECT_EQ(again->GetRed(3, 3), 0x20);
    // The temporary folder's own clean-up cannot name these.
    ::unlink(path.c_str());
    ::unlink(saved.c_str());
}

} // namespace
