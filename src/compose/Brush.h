#pragma once

#include "image/ImageBuffer.h"

#include <cstdint>

// Mixes source into target through brush placed with its upper-left pixel at
// (x, y): per channel target = (target * w + source * (255 - w)) / 255 with w the
// brush pixel's red byte. Clipped to the target and the source.
void StampBrush(CImageBuffer& target, const CImageBuffer& source, const CImageBuffer& brush, int32_t x,
                int32_t y);

// max(|dx|, |dy|) stamps from (x, y) towards (x + dx, y + dy), that end excluded;
// the error term of the minor axis starts at 0.
void StrokeBrush(CImageBuffer& target, const CImageBuffer& source, const CImageBuffer& brush, int32_t x,
                 int32_t y, int32_t dx, int32_t dy);
