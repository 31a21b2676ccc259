#pragma once

#include "compose/ComposeParams.h"

#include <cstdint>
#include <memory>

class CFillArea;

// Edge pass of the fill composite. The seam centres are the area pixels with
// an out-of-range 4-neighbour inside the image; a centre with an 8-neighbour in
// range around the target colour gets an e x e block. Each pixel of the union
// of the blocks is re-averaged once from the pixels as they stood before the
// pass, which gives the same bytes as blurring every block from a snapshot.
// Instead of a snapshot of the image, a row's results wait in a row buffer until
// the row below has been averaged, so no pass reads a value it has written.
class CFillSeam {
  public:
    // Working memory for an image of this size and an edge size >= 1; false when memory is short.
    bool Allocate(int32_t width, int32_t height, int32_t edgeSize);
    // pixels and reference are laid out like an image's pixels of the area's size.
    void Clean(CFillArea& area, uint8_t* pixels, const uint8_t* reference, const CComposeParams& seedRange,
               const CComposeParams& targetRange);

  private:
    bool IsActive(CFillArea& area, const uint8_t* reference, int32_t x, int32_t y) const;
    void AddCentre(CFillArea& area, int32_t x, int32_t y);
    void FlushInterval(CFillArea& area, int32_t y);
    void MarkBlur(CFillArea& area, int32_t y, int32_t left, int32_t right);
    void SpreadWideBlocks(CFillArea& area);
    void AverageRow(CFillArea& area, const uint8_t* pixels, int32_t y);
    void WriteRow(CFillArea& area, uint8_t* pixels, int32_t y);

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int64_t m_nEdge = 0;
    int64_t m_nHalf = 0;
    bool m_bWide = false;
    bool m_bSameRange = false;
    const CComposeParams* m_pTargetRange = nullptr;
    // Blocks of the current row merged into one column interval while they overlap or touch.
    bool m_bPending = false;
    int32_t m_nPendingLeft = 0;
    int32_t m_nPendingRight = 0;
    // Rows and per-row columns between which pixels are marked for blurring.
    int32_t m_nBlurMinY = 0;
    int32_t m_nBlurMaxY = -1;
    std::unique_ptr<int32_t[]> m_pBlurMinX;
    std::unique_ptr<int32_t[]> m_pBlurMaxX;
    // Wide blocks: the extent of the column intervals marked as covered, and per
    // column the last covered row seen by the downward sweep.
    int32_t m_nCoverMinY = 0;
    int32_t m_nCoverMaxY = -1;
    int32_t m_nCoverMinX = 0;
    int32_t m_nCoverMaxX = -1;
    std::unique_ptr<int64_t[]> m_pLastCover;
    // Two rows of averaged results and the column sums of one row.
    std::unique_ptr<uint8_t[]> m_pResults;
    std::unique_ptr<uint16_t[]> m_pColumnSums;
};
