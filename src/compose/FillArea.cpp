#include "compose/FillArea.h"

#include "compose/FillMarkScan.h"
#include "compose/FillRangeMask.h"

#include <algorithm>
#include <cstring>
#include <new>

using namespace fill_scan;

namespace {

constexpr size_t kFirstStackCapacity = 4096;

} // namespace

bool CFillArea::Allocate(int32_t width, int32_t height)
{
    m_nWidth = width;
    m_nHeight = height;
    const size_t rows = static_cast<size_t>(height);
    // Marks stay uninitialised: a row is written whole when first evaluated or cleared.
    m_pMarks.reset(new (std::nothrow) uint8_t[static_cast<size_t>(width) * rows]);
    m_pRowState.reset(new (std::nothrow) uint8_t[rows]());
    m_pMinX.reset(new (std::nothrow) int32_t[rows]);
    m_pMaxX.reset(new (std::nothrow) int32_t[rows]);
    m_pStack.reset(new (std::nothrow) SSpan[kFirstStackCapacity]);
    if (!m_pMarks || !m_pRowState || !m_pMinX || !m_pMaxX || !m_pStack)
        return false;
    m_nStackCapacity = kFirstStackCapacity;
    std::fill_n(m_pMinX.get(), rows, width);
    std::fill_n(m_pMaxX.get(), rows, -1);
    return true;
}

void CFillArea::Evaluate(int32_t y)
{
    const size_t rowBytes = static_cast<size_t>(m_nWidth) * 4;
    const uint8_t* pixels = m_pReference + static_cast<size_t>(m_nHeight - 1 - y) * rowBytes;
    MarkRowInRange(m_nPath, pixels, m_nWidth, *m_pRange, GetRow(y));
    m_pRowState[y] = kEvaluated;
}

void CFillArea::EnsureDefined(int32_t y)
{
    if (m_pRowState[y] == kUndefined) {
        std::memset(GetRow(y), 0, static_cast<size_t>(m_nWidth));
        m_pRowState[y] = kCleared;
    }
}

void CFillArea::FillRun(int32_t y, int32_t left, int32_t right)
{
    std::memset(GetRow(y) + left, kFillInRange | kFillArea, static_cast<size_t>(right - left + 1));
    m_pMinX[y] = std::min(m_pMinX[y], left);
    m_pMaxX[y] = std::max(m_pMaxX[y], right);
    m_nMinY = std::min(m_nMinY, y);
    m_nMaxY = std::max(m_nMaxY, y);
}

bool CFillArea::Push(int32_t y, int32_t left, int32_t right, int32_t dy)
{
    if (y < 0 || y >= m_nHeight)
        return true;
    if (m_nStackSize == m_nStackCapacity) {
        const size_t capacity = m_nStackCapacity * 2;
        std::unique_ptr<SSpan[]> grown(new (std::nothrow) SSpan[capacity]);
        if (!grown)
            return false;
        std::copy_n(m_pStack.get(), m_nStackSize, grown.get());
        m_pStack = std::move(grown);
        m_nStackCapacity = capacity;
    }
    m_pStack[m_nStackSize++] = {y, left, right, dy};
    return true;
}

bool CFillArea::Find(ECodePath path, const uint8_t* reference, const CComposeParams& range, int32_t seedX,
                     int32_t seedY)
{
    m_nPath = path;
    m_pReference = reference;
    m_pRange = &range;
    m_nMinY = m_nHeight;
    m_nMaxY = -1;
    m_nStackSize = 0;

    // The seed is in range around its own colour, so its run is never empty.
    Evaluate(seedY);
    uint8_t* seedRow = GetRow(seedY);
    const int32_t seedLeft = FillableRunStart(seedRow, seedX);
    const int32_t seedRight = FillableRunEnd(seedRow, seedX, m_nWidth);
    FillRun(seedY, seedLeft, seedRight);
    if (!Push(seedY - 1, seedLeft, seedRight, -1) || !Push(seedY + 1, seedLeft, seedRight, 1))
        return false;

    // Span walk: each entry scans a row below or above a filled run. A run found
    // there is extended both ways and filled; it continues the walk away from
    // the parent row, and back towards it only where it reaches past the parent run.
    while (m_nStackSize > 0) {
        const SSpan span = m_pStack[--m_nStackSize];
        if (m_pRowState[span.y] != kEvaluated)
            Evaluate(span.y);
        const uint8_t* row = GetRow(span.y);
        int32_t x = FindFillable(row, span.left, span.right);
        while (x <= span.right) {
            const int32_t left = x == span.left ? FillableRunStart(row, x) : x;
            const int32_t right = FillableRunEnd(row, x, m_nWidth);
            FillRun(span.y, left, right);
            if (!Push(span.y + span.dy, left, right, span.dy))
                return false;
            if (left < span.left && !Push(span.y - span.dy, left, span.left - 1, -span.dy))
                return false;
            if (right > span.right && !Push(span.y - span.dy, span.right + 1, right, -span.dy))
                return false;
            if (int64_t(right) + 2 > span.right)
                break;
            x = FindFillable(row, right + 2, span.right);
        }
    }
    // The rows next to the area hold the in-range bits the edge pass tests.
    for (int32_t y : {m_nMinY - 1, m_nMaxY + 1})
        if (y >= 0 && y < m_nHeight && m_pRowState[y] != kEvaluated)
            Evaluate(y);
    return true;
}
