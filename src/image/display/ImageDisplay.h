#pragma once

#include "image/Geometry.h"
#include "image/ImageBuffer.h"
#include "image/ZoomScaler.h"

#include <QImage>
#include <QRect>

#include <cstdint>

// Putting a CImageBuffer on screen: nearest-neighbour scaling into a QImage
// that is then drawn 1:1, so the cost follows the size drawn, not the image.

// Renders the view's visible part of an image shown at zoom percent and scrolled
// by (h, v) zoomed pixels into a width x height picture. Picture pixel (x, y)
// shows image pixel ((x + h) * 100 / zoom, (y + v) * 100 / zoom), truncated,
// the same rule that maps a click to an image pixel; a picture pixel that maps
// outside the image (or any pixel when zoom is not positive) gets background
// (0x00RRGGBB). The picture is kept and reused while its size stays the same;
// CZoomScaler draws it (RGB32 has its pixels' byte order on little-endian).
//
// Given a part (picture coordinates), only that part is drawn again, provided
// the picture was last drawn with the same image size, zoom, scroll, picture
// size and background: the caller promises the image changed only there since.
// Anything else draws the whole picture.
class CZoomRenderer {
  public:
    const QImage& Render(const CImageBuffer& image, int32_t zoom, int32_t h, int32_t v, int32_t width,
                         int32_t height, uint32_t background);
    const QImage& Render(const CImageBuffer& image, int32_t zoom, int32_t h, int32_t v, int32_t width,
                         int32_t height, uint32_t background, const QRect& part);

  private:
    struct CGeometry {
        int32_t imageWidth, imageHeight, zoom, h, v, width, height;
        uint32_t background;
        bool operator==(const CGeometry&) const = default;
    };
    QImage m_imgPicture;
    CZoomScaler m_scaler;
    CGeometry m_drawn{}; // of the last whole drawing
    bool m_bDrawn = false;
};

// A device pixel ratio as a fraction n / d (1.25 is 5 / 4), d at most 120.
struct CPixelRatio {
    int32_t n = 1;
    int32_t d = 1;
    static CPixelRatio FromReal(double ratio);
    bool IsOne() const { return n == d; }
};

// The view's picture at device resolution, for screens of more than one device
// pixel to a view pixel: device pixel (X, Y) shows image pixel
// ((X / ratio + h) * 100 / zoom, (Y / ratio + v) * 100 / zoom), floored, that is
// nearest-neighbour sampling of the zoomed image at the device's own pixels
// (at ratio 1, the view's rule). Pixels outside the image get background.
void RenderDevicePicture(const CImageBuffer& image, int32_t zoom, int32_t h, int32_t v, CPixelRatio ratio,
                         QImage& picture, uint32_t background);

// Image coordinate shown at device coordinate X (see RenderDevicePicture).
int32_t DeviceToImage(int64_t X, int32_t scroll, int32_t zoom, CPixelRatio ratio);

// Image coordinate shown at view coordinate c: (c + scroll) * 100 / zoom,
// truncated toward zero, computed in 64 bits and clamped to the 32-bit range.
int32_t ViewToImage(int32_t c, int32_t scroll, int32_t zoom);

// The part of bounds (view coordinates) whose pixels show image pixels of area
// (right and bottom excluded) at zoom and scroll (h, v), rounded outward by a
// pixel; all of bounds when zoom is not positive.
QRect ViewRectOfImageArea(const CRect& area, int32_t zoom, int32_t h, int32_t v, const QRect& bounds);

// A wDest x hDest picture of the source rectangle (xSrc, ySrc, wSrc, hSrc),
// stretched or shrunk by whole pixels: picture pixel (x, y) shows image pixel
// (xSrc + x * wSrc / wDest, ySrc + y * hSrc / hDest). Pixels that fall outside
// the image get background. Null when the picture would be empty.
QImage StretchImage(const CImageBuffer& image, int32_t wDest, int32_t hDest, int32_t xSrc, int32_t ySrc,
                    int32_t wSrc, int32_t hSrc, uint32_t background);

// The whole image, top row first, opaque.
QImage ToQImage(const CImageBuffer& image);
