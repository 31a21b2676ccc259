#pragma once

#include "image/ImageBuffer.h"

#include <cstdint>

// Resamples the source rectangle into the destination rectangle of target with
// bilinear interpolation (see ScaledDraw.cpp for the exact rule). Pixels of the
// target outside the destination rectangle keep their values.
void DrawScaledFrom(CImageBuffer& target, const CImageBuffer& source, int32_t dstX, int32_t dstY,
                    int32_t dstWidth, int32_t dstHeight, int32_t srcX, int32_t srcY, int32_t srcWidth,
                    int32_t srcHeight);
