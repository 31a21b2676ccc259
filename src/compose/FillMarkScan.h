#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Word-at-a-time scans over the fill composite's mark bytes, eight marks per
// step. A mark is "fillable" when it is in range and not yet in the area.
namespace fill_scan {

static_assert(std::endian::native == std::endian::little, "mark scans assume little-endian words");

constexpr uint64_t kLowBits = 0x0101010101010101ull;

inline uint64_t Load8(const uint8_t* p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Bit 0 of each byte set when that mark has bit `bit` set.
inline uint64_t HasBit(uint64_t w, int bit)
{
    return (w >> bit) & kLowBits;
}
// Bit 0 of each byte set when that mark is in range (bit 0) and not in the area (bit 1).
inline uint64_t Fillable(uint64_t w)
{
    return w & ~(w >> 1) & kLowBits;
}
inline bool IsFillable(uint8_t m)
{
    return (m & 3) == 1;
}

// First fillable mark in [x, last], or last + 1.
inline int32_t FindFillable(const uint8_t* row, int32_t x, int32_t last)
{
    for (; x <= last - 7; x += 8)
        if (const uint64_t f = Fillable(Load8(row + x)))
            return x + std::countr_zero(f) / 8;
    for (; x <= last; ++x)
        if (IsFillable(row[x]))
            return x;
    return last + 1;
}

// Last column of the run of fillable marks that starts at the fillable mark x.
inline int32_t FillableRunEnd(const uint8_t* row, int32_t x, int32_t width)
{
    int32_t i = x + 1;
    for (; i <= width - 8; i += 8)
        if (const uint64_t stop = ~Fillable(Load8(row + i)) & kLowBits)
            return i + std::countr_zero(stop) / 8 - 1;
    while (i < width && IsFillable(row[i]))
        ++i;
    return i - 1;
}

// First column of the run of fillable marks that ends at the fillable mark x.
inline int32_t FillableRunStart(const uint8_t* row, int32_t x)
{
    int32_t i = x;
    for (; i >= 8; i -= 8)
        if (const uint64_t stop = ~Fillable(Load8(row + i - 8)) & kLowBits)
            return i - 8 + (63 - std::countl_zero(stop)) / 8 + 1;
    while (i > 0 && IsFillable(row[i - 1]))
        --i;
    return i;
}

// First mark in [x, last] with bit `bit` set, or last + 1.
inline int32_t FindSet(const uint8_t* row, int32_t x, int32_t last, int bit)
{
    for (; x <= last - 7; x += 8)
        if (const uint64_t f = HasBit(Load8(row + x), bit))
            return x + std::countr_zero(f) / 8;
    for (; x <= last; ++x)
        if (row[x] >> bit & 1)
            return x;
    return last + 1;
}

// Last column of the run of marks with bit `bit` set that starts at x, not beyond last.
inline int32_t SetRunEnd(const uint8_t* row, int32_t x, int32_t last, int bit)
{
    int32_t i = x + 1;
    for (; i <= last - 7; i += 8)
        if (const uint64_t stop = ~HasBit(Load8(row + i), bit) & kLowBits)
            return i + std::countr_zero(stop) / 8 - 1;
    while (i <= last && (row[i] >> bit & 1))
        ++i;
    return i - 1;
}

} // namespace fill_scan
