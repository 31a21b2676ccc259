#include "compose/FillSeam.h"

#include "compose/FillArea.h"
#include "compose/FillMarkScan.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

using namespace fill_scan;

namespace {

// Up to this edge size the blocks are written into their rows directly; wider
// blocks go through a downward sweep whose cost does not grow with the size.
constexpr int64_t kNarrowEdgeMax = 8;

} // namespace

bool CFillSeam::Allocate(int32_t width, int32_t height, int32_t edgeSize)
{
    m_nWidth = width;
    m_nHeight = height;
    m_nEdge = edgeSize;
    m_nHalf = edgeSize / 2;
    m_bWide = edgeSize > kNarrowEdgeMax;
    const size_t rows = static_cast<size_t>(height), columns = static_cast<size_t>(width);
    m_pBlurMinX.reset(new (std::nothrow) int32_t[rows]);
    m_pBlurMaxX.reset(new (std::nothrow) int32_t[rows]);
    m_pResults.reset(new (std::nothrow) uint8_t[columns * 8]);
    m_pColumnSums.reset(new (std::nothrow) uint16_t[columns * 4]);
    if (m_bWide)
        m_pLastCover.reset(new (std::nothrow) int64_t[columns]);
    if (!m_pBlurMinX || !m_pBlurMaxX || !m_pResults || !m_pColumnSums || (m_bWide && !m_pLastCover))
        return false;
    std::fill_n(m_pBlurMinX.get(), rows, width);
    std::fill_n(m_pBlurMaxX.get(), rows, -1);
    return true;
}

bool CFillSeam::IsActive(CFillArea& area, const uint8_t* reference, int32_t x, int32_t y) const
{
    static const int kNeighbours[8][2] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                          {-1, -1}, {1, -1}, {1, 1},  {-1, 1}};
    for (const auto& n : kNeighbours) {
        const int64_t nx = int64_t(x) + n[0], ny = int64_t(y) + n[1];
        if (nx < 0 || ny < 0 || nx >= m_nWidth || ny >= m_nHeight)
            continue;
        // The rows next to area rows are evaluated, so with equal ranges the marks answer.
        const bool inRange =
            m_bSameRange ? (area.GetRow(int32_t(ny))[nx] & kFillInRange) != 0
                         : m_pTargetRange->InRange(
                               reference + (static_cast<size_t>(m_nHeight - 1 - ny) * size_t(m_nWidth) +
                                            static_cast<size_t>(nx)) *
                                               4);
        if (inRange)
            return true;
    }
    return false;
}

void CFillSeam::MarkBlur(CFillArea& area, int32_t y, int32_t left, int32_t right)
{
    area.EnsureDefined(y);
    uint8_t* row = area.GetRow(y);
    for (int32_t x = left; x <= right; ++x)
        row[x] |= kFillBlur;
    m_pBlurMinX[y] = std::min(m_pBlurMinX[y], left);
    m_pBlurMaxX[y] = std::max(m_pBlurMaxX[y], right);
    m_nBlurMinY = std::min(m_nBlurMinY, y);
    m_nBlurMaxY = std::max(m_nBlurMaxY, y);
}

void CFillSeam::FlushInterval(CFillArea& area, int32_t y)
{
    if (!m_bPending)
        return;
    m_bPending = false;
    const int32_t left = m_nPendingLeft, right = m_nPendingRight;
    if (m_bWide) {
        uint8_t* row = area.GetRow(y);
        for (int32_t x = left; x <= right; ++x)
            row[x] |= kFillCover;
        m_nCoverMinY = std::min(m_nCoverMinY, y);
        m_nCoverMaxY = std::max(m_nCoverMaxY, y);
        m_nCoverMinX = std::min(m_nCoverMinX, left);
        m_nCoverMaxX = std::max(m_nCoverMaxX, right);
        return;
    }
    const int64_t top = std::max<int64_t>(int64_t(y) - m_nHalf, 0);
    const int64_t bottom = std::min<int64_t>(int64_t(y) - m_nHalf + m_nEdge - 1, m_nHeight - 1);
    for (int64_t by = top; by <= bottom; ++by)
        MarkBlur(area, int32_t(by), left, right);
}

void CFillSeam::AddCentre(CFillArea& area, int32_t x, int32_t y)
{
    const int64_t left64 = std::max<int64_t>(int64_t(x) - m_nHalf, 0);
    const int64_t right64 = std::min<int64_t>(int64_t(x) - m_nHalf + m_nEdge - 1, m_nWidth - 1);
    if (left64 > right64)
        return;
    const int32_t left = int32_t(left64), right = int32_t(right64);
    // Centres come left to right, so the intervals' left ends never decrease.
    if (m_bPending && int64_t(left) <= int64_t(m_nPendingRight) + 1) {
        m_nPendingRight = std::max(m_nPendingRight, right);
        return;
    }
    FlushInterval(area, y);
    m_bPending = true;
    m_nPendingLeft = left;
    m_nPendingRight = right;
}

void CFillSeam::SpreadWideBlocks(CFillArea& area)
{
    if (m_nCoverMinY > m_nCoverMaxY)
        return;
    // A block centred in row r covers rows r - half .. r - half + e - 1, so row y
    // is covered at column x when some row r in [y + half - e + 1, y + half] covers x.
    const int32_t first = int32_t(std::max<int64_t>(int64_t(m_nCoverMinY) - m_nHalf, 0));
    const int32_t last =
        int32_t(std::min<int64_t>(int64_t(m_nCoverMaxY) - m_nHalf + m_nEdge - 1, m_nHeight - 1));
    const int32_t minX = m_nCoverMinX, maxX = m_nCoverMaxX;
    int64_t* lastCover = m_pLastCover.get(); // column x at x - minX
    std::fill(lastCover, lastCover + (maxX - minX + 1), std::numeric_limits<int64_t>::min());
    int64_t next = m_nCoverMinY;
    for (int32_t y = first; y <= last; ++y) {
        for (const int64_t limit = std::min<int64_t>(m_nCoverMaxY, int64_t(y) + m_nHalf); next <= limit;
             ++next) {
            const uint8_t* row = area.GetRow(int32_t(next));
            for (int32_t x = FindSet(row, minX, maxX, 3); x <= maxX;) {
                const int32_t end = SetRunEnd(row, x, maxX, 3);
                std::fill(lastCover + (x - minX), lastCover + (end - minX + 1), next);
                if (end >= maxX)
                    break;
                x = FindSet(row, end + 1, maxX, 3);
            }
        }
        const int64_t oldest = int64_t(y) + m_nHalf - m_nEdge + 1;
        area.EnsureDefined(y);
        uint8_t* row = area.GetRow(y);
        int32_t rowMin = m_nWidth, rowMax = -1;
        for (int32_t x = minX; x <= maxX; ++x)
            if (lastCover[x - minX] >= oldest) {
                row[x] |= kFillBlur;
                rowMin = std::min(rowMin, x);
                rowMax = x;
            }
        if (rowMin <= rowMax) {
            m_pBlurMinX[y] = rowMin;
            m_pBlurMaxX[y] = rowMax;
            m_nBlurMinY = std::min(m_nBlurMinY, y);
            m_nBlurMaxY = std::max(m_nBlurMaxY, y);
        }
    }
}

void CFillSeam::AverageRow(CFillArea& area, const uint8_t* pixels, int32_t y)
{
    const int32_t minX = m_pBlurMinX[y], maxX = m_pBlurMaxX[y];
    if (minX > maxX)
        return;
    const size_t rowBytes = static_cast<size_t>(m_nWidth) * 4;
    auto pixelRow = [&](int32_t r) { return pixels + static_cast<size_t>(m_nHeight - 1 - r) * rowBytes; };
    const uint8_t* up = pixelRow(y > 0 ? y - 1 : y);
    const uint8_t* mid = pixelRow(y);
    const uint8_t* down = pixelRow(y < m_nHeight - 1 ? y + 1 : y);
    uint8_t* out = m_pResults.get() + (y & 1) * rowBytes;
    uint16_t* sums = m_pColumnSums.get();
    const uint8_t* marks = area.GetRow(y);
    const int32_t lastX = m_nWidth - 1;
    for (int32_t a = FindSet(marks, minX, maxX, 2); a <= maxX;) {
        const int32_t b = SetRunEnd(marks, a, maxX, 2);
        // Vertical sums of the columns the run reads, then three of them across.
        // Byte 3 is summed along for straight loops; it is never written back.
        const size_t from = static_cast<size_t>(a > 0 ? a - 1 : a) * 4;
        const size_t to = static_cast<size_t>(b < lastX ? b + 1 : b) * 4 + 4;
        for (size_t i = from; i < to; ++i)
            sums[i] = uint16_t(up[i] + mid[i] + down[i]);
        int32_t x = a, xEnd = b;
        if (x == 0) {
            const size_t right = lastX > 0 ? 4 : 0;
            for (int c = 0; c < 4; ++c)
                out[c] = uint8_t((2 * sums[c] + sums[right + c]) / 9u);
            ++x;
        }
        if (xEnd == lastX && xEnd >= x) {
            const size_t i = static_cast<size_t>(lastX) * 4;
            for (int c = 0; c < 4; ++c)
                out[i + c] = uint8_t((sums[i - 4 + c] + 2 * sums[i + c]) / 9u);
            --xEnd;
        }
        for (size_t i = static_cast<size_t>(x) * 4, end = static_cast<size_t>(xEnd + 1) * 4; i < end; ++i)
            out[i] = uint8_t((sums[i - 4] + sums[i] + sums[i + 4]) / 9u);
        if (b >= maxX)
            break;
        a = FindSet(marks, b + 1, maxX, 2);
    }
}

void CFillSeam::WriteRow(CFillArea& area, uint8_t* pixels, int32_t y)
{
    const int32_t minX = m_pBlurMinX[y], maxX = m_pBlurMaxX[y];
    if (minX > maxX)
        return;
    const size_t rowBytes = static_cast<size_t>(m_nWidth) * 4;
    uint8_t* dst = pixels + static_cast<size_t>(m_nHeight - 1 - y) * rowBytes;
    const uint8_t* out = m_pResults.get() + (y & 1) * rowBytes;
    const uint8_t* marks = area.GetRow(y);
    for (int32_t a = FindSet(marks, minX, maxX, 2); a <= maxX;) {
        const int32_t b = SetRunEnd(marks, a, maxX, 2);
        for (size_t i = static_cast<size_t>(a) * 4, end = static_cast<size_t>(b + 1) * 4; i < end; i += 4) {
            dst[i] = out[i];
            dst[i + 1] = out[i + 1];
            dst[i + 2] = out[i + 2];
        }
        if (b >= maxX)
            break;
        a = FindSet(marks, b + 1, maxX, 2);
    }
}

void CFillSeam::Clean(CFillArea& area, uint8_t* pixels, const uint8_t* reference,
                      const CComposeParams& seedRange, const CComposeParams& targetRange)
{
    m_pTargetRange = &targetRange;
    m_bSameRange = std::equal(seedRange.lo, seedRange.lo + 3, targetRange.lo) &&
                   std::equal(seedRange.hi, seedRange.hi + 3, targetRange.hi);
    m_nBlurMinY = m_nHeight;
    m_nBlurMaxY = -1;
    m_nCoverMinY = m_nHeight;
    m_nCoverMaxY = -1;
    m_nCoverMinX = m_nWidth;
    m_nCoverMaxX = -1;
    const int32_t lastX = m_nWidth - 1;

    for (int32_t y = area.GetMinY(); y <= area.GetMaxY(); ++y) {
        const int32_t minX = area.GetMinX(y), maxX = area.GetMaxX(y);
        const uint8_t* row = area.GetRow(y);
        const uint8_t* up = y > 0 ? area.GetRow(y - 1) : nullptr;
        const uint8_t* down = y < m_nHeight - 1 ? area.GetRow(y + 1) : nullptr;
        auto isCentre = [&](int32_t x) {
            return (row[x] & kFillArea) &&
                   ((x > 0 && !(row[x - 1] & kFillInRange)) || (x < lastX && !(row[x + 1] & kFillInRange)) ||
                    (up && !(up[x] & kFillInRange)) || (down && !(down[x] & kFillInRange)));
        };
        m_bPending = false;
        int32_t x = minX;
        while (x <= maxX) {
            // Eight at a time where both side neighbours exist: a centre is an area
            // mark whose four neighbours are not all in range.
            if (x >= 1 && x <= lastX - 8) {
                const uint64_t marks = Load8(row + x);
                uint64_t centres = HasBit(marks, 1);
                if (centres) {
                    uint64_t inRange = Load8(row + x - 1) & Load8(row + x + 1);
                    if (up)
                        inRange &= Load8(up + x);
                    if (down)
                        inRange &= Load8(down + x);
                    centres &= ~inRange;
                    for (; centres; centres &= centres - 1) {
                        const int32_t cx = x + std::countr_zero(centres) / 8;
                        if (IsActive(area, reference, cx, y))
                            AddCentre(area, cx, y);
                    }
                }
                x += 8;
                continue;
            }
            if (isCentre(x) && IsActive(area, reference, x, y))
                AddCentre(area, x, y);
            ++x;
        }
        FlushInterval(area, y);
    }
    if (m_bWide)
        SpreadWideBlocks(area);

    for (int32_t y = m_nBlurMinY; y <= m_nBlurMaxY; ++y) {
        AverageRow(area, pixels, y);
        if (y > m_nBlurMinY)
            WriteRow(area, pixels, y - 1);
    }
    if (m_nBlurMinY <= m_nBlurMaxY)
        WriteRow(area, pixels, m_nBlurMaxY);
}
