#pragma once

// Straightforward scaled drawing, one destination pixel at a time, kept as the
// reference for the fast resampler: the exact fixed-point rule (which the fast
// version must match byte for byte) and the same rule in floating point
// without any rounding of positions or weights.

#include "image/ImageBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace reference {

struct CScaledDrawArgs {
    int32_t dstX, dstY, dstWidth, dstHeight, srcX, srcY, srcWidth, srcHeight;
};

// Calls sample(x, y, c0, c1, fx, r0, r1, fy) for every destination pixel the
// draw writes, with the two tap columns and rows already clamped to the usable
// source. Positions are exact rationals here: sample gets the numerator and
// denominator of u and v before clamping.
template <typename Sample>
void ForEachDrawnPixel(const CImageBuffer& target, const CImageBuffer& source, const CScaledDrawArgs& a,
                       Sample sample)
{
    if (a.dstWidth <= 0 || a.dstHeight <= 0 || a.srcWidth <= 0 || a.srcHeight <= 0)
        return;
    const int64_t left = std::max<int64_t>(a.srcX, 0);
    const int64_t right = std::min<int64_t>(int64_t(a.srcX) + a.srcWidth, source.GetWidth()) - 1;
    const int64_t top = std::max<int64_t>(a.srcY, 0);
    const int64_t bottom = std::min<int64_t>(int64_t(a.srcY) + a.srcHeight, source.GetHeight()) - 1;
    if (left > right || top > bottom)
        return;
    for (int64_t y = 0; y < target.GetHeight(); ++y) {
        if (y < a.dstY || y >= int64_t(a.dstY) + a.dstHeight)
            continue;
        for (int64_t x = 0; x < target.GetWidth(); ++x) {
            if (x < a.dstX || x >= int64_t(a.dstX) + a.dstWidth)
                continue;
            sample(x, y, left, right, top, bottom);
        }
    }
}

inline int64_t Clamp(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The fixed-point rule: positions rounded to 1/128 pixel, weights 128 - f and f,
// (sum + 8192) >> 14.
inline void DrawScaledFixed(CImageBuffer& target, const CImageBuffer& source, const CScaledDrawArgs& a)
{
    // round(128 * ((2j + 1) * src - dst) / (2 * dst)), negative positions as 0
    auto position = [](int64_t j, int64_t dst, int64_t src) -> __int128 {
        const __int128 num = (__int128(2) * j + 1) * src - dst;
        if (num <= 0)
            return 0;
        return (num * 128 + dst) / (__int128(2) * dst);
    };
    auto copy = CImageBuffer::CreateCopy(source);
    ForEachDrawnPixel(
        target, *copy, a, [&](int64_t x, int64_t y, int64_t l, int64_t r, int64_t t, int64_t b) {
            const __int128 u = position(x - a.dstX, a.dstWidth, a.srcWidth);
            const __int128 v = position(y - a.dstY, a.dstHeight, a.srcHeight);
            const int64_t fx = int64_t(u % 128), fy = int64_t(v % 128);
            const __int128 cx = a.srcX + u / 128, cy = a.srcY + v / 128;
            const int64_t c0 = int64_t(std::clamp<__int128>(cx, l, r)),
                          c1 = int64_t(std::clamp<__int128>(cx + 1, l, r));
            const int64_t r0 = int64_t(std::clamp<__int128>(cy, t, b)),
                          r1 = int64_t(std::clamp<__int128>(cy + 1, t, b));
            uint8_t* d = target.GetRow(int32_t(y)) + x * 4;
            for (int c = 0; c < 3; ++c) {
                auto p = [&](int64_t col, int64_t row) {
                    return int64_t(copy->GetRow(int32_t(row))[col * 4 + c]);
                };
                const int64_t sum = p(c0, r0) * (128 - fx) * (128 - fy) + p(c1, r0) * fx * (128 - fy) +
                                    p(c0, r1) * (128 - fx) * fy + p(c1, r1) * fx * fy;
                d[c] = uint8_t((sum + 8192) >> 14);
            }
        });
}

// The same sampling in double precision: exact positions and weights, result
// rounded to nearest. The fixed-point rule stays within 2 of it.
inline void DrawScaledFloat(CImageBuffer& target, const CImageBuffer& source, const CScaledDrawArgs& a)
{
    auto copy = CImageBuffer::CreateCopy(source);
    ForEachDrawnPixel(
        target, *copy, a, [&](int64_t x, int64_t y, int64_t l, int64_t r, int64_t t, int64_t b) {
            const double u = std::max(0.0, (double(x - a.dstX) + 0.5) * a.srcWidth / a.dstWidth - 0.5);
            const double v = std::max(0.0, (double(y - a.dstY) + 0.5) * a.srcHeight / a.dstHeight - 0.5);
            const double iu = std::floor(u), iv = std::floor(v);
            const double fx = u - iu, fy = v - iv;
            const int64_t c0 = Clamp(a.srcX + int64_t(iu), l, r), c1 = Clamp(a.srcX + int64_t(iu) + 1, l, r);
            const int64_t r0 = Clamp(a.srcY + int64_t(iv), t, b), r1 = Clamp(a.srcY + int64_t(iv) + 1, t, b);
            uint8_t* d = target.GetRow(int32_t(y)) + x * 4;
            for (int c = 0; c < 3; ++c) {
                auto p = [&](int64_t col, int64_t row) {
                    return double(copy->GetRow(int32_t(row))[col * 4 + c]);
                };
                const double value = p(c0, r0) * (1 - fx) * (1 - fy) + p(c1, r0) * fx * (1 - fy) +
                                     p(c0, r1) * (1 - fx) * fy + p(c1, r1) * fx * fy;
                d[c] = uint8_t(std::lround(value));
            }
        });
}

} // namespace reference
