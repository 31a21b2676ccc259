#pragma once

// Straightforward fill composite, written the plain way on purpose: a
// depth-first walk over an explicit stack with one mark per pixel, the
// replacement at each pixel taken from the stack, a second walk for the edge
// pass that calls CleanEdgeAt once per out-of-range 4-neighbour, and a 3 x 3
// blur that sums its nine samples one by one. The fast composite must give the
// same bytes.

#include "image/ImageBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fill_reference {

struct SColour {
    int64_t b, g, r;
};

// Pixel (x, y) of a buffer laid out like an image's pixels (rows bottom-up).
inline uint8_t* PixelAt(uint8_t* bits, int32_t width, int32_t height, int64_t x, int64_t y)
{
    return bits + ((int64_t(height) - 1 - y) * width + x) * 4;
}
inline const uint8_t* PixelAt(const uint8_t* bits, int32_t width, int32_t height, int64_t x, int64_t y)
{
    return bits + ((int64_t(height) - 1 - y) * width + x) * 4;
}

inline SColour Tolerances(int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue)
{
    return {toleranceBlue < 0 ? 0 : toleranceBlue, toleranceGreen < 0 ? 0 : toleranceGreen,
            toleranceRed < 0 ? 0 : toleranceRed};
}

// All of blue, green and red within centre +- tolerance, bounds included, without clamping.
inline bool InRange(const uint8_t* p, const SColour& centre, const SColour& tol)
{
    return centre.b - tol.b <= p[0] && p[0] <= centre.b + tol.b && centre.g - tol.g <= p[1] &&
           p[1] <= centre.g + tol.g && centre.r - tol.r <= p[2] && p[2] <= centre.r + tol.r;
}

inline uint8_t BlendChannel(int64_t ref, int64_t src, int64_t target, int64_t t, int64_t level)
{
    if (t == 0)
        return static_cast<uint8_t>(src);
    const int64_t d = ref > target ? ref - target : target - ref;
    const int64_t l = (level * d) / 3;
    return static_cast<uint8_t>((src * (t - l) + l * ref) / t);
}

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

// The 3 x 3 block blur: clip the block, then average nine snapshot samples per
// channel, a sample beyond the image edge replaced by the pixel's own column or row.
inline void BlurBlock(int32_t width, int32_t height, uint8_t* out, const uint8_t* snapshot, int64_t x0,
                      int64_t y0, int64_t w, int64_t h)
{
    if (x0 >= width || y0 >= height)
        return;
    if (x0 < 0) {
        w += x0;
        x0 = 0;
    }
    if (y0 < 0) {
        h += y0;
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
                PixelAt(out, width, height, x, y)[c] = static_cast<uint8_t>(sum / 9);
            }
}

// Blurs the e x e block around (x, y) when one of its eight neighbours, taken
// in the documented order, is in range around the target colour.
inline void CleanEdgeAt(int32_t width, int32_t height, uint8_t* out, const CImageBuffer& reference,
                        const uint8_t* snapshot, int64_t e, int64_t x, int64_t y, const SColour& target,
                        const SColour& tol)
{
    static const int kNeighbours[8][2] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                          {-1, -1}, {1, -1}, {1, 1},  {-1, 1}};
    for (const auto& n : kNeighbours) {
        const int64_t nx = x + n[0], ny = y + n[1];
        if (nx < 0 || ny < 0 || nx >= width || ny >= height)
            continue;
        if (InRange(PixelAt(reference.GetBits(), width, height, nx, ny), target, tol)) {
            BlurBlock(width, height, out, snapshot, x - e / 2, y - e / 2, e, e);
            return;
        }
    }
}

// The fill composite into out (laid out like the target, width x height).
inline void FloodFill(int32_t width, int32_t height, uint8_t* out, const CImageBuffer& reference,
                      const CImageBuffer& source, int32_t seedX, int32_t seedY, int32_t red, int32_t green,
                      int32_t blue, int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue,
                      int32_t blendLevel, int32_t edgeSize)
{
    if (reference.GetWidth() != width || reference.GetHeight() != height)
        return;
    if (seedX < 0 || seedY < 0 || seedX >= width || seedY >= height)
        return;
    const SColour tol = Tolerances(toleranceRed, toleranceGreen, toleranceBlue);
    const SColour target{blue, green, red};
    const int64_t level = blendLevel > 3 ? 3 : blendLevel;
    const uint8_t* ref = reference.GetBits();
    const uint8_t* seedPixel = PixelAt(ref, width, height, seedX, seedY);
    const SColour seed{seedPixel[0], seedPixel[1], seedPixel[2]};

    struct SPos {
        int64_t x, y;
    };
    static const int kSteps[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}}; // left, up, right, down
    std::vector<bool> marks;
    std::vector<SPos> stack;
    stack.reserve(size_t(width) * size_t(height));
    auto mark = [&](int64_t x, int64_t y) { marks[size_t(y * width + x)] = true; };
    auto marked = [&](int64_t x, int64_t y) { return bool(marks[size_t(y * width + x)]); };
    auto inside = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < width && y < height; };
    auto inSeedRange = [&](int64_t x, int64_t y) {
        return InRange(PixelAt(ref, width, height, x, y), seed, tol);
    };

    marks.assign(size_t(width) * size_t(height), false);
    stack.push_back({seedX, seedY});
    mark(seedX, seedY);
    while (!stack.empty()) {
        const SPos p = stack.back();
        stack.pop_back();
        if (p.x < source.GetWidth() && p.y < source.GetHeight())
            Replace(PixelAt(out, width, height, p.x, p.y), PixelAt(ref, width, height, p.x, p.y),
                    PixelAt(source.GetBits(), source.GetWidth(), source.GetHeight(), p.x, p.y), target, tol,
                    level);
        for (const auto& s : kSteps) {
            const int64_t nx = p.x + s[0], ny = p.y + s[1];
            if (inside(nx, ny) && !marked(nx, ny) && inSeedRange(nx, ny)) {
                mark(nx, ny);
                stack.push_back({nx, ny});
            }
        }
    }
    if (edgeSize < 1)
        return;

    const std::vector<uint8_t> snapshot(out, out + size_t(width) * size_t(height) * 4);
    marks.assign(size_t(width) * size_t(height), false);
    stack.push_back({seedX, seedY});
    mark(seedX, seedY);
    while (!stack.empty()) {
        const SPos p = stack.back();
        stack.pop_back();
        for (const auto& s : kSteps) {
            const int64_t nx = p.x + s[0], ny = p.y + s[1];
            if (!inside(nx, ny) || marked(nx, ny))
                continue;
            if (inSeedRange(nx, ny)) {
                mark(nx, ny);
                stack.push_back({nx, ny});
            } else {
                CleanEdgeAt(width, height, out, reference, snapshot.data(), edgeSize, p.x, p.y, target, tol);
            }
        }
    }
}

} // namespace fill_reference
