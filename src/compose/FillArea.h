#pragma once

#include "compose/ComposeParams.h"
#include "image/CodePath.h"

#include <cstdint>
#include <memory>

class CFillMemory;

// The fill area of one composite, kept in two bit planes of one bit per pixel:
// "in range" (reference colour within the seed colour's range) and "area". A
// row's in-range bits are computed for the whole row the first time the walk
// reaches it or a row next to it; the walk grows the area a row at a time,
// spreading seed bits through the runs of in-range pixels with word operations,
// and continues into the rows above and below only where they hold in-range
// pixels next to the new ones.
class CFillArea {
  public:
    // Bytes of working memory for an image of this size.
    static size_t BytesNeeded(int32_t width, int32_t height);
    // Takes the planes and the row bookkeeping from memory (reserved for
    // BytesNeeded); false when the span stack cannot be allocated.
    bool Allocate(int32_t width, int32_t height, CFillMemory& memory);
    // Walks from the seed (inside the image) through the pixels of reference
    // (laid out like an image's pixels, of this size) in range. Writes only its
    // own memory; false when the span stack could not grow.
    bool Find(ECodePath path, const uint8_t* reference, const CComposeParams& range, int32_t seedX,
              int32_t seedY);

    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    // Planes of row y; valid for every row of the area and the rows next to it.
    const uint64_t* GetInRange(int32_t y) const { return m_pInRange + RowOffset(y); }
    const uint64_t* GetArea(int32_t y) const { return m_pArea + RowOffset(y); }
    // Rows and, per row, the columns between which the area lies.
    int32_t GetMinY() const { return m_nMinY; }
    int32_t GetMaxY() const { return m_nMaxY; }
    int32_t GetMinX(int32_t y) const { return m_pMinX[y]; }
    int32_t GetMaxX(int32_t y) const { return m_pMaxX[y]; }
    // More than the seed alone.
    bool HasSeveralPixels() const { return m_bSeveral; }

  private:
    // Pending seeds: the open pixels of row y in left .. right next to area pixels of row from.
    struct SSpan {
        int32_t y, left, right, from;
    };

    size_t RowOffset(int32_t y) const
    {
        // Bottom-up like the pixels, so that passes in storage order walk forwards.
        return static_cast<size_t>(m_nHeight - 1 - y) * static_cast<size_t>(m_nWords);
    }
    uint64_t* InRangeRow(int32_t y) { return m_pInRange + RowOffset(y); }
    uint64_t* AreaRow(int32_t y) { return m_pArea + RowOffset(y); }
    void Evaluate(int32_t y, bool backwards);
    bool Grow(int32_t y, int32_t firstWord, int32_t lastWord);
    bool Push(int32_t y, int32_t left, int32_t right, int32_t from);

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nWords = 0;
    ECodePath m_nPath = ECodePath::Baseline;
    const uint8_t* m_pReference = nullptr;
    const CComposeParams* m_pRange = nullptr;
    // Slices of the call's working memory.
    uint64_t* m_pInRange = nullptr;
    uint64_t* m_pArea = nullptr;
    uint8_t* m_pEvaluated = nullptr;
    // One row of seeds, and of the bits a growth step adds.
    uint64_t* m_pSeeds = nullptr;
    uint64_t* m_pGrown = nullptr;
    int32_t* m_pMinX = nullptr;
    int32_t* m_pMaxX = nullptr;
    int32_t m_nMinY = 0;
    int32_t m_nMaxY = -1;
    bool m_bSeveral = false;
    std::unique_ptr<SSpan[]> m_pStack;
    size_t m_nStackSize = 0;
    size_t m_nStackCapacity = 0;
};
