#include "image/PixelMemory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#if defined(__linux__)
#include <sys/mman.h>
#endif

// Mapping blocks ourselves would hide them from AddressSanitizer's checks.
#if defined(__SANITIZE_ADDRESS__)
#define QUORREL_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORREL_HEAP_ONLY 1
#endif
#endif
#if !defined(__linux__)
#define QUORREL_HEAP_ONLY 1
#endif

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// A large block from the heap at a 2 MiB boundary. The heap reuses freed
// blocks, which a fresh mapping cannot.
uint8_t* FromHeap(size_t bytes)
{
    if (bytes < kHugePage)
        return static_cast<uint8_t*>(std::malloc(bytes));
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    if (rounded < bytes)
        return nullptr;
    void* p = std::aligned_alloc(kHugePage, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (p)
        madvise(p, rounded, MADV_HUGEPAGE); // a hint: failure leaves ordinary pages
#endif
    return static_cast<uint8_t*>(p);
}

#if !defined(QUORREL_HEAP_ONLY)
// Blocks mapped on their own: block address to the mapping's start and length.
struct CMappedBlocks {
    std::mutex lock;
    std::unordered_map<const uint8_t*, std::pair<void*, size_t>> blocks;
};

CMappedBlocks& MappedBlocks()
{
    static CMappedBlocks* s_pBlocks = new CMappedBlocks; // outlives every image, also static ones
    return *s_pBlocks;
}

// A fresh mapping with the block at a 2 MiB boundary; what lies outside is given back.
uint8_t* Mapped(size_t bytes)
{
    if (bytes > SIZE_MAX - 2 * kHugePage)
        return nullptr;
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    const size_t length = rounded + kHugePage;
    void* pMapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pMapping == MAP_FAILED)
        return nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(pMapping);
    const uintptr_t start = (base + kHugePage - 1) / kHugePage * kHugePage;
    if (start > base)
        munmap(pMapping, start - base);
    if (base + length > start + rounded)
        munmap(reinterpret_cast<void*>(start + rounded), base + length - (start + rounded));
    uint8_t* p = reinterpret_cast<uint8_t*>(start);
#if defined(MADV_HUGEPAGE)
    madvise(p, rounded, MADV_HUGEPAGE); // a hint: failure leaves ordinary pages
#endif
    CMappedBlocks& mapped = MappedBlocks();
    try {
        std::lock_guard<std::mutex> guard(mapped.lock);
        mapped.blocks.emplace(p, std::make_pair(static_cast<void*>(p), rounded));
    } catch (const std::bad_alloc&) {
        munmap(p, rounded);
        return nullptr;
    }
    return p;
}

// Unmaps p when it was mapped on its own; false when it came from the heap.
bool Unmapped(uint8_t* p)
{
    CMappedBlocks& mapped = MappedBlocks();
    std::pair<void*, size_t> mapping;
    {
        std::lock_guard<std::mutex> guard(mapped.lock);
        const auto it = mapped.blocks.find(p);
        if (it == mapped.blocks.end())
            return false;
        mapping = it->second;
        mapped.blocks.erase(it);
    }
    munmap(mapping.first, mapping.second);
    return true;
}
#endif

} // namespace

void CPixelMemoryDeleter::operator()(uint8_t* p) const
{
    if (!p)
        return;
#if !defined(QUORREL_HEAP_ONLY)
    if (Unmapped(p))
        return;
#endif
    std::free(p);
}

PixelMemoryPtr AllocatePixelMemory(size_t bytes)
{
    return PixelMemoryPtr(FromHeap(bytes == 0 ? 1 : bytes));
}

PixelMemoryPtr AllocateZeroedPixelMemory(size_t bytes)
{
    if (bytes == 0)
        bytes = 1;
#if !defined(QUORREL_HEAP_ONLY)
    // A fresh mapping is zero already, untouched.
    if (bytes >= kHugePage)
        return PixelMemoryPtr(Mapped(bytes));
#endif
    uint8_t* p = FromHeap(bytes);
    if (p)
        std::memset(p, 0, bytes);
    return PixelMemoryPtr(p);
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
