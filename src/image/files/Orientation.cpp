// Turning a stored picture upright by its EXIF orientation.

#include "image/files/Orientation.h"

#include "image/RowPool.h"

#include <algorithm>

namespace {

// Pixels as one 32-bit word each; rows are whole words from an aligned start.
uint32_t* Row(CImageBuffer& image, int32_t y)
{
    return reinterpret_cast<uint32_t*>(image.GetRow(y));
}
const uint32_t* Row(const CImageBuffer& image, int32_t y)
{
    return reinterpret_cast<const uint32_t*>(image.GetRow(y));
}

// Orientations 2 to 4 keep the size and are done in place.
void MirrorInPlace(CImageBuffer& image, int orientation)
{
    const int32_t width = image.GetWidth();
    const int32_t height = image.GetHeight();
    const int64_t rowWork = int64_t(width) * CImageBuffer::kBytesPerPixel;
    if (orientation == 2) {
        CRowPool::RunRows(height, rowWork, [&](int32_t begin, int32_t end) {
            for (int32_t y = begin; y < end; ++y)
                std::reverse(Row(image, y), Row(image, y) + width);
        });
        return;
    }
    // 3 and 4 pair row y with row height - 1 - y; a middle row pairs with itself.
    const int32_t pairs = (height + 1) / 2;
    CRowPool::RunRows(pairs, rowWork * 2, [&](int32_t begin, int32_t end) {
        for (int32_t y = begin; y < end; ++y) {
            uint32_t* top = Row(image, y);
            uint32_t* bottom = Row(image, height - 1 - y);
            if (top != bottom)
                std::swap_ranges(top, top + width, bottom);
            if (orientation == 3) {
                std::reverse(top, top + width);
                if (top != bottom)
                    std::reverse(bottom, bottom + width);
            }
        }
    });
}

// Orientations 5 to 8: upright row y is stored column y (5, 6) or
// width - 1 - y (7, 8); upright column x is stored row x (5, 8) or
// height - 1 - x (6, 7). Done in square blocks, so that the rows read and the
// rows written both stay in the cache.
constexpr int32_t kBlock = 32;

void Transpose(const CImageBuffer& stored, CImageBuffer& upright, int orientation)
{
    const int32_t storedWidth = stored.GetWidth();
    const int32_t storedHeight = stored.GetHeight();
    const int32_t width = upright.GetWidth();   // storedHeight
    const int32_t height = upright.GetHeight(); // storedWidth
    const bool bColumnFromEnd = orientation == 7 || orientation == 8;
    const bool bRowFromEnd = orientation == 6 || orientation == 7;
    CRowPool::RunRows(
        height, int64_t(width) * 2 * CImageBuffer::kBytesPerPixel, [&](int32_t begin, int32_t end) {
            uint32_t* out[kBlock];
            for (int32_t y0 = begin; y0 < end; y0 += kBlock) {
                const int32_t rows = std::min(kBlock, end - y0);
                for (int32_t i = 0; i < rows; ++i)
                    out[i] = Row(upright, y0 + i);
                // Stored column of upright row y0 + i: first + step * i.
                const int32_t first = bColumnFromEnd ? storedWidth - 1 - y0 : y0;
                const int32_t step = bColumnFromEnd ? -1 : 1;
                for (int32_t x0 = 0; x0 < width; x0 += kBlock) {
                    const int32_t columns = std::min(kBlock, width - x0);
                    for (int32_t j = 0; j < columns; ++j) {
                        const int32_t x = x0 + j;
                        const uint32_t* in = Row(stored, bRowFromEnd ? storedHeight - 1 - x : x) + first;
                        for (int32_t i = 0; i < rows; ++i)
                            out[i][x] = in[step * i];
                    }
                }
            }
        });
}

} // namespace

bool OrientationSwapsSides(int orientation)
{
    return orientation >= 5 && orientation <= 8;
}

CPoint StoredPixelFor(int orientation, int32_t x, int32_t y, int32_t storedWidth, int32_t storedHeight)
{
    switch (orientation) {
    case 2:
        return {storedWidth - 1 - x, y};
    case 3:
        return {storedWidth - 1 - x, storedHeight - 1 - y};
    case 4:
        return {x, storedHeight - 1 - y};
    case 5:
        return {y, x};
    case 6:
        return {y, storedHeight - 1 - x};
    case 7:
        return {storedWidth - 1 - y, storedHeight - 1 - x};
    case 8:
        return {storedWidth - 1 - y, x};
    default:
        return {x, y};
    }
}

std::unique_ptr<CImageBuffer> TurnUpright(std::unique_ptr<CImageBuffer> image, int orientation)
{
    if (!image || image->IsEmpty() || orientation < 2 || orientation > 8)
        return image;
    if (!OrientationSwapsSides(orientation)) {
        MirrorInPlace(*image, orientation);
        return image;
    }
    std::unique_ptr<CImageBuffer> upright =
        CImageBuffer::CreateShareableImage(image->GetHeight(), image->GetWidth());
    if (upright)
        Transpose(*image, *upright, orientation);
    return upright;
}
