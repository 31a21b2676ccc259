/*
 * Samples a CImageBuffer into QImage pictures and maps between view, device and image coordinates.
 * CZoomRenderer keeps its picture together with the geometry it was drawn for, so that a partial
 * Render can redraw one rectangle, and draws everything when the geometry differs.
 * RenderDevicePicture and StretchImage keep no state between calls: they work out the source
 * column of each picture column once, then go through the rows and fill whatever lies outside the
 * image with background.
 */
#include "image/display/ImageDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// A plain cast could wrap a far-off coordinate back into the image; a clamped one stays outside
// it.
int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Reads pixel x of an image row as an opaque 0xAARRGGBB value.
inline uint32_t OpaquePixel(const uint8_t* pRow, int32_t x)
{
    uint32_t pixel;
    // Copied instead of read through a cast pointer, which would break the aliasing rules and
    // might be misaligned.
    std::memcpy(&pixel, pRow + static_cast<size_t>(x) * CImageBuffer::kBytesPerPixel, sizeof pixel);
    return pixel | kOpaque;
}

} // namespace

int32_t ViewToImage(int32_t c, int32_t scroll, int32_t zoom)
{
    if (zoom == 0)
        return std::numeric_limits<int32_t>::max();
    // At zoom 200 and scroll 5, c = 10 gives 1500 / 200 = 7. Truncation makes c = -1 at scroll 0
    // give 0, where DeviceToImage would floor to -1.
    return ClampToInt32((int64_t(c) + scroll) * 100 / zoom);
}

const QImage& CZoomRenderer::Render(const CImageBuffer& image, int32_t zoom, int32_t h, int32_t v,
                                    int32_t width, int32_t height, uint32_t background)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (m_imgPicture.width() != width || m_imgPicture.height() != height)
        m_imgPicture = QImage(width, height, QImage::Format_RGB32);
    if (width > 0 && height > 0 && !m_imgPicture.isNull())
        m_scaler.Draw(image, zoom, h, v, m_imgPicture.bits(), size_t(m_imgPicture.bytesPerLine()), width,
                      height, background);
    m_drawn = {image.GetWidth(), image.GetHeight(), zoom, h, v, width, height, background};
    // An empty picture counts as drawn. One that could not be allocated does not, so the next
    // partial Render takes the whole path again.
    m_bDrawn = !m_imgPicture.isNull() || width == 0 || height == 0;
    return m_imgPicture;
}

const QImage& CZoomRenderer::Render(const CImageBuffer& image, int32_t zoom, int32_t h, int32_t v,
                                    int32_t width, int32_t height, uint32_t background, const QRect& part)
{
    // Holds the sizes as passed, while m_drawn holds them raised to at least 0: a negative size
    // never matches and goes to the whole drawing.
    const CGeometry geometry{image.GetWidth(), image.GetHeight(), zoom, h, v, width, height, background};
    const QRect inside = part & QRect(0, 0, std::max(width, 0), std::max(height, 0));
    // The part's scroll position, (x + h) for its first column, must stay in range.
    const int64_t partH = int64_t(h) + inside.left();
    const int64_t partV = int64_t(v) + inside.top();
    if (!m_bDrawn || !(geometry == m_drawn) || partH > std::numeric_limits<int32_t>::max() ||
        partV > std::numeric_limits<int32_t>::max())
        return Render(image, zoom, h, v, width, height, background);
    // Tested only after the geometry, since a changed zoom or scroll needs a whole drawing even
    // when the part is empty.
    if (inside.isEmpty())
        return m_imgPicture;
    const size_t rowBytes = size_t(m_imgPicture.bytesPerLine());
    uint8_t* first = m_imgPicture.bits() + size_t(inside.top()) * rowBytes + size_t(inside.left()) * 4;
    // Adding the part's offset to the scroll keeps the sampling unchanged: picture column 40 at h
    // = 100 is drawn as column 0 at h = 140.
    m_scaler.Draw(image, zoom, static_cast<int32_t>(partH), static_cast<int32_t>(partV), first, rowBytes,
                  inside.width(), inside.height(), background);
    return m_imgPicture;
}

CPixelRatio CPixelRatio::FromReal(double ratio)
{
    // Written as a negation so that NaN is refused too; refused ratios become 1 / 1.
    if (!(ratio > 0.0) || ratio > 64.0)
        return {};
    constexpr int32_t kDenominator = 120; // halves, thirds, quarters, fifths, sixths, eighths
    // 1.25 becomes 150 / 120, and the common divisor 30 reduces it to 5 / 4.
    int32_t n = static_cast<int32_t>(std::lround(ratio * kDenominator));
    int32_t d = kDenominator;
    const int32_t g = std::gcd(n, d);
    // A ratio such as 0.004 rounds to n = 0, which DeviceToImage would divide by, so it becomes 1
    // / 1.
    return n > 0 ? CPixelRatio{n / g, d / g} : CPixelRatio{};
}

int32_t DeviceToImage(int64_t X, int32_t scroll, int32_t zoom, CPixelRatio ratio)
{
    if (zoom <= 0)
        return std::numeric_limits<int32_t>::max();
    // floor((X / (n / d) + scroll) * 100 / zoom) = floor((X * d + scroll * n) * 100 / (zoom * n))
    const int64_t numerator = (X * ratio.d + int64_t(scroll) * ratio.n) * 100;
    const int64_t denominator = int64_t(zoom) * ratio.n;
    // Division truncates toward zero, so a negative inexact quotient is lowered by one. At ratio 5
    // / 4, zoom 100 and scroll 0, X = 3 gives 1200 / 500 = 2, and X = -1 gives -400 / 500 = 0,
    // lowered to -1. Testing the numerator's sign is enough while zoom and n are positive.
    int64_t q = numerator / denominator;
    if (numerator % denominator != 0 && numerator < 0)
        --q;
    return ClampToInt32(q);
}

void RenderDevicePicture(const CImageBuffer& image, int32_t zoom, int32_t h, int32_t v, CPixelRatio ratio,
                         QImage& picture, uint32_t background)
{
    const int32_t width = picture.width();
    const int32_t height = picture.height();
    const uint32_t grey = background | kOpaque;
    std::vector<int32_t> columns(static_cast<size_t>(std::max(width, 0)));
    for (int32_t x = 0; x < width; ++x)
        columns[static_cast<size_t>(x)] = DeviceToImage(x, h, zoom, ratio);
    int32_t previous = -1; // image row of the picture row above
    for (int32_t y = 0; y < height; ++y) {
        auto* pDest = reinterpret_cast<uint32_t*>(picture.scanLine(y));
        const int32_t sy = DeviceToImage(y, v, zoom, ratio);
        // When enlarged, neighbouring rows often show the same image row and are copied from the
        // one above. The test y > 0 matters because the first row can itself map to -1, the
        // starting value of previous.
        if (y > 0 && sy == previous) {
            std::memcpy(pDest, picture.constScanLine(y - 1), size_t(width) * 4);
            continue;
        }
        previous = sy;
        if (zoom <= 0 || sy < 0 || sy >= image.GetHeight()) {
            std::fill(pDest, pDest + width, grey);
            continue;
        }
        const uint8_t* pSource = image.GetRow(sy);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t sx = columns[static_cast<size_t>(x)];
            pDest[x] = (sx >= 0 && sx < image.GetWidth()) ? OpaquePixel(pSource, sx) : grey;
        }
    }
}

QRect ViewRectOfImageArea(const CRect& area, int32_t zoom, int32_t h, int32_t v, const QRect& bounds)
{
    if (zoom <= 0)
        return bounds;
    // View pixel x shows image column (x + h) * 100 / zoom, so the columns
    // [left, right) lie within [left * zoom / 100 - h, ceil(right * zoom / 100) - h).
    auto from = [zoom](int64_t c, int64_t scroll) { return c * zoom / 100 - scroll - 1; };
    // Adding 99 rounds a positive quotient up. Columns [10, 20) at zoom 150 and h = 5 give 15 - 5
    // - 1 = 9 and 30 - 5 + 1 = 26, which covers the exact view range [10, 25).
    auto to = [zoom](int64_t c, int64_t scroll) { return (c * zoom + 99) / 100 - scroll + 1; };
    const int64_t x0 = std::max<int64_t>(from(area.left, h), bounds.left());
    const int64_t y0 = std::max<int64_t>(from(area.top, v), bounds.top());
    // QRect::right() is the last column inside, so one is added to get an excluded end.
    const int64_t x1 = std::min<int64_t>(to(area.right, h), int64_t(bounds.right()) + 1);
    const int64_t y1 = std::min<int64_t>(to(area.bottom, v), int64_t(bounds.bottom()) + 1);
    if (x0 >= x1 || y0 >= y1)
        return QRect();
    return QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

QImage StretchImage(const CImageBuffer& image, int32_t wDest, int32_t hDest, int32_t xSrc, int32_t ySrc,
                    int32_t wSrc, int32_t hSrc, uint32_t background)
{
    if (wDest <= 0 || hDest <= 0)
        return QImage();
    QImage picture(wDest, hDest, QImage::Format_RGB32);
    const uint32_t grey = background | kOpaque;
    std::vector<int32_t> columns(static_cast<size_t>(wDest));
    // Multiplies before dividing to keep the fraction: 3 source columns from xSrc = 10 over 6
    // picture columns give 10, 10, 11, 11, 12, 12.
    for (int32_t x = 0; x < wDest; ++x)
        columns[static_cast<size_t>(x)] = ClampToInt32(int64_t(xSrc) + int64_t(x) * wSrc / wDest);
    for (int32_t y = 0; y < hDest; ++y) {
        auto* pDest = reinterpret_cast<uint32_t*>(picture.scanLine(y));
        const int64_t sy = int64_t(ySrc) + int64_t(y) * hSrc / hDest;
        if (sy < 0 || sy >= image.GetHeight()) {
            std::fill(pDest, pDest + wDest, grey);
            continue;
        }
        const uint8_t* pSource = image.GetRow(static_cast<int32_t>(sy));
        for (int32_t x = 0; x < wDest; ++x) {
            const int32_t sx = columns[static_cast<size_t>(x)];
            pDest[x] = (sx >= 0 && sx < image.GetWidth()) ? OpaquePixel(pSource, sx) : grey;
        }
    }
    return picture;
}

QImage ToQImage(const CImageBuffer& image)
{
    if (image.IsEmpty())
        return QImage();
    // Equal source and picture sizes map each pixel to itself, so the background is never used.
    return StretchImage(image, image.GetWidth(), image.GetHeight(), 0, 0, image.GetWidth(), image.GetHeight(),
                        0);
}
