#pragma once

#include "image/CodePath.h"

#include <cstdint>

// The 3 x 3 box average of a run of pixels, shared by the colour-range and the
// fill composite's edge passes. Pixels are 4 bytes (B, G, R, and a byte that is
// never changed); a row pointer addresses pixel 0 of its row.
//
// Pixels [begin, end) of out get the 3 x 3 box average of the rows above,
// centre and below (pass centre for a row beyond the image), bytes 0..2; byte 3
// comes from centre. Columns beyond [0, width) are replaced by the pixel's own.
// May also write pixels of out after end, below width.
using FBlurRun = void (*)(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                          int64_t begin, int64_t end, int64_t width);

FBlurRun BlurRunKernel(ECodePath path);
