#pragma once

#include "compose/ComposeParams.h"
#include "image/CodePath.h"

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
