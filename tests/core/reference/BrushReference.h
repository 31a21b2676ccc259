/*
 * Blends source into target through the brush's third byte, either at one position or along a
 * line. StrokeBrush calls StampBrush once per step of the longer axis, and each stamp blends over
 * what the previous one left, so overlapping stamps build up and their order matters. The end
 * point itself is not stamped, and a zero delta draws nothing.
 */
#pragma once

// Straightforward brush stamping and stroking, kept as the reference that the
// fast versions must match byte for byte. Positions are 64-bit so that the
// literal stepping can be run with any 32-bit start and delta.

#include "image/ImageBuffer.h"

#include <algorithm>
#include <cstdint>

namespace reference {

inline void StampBrush(CImageBuffer& target, const CImageBuffer& source, const CImageBuffer& brush, int64_t x,
                       int64_t y)
{
    int64_t ox = 0, oy = 0;
    int64_t width = brush.GetWidth(), height = brush.GetHeight();
    if (x < 0) {
        // At x = -3 the first three brush columns are skipped and the width shrinks by 3.
        ox = -x;
        width -= -x;
        x = 0;
    }
    if (y < 0) {
        oy = -y;
        height -= -y;
        y = 0;
    }
    // Source and target share coordinates, so the smaller of them limits the stamp.
    width = std::min({width, int64_t(target.GetWidth()) - x, int64_t(source.GetWidth()) - x});
    height = std::min({height, int64_t(target.GetHeight()) - y, int64_t(source.GetHeight()) - y});
    if (width <= 0 || height <= 0)
        return;
    for (int64_t j = 0; j < height; ++j) {
        for (int64_t i = 0; i < width; ++i) {
            // Weight 255 keeps the target and 0 takes the source; the fourth byte stays untouched.
            const int w = brush.GetRow(int32_t(oy + j))[(ox + i) * 4 + 2];
            uint8_t* t = target.GetRow(int32_t(y + j)) + (x + i) * 4;
            const uint8_t* s = source.GetRow(int32_t(y + j)) + (x + i) * 4;
            for (int c = 0; c < 3; ++c)
                t[c] = static_cast<uint8_t>((t[c] * w + s[c] * (255 - w)) / 255);
        }
    }
}

inline void StrokeBrush(CImageBuffer& target, const CImageBuffer& source, const CImageBuffer& brush,
                        int64_t x, int64_t y, int64_t dx, int64_t dy)
{
    const int64_t n = dx < 0 ? -dx : dx;
    const int64_t m = dy < 0 ? -dy : dy;
    const int64_t sx = dx < 0 ? -1 : 1;
    const int64_t sy = dy < 0 ? -1 : 1;
    if (n == m) {
        for (int64_t k = 0; k < n; ++k) {
            StampBrush(target, source, brush, x, y);
            x += sx;
            y += sy;
        }
    } else if (n > m) {
        int64_t e = 0;
        for (int64_t k = 0; k < n; ++k) {
            StampBrush(target, source, brush, x, y);
            e += m;
            // With dx = 4 and dy = 2, e reaches 4 at every second step, so stamps from the origin
            // fall on (0,0), (1,0), (2,1) and (3,1).
            if (e >= n) {
                y += sy;
                e -= n;
            }
            x += sx;
        }
    } else {
        int64_t e = 0;
        for (int64_t k = 0; k < m; ++k) {
            StampBrush(target, source, brush, x, y);
            e += n;
            if (e >= m) {
                x += sx;
                e -= m;
            }
            y += sy;
        }
    }
}

} // namespace reference
