#pragma once

#include "history/EditHistory.h"
#include "history/journal/JournalState.h"
#include "history/journal/RecoveryJournal.h"

#include <map>
#include <memory>
#include <set>

// The window's side of the journal: after a gesture it finds what the journal
// has not been given yet (snapshots the history made since, and the tiles in
// which each differs from one already given), without copying a pixel, and
// names the images in the state.
class CJournalFeed {
  public:
    // The images to hand over with state, whose history, applied-image and
    // wall entries it fills: the history's snapshots, the applied image (the
    // base of the last reset, or the one adopted), and pWall when the wall is
    // to be written whole (null: no wall, or one read back from its file).
    // pApplied is the applied image as the caller keeps it, pixel for pixel:
    // it is given whole only when the journal lacks the applied image and the
    // history no longer holds its snapshot (after the journal was emptied).
    // Nothing of a snapshot the history drops is held here, so that its
    // memory goes to the history's next step.
    std::vector<CRecoveryJournal::CImage> Collect(const CEditHistory& history,
                                                  const std::shared_ptr<const CImageBuffer>& pApplied,
                                                  const std::shared_ptr<const CImageBuffer>& pWall,
                                                  CJournalState& state);
    // The journal was emptied: everything is handed over again.
    void Forget();
    // The applied image of a session read back, which is no snapshot of the history.
    void AdoptApplied(std::unique_ptr<CTiledSnapshot> pApplied);

  private:
    std::map<uint64_t, const CTiledSnapshot*> m_written; // given, and alive at the last Collect
    std::set<uint64_t> m_given;                          // given since the journal was last emptied
    std::set<uint64_t> m_seen;                           // every serial of the history ever seen
    uint64_t m_nApplied = 0;
    std::unique_ptr<CTiledSnapshot> m_pAdoptedApplied;
    const CImageBuffer* m_pWall = nullptr;
    std::weak_ptr<const CImageBuffer> m_wall;
    uint64_t m_nWall = 0;
    uint64_t m_nNextWall = uint64_t(1) << 63;
    bool m_bWallWritten = false;
};
