#include "compose/FillArea.h"

#include "compose/FillBits.h"
#include "compose/FillKernels.h"
#include "compose/FillMemory.h"

#include <algorithm>
#include <bit>
#include <new>

using namespace fill_bits;

namespace {

constexpr size_t kFirstStackCapacity = 1024;

} // namespace

size_t CFillArea::BytesNeeded(int32_t width, int32_t height)
{
    const size_t rows = static_cast<size_t>(height), words = (static_cast<size_t>(width) + 63) / 64;
    return 2 * CFillMemory::Rounded(words * rows * 8) + CFillMemory::Rounded(rows) +
           2 * CFillMemory::Rounded(words * 8) + 2 * CFillMemory::Rounded(rows * 4);
}

bool CFillArea::Allocate(int32_t width, int32_t height, CFillMemory& memory)
{
    m_nWidth = width;
    m_nHeight = height;
    m_nWords = static_cast<int32_t>((int64_t(width) + 63) / 64);
    const size_t rows = static_cast<size_t>(height), words = static_cast<size_t>(m_nWords);
    // The planes are not cleared: a row is written whole when first evaluated.
    m_pInRange = memory.Take<uint64_t>(words * rows);
    m_pArea = memory.Take<uint64_t>(words * rows);
    m_pEvaluated = memory.Take<uint8_t>(rows);
    m_pSeeds = memory.Take<uint64_t>(words);
    m_pGrown = memory.Take<uint64_t>(words);
    m_pMinX = memory.Take<int32_t>(rows);
    m_pMaxX = memory.Take<int32_t>(rows);
    std::fill_n(m_pEvaluated, rows, 0);
    std::fill_n(m_pMinX, rows, width);
    std::fill_n(m_pMaxX, rows, -1);
    m_pStack.reset(new (std::nothrow) SSpan[kFirstStackCapacity]);
    m_nStackCapacity = m_pStack ? kFirstStackCapacity : 0;
    return m_pStack != nullptr;
}

void CFillArea::Evaluate(int32_t y, bool backwards)
{
    const uint8_t* pixels =
        m_pReference + static_cast<size_t>(m_nHeight - 1 - y) * static_cast<size_t>(m_nWidth) * 4;
    MarkRowInRange(m_nPath, pixels, m_nWidth, *m_pRange, InRangeRow(y), backwards);
    std::fill_n(AreaRow(y), m_nWords, uint64_t(0));
    m_pEvaluated[y] = 1;
}

bool CFillArea::Push(int32_t y, int32_t left, int32_t right, int32_t from)
{
    if (m_nStackSize == m_nStackCapacity) {
        const size_t capacity = m_nStackCapacity * 2;
        std::unique_ptr<SSpan[]> grown(new (std::nothrow) SSpan[capacity]);
        if (!grown)
            return false;
        std::copy_n(m_pStack.get(), m_nStackSize, grown.get());
        m_pStack = std::move(grown);
        m_nStackCapacity = capacity;
    }
    m_pStack[m_nStackSize++] = {y, left, right, from};
    return true;
}

// Spreads the seeds of row y (words firstWord .. lastWord of m_pSeeds, all
// open) over their runs of open pixels, adds them to the area, and pushes the
// open pixels next to them in the rows above and below.
bool CFillArea::Grow(int32_t y, int32_t firstWord, int32_t lastWord)
{
    const uint64_t* inRange = InRangeRow(y);
    uint64_t* area = AreaRow(y);
    const uint64_t* seeds = m_pSeeds;
    uint64_t* grown = m_pGrown;
    auto open = [&](int32_t w) { return inRange[w] & ~area[w]; };

    // The rows above and below, whose open pixels next to the new ones continue the walk.
    struct SNext {
        int32_t y, from, to;
        const uint64_t* inRange;
        const uint64_t* area;
    };
    SNext next[2];
    int nextCount = 0;
    for (const int32_t n : {y - 1, y + 1})
        if (n >= 0 && n < m_nHeight) {
            // Rows are stored bottom-up: the row below lies at lower addresses.
            if (!m_pEvaluated[n])
                Evaluate(n, n > y);
            next[nextCount++] = {n, -1, -1, InRangeRow(n), AreaRow(n)};
        }
    int32_t left = -1, right = -1;
    // Adds the grown bits of word w to the area and notes where they lead.
    auto settle = [&](int32_t w, uint64_t g) {
        if (!g)
            return;
        area[w] |= g;
        const int32_t low = w * 64 + std::countr_zero(g), high = w * 64 + 63 - std::countl_zero(g);
        left = left < 0 ? low : std::min(left, low);
        right = std::max(right, high);
        for (int i = 0; i < nextCount; ++i)
            if (const uint64_t open = next[i].inRange[w] & ~next[i].area[w] & g) {
                const int32_t from = w * 64 + std::countr_zero(open),
                              to = w * 64 + 63 - std::countl_zero(open);
                next[i].from = next[i].from < 0 ? from : std::min(next[i].from, from);
                next[i].to = std::max(next[i].to, to);
            }
    };

    // Upwards through the words, a run reaching bit 63 carrying into the next word.
    int32_t high = firstWord;
    for (uint64_t carry = 0;; ++high) {
        const uint64_t o = open(high);
        const uint64_t s = ((high <= lastWord ? seeds[high] : 0) | carry) & o;
        const uint64_t up = s ? FillUp(s, o) : 0;
        grown[high] = up;
        carry = up >> 63;
        if (high + 1 >= m_nWords || (high >= lastWord && !carry))
            break;
    }
    // Words past the seeds hold upward growth only; area bits change only after
    // the downward pass has read the open bits of its words.
    for (int32_t w = lastWord + 1; w <= high; ++w)
        settle(w, grown[w]);
    // Downwards, a run reaching bit 0 carrying into bit 63 of the word below.
    for (int32_t w = lastWord, carry = 0;; --w) {
        const uint64_t o = open(w);
        const uint64_t s = ((w >= firstWord ? seeds[w] : 0) | (uint64_t(carry) << 63)) & o;
        const uint64_t down = s ? FillDown(s, o) : 0;
        settle(w, w >= firstWord ? grown[w] | down : down);
        carry = int32_t(down & 1);
        if (w == 0 || (w <= firstWord && !carry))
            break;
    }
    if (left < 0)
        return true;
    m_bSeveral = m_bSeveral || left != right || m_nMaxY >= 0;
    m_pMinX[y] = std::min(m_pMinX[y], left);
    m_pMaxX[y] = std::max(m_pMaxX[y], right);
    m_nMinY = std::min(m_nMinY, y);
    m_nMaxY = std::max(m_nMaxY, y);
    for (int i = 0; i < nextCount; ++i)
        if (next[i].from >= 0 && !Push(next[i].y, next[i].from, next[i].to, y))
            return false;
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
    m_bSeveral = false;
    m_nStackSize = 0;

    // The seed is in range around its own colour.
    Evaluate(seedY, false);
    const int32_t seedWord = WordOf(seedX);
    m_pSeeds[seedWord] = BitOf(seedX);
    if (!Grow(seedY, seedWord, seedWord))
        return false;

    while (m_nStackSize > 0) {
        const SSpan span = m_pStack[--m_nStackSize];
        const uint64_t* inRange = InRangeRow(span.y);
        const uint64_t* area = AreaRow(span.y);
        const uint64_t* from = AreaRow(span.from);
        const int32_t firstWord = WordOf(span.left), lastWord = WordOf(span.right);
        uint64_t any = 0;
        for (int32_t w = firstWord; w <= lastWord; ++w) {
            uint64_t s = inRange[w] & ~area[w] & from[w];
            if (w == firstWord)
                s &= FromBit(span.left);
            if (w == lastWord)
                s &= UpToBit(span.right);
            m_pSeeds[w] = s;
            any |= s;
        }
        // Another step may have reached these pixels since the span was pushed.
        if (any && !Grow(span.y, firstWord, lastWord))
            return false;
    }
    return true;
}
