#pragma once

#include "compose/CodePath.h"
#include "compose/ComposeParams.h"

#include <cstdint>

// Row kernels of the fill composite. Each has a baseline and an AVX2 variant
// that give the same bytes; the caller passes the path chosen for the call.

// Sets bit x of bits (64 pixels a word, (count + 63) / 64 words) when pixel x of
// the row lies in range, and clears it otherwise; bits past count are cleared.
// range must not be empty in any channel. Backwards walks the row from its end:
// when rows are visited towards lower addresses, that keeps the reads one
// descending stream, which the processor prefetches like an ascending one.
void MarkRowInRange(ECodePath path, const uint8_t* pixels, int32_t count, const CComposeParams& range,
                    uint64_t* bits, bool backwards);

// For the pixels first .. last of a row: where the pixel's bit is set, bytes
// 0..2 of dst become those of src; byte 3 and the other pixels keep their values.
void ReplaceMarkedPixels(ECodePath path, const uint64_t* bits, uint8_t* dst, const uint8_t* src,
                         int32_t first, int32_t last);

// For the pixels a .. b of a row of width pixels: out gets the 3 x 3 box average
// of the rows up, mid and down (pixel rows; at the image's top and bottom edge
// up or down is mid itself), a sample beyond the left or right edge replaced by
// the pixel's own column. sums holds width * 4 scratch values. All four bytes
// of out are written; the caller writes back bytes 0..2 only.
void AverageRun(ECodePath path, const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint16_t* sums,
                uint8_t* out, int32_t a, int32_t b, int32_t width);
