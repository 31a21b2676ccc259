#include "history/EditHistory.h"

#include <algorithm>
#include <span>
#include <unordered_set>

namespace {

CRect WholeImage(const CImageBuffer& image)
{
    return {0, 0, image.GetWidth(), image.GetHeight()};
}

} // namespace

CEditHistory::CEditHistory(int32_t capacity)
    : m_nSlots(std::clamp(capacity, 0, kMaxCapacity) + 1), m_ppSnapshots(static_cast<size_t>(m_nSlots))
{
}

bool CEditHistory::Reset(const CImageBuffer& image)
{
    // The image may be any image, so every tile is compared; tiles equal to
    // the snapshot the caller held are kept (applying the edits copies nothing).
    const CTiledSnapshot* pBase = GetSnapshot(m_nHeld);
    if (!pBase)
        pBase = GetSnapshot(m_nCurrent);
    auto copy = pBase ? CTiledSnapshot::CaptureChanges(*pBase, image, WholeImage(image), m_ppSnapshots)
                      : CTiledSnapshot::Capture(image);
    if (!copy)
        return false;
    ResetTo(std::move(copy));
    return true;
}

bool CEditHistory::Reset(std::shared_ptr<const CImageBuffer> pImage)
{
    auto base = CTiledSnapshot::Wrap(std::move(pImage));
    if (!base)
        return false;
    ResetTo(std::move(base));
    return true;
}

bool CEditHistory::Adopt(std::vector<std::unique_ptr<CTiledSnapshot>> slots, int32_t current)
{
    if (slots.empty() || slots.size() > static_cast<size_t>(m_nSlots) || current < 0 ||
        static_cast<size_t>(current) >= slots.size())
        return false;
    for (const auto& slot : slots)
        if (!slot)
            return false;
    for (auto& slot : m_ppSnapshots)
        slot.reset();
    for (size_t i = 0; i < slots.size(); ++i)
        m_ppSnapshots[i] = std::move(slots[i]);
    m_nLast = static_cast<int32_t>(slots.size()) - 1;
    m_nCurrent = current;
    m_nHeld = current;
    return true;
}

void CEditHistory::ResetTo(std::unique_ptr<CTiledSnapshot> base)
{
    for (auto& slot : m_ppSnapshots)
        slot.reset();
    m_nCurrent = 0;
    m_nLast = 0;
    m_nHeld = 0;
    m_ppSnapshots[0] = std::move(base);
}

bool CEditHistory::Push(const CImageBuffer& image)
{
    return Record(image, WholeImage(image));
}

bool CEditHistory::Push(const CImageBuffer& image, const CRect& area)
{
    return Record(image, area);
}

bool CEditHistory::Record(const CImageBuffer& image, const CRect& area)
{
    if (m_nCurrent < 0)
        return false; // nothing is recorded before the first reset
    // The new snapshot starts from the one the image holds; without that
    // knowledge, from the current one with every tile compared.
    const CTiledSnapshot* pBase = GetSnapshot(m_nHeld);
    const bool bHeld = pBase != nullptr;
    CRect compare = area;
    if (!pBase) {
        pBase = GetSnapshot(m_nCurrent);
        compare = WholeImage(image);
    }
    // The push drops the redo states, or the oldest snapshot when the history
    // is full; the new tiles reuse the memory of theirs. Made first, so that a
    // failed allocation leaves the history untouched.
    const int32_t next = m_nCurrent + 1;
    const auto dropped = next < m_nSlots ? std::span(m_ppSnapshots).subspan(static_cast<size_t>(next))
                                         : std::span(m_ppSnapshots).first(1);
    auto copy = pBase ? CTiledSnapshot::CaptureChanges(*pBase, image, compare, dropped)
                      : CTiledSnapshot::Capture(image);
    if (!copy)
        return false;
    // Known only against the snapshot the image held.
    m_rcLastChange = bHeld ? copy->ChangedBounds(*pBase) : WholeImage(image);
    if (next < m_nSlots) {
        for (int32_t i = next; i < m_nSlots; ++i)
            m_ppSnapshots[static_cast<size_t>(i)].reset();
        m_nCurrent = next;
    } else {
        // Full: the oldest snapshot goes and every other moves down one slot.
        m_ppSnapshots[0].reset();
        std::rotate(m_ppSnapshots.begin(), m_ppSnapshots.begin() + 1, m_ppSnapshots.end());
        m_nCurrent = m_nSlots - 1;
    }
    m_nLast = m_nCurrent;
    m_nHeld = m_nCurrent;
    m_ppSnapshots[static_cast<size_t>(m_nCurrent)] = std::move(copy);
    return true;
}

const CTiledSnapshot* CEditHistory::Undo()
{
    if (m_nCurrent < 1)
        return nullptr;
    --m_nCurrent;
    return m_ppSnapshots[static_cast<size_t>(m_nCurrent)].get();
}

const CTiledSnapshot* CEditHistory::Redo()
{
    if (m_nCurrent >= m_nLast)
        return nullptr;
    ++m_nCurrent;
    return m_ppSnapshots[static_cast<size_t>(m_nCurrent)].get();
}

bool CEditHistory::RestoreInto(CImageBuffer& image, const CRect& changed, bool bNewImage, CRect& rewritten)
{
    rewritten = {};
    const CTiledSnapshot* pTarget = GetSnapshot(m_nCurrent);
    if (!pTarget || !pTarget->SameSize(image))
        return false;
    const CTiledSnapshot* pHeld = bNewImage ? nullptr : GetSnapshot(m_nHeld);
    const bool bAll = !pHeld || !pHeld->SameSize(*pTarget);
    for (size_t i = 0; i < pTarget->GetTileCount(); ++i) {
        const CRect rc = pTarget->GetTileRect(i);
        const bool bChanged = rc.left < changed.right && changed.left < rc.right && rc.top < changed.bottom &&
                              changed.top < rc.bottom;
        if (!bAll && !bChanged && pTarget->SharesTile(*pHeld, i))
            continue;
        pTarget->CopyTileTo(image, i);
        rewritten = UnionRect(rewritten, rc);
    }
    m_nHeld = m_nCurrent;
    return true;
}

const CTiledSnapshot* CEditHistory::GetSnapshot(int32_t slot) const
{
    if (slot < 0 || slot >= m_nSlots)
        return nullptr;
    return m_ppSnapshots[static_cast<size_t>(slot)].get();
}

size_t CEditHistory::GetByteCount() const
{
    size_t bytes = m_ppSnapshots.capacity() * sizeof(m_ppSnapshots[0]);
    std::unordered_set<const uint8_t*> counted;
    for (const auto& pSnapshot : m_ppSnapshots) {
        if (!pSnapshot)
            continue;
        bytes += pSnapshot->GetTableBytes();
        for (size_t i = 0; i < pSnapshot->GetTileCount(); ++i)
            if (counted.insert(pSnapshot->GetTileBits(i)).second)
                bytes += pSnapshot->GetTileBytes(i);
    }
    return bytes;
}
