// Saves that follow the file: the caption names the edit image's file, Save
// writes the opened file where its format can be written, Save As proposes it
// and asks before replacing a file, and the desktop's usual keys.
#include "EditingFixture.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTest>

namespace {

// Runs the view's open, edit and save commands on image files written by the tests, and checks
// three things: the window caption, the bytes on disk, and the dialogs and messages that m_prompt
// records. Answers are queued in m_prompt before a command runs: paths for the file dialogs in
// m_paths, the button for message boxes in m_nMessageAnswer. With no path queued, a file dialog
// counts as cancelled. The records pile up from one command to the next, so a test clears them
// before the step whose count or text it checks.
class ViewSaveFollowsTest : public CEditingTest {
  protected:
    // The window about to wait, when the caption catches up with the edits.
    void Idle() { emit QAbstractEventDispatcher::instance()->aboutToBlock(); }

    QString Title() const { return Frame()->windowTitle(); }

    // Shortcuts fire only in an active window, so the key test calls this before its first key. A
    // failed assertion here leaves just this helper; the calling test runs on.
    void ActivateWindow()
    {
        Frame()->show();
        QApplication::setActiveWindow(Frame());
        ASSERT_TRUE(QTest::qWaitForWindowActive(Frame()));
    }

    // A file that cannot be opened reads as empty, so a missing file and an empty one look the
    // same to the caller.
    QByteArray Contents(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Opening for writing empties a file that already exists. The data is flushed when the QFile
    // goes out of scope, so it is complete on disk by the time the caller goes on.
    void WriteText(const QString& path, const char* pszText)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pszText);
    }
};

TEST_F(ViewSaveFollowsTest, TheCaptionNamesTheFileAndMarksUnsavedEdits)
{
    EXPECT_EQ(Title(), QStringLiteral("Quorrel - 0.2.7α")) << "no image";
    const QString path = WritePattern(QStringLiteral("photo.png"), 20, 10);
    OpenEdit(path);
    EXPECT_EQ(Title(), QStringLiteral("photo.png — Quorrel"));
    MakeEdit(1, 1, 0x22);
    // Opening and saving update the caption at once, but an edit shows its mark only after this
    // idle pass.
    Idle();
    EXPECT_EQ(Title(), QStringLiteral("*photo.png — Quorrel"));
    View()->OnFileSave();
    EXPECT_EQ(Title(), QStringLiteral("photo.png — Quorrel"));
    View()->OnEditUndo();
    Idle();
    EXPECT_EQ(Title(), QStringLiteral("*photo.png — Quorrel")) << "an undo is an edit too";

    // Saved under another name: the caption follows the file.
    m_prompt.m_paths.push_back(FilePath(QStringLiteral("copy.jpg")));
    View()->OnFileSaveAs();
    EXPECT_EQ(Title(), QStringLiteral("copy.jpg — Quorrel"));

    // A file that cannot be opened changes nothing.
    WriteText(FilePath(QStringLiteral("bad.png")), "not a picture");
    OpenEdit(FilePath(QStringLiteral("bad.png")));
    // The idle pass gives a late caption change its chance to appear before the check that nothing
    // changed.
    Idle();
    EXPECT_EQ(Title(), QStringLiteral("copy.jpg — Quorrel"));
}

TEST_F(ViewSaveFollowsTest, SaveWritesTheOpenedFileWhereItsFormatCanBeWritten)
{
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(0x336699);
    const QString ico = FilePath(QStringLiteral("icon.ico"));
    ASSERT_TRUE(icon.save(ico, "ICO"));
    // The icon row below rests on this: were there an encoder for the name, Save would write the
    // file instead of asking.
    ASSERT_FALSE(HasEncoder(MimeTypeForFileName("icon.ico")));
    // Rows with bWritten set leave the last two fields unused. The icon row expects its own folder
    // and base name with the extension turned into bmp, and filter 0, meaning none chosen.
    const struct {
        QString path;
        bool bWritten; // else Save asks as Save As does
        QString proposal;
        int nFilterIndex;
    } cases[] = {
        {WritePattern(QStringLiteral("a.png"), 20, 10), true, {}, 0},
        {WritePattern(QStringLiteral("b.jpg"), 20, 10), true, {}, 0},
        {WritePattern(QStringLiteral("c.jpeg"), 20, 10), true, {}, 0},
        {WritePattern(QStringLiteral("d.bmp"), 20, 10), true, {}, 0},
        {ico, false, FilePath(QStringLiteral("icon.bmp")), 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path.toStdString());
        OpenEdit(test.path);
        ASSERT_NE(View()->m_pEdit, nullptr);
        MakeEdit(2, 3, 0x7F);
        // The edit is still only in memory, so these are the bytes as opened; a difference after
        // Save proves that the file was written.
        const QByteArray before = Contents(test.path);
        m_prompt.m_fileDialogs.clear();
        m_prompt.m_messages.clear();
        View()->OnFileSave();
        EXPECT_TRUE(m_prompt.m_messages.empty());
        if (test.bWritten) {
            EXPECT_TRUE(m_prompt.m_fileDialogs.empty()) << "nothing more asked";
            EXPECT_NE(Contents(test.path), before);
            auto pSaved = LoadImageFile(test.path.toStdString());
            ASSERT_NE(pSaved, nullptr);
            EXPECT_EQ(pSaved->GetWidth(), 20);
            // Only the lossless formats must return the edited pixel exactly; JPEG may shift 0x7F
            // a little, so for it the width is all that is compared.
            if (test.path.endsWith(QStringLiteral(".png")) || test.path.endsWith(QStringLiteral(".bmp"))) {
                EXPECT_EQ(pSaved->GetBlue(2, 3), 0x7F);
            }
            EXPECT_FALSE(View()->m_bEditModified);
            // The save path holds a name chosen through Save As; writing back to the opened file
            // must not set it.
            EXPECT_TRUE(View()->m_strSavePath.isEmpty()) << "no name was chosen";
        } else {
            ASSERT_FALSE(m_prompt.m_fileDialogs.empty());
            EXPECT_FALSE(m_prompt.m_fileDialogs[0].bOpen);
            EXPECT_EQ(m_prompt.m_fileDialogs[0].fileName, test.proposal);
            EXPECT_EQ(m_prompt.m_fileDialogs[0].nFilterIndex, test.nFilterIndex);
            // No path was queued, so the dialog was cancelled: the file keeps its bytes and the
            // edit still counts as unsaved.
            EXPECT_EQ(Contents(test.path), before) << "cancelled";
            EXPECT_TRUE(View()->m_bEditModified);
        }
    }
}

TEST_F(ViewSaveFollowsTest, SaveAsProposesTheFilesFolderNameAndFilter)
{
    // A subfolder makes the check on the proposed path cover the folder as well as the name.
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("sub")));
    // Filter indexes count from 1, with both JPEG and both TIFF spellings sharing one. The
    // upper-case JPEG row shows that the extension is matched without regard to case.
    const struct {
        const char* pszName;
        int nFilterIndex;
    } cases[] = {{"sub/p.bmp", 1}, {"sub/p.jpg", 2}, {"sub/p.JPEG", 2}, {"sub/p.png", 3},
                 {"sub/p.gif", 4}, {"sub/p.tif", 5}, {"sub/p.tiff", 5}, {"sub/p.webp", 6}};
    for (const auto& test : cases) {
        const QString path = WritePattern(QString::fromLatin1(test.pszName), 8, 6);
        OpenEdit(path);
        m_prompt.m_fileDialogs.clear();
        View()->OnFileSaveAs();
        ASSERT_EQ(m_prompt.m_fileDialogs.size(), 1u) << test.pszName;
        EXPECT_EQ(m_prompt.m_fileDialogs[0].fileName, path);
        EXPECT_EQ(m_prompt.m_fileDialogs[0].nFilterIndex, test.nFilterIndex) << test.pszName;
        EXPECT_EQ(m_prompt.m_fileDialogs[0].defExt, QStringLiteral("bmp"));
    }
    // A name whose extension cannot be written: the name as a BMP, no filter chosen.
    const QString tmf = FilePath(QStringLiteral("sub/t.tmf"));
    // Only the name changes; the bytes stay PNG, so the image still opens although its extension
    // has no filter.
    ASSERT_TRUE(QFile::rename(WritePattern(QStringLiteral("sub/t.png"), 8, 6), tmf));
    OpenEdit(tmf);
    m_prompt.m_fileDialogs.clear();
    View()->OnFileSaveAs();
    ASSERT_EQ(m_prompt.m_fileDialogs.size(), 1u);
    EXPECT_EQ(m_prompt.m_fileDialogs[0].fileName, FilePath(QStringLiteral("sub/t.bmp")));
    EXPECT_EQ(m_prompt.m_fileDialogs[0].nFilterIndex, 0);
}

TEST_F(ViewSaveFollowsTest, SaveAsAsksBeforeReplacingAFile)
{
    OpenEdit(WritePattern(QStringLiteral("edit.png"), 8, 6));
    const QString existing = FilePath(QStringLiteral("keep.png"));
    WriteText(existing, "precious");
    const QString question = QStringLiteral("keep.png は既に存在します。置き換えますか？");

    // No: the file stays and the dialog comes again with that name; a new name is written.
    m_prompt.m_nMessageAnswer = IDNO;
    m_prompt.m_fileDialogs.clear();
    // The first dialog takes keep.png, which the No answer refuses; the second takes fresh.png.
    // That one does not exist yet, so a single question is expected for the two dialogs.
    m_prompt.m_paths = {existing, FilePath(QStringLiteral("fresh.png"))};
    View()->OnFileSaveAs();
    EXPECT_EQ(m_prompt.Texts(), QStringList{question});
    EXPECT_EQ(Contents(existing), QByteArray("precious"));
    ASSERT_EQ(m_prompt.m_fileDialogs.size(), 2u);
    EXPECT_EQ(m_prompt.m_fileDialogs[1].fileName, existing);
    EXPECT_EQ(m_prompt.m_fileDialogs[1].nFilterIndex, 3);
    EXPECT_TRUE(LoadImageFile(FilePath(QStringLiteral("fresh.png")).toStdString()));
    EXPECT_EQ(View()->m_strSavePath, FilePath(QStringLiteral("fresh.png")));

    // No, then the dialog cancelled: nothing written, the save name as it was.
    m_prompt.m_messages.clear();
    // Just one path is queued: after the No, the dialog that comes again finds none and is
    // cancelled.
    m_prompt.m_paths = {existing};
    View()->OnFileSaveAs();
    EXPECT_EQ(m_prompt.Texts(), QStringList{question});
    EXPECT_EQ(Contents(existing), QByteArray("precious"));
    EXPECT_EQ(View()->m_strSavePath, FilePath(QStringLiteral("fresh.png")));

    // Yes: replaced.
    m_prompt.m_messages.clear();
    m_prompt.m_nMessageAnswer = IDYES;
    m_prompt.m_paths = {existing};
    View()->OnFileSaveAs();
    EXPECT_EQ(m_prompt.Texts(), QStringList{question});
    // The first four bytes of the PNG signature show that the text was replaced by a real image.
    EXPECT_EQ(Contents(existing).left(4), QByteArray("\x89PNG"));
    EXPECT_EQ(View()->m_strSavePath, existing);

    // Save to the known name asks nothing.
    m_prompt.m_messages.clear();
    MakeEdit(0, 0, 1);
    // The file exists, but its name was already confirmed in Save As, so no question is due.
    View()->OnFileSave();
    EXPECT_TRUE(m_prompt.m_messages.empty());
}

TEST_F(ViewSaveFollowsTest, TheDesktopsUsualKeys)
{
    ActivateWindow();
    const QString path = WritePattern(QStringLiteral("edit.png"), 8, 6);
    OpenEdit(path);

    // Ctrl+Shift+S: Save As, even with the opened file to save to.
    m_prompt.m_fileDialogs.clear();
    QTest::keyClick(Frame(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(m_prompt.m_fileDialogs.size(), 1u);
    EXPECT_FALSE(m_prompt.m_fileDialogs[0].bOpen);
    // Ctrl+S: the opened file, no dialog.
    MakeEdit(1, 1, 9);
    // The list is not cleared after the Save As above, so a count still at 1 means that Ctrl+S
    // opened no dialog.
    QTest::keyClick(Frame(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(m_prompt.m_fileDialogs.size(), 1u);
    EXPECT_FALSE(View()->m_bEditModified);

    // Ctrl+Shift+Z and Ctrl+Y redo.
    for (const auto modifiers :
         {Qt::ControlModifier | Qt::ShiftModifier, Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        // Saving keeps the undo history: each round takes the edit back to the pattern's blue,
        // then one of the two redo keys restores the 9.
        QTest::keyClick(Frame(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(View()->m_pEdit->GetBlue(1, 1), PatternColour(1, 1) & 0xFF);
        const Qt::Key eKey = modifiers & Qt::ShiftModifier ? Qt::Key_Z : Qt::Key_Y;
        QTest::keyClick(Frame(), eKey, modifiers);
        EXPECT_EQ(View()->m_pEdit->GetBlue(1, 1), 9);
    }

    // Ctrl+Q: the usual question about unsaved edits; Cancel stays, No closes.
    m_prompt.m_messages.clear();
    m_prompt.m_nMessageAnswer = IDCANCEL;
    // The undo and redo after the save count as edits again, so closing has something to ask
    // about.
    QTest::keyClick(Frame(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(Frame()->isVisible());
    EXPECT_EQ(m_prompt.Texts(), QStringList{QStringLiteral("編集画像は保存されていません。保存しますか？")});
    m_prompt.m_nMessageAnswer = IDNO;
    QTest::keyClick(Frame(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(Frame()->isVisible());
}

} // namespace
