#pragma once

#include <algorithm>
#include <cstdint>

// Integer point and rectangle in image pixels (x to the right, y downwards).
struct CPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Covers left <= x < right and top <= y < bottom.
struct CRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

inline bool IsEmptyRect(const CRect& rc)
{
    return rc.left >= rc.right || rc.top >= rc.bottom;
}

// The bounds of both; an empty one adds nothing.
inline CRect UnionRect(const CRect& a, const CRect& b)
{
    if (IsEmptyRect(a))
        return b;
    if (IsEmptyRect(b))
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}
