#pragma once

#include "compose/CodePath.h"
#include "compose/ComposeParams.h"

#include <cstdint>
#include <memory>

// Bits of the fill composite's mark bytes, one byte per pixel.
enum EFillMark : uint8_t {
    kFillInRange = 1, // reference colour in range around the seed colour
    kFillArea = 2,    // belongs to the fill area
    kFillBlur = 4,    // lies in a seam block: re-averaged by the edge pass
    kFillCover = 8,   // (wide blocks only) covered by a block centred in this row
};

// The fill area of one composite: finds the 4-connected area around the seed
// with a scan-line walk over spans, keeping one mark byte per pixel (rows
// top-down, row y at y * width). A row's in-range bits are computed for the
// whole row the first time the walk reaches it; rows the walk never reaches
// stay undefined until EnsureDefined.
class CFillArea {
  public:
    // Allocates the marks and the row bookkeeping; false when memory is short.
    bool Allocate(int32_t width, int32_t height);
    // Walks from the seed (inside the image) through pixels of reference (laid
    // out like an image's pixels, of this size) in range. Writes only marks;
    // false when the span stack could not grow.
    bool Find(ECodePath path, const uint8_t* reference, const CComposeParams& range, int32_t seedX,
              int32_t seedY);

    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    uint8_t* GetRow(int32_t y)
    {
        return m_pMarks.get() + static_cast<size_t>(y) * static_cast<size_t>(m_nWidth);
    }
    // Rows and, per row, the columns between which the area lies (MinX > MaxX: none).
    int32_t GetMinY() const { return m_nMinY; }
    int32_t GetMaxY() const { return m_nMaxY; }
    int32_t GetMinX(int32_t y) const { return m_pMinX[y]; }
    int32_t GetMaxX(int32_t y) const { return m_pMaxX[y]; }
    // True when row y's in-range bits are valid.
    bool IsEvaluated(int32_t y) const { return m_pRowState[y] == kEvaluated; }
    // Makes row y hold defined bytes: left as is when already evaluated or cleared, zeroed otherwise.
    void EnsureDefined(int32_t y);

  private:
    struct SSpan {
        int32_t y, left, right, dy; // scan row y over [left, right]; the row y - dy is filled there
    };
    enum ERowState : uint8_t { kUndefined, kCleared, kEvaluated };

    void Evaluate(int32_t y);
    void FillRun(int32_t y, int32_t left, int32_t right);
    bool Push(int32_t y, int32_t left, int32_t right, int32_t dy);

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    ECodePath m_nPath = ECodePath::Baseline;
    const uint8_t* m_pReference = nullptr;
    const CComposeParams* m_pRange = nullptr;
    std::unique_ptr<uint8_t[]> m_pMarks;
    std::unique_ptr<uint8_t[]> m_pRowState;
    std::unique_ptr<int32_t[]> m_pMinX;
    std::unique_ptr<int32_t[]> m_pMaxX;
    int32_t m_nMinY = 0;
    int32_t m_nMaxY = -1;
    std::unique_ptr<SSpan[]> m_pStack;
    size_t m_nStackSize = 0;
    size_t m_nStackCapacity = 0;
};
