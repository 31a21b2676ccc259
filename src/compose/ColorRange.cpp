#include "compose/ColorRange.h"

#include "compose/BlurKernels.h"
#include "compose/ColorRangeKernels.h"
#include "compose/ComposeParams.h"
#include "compose/SeamBits.h"
#include "image/PixelRegion.h"
#include "image/RowPool.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

// How the composite is done, and why it gives the same bytes as the plain
// description (replace, snapshot, BlurBlock around every seam pixel):
//
// - The in-range test of a row is kept as one bit per pixel, including one
//   column and one row beyond the covered area, whose pixels count as
//   neighbours in the seam test.
// - Seam pixels (covered, out of range, an in-range pixel among their eight
//   neighbours) come from three such rows, and are widened sideways by the
//   reach of their block; the blocks over a row are then the or of the
//   widened seam rows within vertical reach.
// - Every pixel under some block is blurred once. All blocks read the same
//   snapshot, so a pixel that several blocks cover gets the same value from
//   each, and one write is enough.
//
// Each part of the rows runs all of this as one sweep from its bottom row up:
// a row is replaced a few rows before it is blurred, while it is still in the
// cache. The snapshot is never copied. A row's blurred values are held back
// until the row above it has been blurred, as that one still reads the row's
// unblurred pixels; the rows just outside a part, which another part may
// change meanwhile, are saved before the parts start and replaced privately.
//
// The reference may be the output itself. Every pixel then reads its own
// reference before it is written (the replace kernels read a pixel's reference
// before they write it), and a part tests its own rows before it blurs them;
// with edge cleaning the reference rows a part tests beyond its own, which
// other parts write meanwhile, are saved before the parts start as well.
namespace {

// Vertical windows of up to this many rows are or-ed row by row; taller ones
// (edge sizes the editor never offers) keep a count per column instead.
constexpr int64_t kDirectWindowRows = 16;
// Rows are replaced in batches of this many, ahead of the seam search, so that
// memory is read in long runs; the ring holds them and the three rows a seam
// row needs.
constexpr int64_t kReplaceBatch = 8;
constexpr int kMaskRing = kReplaceBatch + 3;

// A view of an image's rows in top-down order.
struct CRows {
    const uint8_t* m_pFirst = nullptr; // row 0
    ptrdiff_t m_nStride = 0;           // bytes from row y to row y + 1

    static CRows BottomUp(const uint8_t* bits, int32_t width, int32_t height)
    {
        const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(width) * 4;
        return {bits + (height - 1) * rowBytes, -rowBytes};
    }
    const uint8_t* Row(int64_t y) const { return m_pFirst + y * m_nStride; }
};

// Working memory carved from one allocation, made before any pixel changes.
// Laid out twice: once to measure, once to hand out pointers.
class CArena {
  public:
    template <class T> T* Take(size_t count)
    {
        const size_t bytes = (count * sizeof(T) + 63) & ~size_t(63);
        T* p = m_pBase ? reinterpret_cast<T*>(m_pBase + m_nUsed) : nullptr;
        m_nUsed += bytes;
        return p;
    }

    bool Allocate()
    {
        m_pStorage.reset(new (std::nothrow) uint8_t[m_nUsed + 64]);
        if (!m_pStorage)
            return false;
        const uintptr_t address = reinterpret_cast<uintptr_t>(m_pStorage.get());
        m_pBase = m_pStorage.get() + ((64 - address % 64) % 64);
        m_nUsed = 0;
        return true;
    }

  private:
    std::unique_ptr<uint8_t[]> m_pStorage;
    uint8_t* m_pBase = nullptr;
    size_t m_nUsed = 0;
};

// Working memory of one part of the sweep.
struct CPartScratch {
    uint64_t* m_pMask;             // in-range bits of the last rows tested, slot = row % kMaskRing
    int64_t m_nMaskRow[kMaskRing]; // the row each slot holds, -1 for none
    bool m_bMaskAny[kMaskRing];
    uint64_t* m_pSeam;   // widened seam rows of the vertical window, slot = row % window
    int64_t* m_pSeamRow; // the row each slot holds, -1 for none
    uint8_t* m_pSeamAny;
    uint64_t* m_pSeamWork; // one seam row before widening
    uint64_t* m_pMarks;    // the pixels to blur in the current row
    uint32_t* m_pCounts;   // tall windows: widened seam rows covering each column
    uint8_t* m_pResult[2]; // blurred values of the current and the held-back row
    int64_t* m_pRuns[2];   // their runs, as begin, end pairs
    uint8_t* m_pAbove;     // the row above the part, replaced privately
    uint8_t* m_pBelow;     // the row below the part, replaced privately
    // With the output as reference: the reference rows above the part (row
    // begin - 1 first) and below it (row end first) as they were on entry.
    uint8_t* m_pReferenceAbove;
    uint8_t* m_pReferenceBelow;
};

bool Overlaps(const uint8_t* a, size_t aBytes, const uint8_t* b, size_t bBytes)
{
    const uintptr_t pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb + bBytes && pb < pa + aBytes;
}

class CColorRangeComposite {
  public:
    // With region (edge size 0 only), only the region's pixels are composed.
    CColorRangeComposite(int32_t width, int32_t height, uint8_t* out, const CImageBuffer& reference,
                         const CImageBuffer& source, const CComposeParams& params,
                         const CPixelRegion* region = nullptr)
        : m_nWidth(width), m_nHeight(height), m_pOut(out), m_reference(reference), m_source(source),
          m_params(params), m_pRegion(region)
    {
    }

    bool Run()
    {
        if (m_reference.GetWidth() != m_nWidth || m_reference.GetHeight() != m_nHeight)
            return true; // colours would be tested at the wrong places: leave the target alone
        m_nCoveredWidth = std::min(m_nWidth, m_source.GetWidth());
        m_nCoveredHeight = std::min(m_nHeight, m_source.GetHeight());
        if (m_nCoveredWidth <= 0 || m_nCoveredHeight <= 0)
            return true;
        for (int c = 0; c < 3; ++c)
            if (m_params.lo[c] > m_params.hi[c])
                return true; // an empty range: no pixel is in range, so nothing changes
        if (!m_pOut)
            return false;
        m_range = CByteRange::From(m_params);
        m_pKernels = &ColorRangeKernels(ActiveCodePath());
        m_pfnBlurRun = BlurRunKernel(ActiveCodePath());
        Plan();
        CArena arena;
        Layout(arena);
        if (!arena.Allocate())
            return false;
        Layout(arena);
        PrepareInputs();
        if (m_params.blendLevel > 0)
            m_blendTables = BuildBlendTables(m_params, m_pBlendStorage);
        if (m_params.edgeSize == 0)
            ReplaceOnly();
        else
            Sweep();
        return true;
    }

  private:
    void Plan()
    {
        const int64_t rowBytes = int64_t(m_nWidth) * 4;
        m_nWords = (int64_t(m_nWidth) + 63) / 64;
        if (m_params.edgeSize == 0) {
            m_nParts = CRowPool::PartCount(m_nCoveredHeight, rowBytes * 3);
            return;
        }
        m_nMaskWidth = std::min<int64_t>(m_nWidth, int64_t(m_nCoveredWidth) + 1);
        m_nMaskRows = std::min(m_nHeight, m_nCoveredHeight + 1);
        // A block of side e around x spans [x - e / 2, x - e / 2 + e - 1]. Reaches
        // beyond the image change nothing, so they are cut to keep sums small.
        const int64_t e = m_params.edgeSize;
        m_nReachLeft = std::min<int64_t>(e / 2, m_nWidth);
        m_nReachRight = std::min<int64_t>(e - 1 - e / 2, m_nWidth);
        m_nReachUp = std::min<int64_t>(e / 2, m_nHeight);
        m_nReachDown = std::min<int64_t>(e - 1 - e / 2, m_nHeight);
        m_nWindow = m_nReachUp + m_nReachDown + 1;
        m_bTallWindow = m_nWindow > kDirectWindowRows;
        // Rows that are replaced or reached by a block.
        m_nRows = static_cast<int32_t>(std::min<int64_t>(m_nHeight, m_nCoveredHeight + m_nReachDown));
        m_nParts = CRowPool::PartCount(m_nRows, rowBytes * 4, m_bTallWindow ? 1 : 4);
    }

    void Layout(CArena& arena)
    {
        const size_t rowBytes = static_cast<size_t>(m_nWidth) * 4;
        m_pBlendStorage = arena.Take<uint8_t>(BlendTableBytes(m_params));
        // A reference or source that shares memory with the output is read from
        // a copy: it stays as it was on entry, and no kernel sees overlapping rows.
        // A reference that is the output itself (of the same size, checked in
        // Run) is read in place, unless the rows to save for the parts would
        // come near a copy.
        const size_t outBytes = rowBytes * static_cast<size_t>(m_nHeight);
        const bool bOverlap = Overlaps(m_pOut, outBytes, m_reference.GetBits(), m_reference.GetByteCount());
        const size_t savedBytes = static_cast<size_t>(m_nParts) * rowBytes *
                                  static_cast<size_t>(ReferenceRowsAbove() + ReferenceRowsBelow());
        m_bReferenceIsOut = bOverlap && m_reference.GetBits() == m_pOut &&
                            (m_params.edgeSize == 0 || m_nParts == 1 || savedBytes <= outBytes / 4);
        m_bCopyReference = bOverlap && !m_bReferenceIsOut;
        m_bCopySource = Overlaps(m_pOut, outBytes, m_source.GetBits(), m_source.GetByteCount());
        m_pReferenceCopy = arena.Take<uint8_t>(m_bCopyReference ? outBytes : 0);
        m_pSourceCopy =
            arena.Take<uint8_t>(m_bCopySource ? size_t(m_nCoveredWidth) * 4 * m_nCoveredHeight : 0);
        if (m_params.edgeSize == 0)
            return;
        const size_t words = static_cast<size_t>(m_nWords);
        const size_t window = static_cast<size_t>(m_nWindow);
        const size_t maxRuns = static_cast<size_t>(m_nWidth) / 2 + 1;
        m_pParts = arena.Take<CPartScratch>(m_nParts);
        for (int32_t part = 0; part < m_nParts; ++part) {
            CPartScratch scratch{};
            scratch.m_pMask = arena.Take<uint64_t>(words * kMaskRing);
            scratch.m_pSeam = arena.Take<uint64_t>(words * window);
            scratch.m_pSeamRow = arena.Take<int64_t>(window);
            scratch.m_pSeamAny = arena.Take<uint8_t>(window);
            scratch.m_pSeamWork = arena.Take<uint64_t>(words);
            scratch.m_pMarks = arena.Take<uint64_t>(words);
            scratch.m_pCounts = arena.Take<uint32_t>(m_bTallWindow ? static_cast<size_t>(m_nWidth) : 0);
            for (int k = 0; k < 2; ++k) {
                scratch.m_pResult[k] = arena.Take<uint8_t>(rowBytes);
                scratch.m_pRuns[k] = arena.Take<int64_t>(maxRuns * 2);
            }
            scratch.m_pAbove = arena.Take<uint8_t>(rowBytes);
            scratch.m_pBelow = arena.Take<uint8_t>(rowBytes);
            const bool bSave = m_bReferenceIsOut && m_nParts > 1;
            scratch.m_pReferenceAbove = arena.Take<uint8_t>(bSave ? rowBytes * ReferenceRowsAbove() : 0);
            scratch.m_pReferenceBelow = arena.Take<uint8_t>(bSave ? rowBytes * ReferenceRowsBelow() : 0);
            if (m_pParts)
                m_pParts[part] = scratch;
        }
    }

    // Row views of the output, the reference and the source.
    void PrepareInputs()
    {
        const size_t rowBytes = static_cast<size_t>(m_nWidth) * 4;
        m_out = CRows::BottomUp(m_pOut, m_nWidth, m_nHeight);
        m_ref = CRows::BottomUp(m_reference.GetBits(), m_nWidth, m_nHeight);
        m_src = CRows::BottomUp(m_source.GetBits(), m_source.GetWidth(), m_source.GetHeight());
        if (m_bCopyReference) {
            std::memcpy(m_pReferenceCopy, m_reference.GetBits(), rowBytes * m_nHeight);
            m_ref = CRows::BottomUp(m_pReferenceCopy, m_nWidth, m_nHeight);
        }
        if (m_bCopySource) {
            const size_t bytes = static_cast<size_t>(m_nCoveredWidth) * 4;
            for (int32_t y = 0; y < m_nCoveredHeight; ++y)
                std::memcpy(m_pSourceCopy + y * bytes, m_src.Row(y), bytes);
            m_src = {m_pSourceCopy, static_cast<ptrdiff_t>(bytes)};
        }
    }

    // The reference rows a part of the sweep tests beyond its own: above it,
    // seam rows reach down and rows are tested a batch ahead; below it, seam
    // rows reach up and need the row below them.
    int64_t ReferenceRowsAbove() const
    {
        return m_params.edgeSize == 0 ? 0 : std::min<int64_t>(m_nReachDown + kReplaceBatch + 2, m_nHeight);
    }
    int64_t ReferenceRowsBelow() const
    {
        return m_params.edgeSize == 0 ? 0 : std::min<int64_t>(m_nReachUp + 2, m_nHeight);
    }

    // Reference row y as part [begin, end) of the sweep reads it.
    const uint8_t* ReferenceRow(const CPartScratch& s, int64_t y, int32_t begin, int32_t end) const
    {
        if (!m_bReferenceIsOut || m_nParts == 1 || (y >= begin && y < end))
            return m_ref.Row(y);
        const size_t rowBytes = static_cast<size_t>(m_nWidth) * 4;
        return y < begin ? s.m_pReferenceAbove + static_cast<size_t>(begin - 1 - y) * rowBytes
                         : s.m_pReferenceBelow + static_cast<size_t>(y - end) * rowBytes;
    }

    // Replaces the in-range pixels among count pixels of out, ref and src,
    // setting bits when given.
    void Replace(uint8_t* out, const uint8_t* ref, const uint8_t* src, int64_t count, uint64_t* bits) const
    {
        if (m_params.blendLevel > 0)
            ReplaceBlendedRow(*m_pKernels, out, ref, src, count, bits, m_range, m_blendTables);
        else
            m_pKernels->m_pfnReplace(out, ref, src, count, bits, m_range);
    }

    // Replaces covered row y's in-range pixels in out (a row of the output or a
    // private copy of one), setting bits when given.
    void ReplaceRow(uint8_t* out, int64_t y, uint64_t* bits) const
    {
        Replace(out, m_ref.Row(y), m_src.Row(y), m_nCoveredWidth, bits);
    }

    uint8_t* OutRow(int64_t y) const { return const_cast<uint8_t*>(m_out.Row(y)); }

    // Pixels [begin, end) of covered row y, in place.
    void ReplaceSpan(int64_t y, int64_t begin, int64_t end) const
    {
        Replace(OutRow(y) + begin * 4, m_ref.Row(y) + begin * 4, m_src.Row(y) + begin * 4, end - begin, nullptr);
    }

    void ReplaceOnly()
    {
        // Bottom row first: rows are stored bottom-up, so memory is read front to back.
        CRowPool::RunParts(m_nCoveredHeight, m_nParts, [this](int32_t, int32_t begin, int32_t end) {
            for (int32_t y = end - 1; y >= begin; --y) {
                if (!m_pRegion) {
                    ReplaceRow(OutRow(y), y, nullptr);
                    continue;
                }
                if (y >= m_pRegion->GetHeight())
                    continue;
                for (const CPixelRegion::CSpan& span : m_pRegion->RowSpans(y)) {
                    const int64_t x0 = std::max(span.x0, 0);
                    const int64_t x1 = std::min(span.x1, m_nCoveredWidth);
                    if (x0 < x1)
                        ReplaceSpan(y, x0, x1);
                }
            }
        });
    }

    void Sweep()
    {
        const size_t rowBytes = static_cast<size_t>(m_nWidth) * 4;
        for (int32_t part = 0; part < m_nParts; ++part) {
            const int32_t begin = CRowPool::PartBegin(m_nRows, m_nParts, part);
            const int32_t end = CRowPool::PartBegin(m_nRows, m_nParts, part + 1);
            if (begin > 0)
                std::memcpy(m_pParts[part].m_pAbove, m_out.Row(begin - 1), rowBytes);
            if (end < m_nHeight)
                std::memcpy(m_pParts[part].m_pBelow, m_out.Row(end), rowBytes);
            if (m_bReferenceIsOut && m_nParts > 1) {
                for (int64_t i = 0; i < ReferenceRowsAbove() && begin - 1 - i >= 0; ++i)
                    std::memcpy(m_pParts[part].m_pReferenceAbove + i * rowBytes, m_ref.Row(begin - 1 - i),
                                rowBytes);
                for (int64_t i = 0; i < ReferenceRowsBelow() && end + i < m_nHeight; ++i)
                    std::memcpy(m_pParts[part].m_pReferenceBelow + i * rowBytes, m_ref.Row(end + i),
                                rowBytes);
            }
        }
        CRowPool::RunParts(m_nRows, m_nParts,
                           [this](int32_t part, int32_t begin, int32_t end) { SweepPart(part, begin, end); });
    }

    void SweepPart(int32_t part, int32_t begin, int32_t end)
    {
        CPartScratch& s = m_pParts[part];
        if (begin > 0 && begin - 1 < m_nCoveredHeight)
            Replace(s.m_pAbove, ReferenceRow(s, begin - 1, begin, end), m_src.Row(begin - 1), m_nCoveredWidth,
                    nullptr);
        if (end < m_nHeight && end < m_nCoveredHeight)
            Replace(s.m_pBelow, ReferenceRow(s, end, begin, end), m_src.Row(end), m_nCoveredWidth, nullptr);
        std::fill(s.m_nMaskRow, s.m_nMaskRow + kMaskRing, int64_t(-1));
        std::fill(s.m_pSeamRow, s.m_pSeamRow + m_nWindow, int64_t(-1));
        std::fill(s.m_pSeamAny, s.m_pSeamAny + m_nWindow, uint8_t(0));
        std::fill(s.m_bMaskAny, s.m_bMaskAny + kMaskRing, false);
        if (m_bTallWindow)
            std::fill(s.m_pCounts, s.m_pCounts + m_nWidth, 0u);
        // Next rows to test and to find seams in, going up.
        int64_t nextMask = std::min<int64_t>(int64_t(end) + m_nReachUp, m_nMaskRows - 1);
        int64_t nextSeam = std::min<int64_t>(int64_t(end) - 1 + m_nReachUp, m_nCoveredHeight - 1);
        int64_t heldRuns = 0; // runs of the held-back row y + 1
        int held = 0;         // which result buffer it uses
        for (int64_t y = end - 1; y >= begin; --y) {
            // The window of seam rows for row y is [y - reach down, y + reach up].
            if (y < end - 1)
                RetireSeamRow(s, y + m_nReachUp + 1);
            for (; nextSeam >= std::max<int64_t>(y - m_nReachDown, 0); --nextSeam) {
                if (nextMask >= std::max<int64_t>(nextSeam - 1, 0)) {
                    const int64_t last = std::max<int64_t>(nextSeam - kReplaceBatch, 0);
                    for (; nextMask >= last; --nextMask)
                        TestRow(s, nextMask, begin, end);
                }
                FindSeams(s, nextSeam);
            }
            const bool any = m_bTallWindow ? MarksFromCounts(s) : MarksFromWindow(s, y);
            const int current = 1 - held;
            const int64_t runs = any ? BlurMarkedRow(s, y, begin, end, current) : 0;
            // Row y + 1 is read by no one in this part any more: write it now.
            if (heldRuns > 0)
                WriteRuns(y + 1, s.m_pResult[held], s.m_pRuns[held], heldRuns);
            heldRuns = runs;
            held = current;
        }
        // Rows of the part not reached by any block still need their replacement.
        for (; nextMask >= begin; --nextMask)
            TestRow(s, nextMask, begin, end);
        if (heldRuns > 0)
            WriteRuns(begin, s.m_pResult[held], s.m_pRuns[held], heldRuns);
    }

    // In-range bits of row y into the mask ring; rows of the part are replaced on the way.
    void TestRow(CPartScratch& s, int64_t y, int32_t begin, int32_t end)
    {
        const int slot = static_cast<int>(y % kMaskRing);
        uint64_t* bits = s.m_pMask + slot * m_nWords;
        std::fill(bits, bits + m_nWords, uint64_t(0));
        const uint8_t* ref = ReferenceRow(s, y, begin, end);
        if (y >= m_nCoveredHeight) {
            m_pKernels->m_pfnMark(ref, m_nMaskWidth, bits, m_range);
        } else {
            if (y >= begin && y < end)
                ReplaceRow(OutRow(y), y, bits);
            else
                m_pKernels->m_pfnMark(ref, m_nCoveredWidth, bits, m_range);
            MarkInRange(ref, m_nCoveredWidth, m_nMaskWidth, bits, m_range);
        }
        uint64_t any = 0;
        for (int64_t i = 0; i < m_nWords; ++i)
            any |= bits[i];
        s.m_nMaskRow[slot] = y;
        s.m_bMaskAny[slot] = any != 0;
    }

    // Mask row y from the ring, or null when it does not exist or has no bit set.
    const uint64_t* MaskRow(const CPartScratch& s, int64_t y) const
    {
        if (y < 0 || y >= m_nMaskRows)
            return nullptr;
        const int slot = static_cast<int>(y % kMaskRing);
        return s.m_nMaskRow[slot] == y && s.m_bMaskAny[slot] ? s.m_pMask + slot * m_nWords : nullptr;
    }

    // Widened seam row k into the window ring.
    void FindSeams(CPartScratch& s, int64_t k)
    {
        const int64_t slot = k % m_nWindow;
        uint64_t* seam = s.m_pSeam + slot * m_nWords;
        s.m_pSeamRow[slot] = k;
        s.m_pSeamAny[slot] = 0;
        const uint64_t* row = MaskRow(s, k);
        const uint64_t* above = MaskRow(s, k - 1);
        const uint64_t* below = MaskRow(s, k + 1);
        if (!row && !above && !below)
            return;
        if (!SeamRow(s.m_pSeamWork, above, row, below, m_nWords, m_nCoveredWidth))
            return;
        s.m_pSeamAny[slot] = DilateRow(seam, s.m_pSeamWork, m_nWords, m_nWidth, m_nReachLeft, m_nReachRight);
        if (m_bTallWindow && s.m_pSeamAny[slot])
            AddSeamRow(s, seam, 1);
    }

    // Row k leaves the window.
    void RetireSeamRow(CPartScratch& s, int64_t k)
    {
        if (k < 0 || k >= m_nCoveredHeight)
            return;
        const int64_t slot = k % m_nWindow;
        if (s.m_pSeamRow[slot] != k)
            return;
        if (m_bTallWindow && s.m_pSeamAny[slot])
            AddSeamRow(s, s.m_pSeam + slot * m_nWords, ~0u); // subtract 1
        s.m_pSeamRow[slot] = -1;
        s.m_pSeamAny[slot] = 0;
    }

    void AddSeamRow(CPartScratch& s, const uint64_t* seam, uint32_t delta)
    {
        ForEachRun(seam, m_nWords, [&](int64_t begin, int64_t end) {
            for (int64_t x = begin; x < end; ++x)
                s.m_pCounts[x] += delta;
        });
    }

    bool MarksFromWindow(CPartScratch& s, int64_t y)
    {
        bool started = false;
        for (int64_t slot = 0; slot < m_nWindow; ++slot) {
            const int64_t k = s.m_pSeamRow[slot];
            if (k < 0 || k < y - m_nReachDown || k > y + m_nReachUp || !s.m_pSeamAny[slot])
                continue;
            const uint64_t* __restrict seam = s.m_pSeam + slot * m_nWords;
            uint64_t* __restrict marks = s.m_pMarks;
            if (!started)
                std::copy(seam, seam + m_nWords, marks);
            else
                for (int64_t i = 0; i < m_nWords; ++i)
                    marks[i] |= seam[i];
            started = true;
        }
        return started;
    }

    bool MarksFromCounts(CPartScratch& s)
    {
        std::fill(s.m_pMarks, s.m_pMarks + m_nWords, uint64_t(0));
        bool any = false;
        for (int64_t x = 0; x < m_nWidth; ++x)
            if (s.m_pCounts[x] != 0) {
                s.m_pMarks[x >> 6] |= uint64_t(1) << (x & 63);
                any = true;
            }
        return any;
    }

    // Blurs the marked runs of row y into result buffer `slot`; returns the run count.
    int64_t BlurMarkedRow(CPartScratch& s, int64_t y, int32_t begin, int32_t end, int slot)
    {
        const uint8_t* centre = m_out.Row(y);
        const uint8_t* above = y == 0 ? centre : (y - 1 >= begin ? m_out.Row(y - 1) : s.m_pAbove);
        const uint8_t* below = y + 1 == m_nHeight ? centre : (y + 1 < end ? m_out.Row(y + 1) : s.m_pBelow);
        uint8_t* result = s.m_pResult[slot];
        int64_t* list = s.m_pRuns[slot];
        int64_t runs = 0;
        ForEachRun(s.m_pMarks, m_nWords, [&](int64_t runBegin, int64_t runEnd) {
            m_pfnBlurRun(result, above, centre, below, runBegin, runEnd, m_nWidth);
            list[runs * 2] = runBegin;
            list[runs * 2 + 1] = runEnd;
            ++runs;
        });
        return runs;
    }

    void WriteRuns(int64_t y, const uint8_t* result, const int64_t* runs, int64_t count)
    {
        uint8_t* out = OutRow(y);
        for (int64_t i = 0; i < count; ++i) {
            const int64_t begin = runs[i * 2], end = runs[i * 2 + 1];
            std::memcpy(out + begin * 4, result + begin * 4, static_cast<size_t>(end - begin) * 4);
        }
    }

    const int32_t m_nWidth;
    const int32_t m_nHeight;
    uint8_t* const m_pOut;
    const CImageBuffer& m_reference;
    const CImageBuffer& m_source;
    const CComposeParams m_params;
    const CPixelRegion* const m_pRegion;

    int32_t m_nCoveredWidth = 0;
    int32_t m_nCoveredHeight = 0;
    CByteRange m_range{};
    const CColorRangeKernels* m_pKernels = nullptr;
    FBlurRun m_pfnBlurRun = nullptr;
    CBlendTables m_blendTables{};

    int64_t m_nWords = 0;     // mask words per row
    int64_t m_nMaskWidth = 0; // columns whose in-range bit is needed
    int32_t m_nMaskRows = 0;  // rows whose in-range bits are needed
    int64_t m_nReachLeft = 0; // how far a block reaches beyond its seam pixel
    int64_t m_nReachRight = 0;
    int64_t m_nReachUp = 0;
    int64_t m_nReachDown = 0;
    int64_t m_nWindow = 1; // seam rows that reach one row
    bool m_bTallWindow = false;
    int32_t m_nRows = 0; // rows the sweep visits
    int32_t m_nParts = 1;

    bool m_bCopyReference = false;
    bool m_bReferenceIsOut = false; // read in place
    bool m_bCopySource = false;
    uint8_t* m_pBlendStorage = nullptr;
    uint8_t* m_pReferenceCopy = nullptr;
    uint8_t* m_pSourceCopy = nullptr;
    CPartScratch* m_pParts = nullptr;

    CRows m_out, m_ref, m_src;
};

} // namespace

bool ComposeColorRange(CImageBuffer& target, const CImageBuffer& reference, const CImageBuffer& source,
                       int32_t red, int32_t green, int32_t blue, int32_t toleranceRed, int32_t toleranceGreen,
                       int32_t toleranceBlue, int32_t blendLevel, int32_t edgeSize)
{
    const CComposeParams params = CComposeParams::Make(red, green, blue, toleranceRed, toleranceGreen,
                                                       toleranceBlue, blendLevel, edgeSize);
    return CColorRangeComposite(target.GetWidth(), target.GetHeight(), target.GetBits(), reference, source,
                                params)
        .Run();
}

bool ComposeColorRangeInRegionInPlace(CImageBuffer& target, const CImageBuffer& reference,
                                      const CImageBuffer& source, int32_t red, int32_t green, int32_t blue,
                                      int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue,
                                      int32_t blendLevel, const CPixelRegion& region)
{
    const CComposeParams params =
        CComposeParams::Make(red, green, blue, toleranceRed, toleranceGreen, toleranceBlue, blendLevel, 0);
    return CColorRangeComposite(target.GetWidth(), target.GetHeight(), target.GetBits(), reference, source,
                                params, &region)
        .Run();
}

bool ComposeColorRangeToBuffer(const CImageBuffer& target, uint8_t* buffer, const CImageBuffer& reference,
                               const CImageBuffer& source, int32_t red, int32_t green, int32_t blue,
                               int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue,
                               int32_t blendLevel, int32_t edgeSize)
{
    const CComposeParams params = CComposeParams::Make(red, green, blue, toleranceRed, toleranceGreen,
                                                       toleranceBlue, blendLevel, edgeSize);
    return CColorRangeComposite(target.GetWidth(), target.GetHeight(), buffer, reference, source, params)
        .Run();
}
