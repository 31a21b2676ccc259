#pragma once

// Straightforward fill composite, written the plain way on purpose: a
// depth-first walk over an explicit stack with one mark per pixel, the
// replacement at each pixel taken from the stack, a second walk for the edge
// pass that calls CleanEdgeAt once per out-of-range 4-neighbour, and a 3 x 3
// blur that sums its nine samples one by one. The fast composite must give the
// same bytes.

#include "ComposeReference.h"

#include "image/ImageBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fill_reference {

using reference::BlurBlock;
using reference::InRange;
using reference::PixelAt;
using reference::Replace;
using reference::SColour;
using reference::Tolerances;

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
            BlurBlock(out, snapshot, width, height, x - e / 2, y - e / 2, e, e);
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
