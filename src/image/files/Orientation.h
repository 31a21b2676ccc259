#pragma once

#include "image/ImageBuffer.h"

#include <cstdint>
#include <memory>

// A picture's orientation as EXIF gives it (tag 274): 1 upright, 2 mirrored
// left to right, 3 turned half round, 4 mirrored top to bottom, 5 mirrored
// along the falling diagonal, 6 to be turned a quarter clockwise, 7 mirrored
// along the rising diagonal, 8 to be turned a quarter anticlockwise. Values
// outside 1..8 count as 1.
constexpr int kOrientationUpright = 1;

// Whether the orientation swaps width and height (5 to 8).
bool OrientationSwapsSides(int orientation);

// The picture stored in the given orientation, turned and mirrored upright:
// upright pixel (x, y) is the stored pixel StoredPixelFor gives. Orientations
// 1 to 4 keep the image object (2 to 4 rewrite it in place); 5 to 8 make a new
// image of the swapped size, shareable like a decoded one, and free the
// stored one. Null only when there is no memory for the new image (the stored
// one is freed then too). Rows are split over CRowPool; the result does not
// depend on the split.
std::unique_ptr<CImageBuffer> TurnUpright(std::unique_ptr<CImageBuffer> image, int orientation);

// The stored pixel that upright pixel (x, y) shows, for a stored picture of
// storedWidth x storedHeight: the rule TurnUpright follows, pixel by pixel.
CPoint StoredPixelFor(int orientation, int32_t x, int32_t y, int32_t storedWidth, int32_t storedHeight);
