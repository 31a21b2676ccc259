#include "compose/WindowCompose.h"

#include "compose/ColorRange.h"
#include "image/PixelRegion.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Crop images kept by the calling thread from call to call: the preview asks
// for the same window on every mouse move.
struct CCropImages {
    std::unique_ptr<CImageBuffer> pTarget, pReference, pSource;
};

// image of w x h from the slot, reused when it has that size; null when memory is short.
CImageBuffer* Sized(std::unique_ptr<CImageBuffer>& slot, int32_t w, int32_t h)
{
    if (!slot || slot->GetWidth() != w || slot->GetHeight() != h) {
        slot.reset();
        slot = CImageBuffer::CreateBlankImage(w, h);
    }
    return slot.get();
}

// Pixels [left, right) x [top, bottom) of src copied to (0, 0) of dst.
void CopyCrop(CImageBuffer& dst, const CImageBuffer& src, int32_t left, int32_t top, int32_t right,
              int32_t bottom)
{
    const size_t bytes = static_cast<size_t>(right - left) * 4;
    for (int32_t y = top; y < bottom; ++y)
        std::memcpy(dst.GetRow(y - top), src.GetRow(y) + static_cast<size_t>(left) * 4, bytes);
}

// Pixels [x0, x1) of row y: from the crop (origin cx, cy) or from base.
void CopySpan(CImageBuffer& target, const CImageBuffer& from, int32_t fromX, int32_t fromY, int32_t y,
              int32_t x0, int32_t x1)
{
    if (x0 < x1)
        std::memcpy(target.GetRow(y) + static_cast<size_t>(x0) * 4,
                    from.GetRow(fromY) + static_cast<size_t>(fromX) * 4, static_cast<size_t>(x1 - x0) * 4);
}

} // namespace

int32_t ComposeWindowMargin(int32_t edgeSize)
{
    // A block of side e reaches e / 2 pixels beyond its seam pixel (never more
    // on the other side), whose seam test looks one pixel further.
    return edgeSize < 1 ? 0 : edgeSize / 2 + 1;
}

bool ComposeColorRangeInWindow(CImageBuffer& target, const CImageBuffer& base, const CImageBuffer& reference,
                               const CImageBuffer& source, int32_t red, int32_t green, int32_t blue,
                               int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue,
                               int32_t blendLevel, int32_t edgeSize, const CRect& window,
                               const CPixelRegion* pSelection)
{
    const int32_t w = target.GetWidth();
    const int32_t h = target.GetHeight();
    if (base.GetWidth() != w || base.GetHeight() != h)
        return false;
    const CRect shown{std::max(window.left, 0), std::max(window.top, 0), std::min(window.right, w),
                      std::min(window.bottom, h)};
    if (shown.left >= shown.right || shown.top >= shown.bottom)
        return true;
    // A reference of another size makes the composite change nothing.
    if (reference.GetWidth() != w || reference.GetHeight() != h) {
        for (int32_t y = shown.top; y < shown.bottom; ++y)
            CopySpan(target, base, shown.left, y, y, shown.left, shown.right);
        return true;
    }
    const int64_t margin = ComposeWindowMargin(edgeSize);
    const CRect crop{static_cast<int32_t>(std::max<int64_t>(shown.left - margin, 0)),
                     static_cast<int32_t>(std::max<int64_t>(shown.top - margin, 0)),
                     static_cast<int32_t>(std::min<int64_t>(shown.right + margin, w)),
                     static_cast<int32_t>(std::min<int64_t>(shown.bottom + margin, h))};
    const int32_t cw = crop.right - crop.left;
    const int32_t ch = crop.bottom - crop.top;
    // The source covers the same part of the crop as of the image.
    const int32_t sw = std::min(source.GetWidth(), crop.right) - crop.left;
    const int32_t sh = std::min(source.GetHeight(), crop.bottom) - crop.top;

    thread_local CCropImages crops;
    CImageBuffer* pTarget = Sized(crops.pTarget, cw, ch);
    CImageBuffer* pReference = Sized(crops.pReference, cw, ch);
    CImageBuffer* pSource = sw > 0 && sh > 0 ? Sized(crops.pSource, sw, sh) : nullptr;
    if (!pTarget || !pReference || (sw > 0 && sh > 0 && !pSource))
        return false;
    CopyCrop(*pTarget, base, crop.left, crop.top, crop.right, crop.bottom);
    if (pSource) {
        CopyCrop(*pReference, reference, crop.left, crop.top, crop.right, crop.bottom);
        CopyCrop(*pSource, source, crop.left, crop.top, crop.left + sw, crop.top + sh);
        if (!ComposeColorRange(*pTarget, *pReference, *pSource, red, green, blue, toleranceRed,
                               toleranceGreen, toleranceBlue, blendLevel, edgeSize))
            return false;
    }
    // Without a source pixel in the crop nothing in the window changes.
    for (int32_t y = shown.top; y < shown.bottom; ++y) {
        if (!pSelection) {
            CopySpan(target, *pTarget, shown.left - crop.left, y - crop.top, y, shown.left, shown.right);
            continue;
        }
        // Selected pixels take the composite, the others keep base's bytes.
        int32_t x = shown.left;
        if (y < pSelection->GetHeight()) {
            for (const CPixelRegion::CSpan& span : pSelection->RowSpans(y)) {
                const int32_t x0 = std::clamp(span.x0, x, shown.right);
                const int32_t x1 = std::clamp(span.x1, x0, shown.right);
                CopySpan(target, base, x, y, y, x, x0);
                CopySpan(target, *pTarget, x0 - crop.left, y - crop.top, y, x0, x1);
                x = x1;
            }
        }
        CopySpan(target, base, x, y, y, x, shown.right);
    }
    return true;
}
