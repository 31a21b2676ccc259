#pragma once

#include <bit>
#include <cstdint>

// Rows of one bit per pixel for the edge-cleaning pass: bit x % 64 of word
// x / 64 stands for pixel x. Bits at or beyond the row's width are always 0.

// Seam bits of one row: pixels below coveredWidth that are not set in row but
// have a set neighbour among the eight around them. above and below are the
// neighbouring rows; any of the three may be null, standing for a row without
// set bits (or beyond the image). Returns whether any bit is set.
bool SeamRow(uint64_t* seam, const uint64_t* above, const uint64_t* row, const uint64_t* below, int64_t words,
             int64_t coveredWidth);

// out gets bit x set when some bit of in lies in [x - reachRight, x + reachLeft],
// limited to [0, width): the union of the spans [s - reachLeft, s + reachRight]
// around every set bit s. Reaches must be >= 0. Returns whether any bit is set.
bool DilateRow(uint64_t* out, const uint64_t* in, int64_t words, int64_t width, int64_t reachLeft,
               int64_t reachRight);

// Sets bits [begin, end).
void SetBitRange(uint64_t* bits, int64_t begin, int64_t end);

// Calls fn(begin, end) for every maximal run of set bits, left to right.
template <class F> void ForEachRun(const uint64_t* bits, int64_t words, F&& fn)
{
    const int64_t size = words * 64;
    // First position >= x whose bit equals `set`, or size.
    auto next = [bits, words, size](int64_t x, bool set) -> int64_t {
        int64_t i = x >> 6;
        if (i >= words)
            return size;
        const uint64_t flip = set ? 0 : ~uint64_t(0);
        uint64_t word = (bits[i] ^ flip) & (~uint64_t(0) << (x & 63));
        while (word == 0) {
            if (++i == words)
                return size;
            word = bits[i] ^ flip;
        }
        return i * 64 + std::countr_zero(word);
    };
    for (int64_t begin = next(0, true); begin < size;) {
        const int64_t end = next(begin, false);
        fn(begin, end);
        if (end >= size)
            break;
        begin = next(end, true);
    }
}
