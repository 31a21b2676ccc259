// Painting with the brush: strokes in both painting sub-modes, the built-in
// masks behind the brush radios and the user brush.
#include "MouseFixture.h"

#include "compose/Brush.h"
#include "image/files/ImageFiles.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Drives the view with simulated presses, moves and commands, then compares the edit image byte
// for byte with a copy painted directly through StampBrush and StrokeBrush. The mask in m_pBrush
// links the two halves of the tests: the brush commands replace it and painting reads it. User
// brushes are written as PNG files into a temporary folder and reach the view through m_prompt,
// which answers the file dialog from its queued paths and records the requests and messages for
// checking.
class ViewBrushTest : public CMouseTest {
  protected:
    // Writes a w x h PNG whose pixels are (x, y, x ^ y) and returns its path.
    QString WriteImage(int w, int h, const QString& name)
    {
        auto image = CImageBuffer::CreateBlankImage(w, h);
        for (int y = 0; y < h; ++y) {
            uint8_t* p = image->GetRow(y);
            for (int x = 0; x < w; ++x, p += 4) {
                // The casts keep the low eight bits, so in a 512 pixel wide image x = 300 gives 44
                // and the first channel repeats every 256 columns.
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = uint8_t(x ^ y);
            }
        }
        const QString path = m_folder.filePath(name);
        // EXPECT, not ASSERT: a fatal assertion returns without a value, which a method returning
        // QString cannot do.
        EXPECT_EQ(SaveToFile(*image, path.toStdString(), "image/png", 80), ESaveError::None);
        return path;
    }

    // Chooses the user brush with the file dialog answered by path ("" cancels).
    void ChooseUserBrush(const QString& path)
    {
        // The path must be queued before the command, because the dialog is answered while the
        // command runs.
        if (!path.isEmpty())
            m_prompt.m_paths.push_back(path);
        Command(IDC_BRUSH_USER);
    }

    // A null brush or a wrong size is a plain false, so callers need no check of their own. The
    // scan covers whole pixels, so the fourth byte of each must be zero as well.
    static bool IsBlackSquare(const CImageBuffer* pBrush, int nSize)
    {
        if (!pBrush || pBrush->GetWidth() != nSize || pBrush->GetHeight() != nSize)
            return false;
        return std::all_of(pBrush->GetBits(), pBrush->GetBits() + pBrush->GetByteCount(),
                           [](uint8_t b) { return b == 0; });
    }

    QTemporaryDir m_folder;
    CFilePrompt m_prompt;
};

TEST_F(ViewBrushTest, StrokeStampsEachNewImagePixelOnceAndRecordsOneStep)
{
    // Sub-mode 2 paints from the applied image and 3 from the wall layer; everything else about
    // the stroke must be the same.
    for (int nSubMode : {2, 3}) {
        SCOPED_TRACE(nSubMode);
        LoadEdit(100, 80);
        LoadWall(100, 80);
        // Painting the applied image shows only where the edit image differs from it.
        View()->m_pEdit->Fill(0xFFFFFF);
        // The white fill bypassed the history, so it is restarted from the white image. Otherwise
        // the undo at the end would have no white state to return to.
        View()->m_pHistory->Reset(*View()->m_pEdit);
        const auto white = Bytes(*View()->m_pEdit);
        SubMode(nSubMode == 2 ? IDC_SUB_PAINT_EDIT : IDC_SUB_PAINT_WALL);
        // At 400 % an image pixel covers four view pixels, so view 40 to 43 is image pixel 10 and
        // 44 begins pixel 11.
        SetZoom(400);
        // Set to applied first, so that the enabled Apply after the press is owed to the press.
        View()->SetApplied(true);
        const CImageBuffer& source = nSubMode == 2 ? *View()->m_pApplied : *View()->m_pWallLayer;
        const CImageBuffer& brush = *View()->m_pBrush;
        auto expected = CImageBuffer::CreateCopy(*View()->m_pEdit);

        Press(Qt::LeftButton, 40, 40); // image (10, 10)
        // Half of the 8 pixel brush is subtracted to centre it: the stamp at (10, 10) covers 6 to
        // 13 both ways.
        StampBrush(*expected, source, brush, 10 - 4, 10 - 4);
        EXPECT_EQ(Bytes(*View()->m_pEdit), Bytes(*expected));
        EXPECT_TRUE(View()->m_bDragging);
        EXPECT_TRUE(ApplyEnabled());

        // Moves inside the same image pixel paint nothing.
        Move(41, 42, Qt::LeftButton);
        // 43 * 100 / 400 is 10.75 and truncates to 10, still the pixel already stamped.
        Move(43, 43, Qt::LeftButton);
        EXPECT_EQ(Bytes(*View()->m_pEdit), Bytes(*expected));

        // The next pixel strokes back toward (10, 10) without stamping it again.
        Move(52, 41, Qt::LeftButton); // image (13, 10)
        // The last two arguments lead from the new pixel back to the previous one: 10 - 13 = -3
        // across and 10 - 10 = 0 down.
        StrokeBrush(*expected, source, brush, 13 - 4, 10 - 4, -3, 0);
        EXPECT_EQ(Bytes(*View()->m_pEdit), Bytes(*expected));
        Move(60, 60, Qt::LeftButton); // image (15, 15)
        // From (15, 15) back to (13, 10) is (-2, -5); each move continues from the last painted
        // pixel, not from the press.
        StrokeBrush(*expected, source, brush, 15 - 4, 15 - 4, -2, -5);
        EXPECT_EQ(Bytes(*View()->m_pEdit), Bytes(*expected));
        EXPECT_EQ(Bytes(*View()->m_pDisplay), Bytes(*expected));
        // Nothing is recorded while the button is down, or one undo would take back only a piece
        // of the stroke.
        EXPECT_EQ(HistorySteps(), 0);

        // The release stamps nothing and records the whole stroke once.
        Release(Qt::LeftButton, 80, 80);
        // The release is at image (20, 20), away from the last move, so a stamp made there would
        // show up in the comparison.
        EXPECT_FALSE(View()->m_bDragging);
        EXPECT_EQ(Bytes(*View()->m_pEdit), Bytes(*expected));
        EXPECT_EQ(HistorySteps(), 1);

        // Undo takes the whole stroke back.
        Command(ID_EDIT_UNDO);
        ASSERT_TRUE(View()->m_pEdit);
        EXPECT_EQ(Bytes(*View()->m_pEdit), white);
    }
}

// A stroke rebuilds only the display under the brush; the display must still be
// what a whole rebuild gives: with the wall blended in, across every image
// edge, and with selection outlines (which take the whole rebuild).
TEST_F(ViewBrushTest, DisplayUnderTheStrokeMatchesAWholeRebuild)
{
    enum class EOverlay { None, WallBlend, RectSelection, FreeSelection };
    for (EOverlay overlay : {EOverlay::None, EOverlay::WallBlend, EOverlay::RectSelection, EOverlay::FreeSelection}) {
        SCOPED_TRACE(int(overlay));
        LoadEdit(100, 80);
        LoadWall(100, 80);
        SubMode(IDC_SUB_PAINT_WALL);
        // The 64 pixel brush reaches 32 pixels from its centre, so positions outside the image can
        // still touch its edge.
        Command(IDC_BRUSH_64);
        if (overlay == EOverlay::WallBlend)
            Command(IDC_WALL_BLEND);
        if (overlay == EOverlay::RectSelection) {
            // State 2 is a finished selection. It is set directly, without mouse input, so the
            // display does not show the outline until UpdateDisplay runs below.
            View()->m_nRectSelection = 2;
            View()->m_rcSelection = {10, 10, 60, 50};
        }
        if (overlay == EOverlay::FreeSelection) {
            View()->m_nFreeSelection = 2;
            View()->m_pFreePoints = std::make_unique<std::vector<CPoint>>(
                std::vector<CPoint>{{5, 5}, {90, 20}, {40, 70}});
            // The point count is held apart from the vector and has to agree with it.
            View()->m_nFreePoints = 3;
        }
        View()->UpdateDisplay();
        ASSERT_EQ(View()->m_pBrush->GetWidth(), 64);

        // Short and long moves, off every edge and back.
        const QPoint path[] = {{50, 40}, {53, 41}, {70, 45}, {99, 79}, {130, 100}, {-20, 90},
                               {-40, -30}, {20, -10}, {60, 30}, {61, 30}, {200, 10}};
        Press(Qt::LeftButton, path[0].x(), path[0].y());
        // The first move repeats the press position, so the display left by the press alone is
        // checked before any stroke.
        for (const QPoint& pt : path) {
            Move(pt.x(), pt.y(), Qt::LeftButton);
            const auto shown = Bytes(*View()->m_pDisplay);
            // The whole rebuild overwrites the same buffer, which is why the bytes shown were
            // copied first. It also means each move starts from a correct display and is judged on
            // its own.
            View()->UpdateDisplay();
            const auto whole = Bytes(*View()->m_pDisplay);
            // With equal buffers this is the full byte count; it is only printed when they differ.
            const auto diff = std::mismatch(shown.begin(), shown.end(), whole.begin()).first - shown.begin();
            // A row is 400 bytes and rows are stored bottom up: byte 1204 is pixel 301, so column
            // 1 of row 79 - 3 = 76.
            ASSERT_EQ(shown, whole) << pt.x() << "," << pt.y() << " first difference at pixel " << diff / 4 % 100
                                    << "," << 79 - diff / 400;
        }
        // The stroke has to end before the next pass loads new images.
        Release(Qt::LeftButton, 200, 10);
        // The command is a toggle, so it is sent again to leave the blend off for the following
        // passes.
        if (overlay == EOverlay::WallBlend)
            Command(IDC_WALL_BLEND);
    }
}

TEST_F(ViewBrushTest, PaintingNeedsTheBrushAndIgnoresTheSelection)
{
    LoadEdit(100, 80);
    LoadWall(100, 80);
    SubMode(IDC_SUB_PAINT_WALL);
    View()->m_nRectSelection = 2;
    View()->m_rcSelection = {0, 0, 5, 5};
    auto expected = CImageBuffer::CreateCopy(*View()->m_pEdit);
    // The stamp covers x 46 to 53 and y 36 to 43, wholly outside the selected 5 x 5 corner, and is
    // still expected in full.
    StampBrush(*expected, *View()->m_pWallLayer, *View()->m_pBrush, 50 - 4, 40 - 4);
    Click(50, 40);
    EXPECT_EQ(Bytes(*View()->m_pEdit), Bytes(*expected));

    // With no mask the press must not even begin a drag, so the move and release that follow have
    // no stroke to continue.
    View()->m_pBrush.reset();
    const auto before = Bytes(*View()->m_pEdit);
    Press(Qt::LeftButton, 20, 20);
    EXPECT_FALSE(View()->m_bDragging);
    Move(30, 30, Qt::LeftButton);
    Release(Qt::LeftButton, 30, 30);
    EXPECT_EQ(Bytes(*View()->m_pEdit), before);
}

TEST_F(ViewBrushTest, BrushRadiosLoadTheirMasksEveryTime)
{
    // The 8 pixel radio comes last because the view starts with that mask; after the 256 one,
    // choosing it is a real change.
    const std::pair<int, int> radios[] = {{IDC_BRUSH_24, IDB_BRUSH_24},   {IDC_BRUSH_32, IDB_BRUSH_32},
                                          {IDC_BRUSH_64, IDB_BRUSH_64},   {IDC_BRUSH_128, IDB_BRUSH_128},
                                          {IDC_BRUSH_256, IDB_BRUSH_256}, {IDC_BRUSH_8, IDB_BRUSH_8}};
    // The view starts with the 8 x 8 mask.
    ASSERT_TRUE(View()->m_pBrush);
    EXPECT_EQ(Bytes(*View()->m_pBrush), Bytes(*LoadImageResource(IDB_BRUSH_8)));
    for (auto [nRadio, nMask] : radios) {
        SCOPED_TRACE(nRadio);
        Command(nRadio);
        auto mask = LoadImageResource(nMask);
        ASSERT_TRUE(View()->m_pBrush);
        EXPECT_EQ(View()->m_pBrush->GetWidth(), mask->GetWidth());
        EXPECT_EQ(Bytes(*View()->m_pBrush), Bytes(*mask));
        // Choosing the same radio again loads the mask again.
        View()->m_pBrush = CImageBuffer::CreateBlankImage(3, 3);
        // The 3 x 3 blank would survive here if the command did nothing for a radio that is
        // already chosen.
        Command(nRadio);
        EXPECT_EQ(Bytes(*View()->m_pBrush), Bytes(*mask));
    }
}

TEST_F(ViewBrushTest, UserBrushIsTheChosenImageUpTo512)
{
    // 512 is the largest side accepted, tried on both sides at once; the 20 x 10 image shows that
    // a brush need not be square.
    const QString square = WriteImage(512, 512, QStringLiteral("square.png"));
    const QString colour = WriteImage(20, 10, QStringLiteral("colour.png"));
    for (const QString& path : {square, colour}) {
        ChooseUserBrush(path);
        // The reference is read back from the same file, so the brush must hold exactly what the
        // loader gives, unscaled.
        auto image = LoadImageFile(path.toStdString());
        ASSERT_TRUE(View()->m_pBrush);
        EXPECT_EQ(View()->m_pBrush->GetWidth(), image->GetWidth());
        EXPECT_EQ(Bytes(*View()->m_pBrush), Bytes(*image));
    }
    EXPECT_TRUE(m_prompt.m_messages.empty());
    ASSERT_EQ(m_prompt.m_fileDialogs.size(), 2u);
    const CFileDialogRequest& request = m_prompt.m_fileDialogs[0];
    EXPECT_EQ(request.filter, QStringLiteral("画像ファイル(*.bmp;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.tiff;*."
                                             "webp;*.avif;*.heic;*.heif;*.jxl;*.tga;*.psd;*.ico)|"
                                             "*.bmp;*.jpg;*.jpeg;*.png;*.gif;*.tif;*.tiff;*.webp;*.avif;*."
                                             "heic;*.heif;*.jxl;*.tga;*.psd;*.ico|全てのファイル(*.*)|*.*|"));
    EXPECT_EQ(request.nFlags, unsigned(OFN_HIDEREADONLY | OFN_FILEMUSTEXIST));
    EXPECT_TRUE(request.bOpen);
    EXPECT_TRUE(request.defExt.isEmpty());
    EXPECT_TRUE(request.fileName.isEmpty());
}

TEST_F(ViewBrushTest, UnusableUserBrushBecomesTheBlackSquare)
{
    // Each image breaks the limit on one side only, so width and height are both shown to be
    // tested.
    const QString wide = WriteImage(513, 10, QStringLiteral("wide.png"));
    const QString tall = WriteImage(10, 513, QStringLiteral("tall.png"));
    const QString text = m_folder.filePath(QStringLiteral("notes.png"));
    {
        // The inner scope closes the file, so its text is on disk before the view tries to read
        // it.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
    }
    for (const QString& path : {wide, tall}) {
        SCOPED_TRACE(path.toStdString());
        m_prompt.m_messages.clear();
        ChooseUserBrush(path);
        EXPECT_TRUE(IsBlackSquare(View()->m_pBrush.get(), 32));
        ASSERT_EQ(m_prompt.m_messages.size(), 1u);
        EXPECT_EQ(m_prompt.m_messages[0].second, QStringLiteral("画像のサイズが大きすぎます(最大512*512)"));
    }
    // A file that cannot be decoded gives the black square without a word.
    m_prompt.m_messages.clear();
    // The preceding cases left a black square behind. The 64 pixel mask replaces it, so the square
    // found next must come from the text file.
    Command(IDC_BRUSH_64);
    ChooseUserBrush(text);
    EXPECT_TRUE(IsBlackSquare(View()->m_pBrush.get(), 32));
    EXPECT_TRUE(m_prompt.m_messages.empty());

    // Cancelling keeps whatever brush there was.
    Command(IDC_BRUSH_24);
    // The address is compared, not just the content: cancelling must leave the very same object,
    // not load an equal one.
    const CImageBuffer* pBefore = View()->m_pBrush.get();
    ChooseUserBrush(QString());
    EXPECT_EQ(View()->m_pBrush.get(), pBefore);
    EXPECT_EQ(View()->m_pBrush->GetWidth(), 24);
}

TEST_F(ViewBrushTest, RefusedUserBrushPaintsAFullStrengthSquareOfWall)
{
    LoadEdit(100, 80);
    LoadWall(100, 80);
    ChooseUserBrush(WriteImage(513, 10, QStringLiteral("wide.png")));
    SubMode(IDC_SUB_PAINT_WALL);
    // A deep copy taken before the click, since painting changes the edit image in place.
    const auto before = CImageBuffer::CreateCopy(*View()->m_pEdit);
    Click(40, 40);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            // The substitute square is 32 wide, so centred on 40 it spans 40 - 16 = 24 to 24 + 31
            // = 55. Its all-zero mask gives the wall's exact colour inside, with no blending.
            const bool bInside = x >= 24 && x <= 55 && y >= 24 && y <= 55;
            const CImageBuffer& want = bInside ? *View()->m_pWallLayer : *before;
            ASSERT_TRUE(SamePixel(*View()->m_pEdit, x, y, want, x, y)) << x << "," << y;
        }
}

TEST_F(ViewBrushTest, CommandFifteenSelectsWallPaintingAndLeavesTheBlendLevel)
{
    // A level is set by hand beforehand, so that a command which also altered the level would be
    // noticed.
    Frame()->m_nBlendLevel = 1;
    Command(IDC_SUB_PAINT_WALL);
    EXPECT_EQ(View()->m_nComposeMode, 3);
    EXPECT_EQ(Frame()->m_nBlendLevel, 1);
}

} // namespace
