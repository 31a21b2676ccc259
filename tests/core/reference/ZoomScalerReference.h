#pragma once

// The view's zoomed picture one pixel at a time, kept as the reference for the
// fast scaler: picture pixel (x, y) shows image pixel ((x + h) * 100 / zoom,
// (y + v) * 100 / zoom), truncated toward zero, opaque; background elsewhere.

#include "image/ImageBuffer.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace reference {

struct CZoomArgs {
    int32_t zoom, h, v, width, height;
    uint32_t background;
};

// The picture's pixels as 32-bit words (bytes B, G, R, A on little-endian), width x height.
inline std::vector<uint32_t> ZoomedPicture(const CImageBuffer& image, const CZoomArgs& a)
{
    std::vector<uint32_t> picture(size_t(a.width) * size_t(a.height));
    for (int32_t y = 0; y < a.height; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            uint32_t pixel = a.background;
            if (a.zoom > 0) {
                const int64_t sx = (int64_t(x) + a.h) * 100 / a.zoom;
                const int64_t sy = (int64_t(y) + a.v) * 100 / a.zoom;
                if (sx >= 0 && sy >= 0 && sx < image.GetWidth() && sy < image.GetHeight())
                    std::memcpy(&pixel, image.GetRow(int32_t(sy)) + sx * 4, 4);
            }
            picture[size_t(y) * size_t(a.width) + size_t(x)] = pixel | 0xFF000000u;
        }
    return picture;
}

} // namespace reference
