#include "image/PixelMemory.h"

#include <cstdlib>
#include <cstring>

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

#if !defined(QUORREL_HEAP_ONLY)
constexpr size_t kHugePage = size_t(2) << 20;
#endif

// Every block is preceded by where it came from: the heap (nMappedBytes 0,
// pBase what malloc gave) or a mapping of its own [pBase, pBase + nMappedBytes).
struct CBlockHeader {
    void* pBase;
    size_t nMappedBytes;
};
constexpr size_t kHeaderBytes = 16; // keeps heap blocks 16-byte aligned
static_assert(sizeof(CBlockHeader) <= kHeaderBytes);

CBlockHeader* HeaderOf(uint8_t* p)
{
    return reinterpret_cast<CBlockHeader*>(p - kHeaderBytes);
}

uint8_t* FromHeap(size_t bytes, bool bZeroed)
{
    if (bytes > SIZE_MAX - kHeaderBytes)
        return nullptr;
    void* pBase = bZeroed ? std::calloc(1, bytes + kHeaderBytes) : std::malloc(bytes + kHeaderBytes);
    if (!pBase)
        return nullptr;
    uint8_t* p = static_cast<uint8_t*>(pBase) + kHeaderBytes;
    *HeaderOf(p) = {pBase, 0};
    return p;
}

#if !defined(QUORREL_HEAP_ONLY)
// A fresh mapping with the block at the first 2 MiB boundary that leaves room
// for the header in the page before it; what lies outside is given back.
uint8_t* Mapped(size_t bytes)
{
    const size_t page = 4096;
    if (bytes > SIZE_MAX - 3 * kHugePage)
        return nullptr;
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    const size_t length = rounded + kHugePage + page;
    void* pMapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pMapping == MAP_FAILED)
        return nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(pMapping);
    const uintptr_t start = (base + page + kHugePage - 1) / kHugePage * kHugePage;
    const uintptr_t kept = start - page; // the header's page
    if (kept > base)
        munmap(pMapping, kept - base);
    const uintptr_t end = base + length;
    if (end > start + rounded)
        munmap(reinterpret_cast<void*>(start + rounded), end - (start + rounded));
    uint8_t* p = reinterpret_cast<uint8_t*>(start);
#if defined(MADV_HUGEPAGE)
    madvise(p, rounded, MADV_HUGEPAGE); // a hint: failure leaves ordinary pages
#endif
    *HeaderOf(p) = {reinterpret_cast<void*>(kept), rounded + page};
    return p;
}
#endif

PixelMemoryPtr Allocate(size_t bytes, bool bZeroed)
{
    if (bytes == 0)
        bytes = 1;
#if !defined(QUORREL_HEAP_ONLY)
    // A fresh mapping is zero already.
    if (bytes >= kHugePage)
        return PixelMemoryPtr(Mapped(bytes));
#endif
    return PixelMemoryPtr(FromHeap(bytes, bZeroed));
}

} // namespace

void CPixelMemoryDeleter::operator()(uint8_t* p) const
{
    if (!p)
        return;
    const CBlockHeader header = *HeaderOf(p);
#if !defined(QUORREL_HEAP_ONLY)
    if (header.nMappedBytes != 0) {
        munmap(header.pBase, header.nMappedBytes);
        return;
    }
#endif
    std::free(header.pBase);
}

PixelMemoryPtr AllocatePixelMemory(size_t bytes)
{
    return Allocate(bytes, false);
}

PixelMemoryPtr AllocateZeroedPixelMemory(size_t bytes)
{
    return Allocate(bytes, true);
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
