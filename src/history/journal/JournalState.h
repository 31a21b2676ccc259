#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the window needs besides the images to be put back as it was after a
// gesture. Images are named by the serial of the snapshot the journal wrote
// for them (0: none). Texts are UTF-8.
struct CJournalState {
    // The history: its snapshots from slot 0 on, and the cursor.
    std::vector<uint64_t> vecSlots;
    int32_t nCurrent = 0;
    uint64_t nApplied = 0; // the applied image
    // The wall: written whole (nWall), or read back from its file when it came
    // unchanged from one (strWallPath with the file's size and time).
    uint64_t nWall = 0;
    std::string strWallPath;
    int64_t nWallFileSize = -1;
    int64_t nWallFileTime = 0; // modification time, nanoseconds
    int32_t nWallWidth = 0, nWallHeight = 0;
    int32_t nWallX = 0, nWallY = 0; // the wall's offset
    // Selections.
    int32_t nRectSelection = 0;
    int32_t rcSelection[4] = {0, 0, 0, 0};
    int32_t nFreeSelection = 0;
    std::vector<int32_t> vecFreePoints; // x, y, x, y, ...
    // Modes and what is shown.
    int32_t nMode = 0, nPrevMode = 0, nComposeMode = 0;
    bool bWallBlend = false;
    int32_t nZoom = 100, nScrollX = 0, nScrollY = 0;
    // The bars.
    std::string strToleranceRed, strToleranceGreen, strToleranceBlue;
    int32_t nEdgeSize = 0, nBlendLevel = 0;
    int32_t nBrush = 0;
    // Files and flags.
    std::string strOpenedPath, strSavePath, strSaveExt;
    bool bModified = true;
    bool bApplied = true; // no edit since the last apply

    // Every image serial the state names.
    std::vector<uint64_t> Images() const;
    std::string Serialize() const;
    // False when bytes are no state of this kind.
    bool Parse(const std::string& bytes);
    bool operator==(const CJournalState&) const = default;
};
