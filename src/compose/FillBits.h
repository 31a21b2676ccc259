#pragma once

#include <bit>
#include <cstdint>

// Helpers for the fill composite's bit planes: one bit per pixel, pixel x of a
// row at bit x % 64 of word x / 64.
namespace fill_bits {

constexpr uint64_t kAll = ~uint64_t(0);

inline int32_t WordOf(int32_t x)
{
    return x >> 6;
}
inline uint64_t BitOf(int32_t x)
{
    return uint64_t(1) << (x & 63);
}
// The bits of x's word at and above x, and at and below x.
inline uint64_t FromBit(int32_t x)
{
    return kAll << (x & 63);
}
inline uint64_t UpToBit(int32_t x)
{
    return kAll >> (63 - (x & 63));
}

// Seeds spread upwards (to higher bits) through the runs of open bits they lie
// in; seeds must be open. Adding a seed to its run clears the run from the seed
// up; the seeds themselves are put back for runs holding several.
inline uint64_t FillUp(uint64_t seeds, uint64_t open)
{
    return (~(open + seeds) & open) | seeds;
}

// Seeds spread downwards (to lower bits) through the runs of open bits they lie in.
inline uint64_t FillDown(uint64_t seeds, uint64_t open)
{
    seeds |= open & (seeds >> 1);
    open &= open >> 1;
    seeds |= open & (seeds >> 2);
    open &= open >> 2;
    seeds |= open & (seeds >> 4);
    open &= open >> 4;
    seeds |= open & (seeds >> 8);
    open &= open >> 8;
    seeds |= open & (seeds >> 16);
    open &= open >> 16;
    return seeds | (open & (seeds >> 32));
}

// First set bit in [x, last], or last + 1.
inline int32_t FindSet(const uint64_t* bits, int32_t x, int32_t last)
{
    if (x > last)
        return last + 1;
    int32_t w = WordOf(x);
    uint64_t word = bits[w] & FromBit(x);
    const int32_t lastWord = WordOf(last);
    while (!word) {
        if (++w > lastWord)
            return last + 1;
        word = bits[w];
    }
    const int32_t found = w * 64 + std::countr_zero(word);
    return found <= last ? found : last + 1;
}

// First clear bit in [x, last], or last + 1.
inline int32_t FindClear(const uint64_t* bits, int32_t x, int32_t last)
{
    if (x > last)
        return last + 1;
    int32_t w = WordOf(x);
    uint64_t word = ~bits[w] & FromBit(x);
    const int32_t lastWord = WordOf(last);
    while (!word) {
        if (++w > lastWord)
            return last + 1;
        word = ~bits[w];
    }
    const int32_t found = w * 64 + std::countr_zero(word);
    return found <= last ? found : last + 1;
}

} // namespace fill_bits
