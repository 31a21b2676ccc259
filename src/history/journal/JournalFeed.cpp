/*
 * Works out which images a recovery journal still needs in order to hold the edit history, the
 * applied image and the wall. Collect walks the history from slot 0 up, describes each snapshot
 * not yet given, usually as its differences from the slot before, then adds the applied image and
 * the wall if they are still owed. Alongside, it fills state with the numbers that name them.
 * m_given carries over between calls what need not be handed out again.
 */
#include "history/journal/JournalFeed.h"

#include <algorithm>

namespace {

// Without a base of the same size, nBase is 0, which no snapshot has as its serial, and every tile
// is listed. For a 600 x 100 snapshot (3 x 2 tiles) differing from its base only in tile 4, one
// entry is listed.
CRecoveryJournal::CImage Changes(const CTiledSnapshot& snapshot, const CTiledSnapshot* pBase)
{
    CRecoveryJournal::CImage image;
    image.nSerial = snapshot.GetSerial();
    image.nWidth = snapshot.GetWidth();
    image.nHeight = snapshot.GetHeight();
    if (pBase && !pBase->SameSize(snapshot))
        pBase = nullptr;
    image.nBase = pBase ? pBase->GetSerial() : 0;
    for (size_t i = 0; i < snapshot.GetTileCount(); ++i)
        if (!pBase || !snapshot.SharesTile(*pBase, i)) {
            // The shared pointer keeps the pixels unchanged even after the history drops the
            // snapshot, since only tiles with a single holder are reused.
            image.vecTiles.emplace_back(uint32_t(i), snapshot.ShareTile(i));
            image.vecSteps.push_back(snapshot.GetTileRowStep(i));
        }
    return image;
}

// A plain image, to be written whole under serial.
CRecoveryJournal::CImage Whole(uint64_t serial, const std::shared_ptr<const CImageBuffer>& pImage)
{
    CRecoveryJournal::CImage image;
    image.nSerial = serial;
    image.nWidth = pImage->GetWidth();
    image.nHeight = pImage->GetHeight();
    image.pWhole = pImage;
    return image;
}

} // namespace

std::vector<CRecoveryJournal::CImage> CJournalFeed::Collect(const CEditHistory& history,
                                                            const std::shared_ptr<const CImageBuffer>& pApplied,
                                                            const std::shared_ptr<const CImageBuffer>& pWall,
                                                            CJournalState& state)
{
    std::vector<CRecoveryJournal::CImage> images;
    std::map<uint64_t, const CTiledSnapshot*> written;
    state.vecSlots.clear();
    state.nCurrent = std::max(history.GetCurrent(), 0);
    const CTiledSnapshot* pPrevious = nullptr;
    for (int32_t slot = 0; slot <= history.GetLast(); ++slot) {
        const CTiledSnapshot* pSnapshot = history.GetSnapshot(slot);
        if (!pSnapshot)
            break;
        const uint64_t serial = pSnapshot->GetSerial();
        // A snapshot never seen in slot 0 is the base of a reset: the applied image.
        if (slot == 0 && !m_seen.count(serial)) {
            // When a full history drops its oldest snapshot, slot 0 receives one already seen in a
            // later slot, so the applied image stays the same.
            m_nApplied = serial;
            m_pAdoptedApplied.reset();
        }
        m_seen.insert(serial);
        if (!m_given.count(serial)) {
            // Built on the slot before it, or on any snapshot given already.
            const CTiledSnapshot* pBase = pPrevious;
            if (!pBase)
                for (const auto& entry : m_written)
                    if (entry.second->SameSize(*pSnapshot)) {
                        pBase = entry.second;
                        break;
                    }
            images.push_back(Changes(*pSnapshot, pBase));
            m_given.insert(serial);
        }
        written[serial] = pSnapshot;
        state.vecSlots.push_back(serial);
        pPrevious = pSnapshot;
    }
    if (m_pAdoptedApplied && !m_nApplied)
        m_nApplied = m_pAdoptedApplied->GetSerial();
    // Not given with the history: the adopted snapshot, or the caller's copy.
    if (m_nApplied && !m_given.count(m_nApplied)) {
        if (m_pAdoptedApplied && m_pAdoptedApplied->GetSerial() == m_nApplied) {
            images.push_back(Changes(*m_pAdoptedApplied, nullptr));
            m_given.insert(m_nApplied);
        } else if (pApplied) {
            images.push_back(Whole(m_nApplied, pApplied));
            m_given.insert(m_nApplied);
        }
    }
    state.nApplied = m_nApplied;

    if (pWall) {
        // A new image may reuse a freed one's address; the expired m_wall then differs from pWall,
        // so it still gets a new number.
        if (pWall.get() != m_pWall || m_wall.lock() != pWall) {
            m_pWall = pWall.get();
            m_wall = pWall;
            m_nWall = m_nNextWall++;
        }
        if (!m_given.count(m_nWall)) {
            images.push_back(Whole(m_nWall, pWall));
            m_given.insert(m_nWall);
        }
        state.nWall = m_nWall;
    } else {
        state.nWall = 0;
    }
    // What the state does not name is forgotten by the journal too.
    const std::vector<uint64_t> named = state.Images();
    // The binary search needs Images() to be in ascending order.
    for (auto it = m_given.begin(); it != m_given.end();)
        it = std::binary_search(named.begin(), named.end(), *it) ? std::next(it) : m_given.erase(it);
    m_written = std::move(written);
    return images;
}

// m_seen and m_nApplied stay, so slot 0 is not mistaken for a new base at the next Collect.
void CJournalFeed::Forget()
{
    m_written.clear();
    m_given.clear();
}

void CJournalFeed::AdoptApplied(std::unique_ptr<CTiledSnapshot> pApplied)
{
    m_pAdoptedApplied = std::move(pApplied);
    // Zero lets the next Collect take this snapshot's serial, unless slot 0 holds an unseen
    // snapshot, which replaces it.
    m_nApplied = 0;
}
