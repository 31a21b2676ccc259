#include "history/EditHistory.h"

#include <algorithm>

namespace {

bool SameSize(const CImageBuffer& a, const CImageBuffer& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

// A copy of image, made in `recycled` when that snapshot (about to be dropped)
// has the same size: a fresh full-size buffer costs far more to fault in than
// the copy itself. Null when a new copy cannot be allocated.
std::unique_ptr<CImageBuffer> CopyInto(std::unique_ptr<CImageBuffer>& recycled, const CImageBuffer& image)
{
    if (recycled && !recycled->IsEmpty() && SameSize(*recycled, image)) {
        recycled->CopyFrom(image, 0, 0, 0, 0, image.GetWidth(), image.GetHeight());
        return std::move(recycled);
    }
    return CImageBuffer::CreateCopy(image);
}

}  // namespace

CEditHistory::CEditHistory(int32_t capacity)
    : m_nSlots(std::clamp(capacity, 0, kMaxCapacity) + 1), m_ppSnapshots(static_cast<size_t>(m_nSlots))
{
}

bool CEditHistory::Reset(const CImageBuffer& image)
{
    // Every snapshot goes: one of the same size can hold the new base.
    auto same = std::find_if(m_ppSnapshots.begin(), m_ppSnapshots.end(),
                             [&](const auto& slot) { return slot && SameSize(*slot, image); });
    std::unique_ptr<CImageBuffer> none;
    auto copy = CopyInto(same != m_ppSnapshots.end() ? *same : none, image);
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
    // Copy first, so that a failed allocation leaves the history untouched; the
    // snapshot this push drops (the first redo state, or the oldest when full)
    // is reused when it has the same size.
    const int32_t next = m_nCurrent + 1;
    auto copy = CopyInto(m_ppSnapshots[static_cast<size_t>(next < m_nSlots ? next : 0)], image);
    if (!copy)
        return false;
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
