/*
 * Softens a rectangle of an image with 4 bytes per pixel by averaging the first three bytes of
 * each pixel with those of its neighbours. Both entry points pass the image's size to one worker
 * and differ only in whether the result lands in the image or in a buffer of the same layout. The
 * snapshot has to be separate from the output, or pixels already blurred would feed into later
 * averages.
 */
#include "compose/ColorRange.h"

#include <algorithm>
#include <cstddef>

namespace {

// Writes the 3 x 3 box average of snapshot into output over the block, clipped
// to the image; samples beyond the image edge are the pixel's own column or row.
void BlurBlockInto(int32_t width, int32_t height, uint8_t* output, const uint8_t* snapshot, int32_t left,
                   int32_t top, int32_t blockWidth, int32_t blockHeight)
{
    if (left >= width || top >= height)
        return;
    // 64 bits keep the clipping sums from overflowing; left -3 with width 10 becomes x0 0 and w 7.
    int64_t x0 = left, y0 = top, w = blockWidth, h = blockHeight;
    if (x0 < 0) {
        w += x0;
        x0 = 0;
    }
    if (y0 < 0) {
        h += y0;
        y0 = 0;
    }
    if (w <= 0 || h <= 0)
        return;
    w = std::min<int64_t>(w, width - x0);
    h = std::min<int64_t>(h, height - y0);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // Image row y is stored row height - 1 - y.
    auto row = [&](int64_t y) { return static_cast<size_t>(height - 1 - y) * rowBytes; };
    for (int64_t y = y0; y < y0 + h; ++y) {
        // At y = 0 the row itself stands in for the one above, so the divisor stays 9.
        const size_t rows[3] = {row(y > 0 ? y - 1 : y), row(y), row(y + 1 < height ? y + 1 : y)};
        uint8_t* out = output + row(y);
        for (int64_t x = x0; x < x0 + w; ++x) {
            const size_t cols[3] = {static_cast<size_t>(x > 0 ? x - 1 : x) * 4, static_cast<size_t>(x) * 4,
                                    static_cast<size_t>(x + 1 < width ? x + 1 : x) * 4};
            for (int c = 0; c < 3; ++c) {
                unsigned sum = 0;
                for (size_t r : rows)
                    for (size_t col : cols)
                        sum += snapshot[r + col + c];
                // The sum is at most 9 * 255 = 2295, so the quotient fits a byte; fractions are
                // dropped (26 / 9 gives 2). Byte 3 of the output is not written.
                out[static_cast<size_t>(x) * 4 + c] = static_cast<uint8_t>(sum / 9);
            }
        }
    }
}

}  // namespace

void BlurBlock(CImageBuffer& target, const uint8_t* snapshot, int32_t left, int32_t top, int32_t width,
               int32_t height)
{
    BlurBlockInto(target.GetWidth(), target.GetHeight(), target.GetBits(), snapshot, left, top, width, height);
}

void BlurBlockToBuffer(const CImageBuffer& target, uint8_t* output, const uint8_t* snapshot, int32_t left,
                       int32_t top, int32_t width, int32_t height)
{
    BlurBlockInto(target.GetWidth(), target.GetHeight(), output, snapshot, left, top, width, height);
}
