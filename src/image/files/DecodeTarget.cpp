/*
 * Allocates the image a decoder writes into and, once a test has set a fill value, overwrites the
 * new image's bytes with it first.
 */
#include "image/files/DecodeTarget.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<int> s_nTestFill{-1};

} // namespace

std::unique_ptr<CImageBuffer> CreateDecodeTarget(int32_t width, int32_t height)
{
    std::unique_ptr<CImageBuffer> image = CImageBuffer::CreateShareableImage(width, height);
    const int fill = s_nTestFill.load(std::memory_order_relaxed);
    if (image && fill >= 0)
        std::memset(image->GetBits(), fill, image->GetByteCount());
    return image;
}

void SetDecodeTargetFillForTests(int fill)
{
    // Anything outside 0..255 is stored as -1.
    s_nTestFill.store(fill < 0 || fill > 255 ? -1 : fill, std::memory_order_relaxed);
}
