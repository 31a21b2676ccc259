#pragma once

#include "compose/ComposeParams.h"
#include "image/CodePath.h"

#include <cstdint>

class CFillArea;
class CFillMemory;

// Edge pass of the fill composite. The seam centres are the area pixels with
// an out-of-range 4-neighbour inside the image; a centre with an 8-neighbour in
// range around the target colour gets an e x e block. Each pixel of the union
// of the blocks is re-averaged once from the pixels as they stood before the
// pass, which gives the same bytes as blurring every block from a snapshot.
//
// The union is built in bit planes: each centre row marks the columns its
// blocks cover, then every row takes the union of the covered columns of the
// rows whose blocks reach it. Instead of a snapshot of the image, a row's
// results wait in a row buffer until the next row has been averaged, so no row
// is read after it has been written.
class CFillSeam {
  public:
    // Bytes of working memory for an image of this size and an edge size >= 1.
    static size_t BytesNeeded(int32_t width, int32_t height, int32_t edgeSize);
    // Takes its working memory from memory (reserved for BytesNeeded).
    void Allocate(int32_t width, int32_t height, int32_t edgeSize, CFillMemory& memory);
    // The pass in two steps: FindBlocks reads the area and reference (laid out
    // like an image's pixels of the area's size) and nothing else, Blur then
    // reads and writes pixels alone. Pixels may be replaced between the two,
    // and reference may be the very pixels the fill writes.
    void FindBlocks(ECodePath path, const CFillArea& area, const uint8_t* reference,
                    const CComposeParams& seedRange, const CComposeParams& targetRange);
    void Blur(uint8_t* pixels);

  private:
    size_t RowOffset(int32_t y) const
    {
        return static_cast<size_t>(m_nHeight - 1 - y) * static_cast<size_t>(m_nWords);
    }
    uint64_t* CoverRow(int32_t y) { return m_pCover + RowOffset(y); }
    uint64_t* BlurRow(int32_t y) { return m_pBlur + RowOffset(y); }
    void FindCentres(const CFillArea& area, const uint8_t* reference, int32_t y);
    bool IsActive(const CFillArea& area, const uint8_t* reference, int32_t x, int32_t y) const;
    void CoverNarrow(int32_t y, int32_t firstWord, int32_t lastWord);
    void CoverWide(int32_t y, int32_t firstWord, int32_t lastWord);
    void SpreadNarrow();
    void SpreadWide();
    void NoteBlurRow(int32_t y, int32_t firstWord, int32_t lastWord);
    void AverageRow(const uint8_t* pixels, int32_t y);
    void WriteRow(uint8_t* pixels, int32_t y);

    ECodePath m_nPath = ECodePath::Baseline;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nWords = 0;
    int64_t m_nEdge = 0;
    int64_t m_nHalf = 0;
    bool m_bWide = false;
    // Every centre gets its block without testing its neighbours (see Clean).
    bool m_bAllActive = false;
    bool m_bSameRange = false;
    const CComposeParams* m_pTargetRange = nullptr;
    // Slices of the call's working memory, below.
    // Bits of the last word that lie past the image's right edge.
    uint64_t m_nPastEdge = 0;
    uint64_t* m_pCentres = nullptr;
    // Covered columns per centre row and blurred pixels per row, with the words
    // between which each row's bits lie (first > last: none).
    uint64_t* m_pCover = nullptr;
    uint64_t* m_pBlur = nullptr;
    int32_t* m_pCoverFirst = nullptr;
    int32_t* m_pCoverLast = nullptr;
    int32_t* m_pBlurFirst = nullptr;
    int32_t* m_pBlurLast = nullptr;
    int32_t m_nCoverMinY = 0;
    int32_t m_nCoverMaxY = -1;
    int32_t m_nBlurMinY = 0;
    int32_t m_nBlurMaxY = -1;
    // Wide blocks: per column the last covered row seen by the downward sweep.
    int64_t* m_pLastCover = nullptr;
    // Two rows of averaged results.
    uint8_t* m_pResults = nullptr;
};
