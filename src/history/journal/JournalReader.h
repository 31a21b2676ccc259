#pragma once

#include "history/TiledSnapshot.h"
#include "history/journal/JournalState.h"
#include "image/ImageBuffer.h"

#include <memory>
#include <string>
#include <vector>

// A journal read back: the last whole state in it and the images it names.
struct CRecoveredSession {
    CJournalState state;
    // The history's snapshots from slot 0 on, sharing their common tiles.
    std::vector<std::unique_ptr<CTiledSnapshot>> vecSlots;
    std::unique_ptr<CImageBuffer> pApplied;
    // The same as a snapshot sharing the slots' tiles, for the journal to go on with.
    std::unique_ptr<CTiledSnapshot> pAppliedSnapshot;
    // The wall when the journal holds it (otherwise state.strWallPath names its file).
    std::unique_ptr<CImageBuffer> pWall;
};

enum class EJournalRead {
    Restored, // session holds the last whole state
    Empty,    // no whole state in the file (or no file): nothing to offer
    NoMemory, // a state, but no room for its images
};

// Reads the journal file at path. Records after the last whole one (cut by a
// crash, or damaged) are left out: the state before them is the one read.
EJournalRead ReadJournal(const std::string& path, CRecoveredSession& session);
// Only whether the file holds a whole state (no images decoded).
bool JournalHasState(const std::string& path);
