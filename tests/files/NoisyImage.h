#pragma once

#include "image/ImageBuffer.h"

#include <cstdint>
#include <memory>

// An image of noise from a linear congruential generator: every byte, the
// fourth of each pixel too (saving must ignore it), the same for the same seed.
// Hard to compress, so its files are large and its saves take many writes.
inline std::unique_ptr<CImageBuffer> NoisyImage(int width, int height, uint32_t seed)
{
    auto image = CImageBuffer::CreateBlankImage(width, height);
    uint32_t state = seed;
    uint8_t* p = image->GetBits();
    for (size_t i = 0; i < image->GetByteCount(); ++i) {
        state = state * 1664525u + 1013904223u;
        p[i] = uint8_t(state >> 24);
    }
    return image;
}
