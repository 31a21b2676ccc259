#pragma once

#include "image/ImageBuffer.h"

#include <cstdint>

class CPixelRegion;

// Whole-image colour-range composite. Every pixel of the covered area (the part
// of the target that the source also covers) whose reference colour lies within
// target colour +- tolerance in blue, green and red (bounds included) takes the
// source pixel, plainly or weighted by colour distance (blend level 1..3). With
// an edge size e >= 1 every out-of-range pixel next to an in-range one (eight
// neighbours) is then the centre of an e x e block re-averaged from a snapshot.
//
// Normalisation: tolerances below 0 act as 0, a blend level above 3 as 3, below
// 1 as plain replacement; an edge size below 1 means no edge cleaning. Byte 3 of
// every pixel is never written. A reference whose size differs from the target's
// changes nothing. A blend level >= 1 with tolerance 0 in a channel gives that
// channel the source value.
//
// Returns false, with the target unchanged, when the working memory cannot be
// allocated; true otherwise.
bool ComposeColorRange(CImageBuffer& target, const CImageBuffer& reference, const CImageBuffer& source,
                       int32_t red, int32_t green, int32_t blue, int32_t toleranceRed, int32_t toleranceGreen,
                       int32_t toleranceBlue, int32_t blendLevel, int32_t edgeSize);

// The composite without edge cleaning limited to region's pixels, in place:
// every pixel depends on its own position only, so no work copy is needed.
bool ComposeColorRangeInRegionInPlace(CImageBuffer& target, const CImageBuffer& reference,
                                      const CImageBuffer& source, int32_t red, int32_t green, int32_t blue,
                                      int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue,
                                      int32_t blendLevel, const CPixelRegion& region);

// The same composite written into buffer (laid out like target's pixels, filled
// by the caller); target supplies only its width and height.
bool ComposeColorRangeToBuffer(const CImageBuffer& target, uint8_t* buffer, const CImageBuffer& reference,
                               const CImageBuffer& source, int32_t red, int32_t green, int32_t blue,
                               int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue,
                               int32_t blendLevel, int32_t edgeSize);

// 3 x 3 box average of snapshot (laid out like target's pixels) written into
// every pixel of the block, which is clipped to the image. Samples beyond the
// image edge are replaced by the pixel's own column or row.
void BlurBlock(CImageBuffer& target, const uint8_t* snapshot, int32_t left, int32_t top, int32_t width,
               int32_t height);
void BlurBlockToBuffer(const CImageBuffer& target, uint8_t* output, const uint8_t* snapshot, int32_t left,
                       int32_t top, int32_t width, int32_t height);
