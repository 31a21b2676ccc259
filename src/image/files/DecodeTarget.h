#pragma once

#include "image/ImageBuffer.h"

#include <cstdint>
#include <memory>

// The image a decoder writes its picture into: shareable and black. A decoder
// must write every pixel of it (or fill the rest itself): tests make each
// byte of a new target some other value first, and decode again with another,
// to find a pixel the decoder never wrote. Null when it cannot be allocated.
std::unique_ptr<CImageBuffer> CreateDecodeTarget(int32_t width, int32_t height);

// From here on every new target has each byte set to fill (0..255) before the
// decoder starts; -1 (the start) leaves targets as CreateShareableImage makes
// them. Set only by tests, while no decode runs.
void SetDecodeTargetFillForTests(int fill);
