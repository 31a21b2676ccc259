/*
 * Softens the rim of a fill: it finds the area pixels with a direct neighbour outside the seed
 * range, lays a square block of the edge size around each such centre, and averages the pixels
 * under the blocks in place. Allocate comes first, with memory reserved for BytesNeeded, then
 * FindBlocks, then Blur. FindBlocks works on bit planes, spreading each row's centres sideways
 * into a cover row and then the cover rows up and down into the blur plane. First and last words
 * are kept per row for both planes; blur words outside them may be unwritten, so Blur stays within
 * them.
 */
#include "compose/FillSeam.h"

#include "compose/BlurKernels.h"
#include "compose/FillArea.h"
#include "compose/FillBits.h"
#include "compose/FillKernels.h"
#include "compose/FillMemory.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

using namespace fill_bits;

namespace {

// Up to this edge size blocks spread by shifting and or-ing whole words; wider
// blocks go through interval lists and a column sweep whose cost does not grow
// with the size.
constexpr int64_t kNarrowEdgeMax = 8;

// Rows are stored bottom-up without padding: with height 10, y = 9 starts at pixels and y = 0 lies
// nine rows further on.
uint8_t* PixelRow(uint8_t* pixels, int32_t width, int32_t height, int32_t y)
{
    return pixels + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4;
}
const uint8_t* PixelRow(const uint8_t* pixels, int32_t width, int32_t height, int32_t y)
{
    return pixels + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4;
}

// Sets the bits left .. right of a row.
void SetBits(uint64_t* row, int32_t left, int32_t right)
{
    // Needs left <= right. Bits 60 .. 130 become bits 60 .. 63 of word 0, all of word 1 and bits 0
    // .. 2 of word 2. The end words are or-ed, so bits set by earlier calls survive.
    const int32_t first = WordOf(left), last = WordOf(right);
    // Within one word both masks must hold at once; or-ing them separately as below would also set
    // bits outside left .. right.
    if (first == last) {
        row[first] |= FromBit(left) & UpToBit(right);
        return;
    }
    row[first] |= FromBit(left);
    for (int32_t w = first + 1; w < last; ++w)
        row[w] = kAll;
    row[last] |= UpToBit(right);
}

} // namespace

size_t CFillSeam::BytesNeeded(int32_t width, int32_t height, int32_t edgeSize)
{
    const size_t rows = static_cast<size_t>(height), columns = static_cast<size_t>(width),
                 words = (columns + 63) / 64;
    // Mirrors the Take calls in Allocate slice by slice, each rounded on its own because Take
    // advances by the rounded size. A slice added there must be counted here too, or it would run
    // past the reserved block.
    return CFillMemory::Rounded(words * 8) + 2 * CFillMemory::Rounded(words * rows * 8) +
           4 * CFillMemory::Rounded(rows * 4) + CFillMemory::Rounded(columns * 8) +
           (edgeSize > kNarrowEdgeMax ? CFillMemory::Rounded(columns * 8) : 0);
}

void CFillSeam::Allocate(int32_t width, int32_t height, int32_t edgeSize, CFillMemory& memory)
{
    m_nWidth = width;
    m_nHeight = height;
    m_nWords = static_cast<int32_t>((int64_t(width) + 63) / 64);
    m_nEdge = edgeSize;
    m_nHalf = edgeSize / 2;
    m_bWide = edgeSize > kNarrowEdgeMax;
    // Bits of the last word that belong to no pixel: width 70 gives bits 6 .. 63. A multiple of 64
    // needs the explicit 0, since FromBit would wrap to bit 0 and mark the whole word.
    m_nPastEdge = width % 64 ? FromBit(width) : 0;
    const size_t rows = static_cast<size_t>(height), words = static_cast<size_t>(m_nWords),
                 columns = static_cast<size_t>(width);
    m_pCentres = memory.Take<uint64_t>(words);
    m_pCover = memory.Take<uint64_t>(words * rows);
    m_pBlur = memory.Take<uint64_t>(words * rows);
    m_pCoverFirst = memory.Take<int32_t>(rows);
    m_pCoverLast = memory.Take<int32_t>(rows);
    m_pBlurFirst = memory.Take<int32_t>(rows);
    m_pBlurLast = memory.Take<int32_t>(rows);
    // Two rows of 4-byte pixels, picked by the parity of y in AverageRow and WriteRow.
    m_pResults = memory.Take<uint8_t>(columns * 8);
    m_pLastCover = m_bWide ? memory.Take<int64_t>(columns) : nullptr;
    // First beyond last means an empty row. FindBlocks relies on this start state and does not
    // restore it, and rows without centres or blocks keep it.
    std::fill_n(m_pCoverFirst, rows, m_nWords);
    std::fill_n(m_pCoverLast, rows, -1);
    std::fill_n(m_pBlurFirst, rows, m_nWords);
    std::fill_n(m_pBlurLast, rows, -1);
}

// True when at least one of the eight neighbours inside the image lies in the target range. The
// pixel itself is not tested, and a centre for which this is false gets no block.
bool CFillSeam::IsActive(const CFillArea& area, const uint8_t* reference, int32_t x, int32_t y) const
{
    static const int kNeighbours[8][2] = {{-1, 0},  {1, 0},  {0, -1}, {0, 1},
                                          {-1, -1}, {1, -1}, {1, 1},  {-1, 1}};
    for (const auto& n : kNeighbours) {
        const int64_t nx = int64_t(x) + n[0], ny = int64_t(y) + n[1];
        if (nx < 0 || ny < 0 || nx >= m_nWidth || ny >= m_nHeight)
            continue;
        // The rows next to area rows are evaluated, so with equal ranges the in-range plane answers.
        const bool inRange =
            m_bSameRange ? (area.GetInRange(int32_t(ny))[nx >> 6] >> (nx & 63) & 1) != 0
                         : m_pTargetRange->InRange(PixelRow(reference, m_nWidth, m_nHeight, int32_t(ny)) +
                                                   static_cast<size_t>(nx) * 4);
        if (inRange)
            return true;
    }
    return false;
}

void CFillSeam::FindCentres(const CFillArea& area, const uint8_t* reference, int32_t y)
{
    // Handles 64 pixels at a time: each neighbour direction becomes a word whose bit x tells
    // whether that neighbour of pixel x is in range. Area pixels for which all four bits are set
    // are interior and drop out; the rest are centres.
    const int32_t firstWord = WordOf(area.GetMinX(y)), lastWord = WordOf(area.GetMaxX(y));
    const uint64_t* areaRow = area.GetArea(y);
    const uint64_t* inRange = area.GetInRange(y);
    const uint64_t* up = y > 0 ? area.GetInRange(y - 1) : nullptr;
    const uint64_t* down = y < m_nHeight - 1 ? area.GetInRange(y + 1) : nullptr;
    // Neighbours outside the image count as in range: they are no reason for a seam.
    auto padded = [&](int32_t w) { return w + 1 == m_nWords ? inRange[w] | m_nPastEdge : inRange[w]; };
    uint64_t* centres = m_pCentres;
    int32_t first = -1, last = -1;
    for (int32_t w = firstWord; w <= lastWord; ++w) {
        uint64_t c = areaRow[w];
        if (c) {
            const uint64_t self = padded(w);
            // Bit x takes the state of pixel x - 1, so bit 0 comes from bit 63 of the word before,
            // or is 1 at the image's left edge. The right neighbour works the same way in mirror
            // image.
            const uint64_t left = (self << 1) | (w > 0 ? padded(w - 1) >> 63 : 1);
            const uint64_t right = (self >> 1) | (w + 1 < m_nWords ? padded(w + 1) << 63 : uint64_t(1) << 63);
            uint64_t all = left & right;
            if (up)
                all &= up[w];
            if (down)
                all &= down[w];
            c &= ~all;
            // The loop walks a copy of the centre bits, so clearing bits in c does not disturb it.
            if (c && !m_bAllActive)
                for (uint64_t rest = c; rest; rest &= rest - 1) {
                    const int32_t x = w * 64 + std::countr_zero(rest);
                    if (!IsActive(area, reference, x, y))
                        c &= ~BitOf(x);
                }
        }
        centres[w] = c;
        if (c) {
            if (first < 0)
                first = w;
            last = w;
        }
    }
    // A row without centres keeps its empty extent and does not widen the range of cover rows.
    if (first < 0)
        return;
    // The centre words are one scratch row shared by all rows, so they must be turned into cover
    // before the next row overwrites them.
    if (m_bWide)
        CoverWide(y, first, last);
    else
        CoverNarrow(y, first, last);
    m_nCoverMinY = std::min(m_nCoverMinY, y);
    m_nCoverMaxY = std::max(m_nCoverMaxY, y);
}

// A centre at cx covers cx - half .. cx - half + e - 1, so column x is covered
// when a centre lies at x + d for some d in -(e - 1 - half) .. half.
void CFillSeam::CoverNarrow(int32_t y, int32_t firstWord, int32_t lastWord)
{
    const uint64_t* centres = m_pCentres;
    uint64_t* cover = CoverRow(y);
    // Shifts reach at most 4 columns at edge size 8, so a block can spill into the adjacent word
    // but no further.
    const int32_t from = std::max(firstWord - 1, 0), to = std::min(lastWord + 1, m_nWords - 1);
    // With e = 4 and half = 2 the shifts run from -1 to 2: a centre at 10 covers 8 .. 11, found
    // from column 8 at shift 2 and from column 11 at shift -1.
    const int32_t lowShift = int32_t(m_nHalf - m_nEdge + 1), highShift = int32_t(m_nHalf);
    // Centre words outside firstWord .. lastWord hold nothing and are not read.
    auto at = [&](int32_t w) { return w >= firstWord && w <= lastWord ? centres[w] : 0; };
    for (int32_t w = from; w <= to; ++w) {
        auto centre = [&](int32_t shift) {
            if (shift > 0)
                return (at(w) >> shift) | (at(w + 1) << (64 - shift));
            if (shift < 0)
                return (at(w) << -shift) | (at(w - 1) >> (64 + shift));
            // Shift 0 needs its own case, because the formulas above would shift a word by 64,
            // which is undefined.
            return at(w);
        };
        uint64_t c = 0;
        for (int32_t shift = lowShift; shift <= highShift; ++shift)
            c |= centre(shift);
        // Blocks hanging over the right image edge leave bits past the last pixel; they are cut
        // off here.
        if (w + 1 == m_nWords)
            c &= ~m_nPastEdge;
        cover[w] = c;
    }
    m_pCoverFirst[y] = from;
    m_pCoverLast[y] = to;
}

void CFillSeam::CoverWide(int32_t y, int32_t firstWord, int32_t lastWord)
{
    // Merges overlapping or touching blocks into one pending interval before setting bits. With e
    // = 9 and half = 4, centres 2 and 10 give 0 .. 6 and 6 .. 14, joined to 0 .. 14; centre 20
    // starts at 16 and opens a new interval. SetBits only adds bits, so the row must have been
    // cleared, as FindBlocks does.
    uint64_t* cover = CoverRow(y);
    int64_t pendingLeft = -1, pendingRight = -2;
    int32_t first = m_nWords, last = -1;
    auto flush = [&] {
        if (pendingLeft < 0)
            return;
        SetBits(cover, int32_t(pendingLeft), int32_t(pendingRight));
        first = std::min(first, WordOf(int32_t(pendingLeft)));
        last = std::max(last, WordOf(int32_t(pendingRight)));
    };
    for (int32_t w = firstWord; w <= lastWord; ++w)
        for (uint64_t rest = m_pCentres[w]; rest; rest &= rest - 1) {
            const int64_t x = int64_t(w) * 64 + std::countr_zero(rest);
            const int64_t left = std::max<int64_t>(x - m_nHalf, 0);
            const int64_t right = std::min<int64_t>(x - m_nHalf + m_nEdge - 1, m_nWidth - 1);
            if (left > right)
                continue;
            // Centres come left to right, so the intervals' left ends never decrease.
            if (pendingLeft >= 0 && left <= pendingRight + 1) {
                pendingRight = std::max(pendingRight, right);
                continue;
            }
            flush();
            pendingLeft = left;
            pendingRight = right;
        }
    // The last interval has no successor to trigger its flush.
    flush();
    m_pCoverFirst[y] = first;
    m_pCoverLast[y] = last;
}

void CFillSeam::NoteBlurRow(int32_t y, int32_t firstWord, int32_t lastWord)
{
    m_pBlurFirst[y] = firstWord;
    m_pBlurLast[y] = lastWord;
    m_nBlurMinY = std::min(m_nBlurMinY, y);
    m_nBlurMaxY = std::max(m_nBlurMaxY, y);
}

// Row y is reached by the blocks centred in rows y + half - e + 1 .. y + half.
void CFillSeam::SpreadNarrow()
{
    // Or-ing the cover rows completes the squares vertically. With e = 4 and half = 2, cover row
    // 10 reaches rows 8 .. 11, and row 8 in turn gathers from rows 7 .. 10.
    const int32_t first = int32_t(std::max<int64_t>(int64_t(m_nCoverMinY) - m_nHalf, 0));
    const int32_t last =
        int32_t(std::min<int64_t>(int64_t(m_nCoverMaxY) - m_nHalf + m_nEdge - 1, m_nHeight - 1));
    for (int32_t y = first; y <= last; ++y) {
        const int32_t from = int32_t(std::max<int64_t>(int64_t(y) + m_nHalf - m_nEdge + 1, m_nCoverMinY));
        const int32_t to = int32_t(std::min<int64_t>(int64_t(y) + m_nHalf, m_nCoverMaxY));
        // The range from .. to holds at most e rows, and this path runs only for e up to
        // kNarrowEdgeMax, so the array cannot overflow.
        const uint64_t* sources[kNarrowEdgeMax];
        int count = 0;
        int32_t firstWord = m_nWords, lastWord = -1;
        for (int32_t r = from; r <= to; ++r)
            if (m_pCoverFirst[r] <= m_pCoverLast[r]) {
                sources[count++] = CoverRow(r);
                firstWord = std::min(firstWord, m_pCoverFirst[r]);
                lastWord = std::max(lastWord, m_pCoverLast[r]);
            }
        if (firstWord > lastWord)
            continue;
        uint64_t* blur = BlurRow(y);
        for (int32_t w = firstWord; w <= lastWord; ++w) {
            uint64_t b = 0;
            for (int i = 0; i < count; ++i)
                b |= sources[i][w];
            blur[w] = b;
        }
        NoteBlurRow(y, firstWord, lastWord);
    }
}

void CFillSeam::SpreadWide()
{
    // Keeps for each column the newest cover row seen so far, so one comparison replaces a scan
    // over e rows. With e = 9 and half = 4, cover row 10 enters at y = 6 and still counts at y =
    // 14, where oldest is 10; at y = 15 oldest is 11 and it drops out.
    const int32_t first = int32_t(std::max<int64_t>(int64_t(m_nCoverMinY) - m_nHalf, 0));
    const int32_t last =
        int32_t(std::min<int64_t>(int64_t(m_nCoverMaxY) - m_nHalf + m_nEdge - 1, m_nHeight - 1));
    int32_t firstWord = m_nWords, lastWord = -1;
    for (int32_t r = m_nCoverMinY; r <= m_nCoverMaxY; ++r) {
        firstWord = std::min(firstWord, m_pCoverFirst[r]);
        lastWord = std::max(lastWord, m_pCoverLast[r]);
    }
    const int32_t minX = firstWord * 64, maxX = std::min(lastWord * 64 + 63, m_nWidth - 1);
    int64_t* lastCover = m_pLastCover; // column x at x - minX
    // Columns not covered yet must fail the test even when oldest is negative, as at y = 0 with e
    // = 9 and half = 4, where it is -4; hence the minimum rather than -1.
    std::fill(lastCover, lastCover + (maxX - minX + 1), std::numeric_limits<int64_t>::min());
    int64_t next = m_nCoverMinY;
    for (int32_t y = first; y <= last; ++y) {
        // next only moves forward, so each cover row is read once, and ascending order lets a
        // newer row overwrite an older one.
        for (const int64_t limit = std::min<int64_t>(m_nCoverMaxY, int64_t(y) + m_nHalf); next <= limit;
             ++next) {
            const int32_t r = int32_t(next);
            const uint64_t* cover = CoverRow(r);
            for (int32_t w = m_pCoverFirst[r]; w <= m_pCoverLast[r]; ++w)
                for (uint64_t rest = cover[w]; rest; rest &= rest - 1)
                    lastCover[w * 64 + std::countr_zero(rest) - minX] = next;
        }
        // Covered when some row in y + half - e + 1 .. y + half covers the column.
        const int64_t oldest = int64_t(y) + m_nHalf - m_nEdge + 1;
        uint64_t* blur = BlurRow(y);
        int32_t rowFirst = m_nWords, rowLast = -1;
        for (int32_t w = firstWord; w <= lastWord; ++w) {
            uint64_t b = 0;
            // The last word may be partial; lastCover has no entries for columns past the image.
            const int32_t end = std::min(64, m_nWidth - w * 64);
            for (int32_t k = 0; k < end; ++k)
                b |= uint64_t(lastCover[w * 64 + k - minX] >= oldest) << k;
            blur[w] = b;
            if (b) {
                rowFirst = std::min(rowFirst, w);
                rowLast = w;
            }
        }
        if (rowFirst <= rowLast)
            NoteBlurRow(y, rowFirst, rowLast);
    }
}

void CFillSeam::AverageRow(const uint8_t* pixels, int32_t y)
{
    const int32_t firstWord = m_pBlurFirst[y], lastWord = m_pBlurLast[y];
    if (firstWord > lastWord)
        return;
    // The top and bottom image rows stand in for their missing neighbour.
    const uint8_t* up = PixelRow(pixels, m_nWidth, m_nHeight, y > 0 ? y - 1 : y);
    const uint8_t* mid = PixelRow(pixels, m_nWidth, m_nHeight, y);
    const uint8_t* down = PixelRow(pixels, m_nWidth, m_nHeight, y < m_nHeight - 1 ? y + 1 : y);
    // Results go to a side buffer because the neighbouring rows still need this row's original
    // pixels.
    uint8_t* out = m_pResults + (y & 1) * static_cast<size_t>(m_nWidth) * 4;
    const FBlurRun blurRun = BlurRunKernel(m_nPath);
    const uint64_t* blur = BlurRow(y);
    const int32_t lastX = m_nWidth - 1, endX = std::min(lastWord * 64 + 63, lastX);
    for (int32_t a = FindSet(blur, firstWord * 64, endX); a <= endX;) {
        // FindClear yields endX + 1 when the run reaches the end, so b is the run's last column
        // either way. Bits 5 .. 9 give a = 5 and b = 9, and the kernel gets the half-open range 5
        // .. 10.
        const int32_t b = FindClear(blur, a, endX) - 1;
        blurRun(out, up, mid, down, a, b + 1, m_nWidth);
        a = FindSet(blur, b + 1, endX);
    }
}

void CFillSeam::WriteRow(uint8_t* pixels, int32_t y)
{
    const int32_t firstWord = m_pBlurFirst[y], lastWord = m_pBlurLast[y];
    if (firstWord > lastWord)
        return;
    uint8_t* dst = PixelRow(pixels, m_nWidth, m_nHeight, y);
    const uint8_t* out = m_pResults + (y & 1) * static_cast<size_t>(m_nWidth) * 4;
    const uint64_t* blur = BlurRow(y);
    const int32_t endX = std::min(lastWord * 64 + 63, m_nWidth - 1);
    for (int32_t a = FindSet(blur, firstWord * 64, endX); a <= endX;) {
        const int32_t b = FindClear(blur, a, endX) - 1;
        // Whole words keep byte 3 as it is and let the loop run wide.
        for (size_t i = static_cast<size_t>(a) * 4, end = static_cast<size_t>(b + 1) * 4; i < end; i += 4) {
            uint32_t d, s;
            std::memcpy(&d, dst + i, 4);
            std::memcpy(&s, out + i, 4);
            // The top eight bits of a little-endian word are byte 3, kept from the destination;
            // the three lower bytes come from the averages.
            d = (d & 0xff000000u) | (s & 0x00ffffffu);
            std::memcpy(dst + i, &d, 4);
        }
        a = FindSet(blur, b + 1, endX);
    }
}

void CFillSeam::FindBlocks(ECodePath path, const CFillArea& area, const uint8_t* reference,
                           const CComposeParams& seedRange, const CComposeParams& targetRange)
{
    m_nPath = path;
    m_pTargetRange = &targetRange;
    // Equal ranges let IsActive read the in-range plane instead of comparing colours again.
    m_bSameRange = std::equal(seedRange.lo, seedRange.lo + 3, targetRange.lo) &&
                   std::equal(seedRange.hi, seedRange.hi + 3, targetRange.hi);
    // With equal ranges, an area of two or more pixels gives every area pixel a
    // 4-neighbour in the area, which is in range: every centre gets its block.
    m_bAllActive = m_bSameRange && area.HasSeveralPixels();
    m_nCoverMinY = m_nHeight;
    m_nCoverMaxY = -1;
    m_nBlurMinY = m_nHeight;
    m_nBlurMaxY = -1;

    // Cover rows are read across the union of their neighbours' extents.
    for (int32_t y = area.GetMinY(); y <= area.GetMaxY(); ++y)
        std::fill_n(CoverRow(y), m_nWords, 0);
    // Descending y walks the bottom-up planes forwards in memory.
    for (int32_t y = area.GetMaxY(); y >= area.GetMinY(); --y)
        FindCentres(area, reference, y);
    // Without centres the cover range is inverted, and the spread steps need at least one cover
    // row.
    if (m_nCoverMinY > m_nCoverMaxY)
        return;
    if (m_bWide)
        SpreadWide();
    else
        SpreadNarrow();
}

void CFillSeam::Blur(uint8_t* pixels)
{
    if (m_nCoverMinY > m_nCoverMaxY)
        return;
    // Bottom row first, the pixels' storage order; row y's results wait until
    // row y - 1, which reads the original row y, has been averaged.
    for (int32_t y = m_nBlurMaxY; y >= m_nBlurMinY; --y) {
        // For blur rows 3 .. 5 the order is: average 5, average 4, write 5, average 3, write 4,
        // and write 3 after the loop. At most two rows of results wait at a time, which is why two
        // buffers picked by parity are enough.
        AverageRow(pixels, y);
        if (y < m_nBlurMaxY)
            WriteRow(pixels, y + 1);
    }
    WriteRow(pixels, m_nBlurMinY);
}
