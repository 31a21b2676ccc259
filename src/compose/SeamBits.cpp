#include "compose/SeamBits.h"

#include <algorithm>

namespace {

constexpr uint64_t kAll = ~uint64_t(0);

// Bits of word i that stand for pixels below limit.
uint64_t LimitMask(int64_t i, int64_t limit)
{
    const int64_t first = i * 64;
    if (first + 64 <= limit)
        return kAll;
    if (first >= limit)
        return 0;
    return (uint64_t(1) << (limit - first)) - 1;
}

} // namespace

bool SeamRow(uint64_t* seam, const uint64_t* above, const uint64_t* row, const uint64_t* below, int64_t words,
             int64_t coveredWidth)
{
    // near = the row and its vertical neighbours; a pixel is next to a set bit
    // when near has a bit at its own column or one to either side.
    auto near = [&](int64_t i) {
        uint64_t n = row ? row[i] : 0;
        if (above)
            n |= above[i];
        if (below)
            n |= below[i];
        return n;
    };
    const int64_t coveredWords = std::min(words, (coveredWidth + 63) / 64);
    uint64_t any = 0;
    uint64_t previous = 0;
    uint64_t current = coveredWords > 0 ? near(0) : 0;
    for (int64_t i = 0; i < coveredWords; ++i) {
        const uint64_t following = i + 1 < words ? near(i + 1) : 0;
        const uint64_t touched =
            current | (current << 1) | (previous >> 63) | (current >> 1) | (following << 63);
        seam[i] = touched & ~(row ? row[i] : 0) & LimitMask(i, coveredWidth);
        any |= seam[i];
        previous = current;
        current = following;
    }
    for (int64_t i = coveredWords; i < words; ++i)
        seam[i] = 0;
    return any != 0;
}

void SetBitRange(uint64_t* bits, int64_t begin, int64_t end)
{
    if (begin >= end)
        return;
    const int64_t first = begin >> 6, last = (end - 1) >> 6;
    const uint64_t head = kAll << (begin & 63);
    const uint64_t tail = kAll >> (63 - ((end - 1) & 63));
    if (first == last) {
        bits[first] |= head & tail;
        return;
    }
    bits[first] |= head;
    for (int64_t i = first + 1; i < last; ++i)
        bits[i] = kAll;
    bits[last] |= tail;
}

bool DilateRow(uint64_t* out, const uint64_t* in, int64_t words, int64_t width, int64_t reachLeft,
               int64_t reachRight)
{
    uint64_t any = 0;
    if (reachLeft < 64 && reachRight < 64) {
        // Shift-and-or within neighbouring words: pixel x takes bit x + s.
        for (int64_t i = 0; i < words; ++i) {
            const uint64_t previous = i > 0 ? in[i - 1] : 0;
            const uint64_t current = in[i];
            const uint64_t following = i + 1 < words ? in[i + 1] : 0;
            uint64_t result = current;
            if (previous | current | following) {
                for (int64_t s = 1; s <= reachLeft; ++s)
                    result |= (current >> s) | (following << (64 - s));
                for (int64_t s = 1; s <= reachRight; ++s)
                    result |= (current << s) | (previous >> (64 - s));
            }
            out[i] = result & LimitMask(i, width);
            any |= out[i];
        }
        return any != 0;
    }
    // Wide blocks: merge the span of every run of set bits with the next one.
    std::fill(out, out + words, uint64_t(0));
    int64_t spanBegin = 0, spanEnd = -1; // pending half-open span; empty while spanEnd < 0
    ForEachRun(in, words, [&](int64_t begin, int64_t end) {
        const int64_t b = std::max<int64_t>(begin - reachLeft, 0);
        const int64_t e = std::min<int64_t>(end + reachRight, width);
        if (spanEnd >= 0 && b <= spanEnd) {
            spanEnd = std::max(spanEnd, e);
            return;
        }
        if (spanEnd >= 0)
            SetBitRange(out, spanBegin, spanEnd);
        spanBegin = b;
        spanEnd = e;
    });
    if (spanEnd > spanBegin) {
        SetBitRange(out, spanBegin, spanEnd);
        any = 1;
    }
    return any != 0;
}
