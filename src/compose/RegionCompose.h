#pragma once

#include "image/Geometry.h"
#include "image/ImageBuffer.h"
#include "image/PixelRegion.h"

#include <cstdint>

// Selection-limited composites: the composite is computed on the whole image
// into a work copy of the target, exactly as without a selection; only pixels
// inside the rectangle (right and bottom exclusive) or the region then take
// their blue, green and red from it. Pixels outside keep all four bytes.
// Return false, with the target unchanged, when working memory cannot be allocated.
bool ComposeColorRangeInRect(CImageBuffer& target, const CImageBuffer& reference, const CImageBuffer& source,
                             int32_t red, int32_t green, int32_t blue, int32_t toleranceRed,
                             int32_t toleranceGreen, int32_t toleranceBlue, int32_t blendLevel,
                             int32_t edgeSize, const CRect& rect);
bool ComposeColorRangeInRegion(CImageBuffer& target, const CImageBuffer& reference,
                               const CImageBuffer& source, int32_t red, int32_t green, int32_t blue,
                               int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue,
                               int32_t blendLevel, int32_t edgeSize, const CPixelRegion& region);
bool ComposeFloodFillInRect(CImageBuffer& target, const CImageBuffer& reference, const CImageBuffer& source,
                            int32_t seedX, int32_t seedY, int32_t red, int32_t green, int32_t blue,
                            int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue,
                            int32_t blendLevel, int32_t edgeSize, const CRect& rect);
bool ComposeFloodFillInRegion(CImageBuffer& target, const CImageBuffer& reference, const CImageBuffer& source,
                              int32_t seedX, int32_t seedY, int32_t red, int32_t green, int32_t blue,
                              int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue,
                              int32_t blendLevel, int32_t edgeSize, const CPixelRegion& region);
