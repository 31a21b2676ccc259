#include "image/PixelMemory.h"

#include "image/MappingRelease.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

#if defined(__linux__)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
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
// A mapping of its own: where it starts, its length, and for a shareable
// block the in-memory file it maps (-1 for none).
struct CMapping {
    void* pStart = nullptr;
    size_t nLength = 0;
    int nFile = -1;       // the file's descriptor, kept by its shared mapping only
    uint64_t nFileId = 0; // the in-memory file mapped, 0 for none
};

// Blocks mapped on their own, by block address, and how many of them map
// each in-memory file (whose memory lasts as long as one does).
struct CMappedBlocks {
    std::mutex lock;
    std::unordered_map<const uint8_t*, CMapping> blocks;
    std::unordered_map<uint64_t, size_t> fileMappings;
    size_t nFileBytes = 0;
};

CMappedBlocks& MappedBlocks()
{
    static CMappedBlocks* s_pBlocks = new CMappedBlocks; // outlives every image, also static ones
    return *s_pBlocks;
}

// The registry's entry for block, if it is a mapping of its own.
std::optional<CMapping> FindMapping(const uint8_t* block)
{
    CMappedBlocks& mapped = MappedBlocks();
    std::lock_guard<std::mutex> guard(mapped.lock);
    const auto it = mapped.blocks.find(block);
    return it == mapped.blocks.end() ? std::nullopt : std::optional<CMapping>(it->second);
}

// The shared mapping of an in-memory file, which alone may write the file.
bool IsSharedFile(const std::optional<CMapping>& mapping)
{
    return mapping && mapping->nFile >= 0;
}

// A private mapping of an in-memory file: a copy made by SharePixelMemory.
bool IsSharingCopy(const std::optional<CMapping>& mapping)
{
    return mapping && mapping->nFileId != 0 && mapping->nFile < 0;
}

// Enters a mapping of its own into the registry; unmaps it (and closes its
// file) and gives null when there is no room for the entry.
uint8_t* Registered(uint8_t* p, const CMapping& mapping)
{
    CMappedBlocks& mapped = MappedBlocks();
    try {
        std::lock_guard<std::mutex> guard(mapped.lock);
        // Counted only once both entries exist (a count of zero left behind
        // by a failure is harmless).
        size_t* pCount = mapping.nFileId != 0 ? &mapped.fileMappings[mapping.nFileId] : nullptr;
        mapped.blocks.emplace(p, mapping);
        if (pCount && (*pCount)++ == 0)
            mapped.nFileBytes += mapping.nLength;
    } catch (const std::bad_alloc&) {
        ReleaseMapping(mapping.pStart, mapping.nLength, mapping.nFile);
        return nullptr;
    }
    return p;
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
    return Registered(p, {p, rounded, -1});
}

// Unmaps p when it was mapped on its own; false when it came from the heap.
bool Unmapped(uint8_t* p)
{
    CMappedBlocks& mapped = MappedBlocks();
    CMapping mapping;
    {
        std::lock_guard<std::mutex> guard(mapped.lock);
        const auto it = mapped.blocks.find(p);
        if (it == mapped.blocks.end())
            return false;
        mapping = it->second;
        mapped.blocks.erase(it);
        if (mapping.nFileId != 0 && --mapped.fileMappings[mapping.nFileId] == 0) {
            mapped.fileMappings.erase(mapping.nFileId);
            mapped.nFileBytes -= mapping.nLength;
        }
    }
    ReleaseMapping(mapping.pStart, mapping.nLength, mapping.nFile);
    return true;
}

size_t PageRounded(size_t bytes)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return bytes > SIZE_MAX - page ? 0 : (bytes + page - 1) / page * page;
}

// An in-memory file of length bytes mapped shared; null when either fails.
uint8_t* SharedFileMapping(size_t length)
{
    const int file = memfd_create("quorrel-pixels", MFD_CLOEXEC);
    if (file < 0)
        return nullptr;
    if (length > size_t(INT64_MAX) || ftruncate(file, static_cast<off_t>(length)) != 0) {
        close(file);
        return nullptr;
    }
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (p == MAP_FAILED) {
        close(file);
        return nullptr;
    }
    static std::atomic<uint64_t> s_nFiles{0};
    return Registered(static_cast<uint8_t*>(p), {p, length, file, ++s_nFiles});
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

PixelMemoryPtr AllocateShareablePixelMemory(size_t bytes)
{
#if !defined(QUORREL_HEAP_ONLY)
    // An in-memory file reads as zero until written, like a fresh mapping.
    if (bytes >= kHugePage) {
        if (const size_t length = PageRounded(bytes))
            if (uint8_t* p = SharedFileMapping(length))
                return PixelMemoryPtr(p);
    }
#endif
    return AllocateZeroedPixelMemory(bytes);
}

bool IsShareablePixelMemory(const uint8_t* block)
{
#if defined(QUORREL_HEAP_ONLY)
    (void)block;
    return false;
#else
    return IsSharedFile(FindMapping(block));
#endif
}

bool SharePixelMemory(PixelMemoryPtr& block, size_t bytes, PixelMemoryPtr* copies, size_t count)
{
#if defined(QUORREL_HEAP_ONLY)
    (void)block;
    (void)bytes;
    (void)copies;
    (void)count;
    return false;
#else
    const std::optional<CMapping> found = FindMapping(block.get());
    if (!IsSharedFile(found) || found->nLength < bytes)
        return false;
    const CMapping& shared = *found;
    // Private mappings of the file: one to replace block, one per copy. While
    // the shared mapping is gone, nothing writes the file again.
    std::vector<PixelMemoryPtr> made;
    try {
        made.reserve(count + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i <= count; ++i) {
        void* p = mmap(nullptr, shared.nLength, PROT_READ | PROT_WRITE, MAP_PRIVATE, shared.nFile, 0);
        if (p == MAP_FAILED)
            return false; // the ones made go with `made`
        uint8_t* registered = Registered(static_cast<uint8_t*>(p), {p, shared.nLength, -1, shared.nFileId});
        if (!registered)
            return false;
        made.emplace_back(registered);
    }
    // The shared mapping and the file's descriptor go; the private mappings keep the file.
    block = std::move(made[0]);
    for (size_t i = 0; i < count; ++i)
        copies[i] = std::move(made[i + 1]);
    return true;
#endif
}

bool FindUnwrittenSharedPages(const uint8_t* a, const uint8_t* b, size_t bytes,
                              std::vector<uint8_t>& unwritten)
{
#if defined(QUORREL_HEAP_ONLY)
    (void)a;
    (void)b;
    (void)bytes;
    (void)unwritten;
    return false;
#else
    // Private mappings of one file, which nothing writes any more.
    const std::optional<CMapping> mappingA = FindMapping(a), mappingB = FindMapping(b);
    if (!IsSharingCopy(mappingA) || !IsSharingCopy(mappingB) || mappingA->nFileId != mappingB->nFileId ||
        mappingA->nLength < bytes)
        return false;
    // The system's page table entries: bit 63 present, 62 swapped, 61 a page
    // of a file. A page of a private file mapping that is absent and not
    // swapped, or present as the file's page, has never been written: it reads
    // as the file, which nobody writes once it is shared.
    const size_t page = kSharedPageBytes;
    if (static_cast<size_t>(sysconf(_SC_PAGESIZE)) != page)
        return false;
    const size_t pages = (bytes + page - 1) / page;
    const int file = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    std::vector<uint64_t> entriesA, entriesB;
    std::vector<uint8_t> found;
    try {
        entriesA.resize(pages);
        entriesB.resize(pages);
        found.resize(pages);
    } catch (const std::bad_alloc&) {
        close(file);
        return false;
    }
    auto read = [&](const uint8_t* block, std::vector<uint64_t>& entries) {
        const size_t want = pages * sizeof(uint64_t);
        const auto offset = static_cast<off_t>(reinterpret_cast<uintptr_t>(block) / page * sizeof(uint64_t));
        size_t done = 0;
        while (done < want) {
            const ssize_t got = pread(file, reinterpret_cast<char*>(entries.data()) + done, want - done,
                                      offset + static_cast<off_t>(done));
            if (got <= 0)
                return false;
            done += static_cast<size_t>(got);
        }
        return true;
    };
    const bool bRead = read(a, entriesA) && read(b, entriesB);
    close(file);
    if (!bRead)
        return false;
    auto fromFile = [](uint64_t entry) {
        const bool present = entry >> 63 & 1, swapped = entry >> 62 & 1, filePage = entry >> 61 & 1;
        return present ? filePage : !swapped;
    };
    for (size_t i = 0; i < pages; ++i)
        found[i] = fromFile(entriesA[i]) && fromFile(entriesB[i]);
    unwritten = std::move(found);
    return true;
#endif
}

bool PrefaultSharedPages(uint8_t* block, size_t offset, size_t bytes)
{
#if defined(QUORREL_HEAP_ONLY) || !defined(MADV_POPULATE_WRITE)
    (void)block;
    (void)offset;
    (void)bytes;
    return false;
#else
    const std::optional<CMapping> mapping = FindMapping(block);
    if (!IsSharingCopy(mapping) && !IsSharedFile(mapping))
        return false;
    // The mapping's length is whole pages.
    const size_t length = mapping->nLength;
    if (offset >= length)
        return true;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t from = offset / page * page;
    const size_t end = (offset + std::min(bytes, length - offset) + page - 1) / page * page;
    return end <= from || madvise(block + from, end - from, MADV_POPULATE_WRITE) == 0;
#endif
}

size_t GetInMemoryFileBytes()
{
#if defined(QUORREL_HEAP_ONLY)
    return 0;
#else
    // A file's memory lasts until its last mapping is given back.
    WaitForReleasedMappings();
    CMappedBlocks& mapped = MappedBlocks();
    std::lock_guard<std::mutex> guard(mapped.lock);
    return mapped.nFileBytes;
#endif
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
