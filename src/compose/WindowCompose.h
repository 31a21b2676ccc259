#pragma once

#include "image/Geometry.h"
#include "image/ImageBuffer.h"

#include <cstdint>
#include <vector>

class CPixelRegion;

// The whole-image colour-range composite computed only for the pixels a view
// shows. Every pixel (x, y) with x among columns and y among rows (each list
// ascending, without repeats; values outside the image are ignored) of target
// receives exactly what ComposeColorRange on a copy of base (or, given a
// selection, what ComposeColorRangeInRegion) would leave there; every other
// pixel of target is left as it is. target and base have the same size.
//
// A pixel's result depends only on the pixels within ComposeWindowMargin of
// it (the seam test of the blocks that reach it, and the 3 x 3 blur samples).
// So the columns and rows within that margin of the asked ones are gathered
// into small images, in order, and composed there: around every asked pixel
// the gathered image holds its true neighbourhood, and where gathered columns
// or rows that are not neighbours meet, the difference stays outside every
// asked pixel's reach. An image edge stays an edge. The cost follows the
// pixels shown, not the image: a window at zoom 100, every fourth pixel of a
// larger window at zoom 25. The rows are composed a band at a time, so that
// the gathered images stay in the cache.
//
// Returns false when working memory cannot be allocated; the asked pixels of
// target may then hold the composite in some rows and their old bytes in others.
bool ComposeColorRangeAtPixels(CImageBuffer& target, const CImageBuffer& base, const CImageBuffer& reference,
                               const CImageBuffer& source, int32_t red, int32_t green, int32_t blue,
                               int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue,
                               int32_t blendLevel, int32_t edgeSize, const std::vector<int32_t>& columns,
                               const std::vector<int32_t>& rows, const CPixelRegion* pSelection = nullptr);

// The same for every pixel of window (right and bottom excluded).
bool ComposeColorRangeInWindow(CImageBuffer& target, const CImageBuffer& base, const CImageBuffer& reference,
                               const CImageBuffer& source, int32_t red, int32_t green, int32_t blue,
                               int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue,
                               int32_t blendLevel, int32_t edgeSize, const CRect& window,
                               const CPixelRegion* pSelection = nullptr);

// How far from a pixel the composite reads for edge size edgeSize.
int32_t ComposeWindowMargin(int32_t edgeSize);
