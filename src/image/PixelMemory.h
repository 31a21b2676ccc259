#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Memory for pixel buffers. Large blocks are mapped on their own, aligned to
// 2 MiB and, on Linux, marked for transparent huge pages: first touching a
// fresh 48 MB block in 4 KiB pages costs over a hundred times a memcpy of it
// on some virtual machines, and in 2 MiB pages a small fraction of that. A
// fresh mapping reads as zero without being touched, so a black image costs
// neither time nor resident memory until it is written. Small blocks come from
// the ordinary heap.
struct CPixelMemoryDeleter {
    void operator()(uint8_t* p) const;
};
using PixelMemoryPtr = std::unique_ptr<uint8_t[], CPixelMemoryDeleter>;

// Uninitialised block of at least `bytes` bytes, or null when it cannot be allocated.
PixelMemoryPtr AllocatePixelMemory(size_t bytes);

// The same with every byte zero.
PixelMemoryPtr AllocateZeroedPixelMemory(size_t bytes);

// A zeroed block whose pages can later be shared by copies (SharePixelMemory):
// the memory of an in-memory file, mapped shared. Where that is not available
// (not Linux, or under AddressSanitizer), an ordinary zeroed block.
PixelMemoryPtr AllocateShareablePixelMemory(size_t bytes);

// Whether block was made by AllocateShareablePixelMemory in a file of its own
// and not shared yet.
bool IsShareablePixelMemory(const uint8_t* block);

// Copies of a shareable block of `bytes` bytes that cost nothing until written:
// block and every entry of copies become private mappings of the same pages,
// each page copied by the system on its first write to one of them. Neither
// block nor the copies are shareable afterwards. False, with block and copies
// unchanged, when block is not shareable or the mappings cannot be made.
bool SharePixelMemory(PixelMemoryPtr& block, size_t bytes, PixelMemoryPtr* copies, size_t count);

// For two blocks of one SharePixelMemory, page by page (kSharedPageBytes)
// over their first bytes: whether neither block has been written there since
// (so both hold the same bytes). False, unwritten unchanged, where that is not
// known (other blocks, or a system of other pages).
constexpr size_t kSharedPageBytes = 4096;
bool FindUnwrittenSharedPages(const uint8_t* a, const uint8_t* b, size_t bytes,
                              std::vector<uint8_t>& unwritten);

// Gives the pages of [offset, offset + bytes) of block, a shareable block or a
// copy made by SharePixelMemory, memory of their own now, as a write would
// (the system does it far faster ahead than on each page's first write),
// without changing a byte. False where block is neither or the system cannot.
bool PrefaultSharedPages(uint8_t* block, size_t offset, size_t bytes);

// Bytes of the in-memory files behind shareable blocks and their copies. The
// system counts their pages in a process's resident memory only where a
// mapping has touched them, so this is what a memory figure must add.
size_t GetInMemoryFileBytes();

// A block kept by the calling thread from call to call, for kernels that need a
// full-image work buffer on every call (the preview runs them on every mouse
// move). The block is replaced when it is too small or far too large. Its
// contents are whatever the last user left. Null when memory is short.
uint8_t* ThreadScratchMemory(size_t bytes);
