/*
 * Replaces the connected area around a seed pixel with pixels of a source image and, for an edge
 * size of at least 1, smooths the area's border. Both fill entry points pack their numbers into
 * one parameter object and meet in one routine, which finds the area in the reference, copies or
 * blends the source into it and then runs the seam pass. Two colour ranges are in play: one
 * centred on the seed's own colour decides the area, the other, centred on the caller's target
 * colour, decides which border pixels get blurred. The single-pixel edge functions share one
 * neighbour test and differ only in where the blurred block goes.
 */
#include "compose/FloodFill.h"

#include "compose/CodePath.h"
#include "compose/ColorRange.h"
#include "compose/ComposeParams.h"
#include "compose/FillArea.h"
#include "compose/FillMarkScan.h"
#include "compose/FillSeam.h"

#include <algorithm>
#include <cstring>

using namespace fill_scan;

namespace {

// Replaces every area pixel inside the source's extent.
void ReplaceArea(CFillArea& area, uint8_t* pixels, const CImageBuffer& reference, const CImageBuffer& source,
                 const CComposeParams& params)
{
    // Only rows and columns inside the source can be replaced, so both loops end at the smaller of
    // the area's and the source's last index. Area pixels beyond that keep their bytes.
    const int32_t height = area.GetHeight();
    const size_t rowBytes = static_cast<size_t>(area.GetWidth()) * 4;
    const int32_t lastY = std::min(area.GetMaxY(), source.GetHeight() - 1);
    for (int32_t y = area.GetMinY(); y <= lastY; ++y) {
        const int32_t minX = area.GetMinX(y), maxX = std::min(area.GetMaxX(y), source.GetWidth() - 1);
        const uint8_t* marks = area.GetRow(y);
        const uint8_t* src = source.GetRow(y);
        const uint8_t* ref = reference.GetRow(y);
        // Rows of pixels are stored bottom up: with width 3 and height 4, row 0 starts at byte 3 *
        // 12 = 36 and row 3 at byte 0.
        uint8_t* dst = pixels + static_cast<size_t>(height - 1 - y) * rowBytes;
        for (int32_t a = FindSet(marks, minX, maxX, 1); a <= maxX;) {
            const int32_t b = SetRunEnd(marks, a, maxX, 1);
            // Level 0 is a plain copy of the source colour, so the reference is not needed; other
            // levels go through Replace with the reference pixel of the same position.
            if (params.blendLevel == 0) {
                // Whole words keep byte 3 as it is and let the loop run wide.
                for (size_t i = static_cast<size_t>(a) * 4, end = static_cast<size_t>(b + 1) * 4; i < end;
                     i += 4) {
                    uint32_t d, s;
                    std::memcpy(&d, dst + i, 4);
                    std::memcpy(&s, src + i, 4);
                    // On a little-endian machine byte 3 is the top byte: d = 0x80112233 and s =
                    // 0xff445566 give 0x80445566.
                    d = (d & 0xff000000u) | (s & 0x00ffffffu);
                    std::memcpy(dst + i, &d, 4);
                }
            } else {
                for (size_t i = static_cast<size_t>(a) * 4, end = static_cast<size_t>(b + 1) * 4; i < end;
                     i += 4)
                    params.Replace(dst + i, ref + i, src + i);
            }
            // A run that reaches maxX ends the row; searching on would start at maxX + 1, outside
            // the range.
            if (b >= maxX)
                break;
            a = FindSet(marks, b + 1, maxX, 1);
        }
    }
}

// Shared body of both fills. pixels holds width * height * 4 bytes and must already contain the
// picture to compose onto, because pixels that are not replaced or blurred are left as they are.
// An unusable call returns true with nothing done; false is kept for a failed allocation or
// search.
bool ComposeInto(int32_t width, int32_t height, uint8_t* pixels, const CImageBuffer& reference,
                 const CImageBuffer& source, int32_t seedX, int32_t seedY, const CComposeParams& params)
{
    if (!pixels || reference.GetWidth() != width || reference.GetHeight() != height)
        return true;
    // This must come before the seed pixel is read, since the coordinates index straight into the
    // reference.
    if (seedX < 0 || seedY < 0 || seedX >= width || seedY >= height)
        return true;
    // Pixels are stored blue, green, red, so bytes 2, 1, 0 are passed as red, green, blue. params
    // itself keeps the target colour for the later steps.
    const uint8_t* seedPixel = reference.GetRow(seedY) + static_cast<size_t>(seedX) * 4;
    const CComposeParams seedRange = params.WithCentre(seedPixel[2], seedPixel[1], seedPixel[0]);

    // All working memory first, so that a shortage leaves the pixels untouched.
    CFillArea area;
    CFillSeam seam;
    if (!area.Allocate(width, height))
        return false;
    if (params.edgeSize >= 1 && !seam.Allocate(width, height, params.edgeSize))
        return false;
    // The last step that can fail, so it has to stay ahead of the first write to pixels.
    if (!area.Find(ActiveCodePath(), reference.GetBits(), seedRange, seedX, seedY))
        return false;

    // Replacement comes before the seam pass, which averages the pixels as they stand when it
    // starts; blocks on the border then mix new pixels with their old surroundings.
    ReplaceArea(area, pixels, reference, source, params);
    if (params.edgeSize >= 1)
        seam.Clean(area, pixels, reference.GetBits(), seedRange, params);
    return true;
}

// CleanEdgeAt for both destinations: blur(left, top, width, height) gets the
// block already clipped to the image.
template <class TBlur>
void CleanEdge(const CImageBuffer& target, const CImageBuffer& reference, int32_t edgeSize, int32_t x,
               int32_t y, const CComposeParams& params, TBlur blur)
{
    const int32_t width = target.GetWidth(), height = target.GetHeight();
    // The same coordinates index target and reference, so their sizes must match.
    if (edgeSize < 1 || reference.GetWidth() != width || reference.GetHeight() != height)
        return;
    static const int kNeighbours[8][2] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                          {-1, -1}, {1, -1}, {1, 1},  {-1, 1}};
    // One neighbour in range is enough, so the order of the table does not affect the result. The
    // pixel (x, y) itself is not tested.
    bool found = false;
    for (const auto& n : kNeighbours) {
        // 64-bit sums keep x + 1 from overflowing at the largest int32_t, and the bounds test must
        // precede GetRow.
        const int64_t nx = int64_t(x) + n[0], ny = int64_t(y) + n[1];
        if (nx >= 0 && ny >= 0 && nx < width && ny < height &&
            params.InRange(reference.GetRow(int32_t(ny)) + static_cast<size_t>(nx) * 4)) {
            found = true;
            break;
        }
    }
    if (!found)
        return;
    // The block starts edgeSize / 2 before the pixel, so an even size reaches one pixel further
    // left and up: size 4 at x = 10 covers 8 to 11, size 3 covers 9 to 11. At x = 0, size 4 is
    // clipped to columns 0 and 1.
    const int64_t left = std::max<int64_t>(int64_t(x) - edgeSize / 2, 0);
    const int64_t top = std::max<int64_t>(int64_t(y) - edgeSize / 2, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) - edgeSize / 2 + edgeSize, width);
    const int64_t bottom = std::min<int64_t>(int64_t(y) - edgeSize / 2 + edgeSize, height);
    // A position just outside the image can have a neighbour inside and still no block: x = -1
    // with size 1 gives left = 0 and right = 0.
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

// target supplies only the width and height here; the pixels read and written are those in buffer.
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
    // The blend level is passed as 0 because this path only tests colours and blurs.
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
