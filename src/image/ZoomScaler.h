#pragma once

#include "image/ImageBuffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The view's picture of an image shown at a zoom percentage: nearest-neighbour
// scaling of the visible part into 32-bit pixels (bytes B, G, R, 0xFF), rows
// top first, the layout of a screen image on a little-endian machine.
//
// Picture pixel (x, y) shows image pixel ((x + h) * 100 / zoom, (y + v) * 100 / zoom),
// computed in 64 bits and truncated toward zero, the rule that maps a click to
// an image pixel; a picture pixel that maps outside the image, and every pixel
// when zoom is not positive or the image is empty, gets the background.
//
// The scaler keeps its tables from call to call, so drawing allocates nothing
// once the picture width has been seen. Rows may be drawn on both cores
// (CRowPool); the bytes are the same either way and on every code path.
class CZoomScaler {
  public:
    // Draws width x height pixels into picture, whose rows are rowBytes apart
    // (at least width * 4). background is 0x00RRGGBB.
    void Draw(const CImageBuffer& image, int32_t zoom, int32_t h, int32_t v, uint8_t* picture,
              size_t rowBytes, int32_t width, int32_t height, uint32_t background);

  private:
    // Source column of picture columns m_nFirst .. m_nEnd - 1 (those inside the image).
    std::vector<int32_t> m_vecColumns;
};
