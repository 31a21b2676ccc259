#include "history/EditHistory.h"

#include <algorithm>

CEditHistory::CEditHistory(int32_t capacity)
    : m_nSlots(std::clamp(capacity, 0, kMaxCapacity) + 1), m_ppSnapshots(static_cast<size_t>(m_nSlots))
{
}

bool CEditHistory::Reset(const CImageBuffer& image)
{
    auto copy = CImageBuffer::CreateCopy(image);
    if (!copy)
        return false;
    for (auto& slot : m_ppSnapshots)
        slot.reset();
    m_nCurrent = 0;
    m_nLast = 0;
    m_ppSnapshots[0] = std::move(copy);
    return true;
}

bool CEditHistory::Push(const CImageBuffer& image)
{
    if (m_nCurrent < 0)
        return false;  // nothing is recorded before the first reset
    // Copy first, so that a failed allocation leaves the history untouched.
    auto copy = CImageBuffer::CreateCopy(image);
    if (!copy)
        return false;
    const int32_t next = m_nCurrent + 1;
    if (next < m_nSlots) {
        for (int32_t i = next; i < m_nSlots; ++i)
            m_ppSnapshots[static_cast<size_t>(i)].reset();
        m_nCurrent = next;
    } else {
        // Full: the oldest snapshot goes and every other moves down one slot.
        std::rotate(m_ppSnapshots.begin(), m_ppSnapshots.begin() + 1, m_ppSnapshots.end());
        m_nCurrent = m_nSlots - 1;
    }
    m_nLast = m_nCurrent;
    m_ppSnapshots[static_cast<size_t>(m_nCurrent)] = std::move(copy);
    return true;
}

const CImageBuffer* CEditHistory::Undo()
{
    if (m_nCurrent < 1)
        return nullptr;
    --m_nCurrent;
    return m_ppSnapshots[static_cast<size_t>(m_nCurrent)].get();
}

const CImageBuffer* CEditHistory::Redo()
{
    if (m_nCurrent >= m_nLast)
        return nullptr;
    ++m_nCurrent;
    return m_ppSnapshots[static_cast<size_t>(m_nCurrent)].get();
}

const CImageBuffer* CEditHistory::GetSnapshot(int32_t slot) const
{
    if (slot < 0 || slot >= m_nSlots)
        return nullptr;
    return m_ppSnapshots[static_cast<size_t>(slot)].get();
}
