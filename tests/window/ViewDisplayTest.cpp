// What the view shows: the display image scaled by the zoom over grey, the
// rebuilding of the display image, the screen-to-image rule and the view's
// state from creation to destruction.
#include "ViewFixture.h"

#include "image/CodePath.h"
#include "settings/SettingsFile.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <climits>
#include <random>

namespace {

// Checks what is drawn against slow rules worked out pixel by pixel: ReferencePixel recomputes a
// view pixel from zoom and scroll, and PatternColour gives the colour a loaded test image has at a
// position. The renderer and StretchImage are first called directly with random sizes and
// positions; later tests grab the view itself or compare its display image after UpdateDisplay.
// ClientToImage is held to the same mapping as the drawing, so a click lands on the pixel that is
// shown. Wherever no image pixel falls, this grey is expected.
constexpr uint32_t kGrey = 0x404040;

// Drops the top byte, which is 0xFF in an RGB32 picture, so the result compares directly with
// plain 0xRRGGBB values.
uint32_t Rgb(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

// The straightforward rule every fast drawing path must match.
uint32_t ReferencePixel(const CImageBuffer& image, int zoom, int h, int v, int x, int y)
{
    // Widened before the scroll is added, because both the sum and the product by 100 can pass 32
    // bits. Example: x 10 scrolled by 35 at 150 % is 45 * 100 / 150 = column 30.
    const int64_t sx = (int64_t(x) + h) * 100 / zoom;
    const int64_t sy = (int64_t(y) + v) * 100 / zoom;
    // Positions passed in are not negative. Division truncates toward zero, so -1 at 200 % would
    // become column 0 and not count as outside.
    if (sx < 0 || sy < 0 || sx >= image.GetWidth() || sy >= image.GetHeight())
        return kGrey;
    return (uint32_t(image.GetRed(int(sx), int(sy))) << 16) |
           (uint32_t(image.GetGreen(int(sx), int(sy))) << 8) | uint32_t(image.GetBlue(int(sx), int(sy)));
}

TEST(ZoomRenderer, MatchesTheReferenceRuleOnGeneratedImages)
{
    // The scaler's own tests cover its fast paths in depth; here the picture the
    // view draws is checked through the renderer on every code path.
    struct CRestorePath {
        // The active code path outlives the test, and a failed ASSERT leaves the function early;
        // the destructor puts the former path back either way.
        ECodePath m_path = ActiveCodePath();
        ~CRestorePath() { SetActiveCodePath(m_path); }
    } restore;
    for (ECodePath path : AvailableCodePaths()) {
        SCOPED_TRACE(CodePathName(path));
        SetActiveCodePath(path);
        // Seeded anew for each path, so all of them draw the same 300 cases and a failing case
        // number means the same picture on each.
        std::mt19937 random(1234);
        const int zooms[] = {25, 50, 75, 100, 150, 200, 250, 300, 400, 800, 1000};
        CZoomRenderer renderer; // reused across sizes, as the view reuses it
        for (int nCase = 0; nCase < 300; ++nCase) {
            const int w = 1 + int(random() % 60);
            const int h = 1 + int(random() % 45);
            auto image = CImageBuffer::CreateBlankImage(w, h);
            // Every byte is random, the fourth of each pixel included, yet the picture must come
            // out with 0xFF there.
            for (size_t i = 0; i < image->GetByteCount(); ++i)
                image->GetBits()[i] = static_cast<uint8_t>(random());
            const int zoom = zooms[random() % 11];
            const int extentX = CMosvelView::ZoomedExtent(w, zoom);
            const int extentY = CMosvelView::ZoomedExtent(h, zoom);
            // The scroll may go up to 19 view pixels past the scaled image, so some pictures are
            // partly or wholly grey.
            const int scrollX = int(random() % (extentX + 20));
            const int scrollY = int(random() % (extentY + 20));
            const int cx = 1 + int(random() % 130);
            const int cy = 1 + int(random() % 100);
            const QImage& picture = renderer.Render(*image, zoom, scrollX, scrollY, cx, cy, kGrey);
            ASSERT_EQ(picture.size(), QSize(cx, cy));
            ASSERT_EQ(picture.format(), QImage::Format_RGB32);
            for (int y = 0; y < cy; ++y)
                for (int x = 0; x < cx; ++x)
                    ASSERT_EQ(picture.pixel(x, y),
                              0xFF000000u | ReferencePixel(*image, zoom, scrollX, scrollY, x, y))
                        << "case " << nCase << " at " << x << ',' << y << " zoom " << zoom;
        }
    }
}

TEST(ZoomRenderer, FarScrollPositionsNeitherOverflowNorReadOutside)
{
    auto image = CImageBuffer::CreateBlankImage(3, 3);
    FillPattern(*image);
    CZoomRenderer renderer;
    // Adding an x of 6 or more to this scroll passes INT_MAX. In 32 bits the sum could wrap to a
    // negative position instead of staying far outside the image.
    const QImage& picture = renderer.Render(*image, 25, INT_MAX - 5, INT_MAX - 5, 20, 10, kGrey);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(Rgb(picture, x, y), kGrey);
    // The sum 4294967294 times 100 / 25 is 17179869176, far above an int, so the result is held at
    // the bound; the next line does the same at the lower end.
    EXPECT_EQ(ViewToImage(INT_MAX, INT_MAX, 25), INT_MAX);
    EXPECT_EQ(ViewToImage(INT_MIN, INT_MIN, 25), INT_MIN);
}

// After a change of the image within an area, drawing again only the view
// rectangle of that area must leave the picture as a whole drawing would; and
// a changed zoom, scroll or size must make the renderer draw everything.
TEST(ZoomRenderer, DrawingOnlyTheChangedPartMatchesAWholeDrawing)
{
    std::mt19937 random(777);
    const int zooms[] = {25, 33, 50, 75, 100, 150, 250, 400, 1000};
    for (int nCase = 0; nCase < 200; ++nCase) {
        const int w = 1 + int(random() % 70), h = 1 + int(random() % 50);
        auto image = CImageBuffer::CreateBlankImage(w, h);
        for (size_t i = 0; i < image->GetByteCount(); ++i)
            image->GetBits()[i] = static_cast<uint8_t>(random());
        int zoom = zooms[random() % 9];
        int scrollX = int(random() % (CMosvelView::ZoomedExtent(w, zoom) + 5));
        int scrollY = int(random() % (CMosvelView::ZoomedExtent(h, zoom) + 5));
        const int cx = 1 + int(random() % 120), cy = 1 + int(random() % 90);
        const QRect bounds(0, 0, cx, cy);
        // One renderer is handed only the changed parts and keeps its picture between steps; the
        // other draws everything each time as the reference.
        CZoomRenderer renderer, whole;
        // A first whole drawing is needed, since a partial one can only bring an existing picture
        // up to date.
        renderer.Render(*image, zoom, scrollX, scrollY, cx, cy, kGrey);
        for (int nStep = 0; nStep < 6; ++nStep) {
            // The part is still passed after this change, but the kept picture belongs to the old
            // zoom and scroll. The renderer has to notice that itself and draw everything.
            if (nStep == 3) { // the geometry changes: the part alone would not do
                zoom = zooms[random() % 9];
                scrollX = int(random() % (CMosvelView::ZoomedExtent(w, zoom) + 5));
            }
            // Starts run from -2 to two past the last pixel, so areas may hang over an edge or
            // miss the image altogether.
            const int left = int(random() % (w + 4)) - 2, top = int(random() % (h + 4)) - 2;
            const CRect area{left, top, left + 1 + int(random() % 20), top + 1 + int(random() % 20)};
            // Only the part of the area inside the image is altered. The XOR with a non-zero value
            // always changes the byte, and the offset 0 to 2 picks a colour byte, never the
            // fourth.
            for (int y = std::max(area.top, 0); y < std::min(area.bottom, h); ++y)
                for (int x = std::max(area.left, 0); x < std::min(area.right, w); ++x)
                    image->GetRow(y)[x * 4 + int(random() % 3)] ^= 0x5A;
            // The area in image pixels becomes a view rectangle clipped to the picture; it is
            // empty when the area is scrolled out of sight.
            const QRect part = ViewRectOfImageArea(area, zoom, scrollX, scrollY, bounds);
            ASSERT_TRUE(bounds.contains(part) || part.isEmpty());
            const QImage drawn = renderer.Render(*image, zoom, scrollX, scrollY, cx, cy, kGrey, part).copy();
            const QImage& expected = whole.Render(*image, zoom, scrollX, scrollY, cx, cy, kGrey);
            ASSERT_EQ(drawn, expected) << "case " << nCase << " step " << nStep << " zoom " << zoom;
        }
    }
}

TEST(StretchImage, MatchesTheReferenceRule)
{
    std::mt19937 random(99);
    for (int nCase = 0; nCase < 200; ++nCase) {
        const int w = 1 + int(random() % 20);
        const int h = 1 + int(random() % 20);
        auto image = CImageBuffer::CreateBlankImage(w, h);
        FillPattern(*image);
        // The source rectangle may begin before the image or end beyond it, so that grey has to be
        // filled in on any side.
        const int xSrc = int(random() % (w + 4)) - 2;
        const int ySrc = int(random() % (h + 4)) - 2;
        const int wSrc = 1 + int(random() % (w + 2));
        const int hSrc = 1 + int(random() % (h + 2));
        const int wDest = 1 + int(random() % 40);
        const int hDest = 1 + int(random() % 40);
        const QImage picture = StretchImage(*image, wDest, hDest, xSrc, ySrc, wSrc, hSrc, kGrey);
        for (int y = 0; y < hDest; ++y)
            for (int x = 0; x < wDest; ++x) {
                // The offset is scaled and truncated before the start is added. With xSrc -2, wSrc
                // 5 and wDest 10, x = 3 gives 15 / 10 = 1, so column -1, which is grey.
                const int sx = xSrc + x * wSrc / wDest;
                const int sy = ySrc + y * hSrc / hDest;
                const uint32_t expected =
                    (sx < 0 || sy < 0 || sx >= w || sy >= h) ? kGrey : PatternColour(sx, sy);
                ASSERT_EQ(Rgb(picture, x, y), expected) << nCase;
            }
    }
    // A destination without width yields a null picture. The temporary source lives until the end
    // of the full expression, long enough for the call.
    EXPECT_TRUE(StretchImage(CImageBuffer::CreateBlankImage(2, 2).operator*(), 0, 5, 0, 0, 2, 2, 0).isNull());
}

using ViewDisplayTest = CViewTest;

TEST_F(ViewDisplayTest, WithoutAnImageTheClientIsGreyOutsideTheBars)
{
    // The bars take 18 pixels each, which leaves 282 x 182 for the picture and an 18 x 18 corner
    // between them.
    SetClientSize(300, 200);
    const QImage shot = m_pView->grab().toImage();
    for (int y = 0; y < 182; ++y)
        for (int x = 0; x < 282; ++x)
            ASSERT_EQ(Rgb(shot, x, y), kGrey) << x << ',' << y;
    for (int y = 182; y < 200; ++y)
        for (int x = 282; x < 300; ++x)
            ASSERT_EQ(Rgb(shot, x, y), kGrey) << "corner " << x << ',' << y;
    m_pView->UpdateDisplay(); // nothing to rebuild
    EXPECT_EQ(m_pView->m_pDisplay, nullptr);
}

// The largest case, 40 x 30 at 200 %, is 80 x 60 on screen. All cases therefore fit into the 182 x
// 132 left by the bars, nothing is scrolled, and grey must follow on the right and below.
TEST_F(ViewDisplayTest, SmallImageIsDrawnUprightAtTheTopLeftWithGreyAround)
{
    const struct {
        int nZoom;
        int w, h;
    } cases[] = {{100, 40, 30}, {200, 40, 30}, {50, 100, 80}, {150, 33, 21}, {25, 200, 120}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.nZoom);
        LoadEdit(test.w, test.h);
        m_pView->m_nZoom = test.nZoom;
        SetClientSize(200, 150);
        const QImage shot = m_pView->grab().toImage();
        for (int y = 0; y < 132; ++y)
            for (int x = 0; x < 182; ++x)
                ASSERT_EQ(Rgb(shot, x, y), ReferencePixel(*m_pView->m_pDisplay, test.nZoom, 0, 0, x, y))
                    << x << ',' << y;
        // The loop above compares with the display image only; the known pattern colour also
        // proves that the image's top row is at the top.
        EXPECT_EQ(Rgb(shot, 0, 0), PatternColour(0, 0));
        for (int y = 132; y < 150; ++y)
            for (int x = 182; x < 200; ++x)
                ASSERT_EQ(Rgb(shot, x, y), kGrey) << "corner";
    }
    // At 200 % every image pixel is a 2 x 2 block.
    m_pView->m_nZoom = 200;
    LoadEdit(40, 30);
    SetClientSize(200, 150);
    const QImage shot = m_pView->grab().toImage();
    // 6 / 2 = 3 and 8 / 2 = 4, and (7, 9) truncates to the same pixel: these are two opposite
    // corners of one block.
    EXPECT_EQ(Rgb(shot, 6, 8), PatternColour(3, 4));
    EXPECT_EQ(Rgb(shot, 7, 9), PatternColour(3, 4));
    // 40 columns doubled end at view column 79, so 80 is the first grey one; likewise 60 is the
    // first grey row.
    EXPECT_EQ(Rgb(shot, 80, 10), kGrey);
    EXPECT_EQ(Rgb(shot, 10, 60), kGrey);
}

TEST_F(ViewDisplayTest, ScrolledViewShowsThePixelAClickWouldReach)
{
    // At 150 % the image measures 450 x 300, larger than the picture area both ways, so both bars
    // have room to move.
    LoadEdit(300, 200);
    m_pView->m_nZoom = 150;
    SetClientSize(200, 150);
    m_pView->m_pHScroll->SendScroll(SB_THUMBTRACK, 35);
    m_pView->m_pVScroll->SendScroll(SB_THUMBTRACK, 20);
    // The results below hold only if the bar took the position unchanged.
    ASSERT_EQ(m_pView->m_pHScroll->GetScrollPos(), 35);
    const CPoint point = m_pView->ClientToImage(10, 4);
    EXPECT_EQ(point.x, 30); // (10 + 35) * 100 / 150
    EXPECT_EQ(point.y, 16); // (4 + 20) * 100 / 150
    const QImage shot = m_pView->grab().toImage();
    for (int y = 0; y < 132; y += 3)
        for (int x = 0; x < 182; x += 3) {
            // The expected colour is looked up through ClientToImage itself, which ties clicking
            // and drawing together at every sampled pixel.
            const CPoint clicked = m_pView->ClientToImage(x, y);
            ASSERT_EQ(Rgb(shot, x, y), PatternColour(clicked.x, clicked.y)) << x << ',' << y;
        }
}

TEST_F(ViewDisplayTest, ClientToImageTruncatesTowardZero)
{
    // The -1 case separates truncating from rounding down: -100 / 200 gives 0, where a floor would
    // give -1. For positive values the two agree, as in 1000 / 150 = 6.
    const struct {
        int nZoom, x, nImage;
    } cases[] = {{200, 3, 1}, {200, 5, 2}, {200, -1, 0}, {200, 0, 0}, {75, 2, 2}, {150, 10, 6}, {25, 1, 4}};
    for (const auto& test : cases) {
        m_pView->m_nZoom = test.nZoom;
        EXPECT_EQ(m_pView->ClientToImage(test.x, test.x).x, test.nImage) << test.x << " at " << test.nZoom;
    }
}

TEST_F(ViewDisplayTest, PaintCostFollowsTheWindowNotTheImage)
{
    // A tall thin image at the largest zoom: the extents pass 32 bits and are
    // clamped, and painting touches only the client area.
    LoadEdit(20000, 2);
    m_pView->m_nZoom = 1000;
    SetClientSize(200, 150);
    m_pView->m_pHScroll->SendScroll(SB_THUMBTRACK, 199000);
    const QImage shot = m_pView->grab().toImage();
    // The first visible column is asked of the view, so the check does not depend on where the bar
    // came to rest.
    const CPoint first = m_pView->ClientToImage(0, 0);
    EXPECT_EQ(Rgb(shot, 0, 0), PatternColour(first.x, first.y));
    // Two rows at 1000 % end at view row 19.
    EXPECT_EQ(Rgb(shot, 0, 100), kGrey) << "below the two rows";
}

// Starts each test with a 20 x 16 edit image, an all-white wall layer and a cleared display.
// Whatever the display holds afterwards was put there by the test or by UpdateDisplay.
class UpdateDisplayTest : public CViewTest {
  protected:
    void SetUp() override
    {
        // The base has to run first, as it provides the view that the lines below fill.
        CViewTest::SetUp();
        LoadEdit(20, 16);
        // White differs from almost any pattern colour, so blending it in visibly brightens the
        // image.
        m_pView->m_pWallLayer->Fill(0xFFFFFF);
        m_pView->m_pDisplay->Clear();
    }

    // Compares the three colours and leaves the fourth byte out. The loops follow the display's
    // size, so expected must be at least as large.
    bool DisplayEquals(const CImageBuffer& expected) const
    {
        const CImageBuffer& display = *m_pView->m_pDisplay;
        for (int y = 0; y < display.GetHeight(); ++y)
            for (int x = 0; x < display.GetWidth(); ++x)
                if (display.GetRed(x, y) != expected.GetRed(x, y) ||
                    display.GetGreen(x, y) != expected.GetGreen(x, y) ||
                    display.GetBlue(x, y) != expected.GetBlue(x, y))
                    return false;
        return true;
    }

    // The edit image blended half and half with the white wall layer.
    std::unique_ptr<CImageBuffer> Blended() const
    {
        // Works on a copy, so the edit image can still serve as the unblended reference.
        auto expected = CImageBuffer::CreateCopy(*m_pView->m_pEdit);
        for (int y = 0; y < expected->GetHeight(); ++y) {
            uint8_t* p = expected->GetRow(y);
            // x counts bytes, not pixels, and every fourth is skipped. The wall weighs 128 and the
            // edit image 127 of 255: a value of 200 becomes (32640 + 25400) / 255 = 227, and 255
            // stays 255.
            for (int x = 0; x < expected->GetWidth() * 4; ++x)
                if (x % 4 != 3)
                    p[x] = static_cast<uint8_t>((128 * 255 + 127 * p[x]) / 255);
        }
        return expected;
    }
};

TEST_F(UpdateDisplayTest, CopiesTheEditImageAndBlendsTheWallWhenAsked)
{
    // Compose mode 6 shows the wall unasked only together with mode 0. The third and last cases
    // differ in the mode alone and expect opposite results.
    const struct {
        int nMode;
        int nComposeMode;
        bool bWallBlend;
        bool bBlended;
    } cases[] = {
        {0, 0, false, false}, {0, 5, false, false}, {2, 6, false, false},
        {0, 0, true, true},   {2, 6, true, true},   {0, 6, false, true}, // position adjustment shows the wall
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.nMode << '/' << test.nComposeMode << '/' << test.bWallBlend);
        m_pView->m_nMode = test.nMode;
        m_pView->m_nComposeMode = test.nComposeMode;
        m_pView->m_bWallBlend = test.bWallBlend;
        // Cleared on each pass, or the result of the preceding case could pass for this one.
        m_pView->m_pDisplay->Clear();
        m_pView->UpdateDisplay();
        EXPECT_TRUE(DisplayEquals(test.bBlended ? *Blended() : *m_pView->m_pEdit));
    }
    // Relies on the last case being a blended one, because its display is still in place here.
    EXPECT_EQ(m_pView->m_pDisplay->GetRed(0, 0), 128) << "(128 * 255 + 127 * 0) / 255";
}

TEST_F(UpdateDisplayTest, OutlinesTheSelectionByInvertingPixels)
{
    // A rectangle still being dragged (inverted corners) is outlined already.
    m_pView->m_rcSelection = {12, 10, 3, 2};
    // State 1 is a rectangle still being dragged, whose second corner may lie above and to the
    // left of the first.
    m_pView->m_nRectSelection = 1;
    m_pView->UpdateDisplay();
    auto expected = CImageBuffer::CreateCopy(*m_pView->m_pEdit);
    // The size is passed as is, -9 by -8, so the expected outline is drawn from the same inverted
    // corners.
    expected->InvertRect(12, 10, 3 - 12, 2 - 10);
    EXPECT_TRUE(DisplayEquals(*expected));

    // With a complete rectangle the free selection is not drawn.
    m_pView->m_nRectSelection = 2;
    m_pView->m_pFreePoints =
        std::make_unique<std::vector<CPoint>>(std::vector<CPoint>{{1, 1}, {15, 2}, {8, 14}});
    // Both selections are now complete, and the unchanged expected image shows that the rectangle
    // wins.
    m_pView->m_nFreePoints = 3;
    m_pView->m_nFreeSelection = 2;
    m_pView->UpdateDisplay();
    EXPECT_TRUE(DisplayEquals(*expected));

    // Without one, it is.
    m_pView->m_nRectSelection = 0;
    m_pView->UpdateDisplay();
    auto polygon = CImageBuffer::CreateCopy(*m_pView->m_pEdit);
    polygon->InvertPolygon(m_pView->m_pFreePoints->data(), 3);
    EXPECT_TRUE(DisplayEquals(*polygon));
    // Guards against an empty success: had the polygon inverted nothing, the comparison above
    // would hold with no outline at all.
    EXPECT_FALSE(DisplayEquals(*m_pView->m_pEdit));
}

TEST_F(UpdateDisplayTest, DuringARightPreviewOnlyTheOutlineIsDrawnSoTwiceRemovesIt)
{
    // A colour that is not the edit image's, so copying the edit image over it would be noticed.
    m_pView->m_pDisplay->Fill(0x102030); // the preview
    auto preview = CImageBuffer::CreateCopy(*m_pView->m_pDisplay);
    m_pView->m_bRightPreview = true;
    m_pView->m_rcSelection = {2, 2, 10, 9};
    m_pView->m_nRectSelection = 2;
    m_pView->UpdateDisplay();
    EXPECT_FALSE(DisplayEquals(*preview));
    // Inverting the same pixels a second time restores them. This works only as long as the
    // selection is unchanged and nothing else is redrawn between the two calls.
    m_pView->UpdateDisplay();
    EXPECT_TRUE(DisplayEquals(*preview));
}

TEST_F(ViewDisplayTest, CreationSetsTheStartState)
{
    const CMosvelView& view = *m_pView;
    ASSERT_NE(view.m_pBackBuffer, nullptr);
    // The back buffer is sized by the screen, not by the window, so it is compared with the
    // primary screen.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(view.m_pBackBuffer->GetWidth(), screen.width());
    EXPECT_EQ(view.m_pBackBuffer->GetHeight(), screen.height());
    EXPECT_EQ(view.m_pBackBuffer->GetRed(5, 5), 0x40);
    EXPECT_EQ(view.m_pBackBuffer->GetGreen(5, 5), 0x40);
    EXPECT_EQ(view.m_pBackBuffer->GetBlue(5, 5), 0x40);
    ASSERT_NE(view.m_pBrush, nullptr);
    EXPECT_EQ(view.m_pBrush->GetWidth(), 8);
    EXPECT_EQ(view.m_pBrush->GetHeight(), 8);
    ASSERT_NE(view.m_pHistory, nullptr);
    EXPECT_EQ(view.m_pHistory->GetSlots(), 16);
    EXPECT_FALSE(view.m_pHistory->CanUndo());
    // Both bars carry the same control ID, so code that handles them has to tell them apart by
    // something else, such as the orientation checked below.
    EXPECT_EQ(view.m_pHScroll->GetDlgCtrlID(), 20000);
    EXPECT_EQ(view.m_pVScroll->GetDlgCtrlID(), 20000);
    EXPECT_EQ(view.m_pHScroll->orientation(), Qt::Horizontal);
    EXPECT_EQ(view.m_pVScroll->orientation(), Qt::Vertical);
    // No image exists until one is opened, so code running on a fresh view must expect null in all
    // five.
    for (const CImageBuffer* pImage : {view.m_pDisplay.get(), view.m_pEdit.get(), view.m_pApplied.get(),
                                       view.m_pWallLayer.get(), view.m_pWall.get()})
        EXPECT_EQ(pImage, nullptr);
    EXPECT_EQ(view.m_nZoom, 100);
    EXPECT_EQ(view.m_nMode, 0);
    EXPECT_EQ(view.m_nPrevMode, 0);
    EXPECT_EQ(view.m_nComposeMode, 0);
    EXPECT_FALSE(view.m_bCanUndo);
    EXPECT_FALSE(view.m_bCanRedo);
    EXPECT_TRUE(view.m_bApplied);
    EXPECT_FALSE(view.m_bDragging);
    EXPECT_FALSE(view.m_bRightPreview);
    EXPECT_FALSE(view.m_bWallBlend);
    EXPECT_TRUE(view.m_strSavePath.isEmpty());
    EXPECT_TRUE(view.m_strSaveExt.isEmpty());
    EXPECT_EQ(view.m_pFreePoints, nullptr);
    EXPECT_EQ(view.m_nRectSelection, 0);
    EXPECT_EQ(view.m_nFreeSelection, 0);
    EXPECT_EQ(view.m_nFreePoints, 0);
    EXPECT_EQ(view.m_ptWallOffset.x, 0);
    EXPECT_EQ(view.m_ptWallOffset.y, 0);
    EXPECT_EQ(view.m_bNoConfirmApply, 0);
}

TEST_F(ViewDisplayTest, DestructionWritesTheSettingsAndReleasesEverything)
{
    // Any settings file left from before is removed, so that opening it below proves it was
    // written by OnDestroy.
    QFile::remove(CSettingsFile::DefaultPath());
    LoadEdit(10, 10);
    m_pView->m_pWall = CImageBuffer::CreateBlankImage(5, 5);
    m_pView->m_pFreePoints = std::make_unique<std::vector<CPoint>>(2);
    // The flag starts at 0; setting it to 1 shows that the current value is written and not the
    // default.
    m_pView->m_bNoConfirmApply = 1;
    // The handler is called directly and the view object stays alive, which lets its released
    // members be examined afterwards.
    m_pView->OnDestroy();
    for (const CImageBuffer* pImage :
         {m_pView->m_pBackBuffer.get(), m_pView->m_pEdit.get(), m_pView->m_pDisplay.get(),
          m_pView->m_pApplied.get(), m_pView->m_pBrush.get(), m_pView->m_pWallLayer.get(),
          m_pView->m_pWall.get()})
        EXPECT_EQ(pImage, nullptr);
    // The history and the free selection's points are released along with the images.
    EXPECT_EQ(m_pView->m_pHistory, nullptr);
    EXPECT_EQ(m_pView->m_pFreePoints, nullptr);
    QFile file(CSettingsFile::DefaultPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("0\n1"));
}

} // namespace
