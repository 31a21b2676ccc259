#pragma once

#include "image/ImageBuffer.h"

#include <cstdint>
#include <vector>

// Blue, green and red of every pixel, row by row from the top: what a file
// format must keep, without byte 3.
inline std::vector<uint8_t> Colours(const CImageBuffer& image)
{
    std::vector<uint8_t> colours;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const uint8_t* p = image.GetRow(y) + x * 4;
            colours.insert(colours.end(), p, p + 3);
        }
    return colours;
}

// Whether two images are the same size with the same blue, green and red in
// every pixel (byte 3, which no file keeps, aside).
inline bool SameColours(const CImageBuffer& a, const CImageBuffer& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() && Colours(a) == Colours(b);
}
