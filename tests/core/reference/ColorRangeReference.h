#pragma once

// The whole-image colour-range composite written as plainly as it is described:
// test every pixel, replace, copy the whole image as a snapshot, and run the
// block blur for every seam pixel in turn. Slow on purpose; the engine's fast
// version must give the same bytes.

#include "ComposeReference.h"

#include "image/ImageBuffer.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace reference {

struct CParams {
    SColour target;
    SColour tolerance;
    int64_t blendLevel;
    int64_t edgeSize;
};

inline CParams Normalise(int32_t red, int32_t green, int32_t blue, int32_t toleranceRed,
                         int32_t toleranceGreen, int32_t toleranceBlue, int32_t blendLevel, int32_t edgeSize)
{
    CParams p{
        {blue, green, red}, Tolerances(toleranceRed, toleranceGreen, toleranceBlue), blendLevel, edgeSize};
    if (p.blendLevel > 3)
        p.blendLevel = 3;
    if (p.blendLevel < 1)
        p.blendLevel = 0;
    if (p.edgeSize < 1)
        p.edgeSize = 0;
    return p;
}

inline bool InRange(const uint8_t* p, const CParams& params)
{
    return InRange(p, params.target, params.tolerance);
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
                        source.GetRow(static_cast<int32_t>(y)) + x * 4, params.target, params.tolerance,
                        params.blendLevel);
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
