// The view on a screen of more device pixels than view pixels (run with
// QT_SCALE_FACTOR 2 and 1.5; skipped at ratio 1): every device pixel shows the
// image pixel nearest-neighbour sampling gives, parts drawn apart meet without
// a seam, and a click hits the pixel drawn under it.
#include "MouseFixture.h"

#include "image/display/ImageDisplay.h"

#include <QPainter>

namespace {

// Tests drawing and mouse hits against one mapping, DeviceToImage, which turns a device pixel, a
// scroll position, the zoom and the pixel ratio into an image coordinate. SetUp prepares the frame
// and a 1200 x 900 edit image. The drawing test passes pictures of the view to
// ExpectNearestNeighbour, and the click test compares the selection's corner with the same
// mapping. Both set the zoom first and the scroll position after it. The tool-bar test needs only
// the frame.
class ViewHiDpiTest : public CMouseTest {
  protected:
    void SetUp() override
    {
        CEditorTest::SetUp();
        // The offscreen screen shrinks with the scale: make room for a picture.
        Frame()->showNormal();
        Frame()->resize(900, 800);
        QCoreApplication::processEvents();
        // The skip returns from SetUp, so no image is loaded and the test body does not run.
        if (View()->devicePixelRatioF() == 1.0)
            GTEST_SKIP() << "device pixel ratio 1: run with QT_SCALE_FACTOR";
        LoadEdit(1200, 900);
    }

    // Compares every device pixel of the image area in picture with the rule.
    void ExpectNearestNeighbour(const QImage& picture, const char* pszWhat)
    {
        const CMosvelView& view = *View();
        const CPixelRatio ratio = CPixelRatio::FromReal(view.devicePixelRatioF());
        const int h = view.m_pHScroll->GetScrollPos();
        const int v = view.m_pVScroll->GetScrollPos();
        const QRect area = view.ImageArea();
        // Rounds down, so a device pixel only partly inside the area is not compared: 101 view
        // pixels at ratio 1.5 give 151, not 151.5.
        const int nWidth = static_cast<int>(int64_t(area.width()) * ratio.n / ratio.d);
        const int nHeight = static_cast<int>(int64_t(area.height()) * ratio.n / ratio.d);
        ASSERT_GE(picture.width(), nWidth);
        int nWrong = 0;
        for (int Y = 0; Y < nHeight; ++Y)
            for (int X = 0; X < nWidth; ++X) {
                const int32_t x = DeviceToImage(X, h, view.m_nZoom, ratio);
                const int32_t y = DeviceToImage(Y, v, view.m_nZoom, ratio);
                const bool bInside =
                    x >= 0 && y >= 0 && x < view.m_pDisplay->GetWidth() && y < view.m_pDisplay->GetHeight();
                const QRgb expected =
                    bInside ? qRgb(view.m_pDisplay->GetRed(x, y), view.m_pDisplay->GetGreen(x, y),
                                   view.m_pDisplay->GetBlue(x, y))
                            : qRgb(0x40, 0x40, 0x40);
                // The mask drops alpha. nWrong goes up only on a mismatch, so the first five are
                // reported one by one and the rest just add to the total checked below.
                if ((picture.pixel(X, Y) & 0xFFFFFF) != (expected & 0xFFFFFF) && nWrong++ < 5)
                    ADD_FAILURE() << pszWhat << " device pixel " << X << "," << Y << " zoom " << view.m_nZoom;
            }
        EXPECT_EQ(nWrong, 0) << pszWhat;
    }
};

TEST_F(ViewHiDpiTest, EveryDevicePixelShowsItsNearestImagePixelWithoutSeams)
{
    for (int nZoom : {100, 150, 25, 75, 250}) {
        SetZoom(nZoom);
        View()->m_pHScroll->SetScrollPos(7);
        View()->m_pVScroll->SetScrollPos(5);
        const QImage whole = View()->grab().toImage();
        ExpectNearestNeighbour(whole, "whole");

        // Parts drawn on their own over the whole give the same pixels.
        QImage parts = whole;
        // A device pixel that no part draws stays black and shows up as a mismatch. Filling
        // detaches the copy, so whole keeps its pixels.
        parts.fill(Qt::black);
        parts.setDevicePixelRatio(whole.devicePixelRatio());
        // The five parts tile the view without overlap. At ratio 1.5 the edges at 33, 21 and 61
        // fall at 49.5, 31.5 and 91.5, in the middle of a device pixel, where a seam would appear.
        // Child widgets are not rendered, as the flags leave out DrawChildren.
        for (const QRect& part :
             {QRect(0, 0, 33, 21), QRect(33, 0, 17, 21), QRect(0, 21, 50, 40),
              QRect(50, 0, View()->width() - 50, View()->height()), QRect(0, 61, 50, View()->height() - 61)})
            View()->render(&parts, part.topLeft(), QRegion(part), QWidget::DrawWindowBackground);
        ExpectNearestNeighbour(parts, "parts");
    }
}

TEST_F(ViewHiDpiTest, AClickHitsThePixelDrawnUnderThePointer)
{
    SubMode(IDC_SUB_RECT_SELECT);
    const CPixelRatio ratio = CPixelRatio::FromReal(View()->devicePixelRatioF());
    const double dpr = double(ratio.n) / ratio.d;
    for (int nZoom : {100, 150, 250, 400}) {
        SetZoom(nZoom);
        View()->m_pHScroll->SetScrollPos(3);
        ASSERT_EQ(View()->m_pHScroll->GetScrollPos(), 3);
        for (int X : {0, 1, 2, 3, 5, 7, 11, 100, 101, 102}) {
            // The point is in view pixels and may be fractional: at ratio 2, X = 3 gives (1.5, 2).
            // Using X + 1 for y makes the two expected coordinates come from different device
            // pixels.
            const QPointF at(X / dpr, (X + 1) / dpr);
            QMouseEvent press(QEvent::MouseButtonPress, at, View()->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(View(), &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, View()->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(View(), &release);
            const int h = View()->m_pHScroll->GetScrollPos();
            EXPECT_EQ(View()->m_rcSelection.left, DeviceToImage(X, h, nZoom, ratio)) << X << " at " << nZoom;
            // This test never scrolls vertically, so it expects position 0 here.
            EXPECT_EQ(View()->m_rcSelection.top, DeviceToImage(X + 1, 0, nZoom, ratio))
                << X << " at " << nZoom;
        }
    }
}

// Tool-bar pictures are enlarged by pixel repetition at whole ratios, never
// smoothed from their 16 x 15 pixels.
TEST_F(ViewHiDpiTest, ToolBarPicturesAreEnlargedPixelByPixel)
{
    const QImage strip(QStringLiteral(":/window/toolbar128.xpm"));
    ASSERT_FALSE(strip.isNull());
    const QList<QAction*> actions = Frame()->m_wndToolBar->actions();
    ASSERT_FALSE(actions.isEmpty());
    const QSize size = Frame()->m_wndToolBar->iconSize();
    const QImage picture = strip.copy(0, 0, size.width(), size.height()).convertToFormat(QImage::Format_ARGB32);
    for (int nScale : {2, 3}) {
        const QImage shown =
            actions.front()->icon().pixmap(size, nScale).toImage().convertToFormat(QImage::Format_ARGB32);
        // Equal sizes also keep the divided coordinates below inside picture. At scale 3, shown
        // columns 3, 4 and 5 must all equal picture column 1.
        ASSERT_EQ(shown.size(), size * nScale);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                ASSERT_EQ(shown.pixel(x, y), picture.pixel(x / nScale, y / nScale)) << x << "," << y;
    }
}

} // namespace
