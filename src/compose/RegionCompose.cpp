/*
 * Limits the colour range and flood fill composites to a rectangle or pixel region of the target.
 * The usual path copies the target into a work buffer, composes over the whole copy and then moves
 * just the region's pixels back, so a failure before that last step leaves the target as it was. A
 * colour range composite without edge cleaning skips the copy and works on the target directly.
 * The rectangle versions turn their rectangle into a region and call the region versions.
 */
#include "compose/RegionCompose.h"

#include "compose/ColorRange.h"
#include "compose/FloodFill.h"

#include "image/PixelMemory.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// A work copy of the target's pixels in the thread's scratch block (kept from
// call to call: the preview composes on every mouse move), or null if it cannot
// be allocated.
uint8_t* MakeWorkCopy(const CImageBuffer& target)
{
    // The block belongs to the thread and is not freed here. Its old contents are overwritten by
    // the full copy, which the composite needs because it leaves some pixels as they are.
    uint8_t* copy = ThreadScratchMemory(target.GetByteCount());
    if (copy)
        std::memcpy(copy, target.GetBits(), target.GetByteCount());
    return copy;
}

// Every pixel of the region takes its bytes from the work copy. The composite
// never writes byte 3, so the copy's byte 3 is still the target's own and whole
// pixels can move.
void TransferRegion(CImageBuffer& target, const uint8_t* work, const CPixelRegion& region)
{
    // The region may be taller or shorter than the target; rows that only one of them has are
    // skipped.
    const int32_t rows = std::min(target.GetHeight(), region.GetHeight());
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* row = target.GetRow(y);
        // The row's byte offset in the target is reused in the copy, so the order in which rows
        // are stored does not matter: a row 40 bytes past GetBits() is read from work + 40.
        const uint8_t* from = work + (static_cast<size_t>(row - target.GetBits()));
        for (const CPixelRegion::CSpan& span : region.RowSpans(y)) {
            // x1 is exclusive. With a target 100 wide, a span from 90 to 120 copies 10 pixels, or
            // 40 bytes. A span from 100 to 120 fails the test below, without which the negative
            // length would turn into a huge size_t.
            const int32_t x1 = std::min(span.x1, target.GetWidth());
            if (span.x0 < x1)
                std::memcpy(row + static_cast<size_t>(span.x0) * 4, from + static_cast<size_t>(span.x0) * 4,
                            static_cast<size_t>(x1 - span.x0) * 4);
        }
    }
}

}  // namespace

bool ComposeColorRangeInRegion(CImageBuffer& target, const CImageBuffer& reference, const CImageBuffer& source,
                               int32_t red, int32_t green, int32_t blue, int32_t toleranceRed,
                               int32_t toleranceGreen, int32_t toleranceBlue, int32_t blendLevel,
                               int32_t edgeSize, const CPixelRegion& region)
{
    // An empty target counts as done, so it is not mistaken for a memory shortage.
    if (target.IsEmpty())
        return true;
    // Without edge cleaning no pixel looks at its neighbours: the region alone is composed.
    if (edgeSize < 1)
        return ComposeColorRangeInRegionInPlace(target, reference, source, red, green, blue, toleranceRed,
                                                toleranceGreen, toleranceBlue, blendLevel, region);
    uint8_t* work = MakeWorkCopy(target);
    if (!work)
        return false;
    // The composite writes to work alone, so returning here needs no undo.
    if (!ComposeColorRangeToBuffer(target, work, reference, source, red, green, blue, toleranceRed,
                                   toleranceGreen, toleranceBlue, blendLevel, edgeSize))
        return false;
    TransferRegion(target, work, region);
    return true;
}

bool ComposeColorRangeInRect(CImageBuffer& target, const CImageBuffer& reference, const CImageBuffer& source,
                             int32_t red, int32_t green, int32_t blue, int32_t toleranceRed,
                             int32_t toleranceGreen, int32_t toleranceBlue, int32_t blendLevel,
                             int32_t edgeSize, const CRect& rect)
{
    // The region is built against the target's size, the same grid that the transfer walks.
    const CPixelRegion region = CPixelRegion::FromRect(rect, target.GetWidth(), target.GetHeight());
    return ComposeColorRangeInRegion(target, reference, source, red, green, blue, toleranceRed, toleranceGreen,
                                     toleranceBlue, blendLevel, edgeSize, region);
}

// Unlike the colour range version, this one takes the work copy even without edge cleaning. The
// fill may reach the region through pixels outside it, and the seed itself may lie outside, so the
// area has to be found on the whole image first.
bool ComposeFloodFillInRegion(CImageBuffer& target, const CImageBuffer& reference, const CImageBuffer& source,
                              int32_t seedX, int32_t seedY, int32_t red, int32_t green, int32_t blue,
                              int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue,
                              int32_t blendLevel, int32_t edgeSize, const CPixelRegion& region)
{
    if (target.IsEmpty())
        return true;
    uint8_t* work = MakeWorkCopy(target);
    if (!work)
        return false;
    if (!ComposeFloodFillToBuffer(target, work, reference, source, seedX, seedY, red, green, blue,
                                  toleranceRed, toleranceGreen, toleranceBlue, blendLevel, edgeSize))
        return false;
    // Reached only after the whole fill succeeded; this is the first write to the target.
    TransferRegion(target, work, region);
    return true;
}

bool ComposeFloodFillInRect(CImageBuffer& target, const CImageBuffer& reference, const CImageBuffer& source,
                            int32_t seedX, int32_t seedY, int32_t red, int32_t green, int32_t blue,
                            int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue,
                            int32_t blendLevel, int32_t edgeSize, const CRect& rect)
{
    const CPixelRegion region = CPixelRegion::FromRect(rect, target.GetWidth(), target.GetHeight());
    return ComposeFloodFillInRegion(target, reference, source, seedX, seedY, red, green, blue, toleranceRed,
                                    toleranceGreen, toleranceBlue, blendLevel, edgeSize, region);
}
