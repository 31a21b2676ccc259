// From files to file: open an edit image and a wall image through the file
// commands, compose with a click, save as PNG, and compare with quorrel-cli
// composing the same files.
#include "MouseFixture.h"

#include "image/files/ImageFiles.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

#ifdef QUORREL_CLI_PATH

namespace {

// Runs the same composition through the window and through the command line tool and expects the
// two PNG files to be identical byte for byte. The test writes one generated edit image and one
// wall image to a temporary folder, then for each mode opens both, sets the mode and edge radios,
// clicks once and saves. The tool gets the same files, mode, point and edge size. The prompt's
// path list has to be filled before each file command, since the command takes its path from
// there.
class ComposeEndToEndTest : public CMouseTest {
  protected:
    // A photo-like edit image: smooth areas with a little noise, so that the
    // colour band of a click has ragged edges for the edge cleaning to work on.
    static std::unique_ptr<CImageBuffer> MakeEdit(int w, int h)
    {
        auto image = CImageBuffer::CreateBlankImage(w, h);
        // A fixed seed gives the same noise on every run, so a failure can be repeated.
        uint32_t state = 12345;
        for (int y = 0; y < h; ++y) {
            uint8_t* p = image->GetRow(y);
            for (int x = 0; x < w; ++x, p += 4) {
                state = state * 1103515245u + 12345u;
                // The upper 16 bits are used because the low bits of such a generator repeat
                // quickly. The remainder 0 to 8 becomes -4 to 4.
                const int noise = int((state >> 16) % 9) - 4;
                // Without the clamp, x = 0 with noise -4 would wrap to 252 and put a bright dot at
                // the dark edge.
                p[0] = uint8_t(std::clamp(x * 2 + noise, 0, 255));
                p[1] = uint8_t(std::clamp(y * 3 + noise, 0, 255));
                p[2] = uint8_t(std::clamp((x + y) + noise, 0, 255));
            }
        }
        return image;
    }

    QString Write(const CImageBuffer& image, const QString& name, const char* pszMime)
    {
        const QString path = m_folder.filePath(name);
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // has a result.
        EXPECT_EQ(SaveToFile(image, path.toStdString(), pszMime, 80), ESaveError::None);
        return path;
    }

    QByteArray ReadAll(const QString& path)
    {
        QFile file(path);
        // An unreadable file gives an empty array, which is why the test checks that the saved
        // bytes are not empty before comparing: two missing files would otherwise be equal.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_folder;
    CFilePrompt m_prompt;
};

TEST_F(ComposeEndToEndTest, ClickSavedAsPngMatchesTheCommandLine)
{
    auto edit = MakeEdit(90, 70);
    auto wall = CImageBuffer::CreateBlankImage(120, 100);
    FillWall(*wall);
    const QString editPath = Write(*edit, QStringLiteral("edit.bmp"), "image/bmp");
    const QString wallPath = Write(*wall, QStringLiteral("wall.png"), "image/png");

    for (const char* pszMode : {"whole", "fill"}) {
        SCOPED_TRACE(pszMode);
        const bool bFill = QByteArray(pszMode) == "fill";
        // Both images are opened again in each pass, so the second mode does not start from the
        // first one's composite.
        m_prompt.m_paths = {editPath};
        Command(ID_FILE_OPEN);
        ASSERT_TRUE(View()->m_pEdit);
        m_prompt.m_paths = {wallPath};
        Command(ID_OPEN_WALL_IMAGE);
        ASSERT_TRUE(View()->m_pWall);
        ClickControl(Frame()->m_wndComposeBar, bFill ? IDC_SUB_FILL : IDC_SUB_WHOLE);
        ClickControl(Frame()->m_wndRangeBar, IDC_EDGE_MEDIUM);
        ASSERT_EQ(View()->m_nComposeMode, bFill ? 1 : 0);
        // Only at 100 percent does a click at (30, 25) mean the same image point as `--at 30,25`.
        ASSERT_EQ(View()->m_nZoom, 100);
        Click(30, 25);

        const QString savedPath = m_folder.filePath(QStringLiteral("saved-%1.png").arg(pszMode));
        m_prompt.m_paths = {savedPath};
        Command(ID_FILE_SAVE_AS);

        const QString cliPath = m_folder.filePath(QStringLiteral("cli-%1.png").arg(pszMode));
        QProcess cli;
        cli.start(QStringLiteral(QUORREL_CLI_PATH),
                  {QStringLiteral("compose"), QStringLiteral("--mode"), QString::fromLatin1(pszMode),
                   QStringLiteral("--edit"), editPath, QStringLiteral("--wall"), wallPath,
                   QStringLiteral("--out"), cliPath, QStringLiteral("--at"), QStringLiteral("30,25"),
                   QStringLiteral("--edge"), QStringLiteral("3")});
        // Also false when the tool could not be started, so the exit code is read only after a
        // real run.
        ASSERT_TRUE(cli.waitForFinished(60000));
        ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

        const QByteArray saved = ReadAll(savedPath);
        ASSERT_FALSE(saved.isEmpty());
        EXPECT_EQ(saved, ReadAll(cliPath));
        // Not a composite that changed nothing.
        auto result = LoadImageFile(savedPath.toStdString());
        auto original = LoadImageFile(editPath.toStdString());
        ASSERT_TRUE(result && original);
        EXPECT_NE(Bytes(*result), Bytes(*original));
    }
}

} // namespace

#endif
