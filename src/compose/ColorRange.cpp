#include "compose/ColorRange.h"

#include "compose/ColorRangeKernels.h"
#include "compose/ComposeParams.h"
#include "compose/RowPool.h"
#include "compose/SeamBits.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

// How the composite is done, and why it gives the same bytes as the plain
// description (replace, snapshot, BlurBlock around every seam pixel):
//
// 1. One pass over the covered rows replaces in-range pixels and records the
//    in-range test as one bit per pixel, one column and one row beyond the
//    covered area too, since neighbours there count for the seam test.
// 2. From those bits, seam pixels (covered, out of range, an in-range pixel
//    among their eight neighbours) are found a row at a time and widened
//    sideways by the block's reach.
// 3. Every pixel in the union of all blocks is blurred once. All blocks read
//    the same snapshot, so a pixel that several blocks cover gets the same
//    value from each, and one write is enough. The snapshot is never copied:
//    a row's results are held back until the row below has been computed, and
//    the rows at part boundaries are saved before the parts start.
namespace {

// Vertical windows of up to this many rows are or-ed row by row; taller ones
// (edge sizes the editor never uses) keep a count per column instead.
constexpr int64_t kDirectWindowRows = 16;
constexpr int32_t kPrefetchRows = 2;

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

// Scratch of one part of the blur pass.
struct CBlurScratch {
    uint64_t* m_pMarks;    // the row's blurred pixels
    uint32_t* m_pCounts;   // per column, for tall windows only
    uint16_t* m_pSums;     // vertical sums of one run
    uint8_t* m_pResult[2]; // blurred values of the current and the held-back row
    int64_t* m_pRuns[2];   // their runs, as begin, end pairs
};

bool Overlaps(const uint8_t* a, size_t aBytes, const uint8_t* b, size_t bBytes)
{
    const uintptr_t pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
    return pa < pb + bBytes && pb < pa + aBytes;
}

class CColorRangeComposite {
  public:
    CColorRangeComposite(int32_t width, int32_t height, uint8_t* out, const CImageBuffer& reference,
                         const CImageBuffer& source, const CComposeParams& params)
        : m_nWidth(width), m_nHeight(height), m_pOut(out), m_reference(reference), m_source(source),
          m_params(params)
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
        Plan();
        CArena arena;
        Layout(arena);
        if (!arena.Allocate())
            return false;
        Layout(arena);
        PrepareInputs();
        if (m_params.blendLevel > 0)
            m_blendTables = BuildBlendTables(m_params, m_pBlendStorage);
        ReplacePass();
        if (m_params.edgeSize > 0) {
            SeamPass();
            BlurPass();
        }
        return true;
    }

  private:
    void Plan()
    {
        const bool edge = m_params.edgeSize > 0;
        m_nWords = (int64_t(m_nWidth) + 63) / 64;
        m_nMaskWidth = std::min<int64_t>(m_nWidth, int64_t(m_nCoveredWidth) + 1);
        m_nMaskRows = edge ? std::min(m_nHeight, m_nCoveredHeight + 1) : 0;
        m_nReplaceRows = edge ? m_nMaskRows : m_nCoveredHeight;
        // A block of side e around x spans [x - e / 2, x - e / 2 + e - 1]; reaches
        // beyond the image change nothing, so they are cut to keep sums small.
        const int64_t e = m_params.edgeSize;
        const int64_t limit = std::max(m_nWidth, m_nHeight);
        m_nReachBefore = std::min<int64_t>(e / 2, limit);
        m_nReachAfter = std::min<int64_t>(e - 1 - e / 2, limit);
        m_nBlurRows =
            edge ? static_cast<int32_t>(std::min<int64_t>(m_nHeight, m_nCoveredHeight + m_nReachAfter)) : 0;
        const int64_t rowBytes = int64_t(m_nWidth) * 4;
        m_nReplaceParts = CRowPool::PartCount(m_nReplaceRows, rowBytes * 3);
        m_nSeamParts = CRowPool::PartCount(m_nCoveredHeight, m_nWords * 8 * 4);
        m_nBlurParts = CRowPool::PartCount(m_nBlurRows, rowBytes * 2);
    }

    void Layout(CArena& arena)
    {
        const size_t rowBytes = static_cast<size_t>(m_nWidth) * 4;
        m_pBlendStorage = arena.Take<uint8_t>(BlendTableBytes(m_params));
        // A reference or source that shares memory with the output is read from a copy.
        const size_t outBytes = rowBytes * static_cast<size_t>(m_nHeight);
        m_bCopyReference = Overlaps(m_pOut, outBytes, m_reference.GetBits(), m_reference.GetByteCount());
        const bool sameLayout = m_source.GetBits() == m_pOut && m_source.GetWidth() == m_nWidth &&
                                m_source.GetHeight() == m_nHeight;
        m_bCopySource =
            !sameLayout && Overlaps(m_pOut, outBytes, m_source.GetBits(), m_source.GetByteCount());
        const size_t referenceRows = static_cast<size_t>(std::max(m_nReplaceRows, m_nMaskRows));
        m_pReferenceCopy = arena.Take<uint8_t>(m_bCopyReference ? rowBytes * referenceRows : 0);
        m_pSourceCopy =
            arena.Take<uint8_t>(m_bCopySource ? size_t(m_nCoveredWidth) * 4 * m_nCoveredHeight : 0);
        if (m_params.edgeSize == 0)
            return;
        const size_t words = static_cast<size_t>(m_nWords);
        m_pMask = arena.Take<uint64_t>(words * m_nMaskRows);
        m_pMaskAny = arena.Take<uint8_t>(m_nMaskRows);
        m_pSeam = arena.Take<uint64_t>(words * m_nCoveredHeight);
        m_pSeamAny = arena.Take<uint8_t>(m_nCoveredHeight);
        m_pSeamRows = arena.Take<uint64_t*>(m_nSeamParts);
        for (int32_t part = 0; part < m_nSeamParts; ++part) {
            uint64_t* row = arena.Take<uint64_t>(words);
            if (m_pSeamRows)
                m_pSeamRows[part] = row;
        }
        m_pSaved = arena.Take<uint8_t>(rowBytes * 2 * static_cast<size_t>(m_nBlurParts - 1));
        m_pBlurScratch = arena.Take<CBlurScratch>(m_nBlurParts);
        m_bTallWindow = m_nReachBefore + m_nReachAfter + 1 > kDirectWindowRows;
        const bool tall = m_bTallWindow;
        const size_t maxRuns = static_cast<size_t>(m_nWidth) / 2 + 1;
        for (int32_t part = 0; part < m_nBlurParts; ++part) {
            CBlurScratch scratch{};
            scratch.m_pMarks = arena.Take<uint64_t>(words);
            scratch.m_pCounts = arena.Take<uint32_t>(tall ? static_cast<size_t>(m_nWidth) : 0);
            scratch.m_pSums = arena.Take<uint16_t>((static_cast<size_t>(m_nWidth) + 2) * 4);
            for (int k = 0; k < 2; ++k) {
                scratch.m_pResult[k] = arena.Take<uint8_t>(rowBytes);
                scratch.m_pRuns[k] = arena.Take<int64_t>(maxRuns * 2);
            }
            if (m_pBlurScratch)
                m_pBlurScratch[part] = scratch;
        }
    }

    // Row views of the output, the reference and the source, copying the
    // reference or the source first where they share memory with the output.
    void PrepareInputs()
    {
        const size_t rowBytes = static_cast<size_t>(m_nWidth) * 4;
        m_out = CRows::BottomUp(m_pOut, m_nWidth, m_nHeight);
        m_ref = CRows::BottomUp(m_reference.GetBits(), m_nWidth, m_nHeight);
        m_src = CRows::BottomUp(m_source.GetBits(), m_source.GetWidth(), m_source.GetHeight());
        if (m_bCopyReference) {
            const int32_t rows = std::max(m_nReplaceRows, m_nMaskRows);
            for (int32_t y = 0; y < rows; ++y)
                std::memcpy(m_pReferenceCopy + y * rowBytes, m_ref.Row(y), rowBytes);
            m_ref = {m_pReferenceCopy, static_cast<ptrdiff_t>(rowBytes)};
        }
        if (m_bCopySource) {
            const size_t bytes = static_cast<size_t>(m_nCoveredWidth) * 4;
            for (int32_t y = 0; y < m_nCoveredHeight; ++y)
                std::memcpy(m_pSourceCopy + y * bytes, m_src.Row(y), bytes);
            m_src = {m_pSourceCopy, static_cast<ptrdiff_t>(bytes)};
        }
    }

    void ReplacePass()
    {
        // Bottom row first: rows are stored bottom-up, so memory is read front to back.
        CRowPool::RunParts(m_nReplaceRows, m_nReplaceParts, [this](int32_t, int32_t begin, int32_t end) {
            for (int32_t y = end - 1; y >= begin; --y)
                ReplaceRow(y);
        });
    }

    void ReplaceRow(int32_t y)
    {
        uint8_t* out = const_cast<uint8_t*>(m_out.Row(y));
        const uint8_t* ref = m_ref.Row(y);
        uint64_t* bits = nullptr;
        if (m_params.edgeSize > 0) {
            bits = m_pMask + y * m_nWords;
            std::fill(bits, bits + m_nWords, uint64_t(0));
        }
        if (y < m_nCoveredHeight) {
            const uint8_t* src = m_src.Row(y);
            if (m_params.blendLevel > 0)
                ReplaceBlendedRow(out, ref, src, m_nCoveredWidth, bits, m_range, m_blendTables);
            else
                m_pKernels->m_pfnReplace(out, ref, src, m_nCoveredWidth, bits, m_range);
            if (bits)
                MarkInRange(ref, m_nCoveredWidth, m_nMaskWidth, bits, m_range);
        } else {
            MarkInRange(ref, 0, m_nMaskWidth, bits, m_range);
        }
        if (bits) {
            uint64_t any = 0;
            for (int64_t i = 0; i < m_nWords; ++i)
                any |= bits[i];
            m_pMaskAny[y] = any != 0;
        }
    }

    // Seam pixels of every covered row, widened sideways by the block's reach.
    void SeamPass()
    {
        CRowPool::RunParts(m_nCoveredHeight, m_nSeamParts, [this](int32_t part, int32_t begin, int32_t end) {
            uint64_t* seam = m_pSeamRows[part];
            for (int32_t y = begin; y < end; ++y) {
                const bool hasAbove = y > 0, hasBelow = y + 1 < m_nMaskRows;
                m_pSeamAny[y] = 0;
                if (!m_pMaskAny[y] && !(hasAbove && m_pMaskAny[y - 1]) && !(hasBelow && m_pMaskAny[y + 1]))
                    continue;
                const uint64_t* row = m_pMask + y * m_nWords;
                if (!SeamRow(seam, hasAbove ? row - m_nWords : nullptr, row,
                             hasBelow ? row + m_nWords : nullptr, m_nWords, m_nCoveredWidth))
                    continue;
                m_pSeamAny[y] = DilateRow(m_pSeam + y * m_nWords, seam, m_nWords, m_nWidth, m_nReachBefore,
                                          m_nReachAfter);
            }
        });
    }

    void BlurPass()
    {
        // Rows at part boundaries as they stand now, since the neighbouring part may write them first.
        const size_t rowBytes = static_cast<size_t>(m_nWidth) * 4;
        for (int32_t part = 1; part < m_nBlurParts; ++part) {
            const int32_t begin = CRowPool::PartBegin(m_nBlurRows, m_nBlurParts, part);
            std::memcpy(SavedAbove(part), m_out.Row(begin - 1), rowBytes);
            std::memcpy(SavedAbove(part) + rowBytes, m_out.Row(begin), rowBytes);
        }
        CRowPool::RunParts(m_nBlurRows, m_nBlurParts,
                           [this](int32_t part, int32_t begin, int32_t end) { BlurRows(part, begin, end); });
    }

    // Saved row part begin - 1; saved row part begin follows it.
    uint8_t* SavedAbove(int32_t part) const
    {
        return m_pSaved + static_cast<size_t>(part - 1) * 2 * static_cast<size_t>(m_nWidth) * 4;
    }

    // Rows are visited bottom first, which reads memory front to back. The
    // results of a row are held back until the row above it has been
    // computed, as that one still reads the row's unblurred pixels.
    void BlurRows(int32_t part, int32_t begin, int32_t end)
    {
        CBlurScratch& scratch = m_pBlurScratch[part];
        const size_t rowBytes = static_cast<size_t>(m_nWidth) * 4;
        const uint8_t* savedAbove = part > 0 ? SavedAbove(part) : nullptr;
        const uint8_t* savedBelow = part + 1 < m_nBlurParts ? SavedAbove(part + 1) + rowBytes : nullptr;
        if (m_bTallWindow)
            StartCounts(scratch, end - 1);
        int64_t heldRuns = 0; // runs of the held-back row y + 1
        int held = 0;         // which result buffer the held-back row uses
        for (int32_t y = end - 1; y >= begin; --y) {
            if (m_bTallWindow && y < end - 1)
                MoveCountsUp(scratch, y);
            const bool any = m_bTallWindow ? MarksFromCounts(scratch) : MarksFromWindow(scratch, y);
            int64_t runs = 0;
            const int current = 1 - held;
            if (any) {
                const uint8_t* centre = m_out.Row(y);
                const uint8_t* above =
                    y == 0 ? centre : (y == begin && savedAbove ? savedAbove : m_out.Row(y - 1));
                const uint8_t* below = y + 1 == m_nHeight
                                           ? centre
                                           : (y + 1 == end && savedBelow ? savedBelow : m_out.Row(y + 1));
                uint8_t* result = scratch.m_pResult[current];
                int64_t* list = scratch.m_pRuns[current];
                ForEachRun(scratch.m_pMarks, m_nWords, [&](int64_t runBegin, int64_t runEnd) {
                    m_pKernels->m_pfnBlurRun(result, above, centre, below, runBegin, runEnd, m_nWidth,
                                             scratch.m_pSums);
                    list[runs * 2] = runBegin;
                    list[runs * 2 + 1] = runEnd;
                    ++runs;
                });
            }
            if (runs > 0 && y >= kPrefetchRows)
                PrefetchSpan(y - kPrefetchRows, scratch.m_pRuns[current][0],
                             scratch.m_pRuns[current][runs * 2 - 1]);
            // Row y + 1 is read by no one in this part any more: write it now.
            if (heldRuns > 0)
                WriteRuns(y + 1, scratch.m_pResult[held], scratch.m_pRuns[held], heldRuns);
            heldRuns = runs;
            held = current;
        }
        if (heldRuns > 0)
            WriteRuns(begin, scratch.m_pResult[held], scratch.m_pRuns[held], heldRuns);
    }

    // The rows above are read next, at places much like this row's runs; asking
    // for them now hides the memory's latency, which scattered runs would
    // otherwise pay in full.
    void PrefetchSpan(int32_t y, int64_t begin, int64_t end) const
    {
        const uint8_t* row = m_out.Row(y);
        const int64_t first = std::max<int64_t>(begin - 1, 0) * 4,
                      last = std::min<int64_t>(end + 1, m_nWidth) * 4;
        for (int64_t at = first & ~int64_t(63); at < last; at += 64)
            __builtin_prefetch(row + at);
    }

    void WriteRuns(int32_t y, const uint8_t* result, const int64_t* runs, int64_t count)
    {
        uint8_t* out = const_cast<uint8_t*>(m_out.Row(y));
        for (int64_t i = 0; i < count; ++i) {
            const int64_t begin = runs[i * 2], end = runs[i * 2 + 1];
            std::memcpy(out + begin * 4, result + begin * 4, static_cast<size_t>(end - begin) * 4);
        }
    }

    // Marks of row y: seam rows y - reachAfter .. y + reachBefore, or-ed.
    bool MarksFromWindow(CBlurScratch& scratch, int32_t y)
    {
        const int64_t first = std::max<int64_t>(0, y - m_nReachAfter);
        const int64_t last = std::min<int64_t>(m_nCoveredHeight - 1, y + m_nReachBefore);
        bool started = false;
        for (int64_t k = first; k <= last; ++k) {
            if (!m_pSeamAny[k])
                continue;
            const uint64_t* seam = m_pSeam + k * m_nWords;
            if (!started)
                std::copy(seam, seam + m_nWords, scratch.m_pMarks);
            else
                for (int64_t i = 0; i < m_nWords; ++i)
                    scratch.m_pMarks[i] |= seam[i];
            started = true;
        }
        return started;
    }

    void AddSeamRow(CBlurScratch& scratch, int64_t k, uint32_t delta)
    {
        if (k < 0 || k >= m_nCoveredHeight || !m_pSeamAny[k])
            return;
        ForEachRun(m_pSeam + k * m_nWords, m_nWords, [&](int64_t begin, int64_t end) {
            for (int64_t x = begin; x < end; ++x)
                scratch.m_pCounts[x] += delta;
        });
    }

    void StartCounts(CBlurScratch& scratch, int32_t y)
    {
        std::fill(scratch.m_pCounts, scratch.m_pCounts + m_nWidth, 0u);
        const int64_t first = std::max<int64_t>(0, y - m_nReachAfter);
        const int64_t last = std::min<int64_t>(m_nCoveredHeight - 1, y + m_nReachBefore);
        for (int64_t k = first; k <= last; ++k)
            AddSeamRow(scratch, k, 1);
    }

    // Moves the window from row y + 1 to row y.
    void MoveCountsUp(CBlurScratch& scratch, int32_t y)
    {
        AddSeamRow(scratch, int64_t(y) + 1 + m_nReachBefore, ~0u); // leaves: subtract 1
        AddSeamRow(scratch, int64_t(y) - m_nReachAfter, 1);
    }

    bool MarksFromCounts(CBlurScratch& scratch)
    {
        std::fill(scratch.m_pMarks, scratch.m_pMarks + m_nWords, uint64_t(0));
        bool any = false;
        for (int64_t x = 0; x < m_nWidth; ++x)
            if (scratch.m_pCounts[x] != 0) {
                scratch.m_pMarks[x >> 6] |= uint64_t(1) << (x & 63);
                any = true;
            }
        return any;
    }

    const int32_t m_nWidth;
    const int32_t m_nHeight;
    uint8_t* const m_pOut;
    const CImageBuffer& m_reference;
    const CImageBuffer& m_source;
    const CComposeParams m_params;

    int32_t m_nCoveredWidth = 0;
    int32_t m_nCoveredHeight = 0;
    CByteRange m_range{};
    const CColorRangeKernels* m_pKernels = nullptr;
    CBlendTables m_blendTables{};

    int64_t m_nWords = 0;     // mask words per row
    int64_t m_nMaskWidth = 0; // columns whose in-range bit is needed
    int32_t m_nMaskRows = 0;
    int32_t m_nReplaceRows = 0;
    int64_t m_nReachBefore = 0; // columns (rows) a block reaches left of (above) its seam pixel
    int64_t m_nReachAfter = 0;  // and right of (below) it
    int32_t m_nBlurRows = 0;
    int32_t m_nReplaceParts = 1;
    int32_t m_nSeamParts = 1;
    int32_t m_nBlurParts = 1;

    bool m_bTallWindow = false; // vertical window counted per column
    bool m_bCopyReference = false;
    bool m_bCopySource = false;
    uint8_t* m_pBlendStorage = nullptr;
    uint8_t* m_pReferenceCopy = nullptr;
    uint8_t* m_pSourceCopy = nullptr;
    uint64_t* m_pMask = nullptr;
    uint8_t* m_pMaskAny = nullptr;
    uint64_t* m_pSeam = nullptr;
    uint8_t* m_pSeamAny = nullptr;
    uint64_t** m_pSeamRows = nullptr;
    uint8_t* m_pSaved = nullptr;
    CBlurScratch* m_pBlurScratch = nullptr;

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
