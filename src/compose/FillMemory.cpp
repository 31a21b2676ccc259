#include "compose/FillMemory.h"

#include <new>

bool CFillMemory::Reserve(size_t bytes)
{
    m_nUsed = 0;
    // Keep the block unless it is too small, or far larger than this call needs.
    if (m_pBlock && bytes <= m_nCapacity && m_nCapacity / 4 <= bytes)
        return true;
    m_pBlock.reset();
    m_pStart = nullptr;
    m_nCapacity = 0;
    m_pBlock.reset(new (std::nothrow) uint8_t[bytes + kAlign]);
    if (!m_pBlock)
        return false;
    const uintptr_t address = reinterpret_cast<uintptr_t>(m_pBlock.get());
    m_pStart = m_pBlock.get() + (kAlign - address % kAlign) % kAlign;
    m_nCapacity = bytes;
    return true;
}

CFillMemory* CFillMemory::ForThisThread(size_t bytes)
{
    thread_local CFillMemory memory;
    return memory.Reserve(bytes) ? &memory : nullptr;
}
