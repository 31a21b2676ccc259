#include "image/display/ImageDisplay.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

int32_t ClampToInt32(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Reads pixel x of an image row as an opaque 0xAARRGGBB value.
inline uint32_t OpaquePixel(const uint8_t* pRow, int32_t x)
{
    uint32_t pixel;
    std::memcpy(&pixel, pRow + static_cast<size_t>(x) * CImageBuffer::kBytesPerPixel, sizeof pixel);
    return pixel | kOpaque;
}

} // namespace

int32_t ViewToImage(int32_t c, int32_t scroll, int32_t zoom)
{
    if (zoom == 0)
        return std::numeric_limits<int32_t>::max();
    return ClampToInt32((int64_t(c) + scroll) * 100 / zoom);
}

const QImage& CZoomRenderer::Render(const CImageBuffer& image, int32_t zoom, int32_t h, int32_t v,
                                    int32_t width, int32_t height, uint32_t background)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (m_imgPicture.width() != width || m_imgPicture.height() != height)
        m_imgPicture = QImage(width, height, QImage::Format_RGB32);
    if (width > 0 && height > 0)
        m_scaler.Draw(image, zoom, h, v, m_imgPicture.bits(), size_t(m_imgPicture.bytesPerLine()), width,
                      height, background);
    return m_imgPicture;
}

QImage StretchImage(const CImageBuffer& image, int32_t wDest, int32_t hDest, int32_t xSrc, int32_t ySrc,
                    int32_t wSrc, int32_t hSrc, uint32_t background)
{
    if (wDest <= 0 || hDest <= 0)
        return QImage();
    QImage picture(wDest, hDest, QImage::Format_RGB32);
    const uint32_t grey = background | kOpaque;
    std::vector<int32_t> columns(static_cast<size_t>(wDest));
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
    return StretchImage(image, image.GetWidth(), image.GetHeight(), 0, 0, image.GetWidth(), image.GetHeight(),
                        0);
}
