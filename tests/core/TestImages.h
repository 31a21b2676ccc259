#pragma once

// Small images for the core's tests, built in memory.

#include "image/ImageBuffer.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

// Every byte random, byte 3 included, so that a kernel touching it shows.
inline std::unique_ptr<CImageBuffer> RandomImage(int32_t width, int32_t height, std::mt19937& rng)
{
    auto image = CImageBuffer::CreateBlankImage(width, height);
    uint8_t* bits = image->GetBits();
    for (size_t i = 0; i < image->GetByteCount(); ++i)
        bits[i] = static_cast<uint8_t>(rng());
    return image;
}

// All four bytes of pixel (x, y).
inline void SetPixel(CImageBuffer& image, int x, int y, uint8_t b, uint8_t g, uint8_t r, uint8_t reserved = 0)
{
    uint8_t* p = image.GetRow(y) + x * 4;
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = reserved;
}

// Same size and the same bytes, byte 3 included.
inline bool SameBytes(const CImageBuffer& a, const CImageBuffer& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           std::memcmp(a.GetBits(), b.GetBits(), a.GetByteCount()) == 0;
}
