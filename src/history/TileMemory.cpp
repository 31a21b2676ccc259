/*
 * Hands out fixed-size blocks cut from 64-block chunks and takes them back through the deleter of
 * the shared pointer that owns each one. A new chunk is allocated when no held one has a free
 * block. One mutex guards both the chunk map and the set of chunks with free blocks.
 */
#include "history/TileMemory.h"

#include "image/PixelMemory.h"

#include <map>
#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace {

constexpr size_t kBlocksPerChunk = 64; // 4 MiB

struct CChunk {
    PixelMemoryPtr pMemory;
    std::vector<uint8_t*> vecFree;
};

class CTileChunks {
  public:
    uint8_t* Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_withFree.empty()) {
            CChunk& chunk = m_chunks.find(*m_withFree.begin())->second;
            uint8_t* block = chunk.vecFree.back();
            chunk.vecFree.pop_back();
            // A chunk is in m_withFree exactly while its vecFree is not empty; Take relies on this
            // when it calls back().
            if (chunk.vecFree.empty())
                m_withFree.erase(m_withFree.begin());
            return block;
        }
        CChunk chunk;
        chunk.pMemory = AllocatePixelMemory(kBlocksPerChunk * TileMemory::kBlockBytes);
        if (!chunk.pMemory)
            return nullptr;
        uint8_t* base = chunk.pMemory.get();
        // Room for all 64 blocks now, so that push_back in Give needs no allocation.
        chunk.vecFree.reserve(kBlocksPerChunk);
        // Pushes blocks 63 down to 1, so that they are popped in rising order; block 0 goes to
        // this caller.
        for (size_t i = kBlocksPerChunk; i-- > 1;)
            chunk.vecFree.push_back(base + i * TileMemory::kBlockBytes);
        m_chunks.emplace(base, std::move(chunk));
        m_withFree.insert(base);
        return base;
    }

    void Give(uint8_t* block)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The first chunk starting above block; the one before it contains block, even when block
        // is that chunk's base.
        auto it = m_chunks.upper_bound(block);
        --it;
        it->second.vecFree.push_back(block);
        m_withFree.insert(it->first);
        if (it->second.vecFree.size() == kBlocksPerChunk) {
            // Must precede the map erase, which invalidates it.
            m_withFree.erase(it->first);
            m_chunks.erase(it);
        }
    }

    size_t HeldBytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_chunks.size() * kBlocksPerChunk * TileMemory::kBlockBytes;
    }

  private:
    std::mutex m_mutex;
    // Ordered by address, so that a block finds its chunk. Blocks of the
    // lowest chunks are used first, which lets the others empty and go.
    std::map<uint8_t*, CChunk, std::less<>> m_chunks;
    std::set<uint8_t*> m_withFree; // chunks with a free block, lowest address first
};

// Never destroyed: tiles may outlive every other static object.
CTileChunks& Chunks()
{
    static CTileChunks* s_pChunks = new CTileChunks;
    return *s_pChunks;
}

} // namespace

namespace TileMemory {

std::shared_ptr<uint8_t[]> Allocate()
{
    uint8_t* block = Chunks().Take();
    if (!block)
        return nullptr;
    try {
        return std::shared_ptr<uint8_t[]>(block, [](uint8_t* p) { Chunks().Give(p); });
    } catch (const std::bad_alloc&) {
        Chunks().Give(block);
        return nullptr;
    }
}

size_t GetHeldBytes()
{
    return Chunks().HeldBytes();
}

} // namespace TileMemory
