#pragma once

#include <QString>

#include <cstdint>

// Numbers typed into the bars' edit boxes, read the way the C library's atoi
// reads them: leading blanks, an optional sign, then decimal digits up to the
// first other character; no digits gives 0. A number beyond the 32-bit range
// gives the nearest bound instead of overflowing.
int32_t TextToInt(const QString& text);

// a + b, held at the 32-bit bounds instead of overflowing.
int32_t AddSaturated(int32_t a, int32_t b);
// a - b, held at the 32-bit bounds instead of overflowing.
int32_t SubtractSaturated(int32_t a, int32_t b);
