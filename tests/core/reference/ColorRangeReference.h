#pragma once

// The whole-image colour-range composite written as plainly as it is described:
// test every pixel, replace, copy the whole image as a snapshot, and run the
// block blur for every seam pixel in turn. Slow on purpose; the engine's fast
// version must give the same bytes.

#include "image/ImageBuffer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace reference {

// Pixel (x, y) of a bottom-up buffer of the given size.
inline uint8_t* PixelAt(uint8_t* bits, int64_t width, int64_t height, int64_t x, int64_t y)
{
    return bits + ((height - 1 - y) * width + x) * 4;
}

inline const uint8_t* PixelAt(const uint8_t* bits, int64_t width, int64_t height, int64_t x, int64_t y)
{
    return bits + ((height - 1 - y) * width + x) * 4;
}

// 3 x 3 box average of snapshot over the block, clipped to the image, step by step.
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

struct CParams {
    int64_t target[3]; // blue, green, red
    int64_t tolerance[3];
    int64_t blendLevel;
    int64_t edgeSize;
};

inline CParams Normalise(int32_t red, int32_t green, int32_t blue, int32_t toleranceRed,
                         int32_t toleranceGreen, int32_t toleranceBlue, int32_t blendLevel, int32_t edgeSize)
{
    CParams p{{blue, green, red}, {toleranceBlue, toleranceGreen, toleranceRed}, blendLevel, edgeSize};
    for (int64_t& t : p.tolerance)
        if (t < 0)
            t = 0;
    if (p.blendLevel > 3)
        p.blendLevel = 3;
    if (p.blendLevel < 1)
        p.blendLevel = 0;
    if (p.edgeSize < 1)
        p.edgeSize = 0;
    return p;
}

// Bounds included, in 64-bit arithmetic so that no sum overflows.
inline bool InRange(const uint8_t* p, const CParams& params)
{
    for (int c = 0; c < 3; ++c)
        if (p[c] < params.target[c] - params.tolerance[c] || p[c] > params.target[c] + params.tolerance[c])
            return false;
    return true;
}

inline void Replace(uint8_t* dst, const uint8_t* ref, const uint8_t* src, const CParams& params)
{
    uint8_t value[3];
    for (int c = 0; c < 3; ++c) {
        const int64_t t = params.tolerance[c];
        if (params.blendLevel == 0 || t == 0) {
            value[c] = src[c];
            continue;
        }
        const int64_t d = ref[c] > params.target[c] ? ref[c] - params.target[c] : params.target[c] - ref[c];
        const int64_t l = (params.blendLevel * d) / 3;
        value[c] = static_cast<uint8_t>((src[c] * (t - l) + l * ref[c]) / t);
    }
    for (int c = 0; c < 3; ++c)
        dst[c] = value[c];
}

// The composite into out (laid out like an image of width x height).
inline void ComposeColorRange(int32_t width, int32_t height, uint8_t* out, const CImageBuffer& reference,
                              const CImageBuffer& source, int32_t red, int32_t green, int32_t blue,
                              int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue,
                              int32_t blendLevel, int32_t edgeSize)
{
    if (reference.GetWidth() != width || reference.GetHeight() != height)
        return;
    const CParams params =
        Normalise(red, green, blue, toleranceRed, toleranceGreen, toleranceBlue, blendLevel, edgeSize);
    const int64_t coveredWidth = std::min(width, source.GetWidth());
    const int64_t coveredHeight = std::min(height, source.GetHeight());
    auto ref = [&](int64_t x, int64_t y) { return reference.GetRow(static_cast<int32_t>(y)) + x * 4; };
    for (int64_t y = 0; y < coveredHeight; ++y)
        for (int64_t x = 0; x < coveredWidth; ++x)
            if (InRange(ref(x, y), params))
                Replace(PixelAt(out, width, height, x, y), ref(x, y),
                        source.GetRow(static_cast<int32_t>(y)) + x * 4, params);
    if (params.edgeSize == 0)
        return;
    const std::vector<uint8_t> snapshot(out, out + static_cast<size_t>(width) * height * 4);
    const int64_t e = params.edgeSize;
    for (int64_t y = 0; y < coveredHeight; ++y)
        for (int64_t x = 0; x < coveredWidth; ++x) {
            if (InRange(ref(x, y), params))
                continue;
            bool seam = false;
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    const int64_t nx = x + dx, ny = y + dy;
                    if ((dx || dy) && nx >= 0 && ny >= 0 && nx < width && ny < height &&
                        InRange(ref(nx, ny), params))
                        seam = true;
                }
            if (seam)
                BlurBlock(out, snapshot.data(), width, height, x - e / 2, y - e / 2, e, e);
        }
}

} // namespace reference
