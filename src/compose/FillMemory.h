#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Working memory of the fill composite. One block per thread is kept from call
// to call: the preview runs the composite on every mouse move, and fresh pages
// for its bit planes would cost more than the fill itself. Each call lays its
// arrays out anew from the start of the block, and nothing in the block is
// read before the call has written it.
class CFillMemory {
  public:
    static constexpr size_t kAlign = 64;
    static size_t Rounded(size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

    // The calling thread's block, ready to hand out `bytes` bytes of slices
    // (each slice counted with Rounded); null when memory is short.
    static CFillMemory* ForThisThread(size_t bytes);

    // The next slice of `count` elements, aligned to kAlign.
    template <class T> T* Take(size_t count)
    {
        T* slice = reinterpret_cast<T*>(m_pStart + m_nUsed);
        m_nUsed += Rounded(count * sizeof(T));
        return slice;
    }

  private:
    bool Reserve(size_t bytes);

    std::unique_ptr<uint8_t[]> m_pBlock;
    uint8_t* m_pStart = nullptr;
    size_t m_nCapacity = 0;
    size_t m_nUsed = 0;
};
