/*
 * Turns the window's state into the payload of a state record and back. Fields carry no names or
 * tags, so Serialize and Parse must handle them in exactly the same order. Images gives the
 * serials that must be known before a state can be restored.
 */
#include "history/journal/JournalState.h"

#include "history/journal/JournalRecord.h"

#include <algorithm>

namespace {
// Parse refuses any other number, so a change to the fields or their order needs a new one.
constexpr uint32_t kStateVersion = 1;
// Bounds the counts of slots and of selection coordinates when reading.
constexpr uint32_t kMaxEntries = 1u << 24;
} // namespace

// Sorted and without duplicates, as the applied image may also be a slot: slots 5 and 3, applied 5
// and wall 9 give 3, 5, 9.
std::vector<uint64_t> CJournalState::Images() const
{
    std::vector<uint64_t> images = vecSlots;
    if (nApplied)
        images.push_back(nApplied);
    if (nWall)
        images.push_back(nWall);
    std::sort(images.begin(), images.end());
    images.erase(std::unique(images.begin(), images.end()), images.end());
    return images;
}

// The type byte comes first because the journal's reader tells records apart by it.
std::string CJournalState::Serialize() const
{
    JournalRecord::CWriter w;
    w.U8(static_cast<uint8_t>(JournalRecord::EType::State));
    w.U32(kStateVersion);
    w.U32(static_cast<uint32_t>(vecSlots.size()));
    for (uint64_t n : vecSlots)
        w.U64(n);
    w.I32(nCurrent);
    w.U64(nApplied);
    w.U64(nWall);
    w.Text(strWallPath);
    w.I64(nWallFileSize);
    w.I64(nWallFileTime);
    w.I32(nWallWidth);
    w.I32(nWallHeight);
    w.I32(nWallX);
    w.I32(nWallY);
    w.I32(nRectSelection);
    for (int32_t n : rcSelection)
        w.I32(n);
    w.I32(nFreeSelection);
    w.U32(static_cast<uint32_t>(vecFreePoints.size()));
    for (int32_t n : vecFreePoints)
        w.I32(n);
    w.I32(nMode);
    w.I32(nPrevMode);
    w.I32(nComposeMode);
    w.U8(bWallBlend);
    w.I32(nZoom);
    w.I32(nScrollX);
    w.I32(nScrollY);
    w.Text(strToleranceRed);
    w.Text(strToleranceGreen);
    w.Text(strToleranceBlue);
    w.I32(nEdgeSize);
    w.I32(nBlendLevel);
    w.I32(nBrush);
    w.Text(strOpenedPath);
    w.Text(strSavePath);
    w.Text(strSaveExt);
    w.U8(bModified);
    w.U8(bApplied);
    return std::move(w.Bytes());
}

// Fills a local state and moves it over at the end, so a failed parse leaves this object as it
// was.
bool CJournalState::Parse(const std::string& bytes)
{
    JournalRecord::CReader r(bytes.data(), bytes.size());
    if (r.U8() != static_cast<uint8_t>(JournalRecord::EType::State) || r.U32() != kStateVersion)
        return false;
    CJournalState s;
    const uint32_t nSlots = r.U32();
    // Counts are checked before their loops, against the bytes really left. The size_t factor
    // keeps the product from wrapping at 32 bits.
    if (nSlots > kMaxEntries || nSlots * size_t(8) > r.Left())
        return false;
    for (uint32_t i = 0; i < nSlots; ++i)
        s.vecSlots.push_back(r.U64());
    s.nCurrent = r.I32();
    s.nApplied = r.U64();
    s.nWall = r.U64();
    s.strWallPath = r.Text();
    s.nWallFileSize = r.I64();
    s.nWallFileTime = r.I64();
    s.nWallWidth = r.I32();
    s.nWallHeight = r.I32();
    s.nWallX = r.I32();
    s.nWallY = r.I32();
    s.nRectSelection = r.I32();
    for (int32_t& n : s.rcSelection)
        n = r.I32();
    s.nFreeSelection = r.I32();
    const uint32_t nPoints = r.U32();
    if (nPoints > kMaxEntries || nPoints * size_t(4) > r.Left())
        return false;
    for (uint32_t i = 0; i < nPoints; ++i)
        s.vecFreePoints.push_back(r.I32());
    // No checks are needed between these reads: after one runs short, the rest give zeros or empty
    // texts and Ok() reports it below.
    s.nMode = r.I32();
    s.nPrevMode = r.I32();
    s.nComposeMode = r.I32();
    s.bWallBlend = r.U8() != 0;
    s.nZoom = r.I32();
    s.nScrollX = r.I32();
    s.nScrollY = r.I32();
    s.strToleranceRed = r.Text();
    s.strToleranceGreen = r.Text();
    s.strToleranceBlue = r.Text();
    s.nEdgeSize = r.I32();
    s.nBlendLevel = r.I32();
    s.nBrush = r.I32();
    s.strOpenedPath = r.Text();
    s.strSavePath = r.Text();
    s.strSaveExt = r.Text();
    s.bModified = r.U8() != 0;
    s.bApplied = r.U8() != 0;
    // A usable state has at least one slot and a cursor inside the slots: with 3 slots nCurrent
    // may be 0 to 2. The free selection holds x, y pairs, so an odd count is refused.
    if (!r.Ok() || s.vecSlots.empty() || s.nCurrent < 0 || size_t(s.nCurrent) >= s.vecSlots.size() ||
        (s.vecFreePoints.size() & 1))
        return false;
    *this = std::move(s);
    return true;
}
