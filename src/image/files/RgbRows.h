#pragma once

#include <cstdint>

// A row of 8-bit red, green, blue samples (a decoder's) into ours: blue,
// green, red and a zero byte a pixel. A plain variant and an AVX2 one (chosen
// by ActiveCodePath) give the same bytes.
void RgbRowToOurs(const uint8_t* rgb, uint8_t* ours, int32_t width);
