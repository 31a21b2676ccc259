#pragma once

#include "image/ImageBuffer.h"

#include <cstdint>

// Fill composite: only the 4-connected area around the seed whose reference
// colour lies within the seed colour +- tolerance is replaced (inside the
// source's extent). With an edge size e >= 1, every area pixel with an
// out-of-range 4-neighbour inside the image is cleaned by CleanEdgeAt.
// Normalisation as for ComposeColorRange. A seed outside the target, or a
// reference of another size than the target, changes nothing.
// Returns false, with the target unchanged, when working memory cannot be allocated.
bool ComposeFloodFill(CImageBuffer& target, const CImageBuffer& reference, const CImageBuffer& source,
                      int32_t seedX, int32_t seedY, int32_t red, int32_t green, int32_t blue,
                      int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue, int32_t blendLevel,
                      int32_t edgeSize);

bool ComposeFloodFillToBuffer(const CImageBuffer& target, uint8_t* buffer, const CImageBuffer& reference,
                              const CImageBuffer& source, int32_t seedX, int32_t seedY, int32_t red,
                              int32_t green, int32_t blue, int32_t toleranceRed, int32_t toleranceGreen,
                              int32_t toleranceBlue, int32_t blendLevel, int32_t edgeSize);

// If one of the eight neighbours of (x, y) (left, right, above, below, upper
// left, upper right, lower right, lower left, inside the image) is in range
// around the target colour, blurs the edgeSize x edgeSize block centred on
// (x, y) from snapshot.
void CleanEdgeAt(CImageBuffer& target, const CImageBuffer& reference, const uint8_t* snapshot,
                 int32_t edgeSize, int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue,
                 int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue);
void CleanEdgeAtToBuffer(const CImageBuffer& target, uint8_t* output, const CImageBuffer& reference,
                         const uint8_t* snapshot, int32_t edgeSize, int32_t x, int32_t y, int32_t red,
                         int32_t green, int32_t blue, int32_t toleranceRed, int32_t toleranceGreen,
                         int32_t toleranceBlue);
