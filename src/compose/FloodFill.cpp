/*
 * Runs the fill composite: it finds the connected area around a seed, replaces that area from the
 * source and, with an edge size, blurs its seam. Both fill entry points normalise their arguments
 * with CComposeParams::Make and hand over to ComposeInto, differing only in the pixels they write.
 * ComposeInto reserves memory, finds the area and picks the seam blocks before the first write;
 * replacement and then blur follow. The two CleanEdgeAt functions treat a single centre instead
 * and share CleanEdge for the neighbour test and the clipping.
 */
#include "compose/FloodFill.h"

#include "compose/ColorRange.h"
#include "compose/ComposeParams.h"
#include "compose/FillArea.h"
#include "compose/FillBits.h"
#include "compose/FillBlendTable.h"
#include "compose/FillKernels.h"
#include "compose/FillMemory.h"
#include "compose/FillSeam.h"
#include "image/CodePath.h"

#include <algorithm>

using namespace fill_bits;

namespace {

// Replaces every area pixel inside the source's extent, rows in storage order.
// A blended replacement goes through table when there is one.
void ReplaceArea(ECodePath path, const CFillArea& area, uint8_t* pixels, const CImageBuffer& reference,
                 const CImageBuffer& source, const CComposeParams& params, const CFillBlendTable* table)
{
    const int32_t height = area.GetHeight();
    const size_t rowBytes = static_cast<size_t>(area.GetWidth()) * 4;
    // Area and source share the origin (0, 0), so rows past the source's height stay as they are.
    // Area rows 5 to 40 with a source 30 high stop at row 29.
    const int32_t lastY = std::min(area.GetMaxY(), source.GetHeight() - 1);
    for (int32_t y = lastY; y >= area.GetMinY(); --y) {
        const int32_t minX = area.GetMinX(y), maxX = std::min(area.GetMaxX(y), source.GetWidth() - 1);
        const uint64_t* bits = area.GetArea(y);
        const uint8_t* src = source.GetRow(y);
        // Rows are stored bottom up without padding: with height 10, y = 9 starts at offset 0 and
        // y = 0 at 9 * rowBytes. Counting y down therefore walks the memory upwards.
        uint8_t* dst = pixels + static_cast<size_t>(height - 1 - y) * rowBytes;
        if (params.blendLevel == 0) {
            ReplaceMarkedPixels(path, bits, dst, src, minX, maxX);
            continue;
        }
        const uint8_t* ref = reference.GetRow(y);
        // Handles the row as runs a..b of set bits. With bits 3, 4, 5 and 8 set, the runs are 3..5
        // (bytes 12 to 23) and 8..8; the loop ends once a passes maxX.
        for (int32_t a = FindSet(bits, minX, maxX); a <= maxX;) {
            const int32_t b = FindClear(bits, a, maxX) - 1;
            for (size_t i = static_cast<size_t>(a) * 4, end = static_cast<size_t>(b + 1) * 4; i < end; i += 4)
                if (table)
                    table->Replace(dst + i, ref + i, src + i);
                else
                    params.Replace(dst + i, ref + i, src + i);
            a = FindSet(bits, b + 1, maxX);
        }
    }
}

// The most pixels a replacement can write: the area's extent per row, inside the source.
int64_t ReplacementBound(const CFillArea& area, const CImageBuffer& source)
{
    int64_t bound = 0;
    const int32_t lastY = std::min(area.GetMaxY(), source.GetHeight() - 1);
    // Gaps between a row's first and last area pixel are counted too, which makes this an upper
    // bound. With a source 40 wide, a row from 10 to 50 adds 30, while one starting at 45 would
    // give -5 and adds 0.
    for (int32_t y = area.GetMinY(); y <= lastY; ++y)
        bound += std::max(std::min(area.GetMaxX(y), source.GetWidth() - 1) - area.GetMinX(y) + 1, 0);
    return bound;
}

// Returns true when there is nothing to do as well as on success. Each false comes before the
// first write, so the caller's pixels are then unchanged.
bool ComposeInto(int32_t width, int32_t height, uint8_t* pixels, const CImageBuffer& reference,
                 const CImageBuffer& source, int32_t seedX, int32_t seedY, const CComposeParams& params)
{
    if (!pixels || reference.GetWidth() != width || reference.GetHeight() != height)
        return true;
    if (seedX < 0 || seedY < 0 || seedX >= width || seedY >= height)
        return true;
    const uint8_t* seedPixel = reference.GetRow(seedY) + static_cast<size_t>(seedX) * 4;
    // Pixels are stored blue, green, red, hence the reversed indices. seedRange, centred on the
    // seed's colour, decides the area; params keeps the target colour for the replacement and the
    // seam's neighbour test.
    const CComposeParams seedRange = params.WithCentre(seedPixel[2], seedPixel[1], seedPixel[0]);

    // All working memory first, so that a shortage leaves the pixels untouched.
    const bool clean = params.edgeSize >= 1, blend = params.blendLevel >= 1;
    // One reservation covers all users. The table's share is included whenever blending is on,
    // because the area's extent, which decides whether the table is built, is not known yet.
    const size_t bytes = CFillArea::BytesNeeded(width, height) +
                         (clean ? CFillSeam::BytesNeeded(width, height, params.edgeSize) : 0) +
                         (blend ? CFillBlendTable::BytesNeeded(seedRange) : 0);
    CFillMemory* memory = CFillMemory::ForThisThread(bytes);
    CFillArea area;
    CFillSeam seam;
    if (!memory || !area.Allocate(width, height, *memory))
        return false;
    if (clean)
        seam.Allocate(width, height, params.edgeSize, *memory);
    const ECodePath path = ActiveCodePath();
    if (!area.Find(path, reference.GetBits(), seedRange, seedX, seedY))
        return false;

    // A table pays when it has fewer entries than the divisions it saves.
    CFillBlendTable table;
    // Times 3 for the three colour channels of a pixel: a bound of 1000 pixels builds the table
    // only if it has fewer than 3000 entries.
    const bool useTable = blend && ReplacementBound(area, source) * 3 > CFillBlendTable::Entries(seedRange);
    if (useTable)
        table.Build(params, seedRange, *memory);
    // Everything that looks at other pixels' reference (the area, the seam's
    // blocks) is settled before the first write, and a replacement reads only
    // its own pixel's reference: the reference may be the very pixels written.
    if (clean)
        seam.FindBlocks(path, area, reference.GetBits(), seedRange, params);
    ReplaceArea(path, area, pixels, reference, source, params, useTable ? &table : nullptr);
    // Must follow the replacement, so that the averages take in the new colours.
    if (clean)
        seam.Blur(pixels);
    return true;
}

// CleanEdgeAt for both destinations: blur(left, top, width, height) gets the
// block already clipped to the image.
template <class TBlur>
void CleanEdge(const CImageBuffer& target, const CImageBuffer& reference, int32_t edgeSize, int32_t x,
               int32_t y, const CComposeParams& params, TBlur blur)
{
    const int32_t width = target.GetWidth(), height = target.GetHeight();
    if (edgeSize < 1 || reference.GetWidth() != width || reference.GetHeight() != height)
        return;
    static const int kNeighbours[8][2] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                          {-1, -1}, {1, -1}, {1, 1},  {-1, 1}};
    bool found = false;
    for (const auto& n : kNeighbours) {
        // 64-bit sums keep x + 1 from overflowing at the largest int32_t. The centre itself may
        // lie outside the image: x = -1 still has neighbours in column 0.
        const int64_t nx = int64_t(x) + n[0], ny = int64_t(y) + n[1];
        if (nx >= 0 && ny >= 0 && nx < width && ny < height &&
            params.InRange(reference.GetRow(int32_t(ny)) + static_cast<size_t>(nx) * 4)) {
            found = true;
            break;
        }
    }
    if (!found)
        return;
    const int64_t left = std::max<int64_t>(int64_t(x) - edgeSize / 2, 0);
    const int64_t top = std::max<int64_t>(int64_t(y) - edgeSize / 2, 0);
    // Measured from the unclipped start, so clipping narrows the block instead of shifting it:
    // edge 5 at x = 1 covers columns 0 to 3. An even edge reaches one further left than right:
    // edge 4 at x = 10 covers 8 to 11.
    const int64_t right = std::min<int64_t>(int64_t(x) - edgeSize / 2 + edgeSize, width);
    const int64_t bottom = std::min<int64_t>(int64_t(y) - edgeSize / 2 + edgeSize, height);
    // A centre outside the image can leave nothing: edge 1 at x = -1 gives left = right = 0.
    if (left < right && top < bottom)
        blur(int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top));
}

} // namespace

bool ComposeFloodFill(CImageBuffer& target, const CImageBuffer& reference, const CImageBuffer& source,
                      int32_t seedX, int32_t seedY, int32_t red, int32_t green, int32_t blue,
                      int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue, int32_t blendLevel,
                      int32_t edgeSize)
{
    return ComposeInto(target.GetWidth(), target.GetHeight(), target.GetBits(), reference, source, seedX,
                       seedY,
                       CComposeParams::Make(red, green, blue, toleranceRed, toleranceGreen, toleranceBlue,
                                            blendLevel, edgeSize));
}

// target supplies only the size. The buffer must already hold an image in the same layout, since
// pixels outside the area and seam are not written and the blur averages what it finds there.
bool ComposeFloodFillToBuffer(const CImageBuffer& target, uint8_t* buffer, const CImageBuffer& reference,
                              const CImageBuffer& source, int32_t seedX, int32_t seedY, int32_t red,
                              int32_t green, int32_t blue, int32_t toleranceRed, int32_t toleranceGreen,
                              int32_t toleranceBlue, int32_t blendLevel, int32_t edgeSize)
{
    return ComposeInto(target.GetWidth(), target.GetHeight(), buffer, reference, source, seedX, seedY,
                       CComposeParams::Make(red, green, blue, toleranceRed, toleranceGreen, toleranceBlue,
                                            blendLevel, edgeSize));
}

void CleanEdgeAt(CImageBuffer& target, const CImageBuffer& reference, const uint8_t* snapshot,
                 int32_t edgeSize, int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue,
                 int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue)
{
    // Blend level 0 is enough, as CleanEdge uses params only for its range test.
    const CComposeParams params =
        CComposeParams::Make(red, green, blue, toleranceRed, toleranceGreen, toleranceBlue, 0, edgeSize);
    CleanEdge(target, reference, edgeSize, x, y, params,
              [&](int32_t left, int32_t top, int32_t w, int32_t h) {
                  BlurBlock(target, snapshot, left, top, w, h);
              });
}

void CleanEdgeAtToBuffer(const CImageBuffer& target, uint8_t* output, const CImageBuffer& reference,
                         const uint8_t* snapshot, int32_t edgeSize, int32_t x, int32_t y, int32_t red,
                         int32_t green, int32_t blue, int32_t toleranceRed, int32_t toleranceGreen,
                         int32_t toleranceBlue)
{
    const CComposeParams params =
        CComposeParams::Make(red, green, blue, toleranceRed, toleranceGreen, toleranceBlue, 0, edgeSize);
    CleanEdge(target, reference, edgeSize, x, y, params,
              [&](int32_t left, int32_t top, int32_t w, int32_t h) {
                  BlurBlockToBuffer(target, output, snapshot, left, top, w, h);
              });
}
