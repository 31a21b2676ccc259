// The mouse over the view: where a click lands, the composites at a click and
// with the right-button preview, wall positioning, the press guards and the
// colour readout.
#include "MouseFixture.h"

#include "compose/ColorRange.h"
#include "compose/FloodFill.h"
#include "compose/RegionCompose.h"
#include "history/TiledSnapshot.h"
#include "image/PixelRegion.h"
#include "image/display/ImageDisplay.h"
#include "platform/Controls.h"

#include <functional>

namespace {

// Sends presses, moves and releases to the view and compares the resulting images byte by byte
// with ones built directly by the compose functions. A typical test loads an edit image and a
// wall, picks a sub-mode and a tolerance, works out the expected image, makes the gesture and then
// checks pixels, history steps and the Apply button. The expected image has to be copied before a
// gesture alters the edit image, or be given a start image of its own. Some tests set the view's
// members directly, to bring about a state without going through the controls.
class ViewMouseTest : public CMouseTest {
  protected:
    // The edit image as a composite from the applied image's colour at seed would leave it.
    std::unique_ptr<CImageBuffer> Expected(int nSubMode, CPoint seed, int tolerance, int edge,
                                           const CImageBuffer* pStart = nullptr) const
    {
        const CMosvelView& view = *View();
        // Without pStart the copy is taken from the edit image as it is now, so after a commit the
        // caller must pass the image from before it.
        auto image = CImageBuffer::CreateCopy(pStart ? *pStart : *view.m_pEdit);
        const CImageBuffer& a = *view.m_pApplied;
        const CImageBuffer& l = *view.m_pWallLayer;
        // The reference colour comes from the applied image, so earlier composites in the edit
        // image do not shift it.
        const int r = a.GetRed(seed.x, seed.y), g = a.GetGreen(seed.x, seed.y), b = a.GetBlue(seed.x, seed.y);
        const int t = tolerance;
        // The colour range works from the seed's colour alone, while the flood fill also needs its
        // position to start from.
        if (nSubMode == 0)
            ComposeColorRange(*image, a, l, r, g, b, t, t, t, 0, edge);
        else
            ComposeFloodFill(*image, a, l, seed.x, seed.y, r, g, b, t, t, t, 0, edge);
        return image;
    }

    // Pixels of the edit image that differ from image.
    int CountChanged(const CImageBuffer& image) const
    {
        int n = 0;
        // The bounds are those of the image passed in, so the edit image must be at least that
        // large.
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                n += !SamePixel(*View()->m_pEdit, x, y, image, x, y);
        return n;
    }
};

TEST_F(ViewMouseTest, ClickActsOnTheImagePixelUnderTheZoomedPoint)
{
    struct Case {
        int zoom;
        QPoint client;
        CPoint image;
    };
    // The image pixel is client * 100 / zoom, rounded down: at 200, (3, 5) gives (1, 2); at 75, 2
    // gives 2.67 and so 2; at 25, (3, 5) gives (12, 20).
    const Case cases[] = {
        {200, {3, 5}, {1, 2}}, {75, {2, 2}, {2, 2}},   {100, {17, 9}, {17, 9}},
        {400, {7, 8}, {1, 2}}, {25, {3, 5}, {12, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        LoadEdit(100, 80);
        LoadWall(100, 80);
        SetZoom(c.zoom);
        SubMode(IDC_SUB_FILL);
        SetTolerance(QStringLiteral("0"));
        // A copy of its own is needed, since the click changes the edit image.
        auto before = CImageBuffer::CreateCopy(*View()->m_pEdit);
        Click(c.client.x(), c.client.y());
        // Every pixel of the gradient has its own colour, so a fill of tolerance
        // 0 replaces exactly the pixel clicked.
        EXPECT_EQ(CountChanged(*before), 1);
        // The count shows that one pixel changed; this shows that it is the intended one, now in
        // the wall layer's colour.
        EXPECT_TRUE(
            SamePixel(*View()->m_pEdit, c.image.x, c.image.y, *View()->m_pWallLayer, c.image.x, c.image.y));
    }
}

TEST_F(ViewMouseTest, ClickComposesOnceWithTheSelectionVariant)
{
    const CRect rect{10, 5, 60, 40};
    const std::vector<CPoint> polygon{{5, 5}, {70, 10}, {40, 60}};
    for (int nSubMode : {0, 1}) {
        for (int nSelection : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "sub-mode " << nSubMode << " selection " << nSelection);
            LoadEdit(100, 80);
            LoadWall(120, 90);
            SubMode(nSubMode == 0 ? IDC_SUB_WHOLE : IDC_SUB_FILL);
            SetTolerance(QStringLiteral("40"));
            // This button goes with the edge value 3 in the expected composites below.
            ClickControl(Frame()->m_wndRangeBar, IDC_EDGE_MEDIUM);
            CMosvelView& view = *View();
            // At most one of the two selection states is set to 2 in a pass. The rectangle and the
            // polygon are filled in regardless, so a pass without a selection also shows that
            // leftover shapes are ignored.
            view.m_nRectSelection = nSelection == 1 ? 2 : 0;
            view.m_rcSelection = rect;
            view.m_nFreeSelection = nSelection == 2 ? 2 : 0;
            view.m_pFreePoints = std::make_unique<std::vector<CPoint>>(polygon);
            view.m_nFreePoints = 3;
            // Starts with Apply disabled, so that finding it enabled later is the click's doing.
            view.SetApplied(true);

            const CPoint seed{30, 20};
            auto expected = CImageBuffer::CreateCopy(*view.m_pEdit);
            const CImageBuffer& a = *view.m_pApplied;
            const CImageBuffer& l = *view.m_pWallLayer;
            const int r = a.GetRed(30, 20), g = a.GetGreen(30, 20), b = a.GetBlue(30, 20);
            // The region is built for the edit image's 100 by 80, not for the larger wall of 120
            // by 90.
            const CPixelRegion region = CPixelRegion::FromPolygon(polygon.data(), 3, 100, 80);
            if (nSubMode == 0 && nSelection == 0)
                ComposeColorRange(*expected, a, l, r, g, b, 40, 40, 40, 0, 3);
            else if (nSubMode == 0 && nSelection == 1)
                ComposeColorRangeInRect(*expected, a, l, r, g, b, 40, 40, 40, 0, 3, rect);
            else if (nSubMode == 0)
                ComposeColorRangeInRegion(*expected, a, l, r, g, b, 40, 40, 40, 0, 3, region);
            else if (nSelection == 0)
                ComposeFloodFill(*expected, a, l, 30, 20, r, g, b, 40, 40, 40, 0, 3);
            else if (nSelection == 1)
                ComposeFloodFillInRect(*expected, a, l, 30, 20, r, g, b, 40, 40, 40, 0, 3, rect);
            else
                ComposeFloodFillInRegion(*expected, a, l, 30, 20, r, g, b, 40, 40, 40, 0, 3, region);
            // Guards the comparison: if the expected image hardly differed from the untouched one,
            // a click that did nothing could pass.
            EXPECT_GT(CountChanged(*expected), 100);

            Click(seed.x, seed.y);
            EXPECT_EQ(Bytes(*view.m_pEdit), Bytes(*expected));
            EXPECT_EQ(HistorySteps(), 1);
            EXPECT_TRUE(ApplyEnabled());
            EXPECT_FALSE(view.m_bDragging);
            // The display shows the result (with the selection's outline over it).
            auto shown = CImageBuffer::CreateCopy(*expected);
            // InvertRect takes a width and a height, so the corners 10, 5, 60, 40 become 50 by 35.
            if (nSelection == 1)
                shown->InvertRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
            if (nSelection == 2)
                shown->InvertPolygon(polygon.data(), 3);
            EXPECT_EQ(Bytes(*view.m_pDisplay), Bytes(*shown));
        }
    }
}

TEST_F(ViewMouseTest, TolerancesAreReadAsTypedPerChannelAtEachClick)
{
    LoadEdit(100, 80);
    LoadWall(100, 80);
    SubMode(IDC_SUB_WHOLE);
    // Red from 1026, green from 1025, blue from 1024; read as atoi reads them.
    SetTolerances(QStringLiteral(" 30x"), QStringLiteral("+12"), QStringLiteral("99999999999999"));
    const CImageBuffer& a = *View()->m_pApplied;
    auto expected = CImageBuffer::CreateCopy(*View()->m_pEdit);
    // The blank before 30 is skipped and the x ends the number, the plus sign is accepted, and a
    // number too large for an int counts as INT32_MAX.
    ComposeColorRange(*expected, a, *View()->m_pWallLayer, a.GetRed(40, 30), a.GetGreen(40, 30),
                      a.GetBlue(40, 30), 30, 12, INT32_MAX, 0, 0);
    Click(40, 30);
    EXPECT_EQ(Bytes(*View()->m_pEdit), Bytes(*expected));

    // The boxes are read again at the next click.
    SetTolerances(QStringLiteral("abc"), QStringLiteral("-5"), QStringLiteral("7"));
    // Composed on top of the first result, just as the second click works on the edit image the
    // first one left. Text without digits counts as 0, and -5 gives the same result as 0.
    ComposeColorRange(*expected, a, *View()->m_pWallLayer, a.GetRed(10, 70), a.GetGreen(10, 70),
                      a.GetBlue(10, 70), 0, 0, 7, 0, 0);
    Click(10, 70);
    EXPECT_EQ(Bytes(*View()->m_pEdit), Bytes(*expected));
    EXPECT_EQ(HistorySteps(), 2);
}

TEST_F(ViewMouseTest, RightDragPreviewsAndCommitsTheWidenedTolerance)
{
    struct Case {
        int nSubMode;
        int releaseX;
        int committed; // tolerance the release commits
    };
    // Press at x 70: released 10 image pixels left gives 48 - 10; 60 left gives
    // -12, which acts as 0; 15 right widens to 63.
    const Case cases[] = {{0, 60, 38}, {0, 10, 0}, {0, 85, 63}, {1, 60, 38}, {1, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sub-mode " << c.nSubMode << " release " << c.releaseX);
        LoadEdit(120, 80);
        LoadWall(120, 80);
        SubMode(c.nSubMode == 0 ? IDC_SUB_WHOLE : IDC_SUB_FILL);
        SetTolerance(QStringLiteral("48"));
        const CPoint seed{70, 20};
        const auto original = Bytes(*View()->m_pEdit);
        // The committed tolerance must give another image than the typed 48, or a release that
        // ignored the distance would go unnoticed.
        ASSERT_NE(Bytes(*Expected(c.nSubMode, seed, c.committed, 0)),
                  Bytes(*Expected(c.nSubMode, seed, 48, 0)));

        Press(Qt::RightButton, 70, 20);
        EXPECT_TRUE(View()->m_bRightPreview);
        // Expected copies the current edit image here, which works because a preview draws into
        // the display only.
        EXPECT_EQ(Bytes(*View()->m_pDisplay), Bytes(*Expected(c.nSubMode, seed, 48, 0)));
        // Moving sideways re-renders with the distance added; up and down changes nothing.
        Move(65, 50, Qt::RightButton);
        // 65 is 5 left of the press at 70, so 48 becomes 43; the 30 pixels moved down do not
        // count.
        EXPECT_EQ(Bytes(*View()->m_pDisplay), Bytes(*Expected(c.nSubMode, seed, 43, 0)));
        Move(74, 5, Qt::RightButton);
        // The distance is taken from the press: 74 is 4 right of 70, giving 52. Adding the 9
        // pixels since the last move to 48 would give 57.
        EXPECT_EQ(Bytes(*View()->m_pDisplay), Bytes(*Expected(c.nSubMode, seed, 52, 0)));
        EXPECT_EQ(Bytes(*View()->m_pEdit), original);
        EXPECT_EQ(HistorySteps(), 0);

        // The release counts with its own position. Let go at 60 it commits 38, although the last
        // preview showed 52.
        Release(Qt::RightButton, c.releaseX, 60);
        EXPECT_FALSE(View()->m_bRightPreview);
        // The edit image now holds the result: start the expectation from the original.
        auto start = CImageBuffer::CreateCopy(*View()->m_pApplied);
        // The applied image stands in for the original edit image, because the release has already
        // changed the edit image.
        EXPECT_EQ(Bytes(*View()->m_pEdit), Bytes(*Expected(c.nSubMode, seed, c.committed, 0, start.get())));
        EXPECT_EQ(Bytes(*View()->m_pDisplay), Bytes(*View()->m_pEdit));
        EXPECT_EQ(HistorySteps(), 1);
        EXPECT_TRUE(ApplyEnabled());
    }
}

// Records, at every paint of the view, whether the wait cursor was showing.
class CCursorAtPaint : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Paint) {
            // Qt returns null when no override cursor is set, which counts as no wait cursor.
            const QCursor* pCursor = QApplication::overrideCursor();
            m_waits.push_back(pCursor && pCursor->shape() == Qt::WaitCursor);
        }
        // False passes the event on, so the view still paints and the filter merely watches.
        return false;
    }
    // One entry for each paint, in order; the test clears it before each gesture.
    std::vector<bool> m_waits;
};

// After a click the display is rebuilt only over the rows of the tiles the
// history found changed: it must still show the edit image everywhere.
TEST_F(ViewMouseTest, TheDisplayFollowsAClickOverTheRowsItChanged)
{
    LoadEdit(600, 300);
    LoadWall(600, 300);
    CMosvelView& view = *View();
    // A flat band across the top tiles, which a fill of tolerance 0 fills alone.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 600; ++x)
            std::memcpy(view.m_pEdit->GetRow(y) + x * 4, "\x0a\x14\x1e\x00", 4);
    view.m_pApplied = CImageBuffer::CreateCopy(*view.m_pEdit);
    view.m_pDisplay = CImageBuffer::CreateCopy(*view.m_pEdit);
    view.m_pHistory->Reset(*view.m_pEdit);
    SetTolerance(QStringLiteral("0"));
    SubMode(IDC_SUB_FILL);
    Click(10, 10);
    const CRect change = view.m_pHistory->GetLastChange();
    EXPECT_EQ(change.top, 0);
    EXPECT_EQ(change.bottom, CTiledSnapshot::kTileHeight);
    EXPECT_FALSE(SamePixels(*view.m_pEdit, *view.m_pApplied));
    EXPECT_TRUE(SamePixels(*view.m_pDisplay, *view.m_pEdit));
    // A whole composite changes tiles all over; a click that changes nothing
    // leaves the display as it is.
    SubMode(IDC_SUB_WHOLE);
    SetTolerance(QStringLiteral("12"));
    for (int i = 0; i < 2; ++i) {
        Click(150, 120);
        EXPECT_TRUE(SamePixels(*view.m_pDisplay, *view.m_pEdit)) << i;
    }
    const CRect none = view.m_pHistory->GetLastChange();
    EXPECT_TRUE(none.left >= none.right || none.top >= none.bottom);
}

TEST_F(ViewMouseTest, WaitCursorShowsAroundColourCompositesOnly)
{
    LoadEdit(100, 80);
    LoadWall(100, 80);
    SetTolerance(QStringLiteral("20"));
    CCursorAtPaint cursor;
    View()->installEventFilter(&cursor);
    // Each gesture repaints the view at once; the wait cursor shows while it does
    // for the colour composites, and is gone when the handler returns.
    const std::function<void()> composites[] = {
        [&] { Click(30, 30); },
        [&] { Press(Qt::RightButton, 30, 30); },
        [&] { Move(40, 30, Qt::RightButton); },
        [&] { Release(Qt::RightButton, 45, 30); },
    };
    // The steps must run in their order: the click stands alone, while the press, move and release
    // after it form one right-button drag.
    for (int nSubMode : {IDC_SUB_WHOLE, IDC_SUB_FILL}) {
        SubMode(nSubMode);
        for (size_t i = 0; i < std::size(composites); ++i) {
            SCOPED_TRACE(i);
            cursor.m_waits.clear();
            composites[i]();
            // An entry here means that the view painted before the gesture's call returned. It is
            // fatal because front() needs at least one element.
            ASSERT_FALSE(cursor.m_waits.empty());
            EXPECT_TRUE(cursor.m_waits.front());
            // The override must be gone again after each single step, also in the middle of the
            // drag.
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        }
    }
    // Brushes, selections and positioning show no wait cursor.
    for (int nSubMode : {IDC_SUB_PAINT_WALL, IDC_SUB_RECT_SELECT, IDC_SUB_POSITION}) {
        SubMode(nSubMode);
        cursor.m_waits.clear();
        Press(Qt::LeftButton, 30, 30);
        Move(35, 36, Qt::LeftButton);
        Release(Qt::LeftButton, 35, 36);
        ASSERT_FALSE(cursor.m_waits.empty());
        // Here no paint of the whole gesture may show the wait cursor, whereas the composites
        // above are judged by their first paint.
        EXPECT_EQ(std::count(cursor.m_waits.begin(), cursor.m_waits.end(), true), 0);
    }
    View()->removeEventFilter(&cursor);
}

TEST_F(ViewMouseTest, PreviewDistanceIsAddedWithoutOverflow)
{
    LoadEdit(100, 80);
    LoadWall(100, 80);
    SubMode(IDC_SUB_WHOLE);
    // The largest int: the release 45 pixels right of the press would carry a plain sum past the
    // range, and a negative result would match far too little.
    SetTolerance(QStringLiteral("2147483647"));
    Press(Qt::RightButton, 50, 40);
    Release(Qt::RightButton, 95, 40);
    // Every pixel is in range: the whole edit image is the wall layer.
    EXPECT_EQ(Bytes(*View()->m_pEdit), Bytes(*View()->m_pWallLayer));
}

TEST_F(ViewMouseTest, PressesDuringTheOtherButtonsGestureAreIgnored)
{
    LoadEdit(100, 80);
    LoadWall(100, 80);
    SubMode(IDC_SUB_WHOLE);
    SetTolerance(QStringLiteral("20"));
    Press(Qt::RightButton, 30, 30);
    const auto original = Bytes(*View()->m_pEdit);
    // A left press while previewing changes nothing and records nothing.
    Press(Qt::LeftButton, 60, 30);
    Release(Qt::LeftButton, 60, 30);
    EXPECT_EQ(Bytes(*View()->m_pEdit), original);
    EXPECT_EQ(HistorySteps(), 0);
    // The preview has outlived the left click, so its release still commits, as the one and only
    // step.
    Release(Qt::RightButton, 30, 30);
    EXPECT_EQ(HistorySteps(), 1);

    // A right press during a left drag starts no preview.
    SubMode(IDC_SUB_RECT_SELECT);
    Press(Qt::LeftButton, 10, 10);
    // Switched by hand during the drag, so that the right press meets a sub-mode that does preview
    // and can only be turned down because of the left button.
    View()->m_nComposeMode = 0;
    Press(Qt::RightButton, 20, 20);
    EXPECT_FALSE(View()->m_bRightPreview);
    Release(Qt::RightButton, 20, 20);
    // The sub-mode is put back so that the left release ends the rectangle drag it belongs to.
    View()->m_nComposeMode = 4;
    Release(Qt::LeftButton, 30, 40);
    EXPECT_EQ(HistorySteps(), 1);
}

TEST_F(ViewMouseTest, PressOutsideTheImageOrWithoutOneDoesNothing)
{
    SubMode(IDC_SUB_WHOLE);
    Click(10, 10); // no edit image at all
    Press(Qt::RightButton, 10, 10);
    Release(Qt::RightButton, 10, 10);
    // Without an edit image even the right release leaves Apply disabled, unlike the release
    // outside a loaded image at the end of this test.
    EXPECT_FALSE(ApplyEnabled());

    LoadEdit(100, 80);
    LoadWall(100, 80);
    View()->SetApplied(true);
    const auto original = Bytes(*View()->m_pEdit);
    // 100 and 80 are the first positions past the last column 99 and the last row 79; the third
    // point is outside both ways.
    for (QPoint point : {QPoint(100, 10), QPoint(10, 80), QPoint(150, 150)}) {
        Click(point.x(), point.y());
        Press(Qt::RightButton, point.x(), point.y());
        EXPECT_FALSE(View()->m_bRightPreview);
    }
    EXPECT_EQ(Bytes(*View()->m_pEdit), original);
    EXPECT_EQ(HistorySteps(), 0);
    // The right release marks the edit pending wherever it happens.
    EXPECT_FALSE(ApplyEnabled());
    Release(Qt::RightButton, 150, 150);
    EXPECT_TRUE(ApplyEnabled());
}

TEST_F(ViewMouseTest, PressInSubModeSevenOrInTheSizeModeOnlyEnablesApply)
{
    for (bool bSizeMode : {false, true}) {
        SCOPED_TRACE(bSizeMode);
        LoadEdit(100, 80);
        LoadWall(100, 80);
        View()->m_nMode = bSizeMode ? 2 : 0;
        // The size mode is paired with sub-mode 0, which would compose in mode 0, so here it is
        // the mode that holds the click back.
        View()->m_nComposeMode = bSizeMode ? 0 : 7;
        View()->SetApplied(true);
        const auto original = Bytes(*View()->m_pEdit);
        Click(20, 20);
        Press(Qt::RightButton, 30, 30);
        Move(40, 40, Qt::RightButton);
        Release(Qt::RightButton, 40, 40);
        EXPECT_TRUE(ApplyEnabled());
        // The gesture marks the edit as pending although no pixel and no history step has changed.
        EXPECT_FALSE(View()->m_bApplied);
        EXPECT_EQ(Bytes(*View()->m_pEdit), original);
        EXPECT_EQ(HistorySteps(), 0);
        EXPECT_FALSE(View()->m_bDragging);
        EXPECT_FALSE(View()->m_bRightPreview);
        EXPECT_EQ(View()->m_nRectSelection + View()->m_nFreeSelection, 0);
    }
}

TEST_F(ViewMouseTest, CompositeIsRefusedWhileTheAppliedImageHasAnotherSize)
{
    LoadEdit(100, 80);
    LoadWall(100, 80);
    SubMode(IDC_SUB_WHOLE);
    // The edit image stays at 100 by 80. The point (20, 20) lies inside both images, so the
    // differing size is what stops the composite.
    View()->m_pApplied = CImageBuffer::CreateBlankImage(50, 40);
    View()->SetApplied(true);
    const auto original = Bytes(*View()->m_pEdit);
    Click(20, 20);
    Press(Qt::RightButton, 20, 20);
    EXPECT_FALSE(View()->m_bRightPreview);
    Release(Qt::RightButton, 20, 20);
    EXPECT_EQ(Bytes(*View()->m_pEdit), original);
    EXPECT_EQ(HistorySteps(), 0);
    // Refusing the composite does not keep the gesture from enabling Apply.
    EXPECT_TRUE(ApplyEnabled());
}

TEST_F(ViewMouseTest, ReadoutShowsTheAppliedColourAndMinusOneOutside)
{
    LoadEdit(100, 80);
    // The readout reads the applied image, not the edit image.
    View()->m_pEdit->Fill(0xFFFFFF);
    SetZoom(200);
    // At zoom 200, 25 gives 12.5 and 15 gives 7.5, both rounded down.
    Move(25, 15); // image (12, 7)
    const CImageBuffer& a = *View()->m_pApplied;
    EXPECT_EQ(Readout(), QStringLiteral("赤：%1 緑：%2 青：%3")
                             .arg(a.GetRed(12, 7))
                             .arg(a.GetGreen(12, 7))
                             .arg(a.GetBlue(12, 7)));
    auto* pSwatch = dynamic_cast<CDrawingSurface*>(Frame()->m_wndMainBar->GetDlgItem(IDC_COLOR_SWATCH));
    ASSERT_TRUE(pSwatch);
    const QImage picture = pSwatch->GetPicture();
    // The picture is 2 pixels smaller than the control in each direction.
    ASSERT_EQ(picture.size(), QSize(pSwatch->width() - 2, pSwatch->height() - 2));
    // The source is the 3 by 3 block from (11, 6), which puts the pixel (12, 7) in its centre.
    EXPECT_EQ(picture, StretchImage(a, picture.width(), picture.height(), 11, 6, 3, 3,
                                    CMosvelView::kBackgroundColour));
    // The middle of the swatch is the pixel under the pointer.
    EXPECT_EQ(picture.pixel(picture.width() / 2, picture.height() / 2) & 0xFFFFFF,
              uint32_t(a.GetRed(12, 7) << 16 | a.GetGreen(12, 7) << 8 | a.GetBlue(12, 7)));

    // 205 at zoom 200 is column 102, past the last one, 99; below, 165 is row 82, past 79.
    Move(205, 10); // right of the image
    EXPECT_EQ(Readout(), QStringLiteral("赤：-1 緑：-1 青：-1"));
    Move(10, 165); // below it
    EXPECT_EQ(Readout(), QStringLiteral("赤：-1 緑：-1 青：-1"));

    // Without an applied image the move does nothing at all.
    View()->m_pApplied.reset();
    Move(25, 15);
    EXPECT_EQ(Readout(), QStringLiteral("赤：-1 緑：-1 青：-1"));
}

TEST_F(ViewMouseTest, MovesDrawTheWallThumbnailInEveryMode)
{
    LoadEdit(100, 80);
    LoadWall(300, 100);
    auto* pThumbnail = dynamic_cast<CDrawingSurface*>(Frame()->m_wndMainBar->GetDlgItem(IDC_WALL_PREVIEW));
    ASSERT_TRUE(pThumbnail);
    for (int nMode : {0, 2}) {
        // Emptied first, so that the picture found afterwards must come from this pass's move.
        pThumbnail->SetPicture(QImage());
        View()->m_nMode = nMode;
        Move(5, 5);
        const QImage picture = pThumbnail->GetPicture();
        ASSERT_EQ(picture.size(), QSize(pThumbnail->width() - 2, pThumbnail->height() - 2));
        // The source is the whole wall, 300 by 100, whatever the size of the edit image.
        EXPECT_EQ(picture, StretchImage(*View()->m_pWall, picture.width(), picture.height(), 0, 0, 300, 100,
                                        CMosvelView::kBackgroundColour));
    }
}

TEST_F(ViewMouseTest, WallFollowsTheDragAndStopsOneImageSizeAway)
{
    LoadEdit(100, 80);
    LoadWall(150, 120);
    SubMode(IDC_SUB_POSITION);
    View()->SetApplied(true);
    Press(Qt::LeftButton, 50, 40);
    EXPECT_TRUE(View()->m_bDragging);
    EXPECT_TRUE(ApplyEnabled());
    Move(45, 30, Qt::LeftButton);
    // The offset grows as the pointer goes left and up: 50 - 45 is 5 and 40 - 30 is 10.
    EXPECT_EQ(View()->m_ptWallOffset.x, 5);
    EXPECT_EQ(View()->m_ptWallOffset.y, 10);
    EXPECT_EQ(Bytes(*View()->m_pWallLayer), Bytes(*ExpectedLayer()));

    Move(-3000, -4000, Qt::LeftButton);
    // The limit is the edit image's size, 100 by 80, and not the wall's 150 by 120.
    EXPECT_EQ(View()->m_ptWallOffset.x, 100);
    EXPECT_EQ(View()->m_ptWallOffset.y, 80);
    Move(3000, 4000, Qt::LeftButton);
    EXPECT_EQ(View()->m_ptWallOffset.x, -100);
    EXPECT_EQ(View()->m_ptWallOffset.y, -80);
    // Each move counts from the pointer's last position. Going 5 up from 4000 takes -80 to -75 at
    // once, although the pointer is still far beyond the limit; going 10 further right leaves x at
    // -100.
    Move(3010, 3995, Qt::LeftButton);
    EXPECT_EQ(View()->m_ptWallOffset.x, -100);
    EXPECT_EQ(View()->m_ptWallOffset.y, -75);
    Release(Qt::LeftButton, 3012, 3995);
    EXPECT_FALSE(View()->m_bDragging);
    // The release at 3012 is 2 further right, yet x stays at its limit.
    EXPECT_EQ(View()->m_ptWallOffset.x, -100);
    EXPECT_EQ(View()->m_ptWallOffset.y, -75);
    EXPECT_EQ(Bytes(*View()->m_pWallLayer), Bytes(*ExpectedLayer()));
    // Positioning records nothing.
    EXPECT_EQ(HistorySteps(), 0);
}

// A wall of the edit image's size at offset 0 is its own layer: no copy is
// held. A drag gives the layer pixels of its own until the release, so that
// passing offset 0 does not free and take them again.
TEST_F(ViewMouseTest, WallOfTheEditImagesSizeAtOffsetZeroIsItsOwnLayer)
{
    LoadEdit(100, 80);
    LoadWall(100, 80);
    ASSERT_TRUE(View()->RebuildWallLayer());
    // Compares the pointers and not the pixels: both members must refer to the same image.
    EXPECT_EQ(View()->m_pWallLayer, View()->m_pWall);
    SubMode(IDC_SUB_POSITION);
    Press(Qt::LeftButton, 50, 40);
    // The press alone does not part the two; the first move does.
    EXPECT_EQ(View()->m_pWallLayer, View()->m_pWall);
    Move(45, 30, Qt::LeftButton);
    EXPECT_NE(View()->m_pWallLayer, View()->m_pWall);
    EXPECT_EQ(Bytes(*View()->m_pWallLayer), Bytes(*ExpectedLayer()));
    Move(50, 40, Qt::LeftButton);
    EXPECT_EQ(View()->m_ptWallOffset.x, 0);
    EXPECT_NE(View()->m_pWallLayer, View()->m_pWall);
    // Back at offset 0 the pixels are equal again, but the layer remains a separate image until
    // the button is let go.
    EXPECT_EQ(Bytes(*View()->m_pWallLayer), Bytes(*View()->m_pWall));
    Release(Qt::LeftButton, 50, 40);
    // The release at offset 0 goes back to sharing the wall.
    EXPECT_EQ(View()->m_pWallLayer, View()->m_pWall);

    // Left away from 0, the layer keeps pixels of its own; a wall of another
    // size is never shared.
    Press(Qt::LeftButton, 50, 40);
    Move(52, 41, Qt::LeftButton);
    Release(Qt::LeftButton, 52, 41);
    EXPECT_NE(View()->m_pWallLayer, View()->m_pWall);
    EXPECT_EQ(Bytes(*View()->m_pWallLayer), Bytes(*ExpectedLayer()));
    // With the offset at 0 again, the one extra row, 81 against 80, is the only reason left not to
    // share.
    View()->m_ptWallOffset = {};
    LoadWall(100, 81);
    ASSERT_TRUE(View()->RebuildWallLayer());
    EXPECT_NE(View()->m_pWallLayer, View()->m_pWall);
    EXPECT_EQ(Bytes(*View()->m_pWallLayer), Bytes(*ExpectedLayer()));
}

TEST_F(ViewMouseTest, PositionSubModeShowsTheWallBlended)
{
    LoadEdit(100, 80);
    LoadWall(100, 80);
    // Built in a copy, because the blend belongs to the display alone and the edit image must stay
    // as it is for the comparisons below.
    auto blended = CImageBuffer::CreateCopy(*View()->m_pEdit);
    blended->BlendFrom(*View()->m_pWallLayer, 0, 0, 0, 0, 100, 80, 128);

    SubMode(IDC_SUB_POSITION);
    EXPECT_EQ(Bytes(*View()->m_pDisplay), Bytes(*blended));
    SubMode(IDC_SUB_WHOLE);
    EXPECT_EQ(Bytes(*View()->m_pDisplay), Bytes(*View()->m_pEdit));

    // With the box ticked the blend stays after leaving the sub-mode.
    ClickControl(Frame()->m_wndMainBar, IDC_WALL_BLEND);
    EXPECT_TRUE(View()->m_bWallBlend);
    // Ticking the box redraws at once, although the sub-mode is still the whole-image one.
    EXPECT_EQ(Bytes(*View()->m_pDisplay), Bytes(*blended));
    // Going in and out of positioning, which above took the blend away, must now leave it in
    // place.
    SubMode(IDC_SUB_POSITION);
    SubMode(IDC_SUB_FILL);
    EXPECT_EQ(Bytes(*View()->m_pDisplay), Bytes(*blended));
    ClickControl(Frame()->m_wndMainBar, IDC_WALL_BLEND);
    EXPECT_FALSE(View()->m_bWallBlend);
    EXPECT_EQ(Bytes(*View()->m_pDisplay), Bytes(*View()->m_pEdit));
}

TEST_F(ViewMouseTest, PositionPressNeedsAWallImage)
{
    LoadEdit(100, 80);
    SubMode(IDC_SUB_POSITION);
    Press(Qt::LeftButton, 10, 10);
    EXPECT_FALSE(View()->m_bDragging);
    // With no drag begun, this move must leave the offset at 0, 0.
    Move(20, 20, Qt::LeftButton);
    Release(Qt::LeftButton, 20, 20);
    EXPECT_EQ(View()->m_ptWallOffset.x, 0);
    EXPECT_EQ(View()->m_ptWallOffset.y, 0);
}

} // namespace
