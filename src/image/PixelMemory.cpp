#include "image/PixelMemory.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

}  // namespace

void CPixelMemoryDeleter::operator()(uint8_t* p) const { std::free(p); }

PixelMemoryPtr AllocatePixelMemory(size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
    if (bytes < kHugePage)
        return PixelMemoryPtr(static_cast<uint8_t*>(std::malloc(bytes)));
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (rounded < bytes)
        return nullptr;
    void* p = std::aligned_alloc(kHugePage, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (p)
        madvise(p, rounded, MADV_HUGEPAGE);  // a hint: failure leaves ordinary pages
#endif
    return PixelMemoryPtr(static_cast<uint8_t*>(p));
}

uint8_t* ThreadScratchMemory(size_t bytes)
{
    struct CScratch {
        PixelMemoryPtr block;
        size_t capacity = 0;
    };
    thread_local CScratch scratch;
    if (!scratch.block || bytes > scratch.capacity || scratch.capacity / 4 > bytes) {
        scratch.block.reset();
        scratch.capacity = 0;
        scratch.block = AllocatePixelMemory(bytes);
        if (!scratch.block)
            return nullptr;
        scratch.capacity = bytes;
    }
    return scratch.block.get();
}
