#pragma once

#include "image/Geometry.h"
#include "image/ImageBuffer.h"

#include <cstdint>

class CPixelRegion;

// The whole-image colour-range composite seen through a window: every pixel of
// window (clipped to the image, right and bottom excluded) of target receives
// exactly what ComposeColorRange on a copy of base (or, given a selection, what
// ComposeColorRangeInRegion) would leave there; pixels of target outside the
// window are not touched. target and base have the same size.
//
// A pixel's result depends only on the pixels within edge size / 2 + 1 of it
// (the seam test of the blocks that reach it, and the 3 x 3 blur samples), so
// the composite runs on a crop of the images that much wider than the window:
// the crop's cut edges, where it would differ, stay outside the window. The
// cost follows the window, not the image.
//
// Returns false, with target unchanged, when working memory cannot be allocated.
bool ComposeColorRangeInWindow(CImageBuffer& target, const CImageBuffer& base, const CImageBuffer& reference,
                               const CImageBuffer& source, int32_t red, int32_t green, int32_t blue,
                               int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue,
                               int32_t blendLevel, int32_t edgeSize, const CRect& window,
                               const CPixelRegion* pSelection = nullptr);

// How far beyond a window the composite must read for edge size edgeSize.
int32_t ComposeWindowMargin(int32_t edgeSize);
