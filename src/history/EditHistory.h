#pragma once

#include "image/ImageBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

// Bounded, linear undo/redo list of full snapshots of the edit image: the base
// state of the last Reset followed by one snapshot per recorded edit. A full
// history drops its oldest snapshot, the base state included.
class CEditHistory {
public:
    // Far more than the editor uses (15); keeps the slot count and its
    // allocation sane whatever the argument.
    static constexpr int32_t kMaxCapacity = 4096;

    // capacity is clamped to 0 .. kMaxCapacity; one more slot holds the base state.
    explicit CEditHistory(int32_t capacity);

    // Drops everything and keeps a copy of image as the only snapshot. Returns
    // false, leaving the history as it was, if the copy cannot be allocated.
    bool Reset(const CImageBuffer& image);
    // Records a copy of image as the next snapshot, discarding the redo states.
    // Returns false, leaving the history as it was, if the copy cannot be allocated.
    bool Push(const CImageBuffer& image);
    // The previous (next) snapshot, lent to the caller, or null. The caller copies it.
    const CImageBuffer* Undo();
    const CImageBuffer* Redo();
    bool CanUndo() const { return m_nCurrent > 0; }
    bool CanRedo() const { return m_nCurrent < m_nLast; }

    int32_t GetCurrent() const { return m_nCurrent; }
    int32_t GetLast() const { return m_nLast; }
    int32_t GetSlots() const { return m_nSlots; }
    const CImageBuffer* GetSnapshot(int32_t slot) const;

private:
    int32_t m_nCurrent = -1;
    int32_t m_nLast = -1;
    int32_t m_nSlots;
    std::vector<std::unique_ptr<CImageBuffer>> m_ppSnapshots;
};
