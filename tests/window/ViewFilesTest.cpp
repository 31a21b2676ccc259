// The file commands through the menu, the buttons and the keys: opening the
// edit and wall images (and files that are not images), Save and Save As.
#include "EditingFixture.h"

#include "../files/HostileFiles.h"
#include "../files/TempFolder.h"

#include "image/files/FileFaults.h"
#include "image/files/MemoryAdmission.h"
#include "platform/Controls.h"
#include "view/FileErrorText.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Drives the file commands the way a user reaches them and checks the images, the history and the
// messages that result. The fixture's prompt stands in for the dialogs: a queued path answers the
// next file dialog, an empty queue counts as cancelling, and requests and messages are recorded
// for checking. BusyState puts the view into a state with everything in use; Snapshot and
// ExpectUnchanged then show that a failed open left it alone. The save tests look at the first
// bytes of the written file to tell its format, and use injected file faults to provoke errors.
QByteArray FileStart(const QString& path, int nBytes)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, so IsBmp and IsJpeg simply answer no for
    // it.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(nBytes);
}

bool IsBmp(const QString& path)
{
    // A BMP file begins with these two letters, whatever its name says.
    return FileStart(path, 2) == QByteArray("BM");
}

bool IsJpeg(const QString& path)
{
    // A JPEG file begins with the start-of-image marker FF D8, and the next marker starts with FF.
    return FileStart(path, 3) == QByteArray("\xFF\xD8\xFF");
}

class ViewFilesTest : public CEditingTest {
  protected:
    // The view's state that a failed open must leave alone.
    struct CState {
        // Copies and not pointers to the view's images, so that a change made in place shows up in
        // the comparison.
        std::unique_ptr<CImageBuffer> pEdit, pApplied, pDisplay, pWallLayer, pWall;
        int nRectSelection, nFreeSelection, nFreePoints;
        CPoint ptWallOffset;
        bool bCanUndo, bCanRedo, bApplied;
        int32_t nHistoryCurrent, nHistoryLast;
    };

    static std::unique_ptr<CImageBuffer> CopyOrNull(const CImageBuffer* p)
    {
        return p ? CImageBuffer::CreateCopy(*p) : nullptr;
    }

    CState Snapshot() const
    {
        const CMosvelView& view = *View();
        // Fills the members by position, so this list must keep the order in which CState declares
        // them.
        return {CopyOrNull(view.m_pEdit.get()),
                CopyOrNull(view.m_pApplied.get()),
                CopyOrNull(view.m_pDisplay.get()),
                CopyOrNull(view.m_pWallLayer.get()),
                CopyOrNull(view.m_pWall.get()),
                view.m_nRectSelection,
                view.m_nFreeSelection,
                view.m_nFreePoints,
                view.m_ptWallOffset,
                view.m_bCanUndo,
                view.m_bCanRedo,
                view.m_bApplied,
                view.m_pHistory->GetCurrent(),
                view.m_pHistory->GetLast()};
    }

    static void ExpectSameImage(const std::unique_ptr<CImageBuffer>& a,
                                const std::unique_ptr<CImageBuffer>& b)
    {
        // Stops unless both are null or neither is, which makes reading *b below valid. The
        // assertion leaves just this helper, and the caller goes on with its other checks.
        ASSERT_EQ(a == nullptr, b == nullptr);
        if (a) {
            EXPECT_TRUE(SamePixels(*a, *b));
        }
    }

    void ExpectUnchanged(const CState& before) const
    {
        // Takes a second snapshot and compares member by member. A new member of CState must be
        // added here and in Snapshot, or it goes unchecked.
        const CState after = Snapshot();
        ExpectSameImage(before.pEdit, after.pEdit);
        ExpectSameImage(before.pApplied, after.pApplied);
        ExpectSameImage(before.pDisplay, after.pDisplay);
        ExpectSameImage(before.pWallLayer, after.pWallLayer);
        ExpectSameImage(before.pWall, after.pWall);
        EXPECT_EQ(before.nRectSelection, after.nRectSelection);
        EXPECT_EQ(before.nFreeSelection, after.nFreeSelection);
        EXPECT_EQ(before.nFreePoints, after.nFreePoints);
        EXPECT_EQ(before.ptWallOffset.x, after.ptWallOffset.x);
        EXPECT_EQ(before.ptWallOffset.y, after.ptWallOffset.y);
        EXPECT_EQ(before.bCanUndo, after.bCanUndo);
        EXPECT_EQ(before.bCanRedo, after.bCanRedo);
        EXPECT_EQ(before.bApplied, after.bApplied);
        EXPECT_EQ(before.nHistoryCurrent, after.nHistoryCurrent);
        EXPECT_EQ(before.nHistoryLast, after.nHistoryLast);
    }

    // A state with everything in use: an edit pending and recorded, both
    // selections, a wall at an offset.
    void BusyState()
    {
        // The order matters: opening a wall sets the offset back to zero, so the offset is set
        // after it, and the layer is rebuilt after that because it depends on the offset.
        // UpdateDisplay comes last to bring both the edit and the selection into the display.
        OpenEdit(WritePattern(QStringLiteral("edit.png"), 40, 30));
        OpenWall(WritePattern(QStringLiteral("wall.png"), 50, 45, 9));
        CMosvelView& view = *View();
        view.m_ptWallOffset = {5, 7};
        view.RebuildWallLayer();
        // Leaves an edit that can be undone and is not yet applied, so a failed open that reset
        // the history or the pending state would be noticed.
        MakeEdit(1, 2, 0xAB);
        view.m_bEditModified = false; // as if saved: opening asks nothing first
        view.m_nRectSelection = 2;
        view.m_rcSelection = {2, 2, 10, 10};
        view.m_pFreePoints =
            std::make_unique<std::vector<CPoint>>(std::vector<CPoint>{{1, 1}, {8, 1}, {4, 6}});
        view.m_nFreePoints = 3;
        view.m_nFreeSelection = 2;
        view.UpdateDisplay();
    }

    CDrawingSurface* Preview() const
    {
        // Gives null if the control is missing or of another type. The callers use the result
        // without checking it.
        return dynamic_cast<CDrawingSurface*>(Frame()->m_wndMainBar->GetDlgItem(IDC_WALL_PREVIEW));
    }
};

TEST_F(ViewFilesTest, OpeningAnEditImageStartsAfresh)
{
    BusyState();
    CMosvelView& view = *View();
    const QString path = WritePattern(QStringLiteral("next.bmp"), 900, 700, 3);
    m_prompt.m_paths.push_back(path);
    // From the button, as a person would.
    Click(Frame()->m_wndMainBar, IDC_OPEN_EDIT_BUTTON);

    ASSERT_EQ(view.m_pEdit->GetWidth(), 900);
    ASSERT_EQ(view.m_pEdit->GetHeight(), 700);
    // The expected pixels are read back from the file, so the test compares with what the loader
    // delivers.
    auto pExpected = LoadImageFile(path.toStdString());
    EXPECT_TRUE(SamePixels(*view.m_pEdit, *pExpected));
    EXPECT_TRUE(SamePixels(*view.m_pApplied, *pExpected));
    // Two separate buffers: edits go into one, and the other must keep the state to go back to.
    EXPECT_NE(view.m_pApplied.get(), view.m_pEdit.get());
    EXPECT_EQ(view.m_nRectSelection, 0);
    EXPECT_EQ(view.m_nFreeSelection, 0);
    EXPECT_EQ(view.m_pFreePoints, nullptr);
    EXPECT_TRUE(view.m_bApplied);
    // The button follows the state: with nothing pending there is nothing to apply.
    EXPECT_FALSE(Frame()->m_wndMainBar->GetDlgItem(IDC_APPLY_EDIT)->isEnabled());
    EXPECT_FALSE(view.m_bCanUndo);
    EXPECT_FALSE(view.m_bCanRedo);
    // The old steps are gone. Index 0 is the sole snapshot and holds the new image, so undo cannot
    // lead back to the image before.
    EXPECT_EQ(view.m_pHistory->GetLast(), 0);
    EXPECT_TRUE(SamePixels(*view.m_pHistory->GetSnapshot(0)->ToImage(), *pExpected));
    // The display shows the new image (no selection outline any more).
    EXPECT_TRUE(SamePixels(*view.m_pDisplay, *pExpected));
    // The scroll bars follow the new size.
    EXPECT_EQ(view.m_pHScroll->GetScrollInfo().nMax, 900);
    EXPECT_EQ(view.m_pVScroll->GetScrollInfo().nMax, 700);
    // The bar is usable while the image is wider than the view less 17 pixels: 900 - 800 + 17 =
    // 117 for a view 800 wide enables it, while a view 917 wide gives 0 and disables it.
    EXPECT_EQ(view.m_pHScroll->isEnabled(), 900 - view.width() + 17 > 0);
    // Opened again with the wall shown through: the display is the image with the wall at half strength.
    view.m_bWallBlend = true;
    ASSERT_TRUE(view.OpenEditImageFile(path));
    auto pBlended = CImageBuffer::CreateCopy(*pExpected);
    // Blends the wall layer at 128 into a copy of the expected image, the picture the display must
    // hold.
    pBlended->BlendFrom(*view.m_pWallLayer, 0, 0, 0, 0, 900, 700, 128);
    EXPECT_TRUE(SamePixels(*view.m_pDisplay, *pBlended));
    // The wall goes into the display alone. If it reached the edit or applied image, a save would
    // write it into the file.
    EXPECT_TRUE(SamePixels(*view.m_pEdit, *pExpected));
    EXPECT_TRUE(SamePixels(*view.m_pApplied, *pExpected));

    // The wall keeps its offset: layer pixel (x, y) is wall pixel (x + 5, y + 7), black beyond.
    EXPECT_EQ(view.m_ptWallOffset.x, 5);
    EXPECT_EQ(view.m_ptWallOffset.y, 7);
    // The layer takes the size of the edit image, not of the wall.
    ASSERT_EQ(view.m_pWallLayer->GetWidth(), 900);
    for (int y = 0; y < 60; y += 3)
        for (int x = 0; x < 60; x += 3) {
            // The wall is 50 x 45, so the layer is covered up to column 44 and row 37. Layer pixel
            // (42, 36) shows wall pixel (47, 43), while (45, 0) would need wall column 50 and is
            // black. The loops run to 60 to reach both kinds.
            const bool bCovered = x + 5 < 50 && y + 7 < 45;
            EXPECT_EQ(view.m_pWallLayer->GetBlue(x, y), bCovered ? view.m_pWall->GetBlue(x + 5, y + 7) : 0);
            EXPECT_EQ(view.m_pWallLayer->GetGreen(x, y), bCovered ? view.m_pWall->GetGreen(x + 5, y + 7) : 0);
        }
}

// A large image's copies share its decoded pages; while the window is idle
// the edit image and the display take pages of their own, bytes unchanged,
// and every image still holds the file's pixels.
TEST_F(ViewFilesTest, AfterALargeOpenTheIdleWindowGivesTheImagesTheirOwnPages)
{
    CMosvelView& view = *View();
    const QString path = WritePattern(QStringLiteral("large.bmp"), 1100, 700, 5);
    ASSERT_TRUE(view.OpenEditImageFile(path));
    const auto pExpected = LoadImageFile(path.toStdString());
    // An open that fails keeps the images, and the work on them goes on.
    const QString notAnImage = FilePath(QStringLiteral("notes.png"));
    {
        QFile file(notAnImage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("these are words, not pixels\n");
    }
    // Whether work is still waiting at this point is not assumed. The failed open must merely
    // leave the answer as it was.
    const bool bPrefaulting = view.IsPrefaulting();
    EXPECT_FALSE(view.OpenEditImageFile(notAnImage));
    EXPECT_EQ(view.IsPrefaulting(), bPrefaulting);
    // The bound lets the test fail at the check below instead of hanging if the idle work never
    // finishes.
    for (int turn = 0; turn < 10000 && view.IsPrefaulting(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(view.IsPrefaulting());
    EXPECT_TRUE(SamePixels(*view.m_pEdit, *pExpected));
    EXPECT_TRUE(SamePixels(*view.m_pDisplay, *pExpected));
    EXPECT_TRUE(SamePixels(*view.m_pApplied, *pExpected));
    EXPECT_TRUE(SamePixels(*view.m_pHistory->GetSnapshot(0)->ToImage(), *pExpected));
    // Written now, the edit image alone changes.
    view.m_pEdit->Fill(0x102030);
    // If the edit image still shared memory that a write goes through to, the colour filled in
    // above would appear in one of these images.
    EXPECT_TRUE(SamePixels(*view.m_pApplied, *pExpected));
    EXPECT_TRUE(SamePixels(*view.m_pDisplay, *pExpected));
    EXPECT_TRUE(SamePixels(*view.m_pHistory->GetSnapshot(0)->ToImage(), *pExpected));
}

TEST_F(ViewFilesTest, MenuKeyAndToolBarReachTheOpenCommand)
{
    const QString path = WritePattern(QStringLiteral("a.png"), 8, 6);
    m_prompt.m_paths.push_back(path);
    ChooseMenuItem(ID_FILE_OPEN);
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 8);
    m_prompt.m_paths.push_back(WritePattern(QStringLiteral("b.png"), 9, 6));
    // Qt delivers shortcuts to the active window, so the frame must be active before the keys are
    // sent.
    Frame()->activateWindow();
    QTest::keyClick(Frame(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 9);
    m_prompt.m_paths.push_back(WritePattern(QStringLiteral("w.png"), 11, 6));
    QTest::keyClick(Frame(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_NE(View()->m_pWall, nullptr);
    EXPECT_EQ(View()->m_pWall->GetWidth(), 11);

    // Save from the key and from the tool bar, once a name is known.
    View()->m_strSavePath = FilePath(QStringLiteral("k.png"));
    View()->m_strSaveExt = QStringLiteral("png");
    QTest::keyClick(Frame(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QFile::exists(FilePath(QStringLiteral("k.png"))));
    // Removed so that the next check proves a second write, this one from the tool bar.
    QFile::remove(FilePath(QStringLiteral("k.png")));
    // Brings the action's enabled state up to date first; triggering a disabled QAction does
    // nothing.
    Frame()->UpdateControlBars();
    Frame()->FindToolBarAction(ID_FILE_SAVE)->trigger();
    EXPECT_TRUE(QFile::exists(FilePath(QStringLiteral("k.png"))));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "every wait cursor was taken down";
}

TEST_F(ViewFilesTest, OpeningInTheSizeModeFillsTheSizeBoxes)
{
    // Entered before anything is open, so the boxes must be filled by the opening itself and not
    // by the change of mode.
    Click(Frame()->m_wndModeBar, IDC_MODE_SIZE);
    OpenEdit(WritePattern(QStringLiteral("e.png"), 37, 21));
    EXPECT_EQ(SizeBar()->GetWindowText(IDC_EDIT_WIDTH), QStringLiteral("37"));
    EXPECT_EQ(SizeBar()->GetWindowText(IDC_EDIT_HEIGHT), QStringLiteral("21"));
    OpenWall(WritePattern(QStringLiteral("w.png"), 52, 44));
    EXPECT_EQ(SizeBar()->GetWindowText(IDC_WALL_WIDTH), QStringLiteral("52"));
    EXPECT_EQ(SizeBar()->GetWindowText(IDC_WALL_HEIGHT), QStringLiteral("44"));
    EXPECT_EQ(View()->m_nMode, 2);
    EXPECT_TRUE(SizeBar()->isVisibleTo(Frame()));
}

TEST_F(ViewFilesTest, TheOpenDialogAsksForExistingImageFiles)
{
    View()->OnOpenEditImage();
    View()->OnOpenWallImage();
    ASSERT_EQ(m_prompt.m_fileDialogs.size(), 2u);
    for (const CFileDialogRequest& request : m_prompt.m_fileDialogs) {
        EXPECT_TRUE(request.bOpen);
        EXPECT_TRUE(request.defExt.isEmpty());
        EXPECT_TRUE(request.fileName.isEmpty());
        EXPECT_EQ(request.nFlags, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST);
        CFileDialog dialog(true, request.defExt, request.fileName, request.nFlags, request.filter);
        EXPECT_EQ(dialog.GetQtNameFilters(),
                  (QStringList{QStringLiteral("画像ファイル (*.bmp *.jpg *.jpeg *.png *.gif *.tif *.tiff "
                                              "*.webp *.avif *.heic *.heif *.jxl *.tga *.psd *.ico)"),
                               QStringLiteral("全てのファイル (*)")}));
    }
    // Cancelled: nothing happened.
    EXPECT_EQ(View()->m_pEdit, nullptr);
    EXPECT_EQ(View()->m_pWall, nullptr);
    EXPECT_TRUE(m_prompt.m_messages.empty());
}

TEST_F(ViewFilesTest, AFileThatIsNotAnImageChangesNothingAndSaysWhy)
{
    BusyState();
    const QString path = FilePath(QStringLiteral("notes.png"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("these are words, not pixels\n");
    }
    struct CCase {
        QString path;
        bool bWall;
    };
    const CCase cases[] = {
        {path, false},
        {path, true},
        {FilePath(QStringLiteral("vanished.png")), false},
        {FilePath(QStringLiteral("vanished.png")), true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + (c.bWall ? " wall" : " edit"));
        const CState before = Snapshot();
        const QImage previewBefore = Preview()->GetPicture();
        m_prompt.m_messages.clear();
        if (c.bWall)
            OpenWall(c.path);
        else
            OpenEdit(c.path);
        ASSERT_EQ(m_prompt.m_messages.size(), 1u);
        const QString text = m_prompt.m_messages[0].second;
        EXPECT_TRUE(
            text.startsWith(QStringLiteral("画像を開けませんでした: ") + QFileInfo(c.path).fileName()))
            << text.toStdString();
        EXPECT_GT(text.section(QLatin1Char('\n'), 1).size(), 0) << "a reason follows";
        ExpectUnchanged(before);
        EXPECT_EQ(Preview()->GetPicture(), previewBefore);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_NE(m_prompt.Texts()[0], QString());
    EXPECT_TRUE(SamePixels(*View()->m_pEdit,
                           *View()->m_pHistory->GetSnapshot(View()->m_pHistory->GetCurrent())->ToImage()));
}

// With the memory available given by the environment: files that tell their
// size are refused before any decoding, with the figures, and nothing changes.
TEST_F(ViewFilesTest, AnImageThatDoesNotFitInMemoryIsRefusedWithTheFigures)
{
    BusyState();
    // Headers only: nothing here could be decoded, so any refusal comes before decoding.
    const QString edit = FilePath(QStringLiteral("huge.png"));
    const QString wall = FilePath(QStringLiteral("tiny-bomb.gif"));
    WriteFileBytes(edit.toStdString(), hostile::PngHeaderOnly(16000, 15938));
    WriteFileBytes(wall.toStdString(), hostile::TinyGif(16000, 16000));
    const struct {
        QString path;
        bool bWall;
        const char* available;
        QString message;
    } cases[] = {
        // Five images of 1.02 GB each.
        {edit, false, "3200000000",
         QStringLiteral("画像が大きすぎて開けません（必要なメモリ 5.1 GB、空き 3.2 GB）")},
        // The wall (giflib decodes into it).
        {wall, true, "900000000",
         QStringLiteral("画像が大きすぎて開けません（必要なメモリ 1.0 GB、空き 0.9 GB）")},
        {edit, true, "0", QStringLiteral("画像が大きすぎて開けません（必要なメモリ 1.0 GB、空き 0.0 GB）")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.available);
        const CState before = Snapshot();
        m_prompt.m_messages.clear();
        qputenv(kAvailableMemoryVariable, c.available);
        if (c.bWall)
            OpenWall(c.path);
        else
            OpenEdit(c.path);
        qunsetenv(kAvailableMemoryVariable);
        ASSERT_EQ(m_prompt.m_messages.size(), 1u);
        EXPECT_EQ(m_prompt.m_messages[0].second, c.message);
        ExpectUnchanged(before);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // Room for exactly the five copies of a small image: it opens.
    qputenv(kAvailableMemoryVariable, QByteArray::number(40 * 30 * 4 * 5));
    OpenEdit(WritePattern(QStringLiteral("small.png"), 40, 30));
    qunsetenv(kAvailableMemoryVariable);
    ASSERT_TRUE(View()->m_pEdit);
    EXPECT_EQ(View()->m_pEdit->GetWidth(), 40);
}

TEST_F(ViewFilesTest, ReasonsAreNamedInJapanese)
{
    const QString notImage = FilePath(QStringLiteral("x.bmp"));
    {
        QFile file(notImage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Begins with the BMP letters, so a look at the first two bytes would take it for a
        // picture; reading on has to fail.
        file.write("BM but nothing more");
    }
    OpenEdit(notImage);
    OpenEdit(FilePath(QStringLiteral("missing.png")));
    // Both messages are kept in order. A damaged file and a missing one must give different
    // reasons.
    ASSERT_EQ(m_prompt.m_messages.size(), 2u);
    EXPECT_EQ(
        m_prompt.m_messages[0].second,
        QStringLiteral("画像を開けませんでした: x.bmp\n画像ファイルではないか、読み込めない形式です。"));
    EXPECT_EQ(m_prompt.m_messages[1].second,
              QStringLiteral("画像を開けませんでした: missing.png\nファイルが見つかりません。"));
}

TEST_F(ViewFilesTest, OpeningAWallImageResetsTheOffsetAndDrawsThePreview)
{
    OpenEdit(WritePattern(QStringLiteral("edit.png"), 40, 30));
    MakeEdit(1, 1, 0x55);
    // A leftover offset that the opening has to reset to zero.
    View()->m_ptWallOffset = {5, 7};
    const int32_t nHistoryLast = View()->m_pHistory->GetLast();

    // A wall of four coloured quarters.
    auto pWall = CImageBuffer::CreateBlankImage(200, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            // The bytes run blue, green, red. Blue marks the left half, green the top half, and
            // red is 0x80 throughout, so each quarter has its own colour and a flipped or mirrored
            // preview would show.
            uint8_t* p = pWall->GetRow(y) + x * 4;
            p[0] = x < 100 ? 0xFF : 0;
            p[1] = y < 50 ? 0xFF : 0;
            p[2] = 0x80;
        }
    const QString path = FilePath(QStringLiteral("wall.bmp"));
    // Written as a BMP, which keeps the colours exactly, so the comparisons below need no
    // tolerance.
    ASSERT_EQ(SaveToFile(*pWall, path.toStdString(), "image/bmp", 80), ESaveError::None);
    m_prompt.m_paths.push_back(path);
    Click(Frame()->m_wndMainBar, IDC_OPEN_WALL_BUTTON);

    CMosvelView& view = *View();
    ASSERT_NE(view.m_pWall, nullptr);
    EXPECT_EQ(view.m_ptWallOffset.x, 0);
    EXPECT_EQ(view.m_ptWallOffset.y, 0);
    EXPECT_EQ(view.m_pWallLayer->GetBlue(0, 0), 0xFF);
    // The last pixel of the 40 x 30 layer: the wall reaches over the whole edit image.
    EXPECT_EQ(view.m_pWallLayer->GetRed(39, 29), 0x80);
    // History, pending edit and edit image untouched.
    EXPECT_EQ(view.m_pHistory->GetLast(), nHistoryLast);
    EXPECT_TRUE(view.m_bCanUndo);
    EXPECT_FALSE(view.m_bApplied);
    EXPECT_EQ(view.m_pEdit->GetBlue(1, 1), 0x55);

    // The whole wall squeezed inside the frame's one-pixel ring, and painted whenever the control is.
    CDrawingSurface* pPreview = Preview();
    const QImage picture = pPreview->GetPicture();
    // The ring takes one pixel on either side, hence 2 less in both directions.
    ASSERT_EQ(picture.size(), QSize(pPreview->width() - 2, pPreview->height() - 2));
    EXPECT_EQ(picture, StretchImage(*pWall, picture.width(), picture.height(), 0, 0, 200, 100, 0));
    const QImage shown = pPreview->grab().toImage();
    const int cw = pPreview->width();
    const int ch = pPreview->height();
    // The picture fills columns 1 to cw - 2, so 2 and cw - 3 lie one pixel inside it, clear of the
    // ring. The same holds for the rows.
    EXPECT_EQ(shown.pixel(2, 2) & 0xFFFFFF, 0x80FFFFu);           // top left: blue and green
    EXPECT_EQ(shown.pixel(cw - 3, 2) & 0xFFFFFF, 0x80FF00u);      // top right: green
    EXPECT_EQ(shown.pixel(2, ch - 3) & 0xFFFFFF, 0x8000FFu);      // bottom left: blue
    EXPECT_EQ(shown.pixel(cw - 3, ch - 3) & 0xFFFFFF, 0x800000u); // bottom right: red only
}

TEST_F(ViewFilesTest, SaveBeforeAnySaveAsRunsSaveAsAndThenWritesWithoutADialog)
{
    // Without an edit image neither asks anything.
    View()->OnFileSave();
    View()->OnFileSaveAs();
    EXPECT_TRUE(m_prompt.m_fileDialogs.empty());

    // Opened from a file whose extension has no encoder: Save asks for a name,
    // proposing the file's own name as a BMP, the first filter's format.
    const QString tmf = FilePath(QStringLiteral("edit.tmf"));
    ASSERT_TRUE(QFile::rename(WritePattern(QStringLiteral("edit.png"), 40, 30), tmf));
    OpenEdit(tmf);
    m_prompt.m_fileDialogs.clear();
    const QString target = FilePath(QStringLiteral("a.jpg"));
    m_prompt.m_paths.push_back(target);
    Click(Frame()->m_wndMainBar, IDC_SAVE_BUTTON);
    ASSERT_EQ(m_prompt.m_fileDialogs.size(), 1u);
    const CFileDialogRequest& request = m_prompt.m_fileDialogs[0];
    EXPECT_FALSE(request.bOpen);
    EXPECT_EQ(request.defExt, QStringLiteral("bmp"));
    EXPECT_EQ(request.fileName, FilePath(QStringLiteral("edit.bmp")));
    EXPECT_EQ(request.nFlags & OFN_OVERWRITEPROMPT, 0u) << "no overwrite question";
    CFileDialog dialog(false, request.defExt, request.fileName, request.nFlags, request.filter);
    EXPECT_EQ(dialog.GetQtNameFilters(),
              (QStringList{QStringLiteral("BMP (*.bmp)"), QStringLiteral("JPEG (*.jpg *.jpeg)"),
                           QStringLiteral("PNG (*.png)"), QStringLiteral("GIF (*.gif)"),
                           QStringLiteral("TIFF (*.tiff)"), QStringLiteral("WebP (*.webp)")}));
    EXPECT_TRUE(IsJpeg(target));
    EXPECT_EQ(View()->m_strSavePath, target);
    EXPECT_EQ(View()->m_strSaveExt, QStringLiteral("jpg"));

    // Save again: the same file, no dialog, the current pixels.
    MakeEdit(0, 0, 0);
    QFile::remove(target);
    ChooseMenuItem(ID_FILE_SAVE);
    EXPECT_EQ(m_prompt.m_fileDialogs.size(), 1u);
    EXPECT_TRUE(IsJpeg(target));
    EXPECT_TRUE(m_prompt.m_messages.empty());

    // Opening another edit image keeps the save target.
    OpenEdit(WritePattern(QStringLiteral("other.png"), 12, 10));
    QFile::remove(target);
    View()->OnFileSave();
    EXPECT_TRUE(IsJpeg(target));
    EXPECT_EQ(LoadImageFile(target.toStdString())->GetWidth(), 12);
}

TEST_F(ViewFilesTest, SaveAsTakesTheFormatFromTheName)
{
    OpenEdit(WritePattern(QStringLiteral("edit.png"), 20, 10));
    CMosvelView& view = *View();

    // No extension: the default one, a BMP.
    m_prompt.m_paths.push_back(FilePath(QStringLiteral("plain")));
    view.OnFileSaveAs();
    const QString bmp = FilePath(QStringLiteral("plain.bmp"));
    EXPECT_TRUE(IsBmp(bmp));
    EXPECT_FALSE(QFile::exists(FilePath(QStringLiteral("plain"))));
    EXPECT_EQ(view.m_strSavePath, bmp);
    EXPECT_EQ(view.m_strSaveExt, QStringLiteral("bmp"));
    EXPECT_TRUE(SamePixels(*LoadImageFile(bmp.toStdString()), *view.m_pEdit));

    // Over an existing file of another kind: replaced once the user says so.
    const QString existing = FilePath(QStringLiteral("old.png"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old contents");
    }
    m_prompt.m_paths.push_back(existing);
    m_prompt.m_nMessageAnswer = IDYES;
    view.OnFileSaveAs();
    EXPECT_EQ(FileStart(existing, 4), QByteArray("\x89PNG"));
    EXPECT_EQ(m_prompt.Texts(), QStringList{QStringLiteral("old.png は既に存在します。置き換えますか？")});

    // The menu's Save As too, with "jpeg".
    m_prompt.m_paths.push_back(FilePath(QStringLiteral("b.jpeg")));
    ChooseMenuItem(ID_FILE_SAVE_AS);
    EXPECT_TRUE(IsJpeg(FilePath(QStringLiteral("b.jpeg"))));

    // Cancelled: nothing changes.
    view.OnFileSaveAs();
    EXPECT_EQ(view.m_strSavePath, FilePath(QStringLiteral("b.jpeg")));
}

TEST_F(ViewFilesTest, ASaveThatWritesNothingSaysSoAndKeepsTheChosenName)
{
    OpenEdit(WritePattern(QStringLiteral("edit.png"), 20, 10));
    CMosvelView& view = *View();
    const QString tif = FilePath(QStringLiteral("a.tmf"));
    m_prompt.m_paths.push_back(tif);
    view.OnFileSaveAs();
    EXPECT_FALSE(QFile::exists(tif));
    ASSERT_EQ(m_prompt.m_messages.size(), 1u);
    EXPECT_TRUE(m_prompt.m_messages[0].second.startsWith(QStringLiteral("保存できませんでした: a.tmf\n")));
    EXPECT_EQ(view.m_strSavePath, tif);
    EXPECT_EQ(view.m_strSaveExt, QStringLiteral("tmf"));
    EXPECT_TRUE(m_folder.path() == QFileInfo(tif).path());
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files).size(), 1) << "only edit.png";

    // Save tries the same name again, and says so again.
    view.OnFileSave();
    EXPECT_EQ(m_prompt.m_messages.size(), 2u);
    EXPECT_TRUE(m_prompt.m_fileDialogs.size() == 2u) << "no dialog for Save";

    // A folder that does not exist.
    m_prompt.m_paths.push_back(FilePath(QStringLiteral("no-such-folder/a.png")));
    view.OnFileSaveAs();
    ASSERT_EQ(m_prompt.m_messages.size(), 3u);
    EXPECT_EQ(m_prompt.m_messages[2].second,
              QStringLiteral("保存できませんでした: a.png\nファイルに書き込めません。"));
}

// Why a save failed, in the user's words; the edit stays unsaved. The file
// layer's fault seam stands in for a full disk, a read-only file and a
// read-only drive (the tests run as root, who may write anything).
TEST_F(ViewFilesTest, ASaveThatFailsSaysWhyAndStaysUnsaved)
{
    OpenEdit(WritePattern(QStringLiteral("edit.png"), 20, 10));
    // Changes a pixel, so a save that went through would alter the file and the comparison of its
    // bytes would notice.
    MakeEdit(1, 1, 0x22);
    CMosvelView& view = *View();
    // The target is the file just opened, so there are old contents that a failed save could
    // damage.
    view.m_strSavePath = FilePath(QStringLiteral("edit.png"));
    view.m_strSaveExt = QStringLiteral("png");
    // Reads up to 1048576 bytes, far more than a 20 x 10 picture needs, so this is the whole file.
    const QByteArray before = FileStart(view.m_strSavePath, 1 << 20);
    // Pairs the call that fails with its error code. A full disk, a forbidden write and a
    // read-only drive have texts of their own, while EIO falls back to the general one, the same
    // as for the missing folder in the test above.
    const struct {
        EFileCall eCall;
        int nErrno;
        QString reason;
    } cases[] = {
        {EFileCall::Write, ENOSPC, QStringLiteral("ディスクの空き容量が足りません。")},
        {EFileCall::Access, EACCES, QStringLiteral("書き込みが禁止されています。")},
        {EFileCall::OpenUnnamed, EROFS, QStringLiteral("読み取り専用のドライブには書き込めません。")},
        {EFileCall::Sync, EIO, QStringLiteral("ファイルに書き込めません。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        m_prompt.m_messages.clear();
        SetFileFault(c.eCall, 1, c.nErrno);
        ChooseMenuItem(ID_FILE_SAVE);
        // Cleared before the assertions, so that a failing one cannot leave the fault active for
        // later tests.
        ClearFileFaults();
        ASSERT_EQ(m_prompt.m_messages.size(), 1u);
        EXPECT_EQ(m_prompt.m_messages[0].second,
                  QStringLiteral("保存できませんでした: edit.png\n") + c.reason);
        // The flag must survive the failure: it is what makes the program ask before another image
        // replaces the edit.
        EXPECT_TRUE(view.m_bEditModified);
        // The old file stays byte for byte as it was, even when the failure comes as late as the
        // write or the sync.
        EXPECT_EQ(FileStart(view.m_strSavePath, 1 << 20), before);
    }
    // The texts of the other reasons are as they were.
    EXPECT_EQ(SaveErrorText(ESaveError::EncoderFailed), QStringLiteral("画像を書き出せませんでした。"));
    EXPECT_EQ(SaveErrorText(ESaveError::OutOfMemory), QStringLiteral("メモリが足りません。"));
    EXPECT_EQ(SaveErrorText(ESaveError::PermissionDenied),
              QStringLiteral("このフォルダーに書き込む権限がありません。"));
    // With the faults cleared the same command succeeds and clears the flag, which shows that the
    // failures above came from the faults and not from the setup.
    ChooseMenuItem(ID_FILE_SAVE);
    EXPECT_FALSE(view.m_bEditModified);
}

} // namespace

// A TIFF named .tif opens through the image filter and is written again by
// Save As and Save as a TIFF.
TEST_F(ViewFilesTest, TifFilesOpenAndSaveAsTiff)
{
    const QString path = WritePattern(QStringLiteral("scan.tif"), 24, 18);
    EXPECT_TRUE(FileStart(path, 3) == QByteArray("II*") || FileStart(path, 3) == QByteArray("MM\0", 3));
    OpenEdit(path);
    CMosvelView& view = *View();
    ASSERT_TRUE(view.m_pEdit);
    EXPECT_EQ(view.m_pEdit->GetWidth(), 24);
    View()->OnOpenEditImage(); // the filter offered
    ASSERT_FALSE(m_prompt.m_fileDialogs.empty());
    EXPECT_TRUE(m_prompt.m_fileDialogs.back().filter.contains(QStringLiteral("*.tif;"))) << "the open filter";
    MakeEdit(2, 3, 0x5A);
    const QString copy = FilePath(QStringLiteral("copy.TIF"));
    m_prompt.m_paths.push_back(copy);
    m_prompt.m_messages.clear();
    view.OnFileSaveAs();
    EXPECT_TRUE(m_prompt.m_messages.empty());
    EXPECT_EQ(FileStart(copy, 2), FileStart(path, 2));
    MakeEdit(4, 4, 0x33);
    view.OnFileSave();
    EXPECT_TRUE(m_prompt.m_messages.empty());
    EXPECT_FALSE(view.m_bEditModified);
    auto saved = LoadImageFile(copy.toStdString());
    ASSERT_TRUE(saved);
    EXPECT_TRUE(SamePixels(*saved, *view.m_pEdit));
}
