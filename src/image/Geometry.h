#pragma once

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
