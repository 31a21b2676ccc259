#pragma once

// The pixel rules that the colour-range and the fill composite share, written
// as plainly as they are described: the in-range test, the blended
// replacement and the 3 x 3 block blur. Slow on purpose, and independent of
// the engine's code, so that the engine's fast versions are checked against
// the rules themselves.

#include <cstdint>

namespace reference {

// A colour or a set of tolerances, channel by channel in a pixel's byte order.
struct SColour {
    int64_t b, g, r;
};

// Pixel (x, y) of a buffer laid out like an image's pixels (rows bottom-up).
inline uint8_t* PixelAt(uint8_t* bits, int64_t width, int64_t height, int64_t x, int64_t y)
{
    return bits + ((height - 1 - y) * width + x) * 4;
}

inline const uint8_t* PixelAt(const uint8_t* bits, int64_t width, int64_t height, int64_t x, int64_t y)
{
    return bits + ((height - 1 - y) * width + x) * 4;
}

// Tolerances below 0 count as 0.
inline SColour Tolerances(int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue)
{
    return {toleranceBlue < 0 ? 0 : toleranceBlue, toleranceGreen < 0 ? 0 : toleranceGreen,
            toleranceRed < 0 ? 0 : toleranceRed};
}

// All of blue, green and red within centre +- tol, bounds included, in 64-bit
// arithmetic without clamping, so that no sum overflows.
inline bool InRange(const uint8_t* p, const SColour& centre, const SColour& tol)
{
    return centre.b - tol.b <= p[0] && p[0] <= centre.b + tol.b && centre.g - tol.g <= p[1] &&
           p[1] <= centre.g + tol.g && centre.r - tol.r <= p[2] && p[2] <= centre.r + tol.r;
}

// One channel of the blended replacement: L = level * |ref - target| / 3,
// result (src * (t - L) + L * ref) / t; a tolerance of 0 gives src.
inline uint8_t BlendChannel(int64_t ref, int64_t src, int64_t target, int64_t t, int64_t level)
{
    if (t == 0)
        return static_cast<uint8_t>(src);
    const int64_t d = ref > target ? ref - target : target - ref;
    const int64_t l = (level * d) / 3;
    return static_cast<uint8_t>((src * (t - l) + l * ref) / t);
}

// Bytes 0..2 of an in-range pixel: the source's, blended by level (below 1:
// plain replacement; the caller caps it at 3).
inline void Replace(uint8_t* dst, const uint8_t* ref, const uint8_t* src, const SColour& target,
                    const SColour& tol, int64_t level)
{
    if (level < 1) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        return;
    }
    dst[0] = BlendChannel(ref[0], src[0], target.b, tol.b, level);
    dst[1] = BlendChannel(ref[1], src[1], target.g, tol.g, level);
    dst[2] = BlendChannel(ref[2], src[2], target.r, tol.r, level);
}

// 3 x 3 box average of snapshot over the block, clipped to the image, step by
// step; a sample beyond the image edge is replaced by the pixel's own column or row.
inline void BlurBlock(uint8_t* output, const uint8_t* snapshot, int64_t width, int64_t height, int64_t x0,
                      int64_t y0, int64_t w, int64_t h)
{
    if (x0 >= width || y0 >= height)
        return;
    if (x0 < 0) {
        w = w + x0;
        x0 = 0;
    }
    if (y0 < 0) {
        h = h + y0;
        y0 = 0;
    }
    if (w <= 0 || h <= 0)
        return;
    if (x0 + w > width)
        w = width - x0;
    if (y0 + h > height)
        h = height - y0;
    for (int64_t y = y0; y < y0 + h; ++y)
        for (int64_t x = x0; x < x0 + w; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int64_t dy = -1; dy <= 1; ++dy)
                    for (int64_t dx = -1; dx <= 1; ++dx) {
                        int64_t sx = x + dx, sy = y + dy;
                        if (sx < 0 || sx >= width)
                            sx = x;
                        if (sy < 0 || sy >= height)
                            sy = y;
                        sum += PixelAt(snapshot, width, height, sx, sy)[c];
                    }
                PixelAt(output, width, height, x, y)[c] = static_cast<uint8_t>(sum / 9);
            }
}

} // namespace reference
