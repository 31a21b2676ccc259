#pragma once

#include "history/TiledSnapshot.h"
#include "image/Geometry.h"
#include "image/ImageBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Bounded, linear undo/redo list of snapshots of the edit image: the base
// state of the last Reset followed by one snapshot per recorded edit. A full
// history drops its oldest snapshot, the base state included.
//
// Snapshots are tiled and share the tiles they have in common, so a step costs
// the tiles it changed. The history also knows which snapshot the caller's
// image holds (the one last reset, pushed or restored): a push then compares
// only the area the caller says it changed, and a restore writes only the
// tiles in which the two snapshots differ.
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
    // The same, keeping pImage itself as the only snapshot: nothing is copied,
    // and the history holds pImage until it drops that snapshot and every
    // tile later ones share with it. The caller must never write pImage
    // again; its own image is taken to hold pImage's pixels, as after the
    // copying reset. False, leaving the history as it was, when pImage is
    // null or memory is short.
    bool Reset(std::shared_ptr<const CImageBuffer> pImage);
    // Drops everything and takes slots as the snapshots from slot 0 on, the
    // cursor at current; the caller's image is taken to hold the snapshot at
    // the cursor. False, leaving the history as it was, when slots is empty,
    // holds a null, does not fit or current is not one of them.
    bool Adopt(std::vector<std::unique_ptr<CTiledSnapshot>> slots, int32_t current);
    // Records a copy of image as the next snapshot, discarding the redo states.
    // Returns false, leaving the history as it was, if the copy cannot be allocated.
    bool Push(const CImageBuffer& image);
    // The same when image is the caller's image and has changed only within
    // area since it was last reset, pushed or restored: only tiles meeting area
    // are compared.
    bool Push(const CImageBuffer& image, const CRect& area);
    // Where the last successful push found the image changed since it last
    // held a snapshot (was reset, pushed or restored): the bounds of the tiles
    // it did not share with that one (empty when none); the whole image when
    // the push did not know which snapshot the image held.
    const CRect& GetLastChange() const { return m_rcLastChange; }
    // The previous (next) snapshot, lent to the caller, or null.
    const CTiledSnapshot* Undo();
    const CTiledSnapshot* Redo();
    bool CanUndo() const { return m_nCurrent > 0; }
    bool CanRedo() const { return m_nCurrent < m_nLast; }

    // Makes image, the caller's image, hold the snapshot at the cursor. image
    // holds what was last reset, pushed or restored, changed since only within
    // changed; only tiles that differ are written, and rewritten receives the
    // rectangle that holds them (empty when none). A whole copy when image is
    // new (bNewImage) or nothing is known of it. False, changing nothing, when
    // image has not the snapshot's size or there is no snapshot.
    bool RestoreInto(CImageBuffer& image, const CRect& changed, bool bNewImage, CRect& rewritten);

    int32_t GetCurrent() const { return m_nCurrent; }
    int32_t GetLast() const { return m_nLast; }
    int32_t GetSlots() const { return m_nSlots; }
    const CTiledSnapshot* GetSnapshot(int32_t slot) const;
    // Bytes of pixels and tile tables the history holds, each shared tile once.
    size_t GetByteCount() const;

  private:
    // Drops everything and keeps base as the only snapshot, held by the caller.
    void ResetTo(std::unique_ptr<CTiledSnapshot> base);
    bool Record(const CImageBuffer& image, const CRect& area);

    int32_t m_nCurrent = -1;
    int32_t m_nLast = -1;
    int32_t m_nSlots;
    std::vector<std::unique_ptr<CTiledSnapshot>> m_ppSnapshots;
    // Slot of the snapshot the caller's image holds, -1 when not known.
    int32_t m_nHeld = -1;
    CRect m_rcLastChange{};
};
