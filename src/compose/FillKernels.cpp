/*
 * Marks the in-range pixels of a row as bits and copies the colour of marked pixels from a source
 * row, working in words of 64 pixels. MarkRowInRange and ReplaceMarkedPixels are the entry points
 * and choose between baseline and AVX2 code by path. Marking overwrites whole words, so they need
 * no clearing beforehand. The AVX2 code falls back on the baseline helpers where a row may end
 * inside a vector or word.
 */
#include "compose/FillKernels.h"

#include "compose/FillBits.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORREL_FILL_AVX2 1
#endif

using namespace fill_bits;

namespace {

// Unsigned distance trick: lo <= v <= hi exactly when (v - lo) mod 256 <= hi - lo.
struct SRangeTest {
    uint8_t lo[3], span[3];
    // The range must not be empty: lo 256 with hi 255 would be cast to lo 0 and span 255, which
    // passes every byte.
    explicit SRangeTest(const CComposeParams& range)
    {
        for (int c = 0; c < 3; ++c) {
            lo[c] = uint8_t(range.lo[c]);
            span[c] = uint8_t(range.hi[c] - range.lo[c]);
        }
    }
    // Joining with & instead of && avoids branches, and the result is exactly 0 or 1, so callers
    // can shift it into place.
    uint64_t operator()(const uint8_t* p) const
    {
        return uint64_t(uint8_t(p[0] - lo[0]) <= span[0]) & uint64_t(uint8_t(p[1] - lo[1]) <= span[1]) &
               uint64_t(uint8_t(p[2] - lo[2]) <= span[2]);
    }
};

// Marks word w of the row.
inline uint64_t MarkWordBaseline(const uint8_t* pixels, int32_t count, const SRangeTest& test, int32_t w)
{
    // The last word may be short: with count 100, word 1 holds 36 pixels and its bits 36 to 63
    // stay 0.
    const int32_t n = std::min(64, count - w * 64);
    const uint8_t* p = pixels + static_cast<size_t>(w) * 256;
    uint64_t word = 0;
    if (n == 64) {
        // One byte per pixel first, a loop the compiler can widen, then eight
        // bytes of 0 or 1 gathered into eight bits by one multiply.
        uint8_t flags[64];
        for (int k = 0; k < 64; ++k)
            flags[k] = uint8_t(test(p + 4 * k));
        // The multiply moves the flag in byte j from bit 8 * j to bit 56 + j, and no two partial
        // products share a bit, so no carry disturbs the top byte. Flags 0 and 3 set give 0b1001.
        for (int g = 0; g < 8; ++g) {
            uint64_t eight;
            std::memcpy(&eight, flags + 8 * g, 8);
            word |= ((eight * 0x0102040810204080ull) >> 56) << (8 * g);
        }
    } else {
        for (int32_t k = 0; k < n; ++k)
            word |= test(p + 4 * k) << k;
    }
    return word;
}

void MarkBaseline(const uint8_t* pixels, int32_t count, const CComposeParams& range, uint64_t* bits,
                  bool backwards)
{
    const SRangeTest test(range);
    // Rounds up in 64 bits, since count + 63 could overflow an int32_t.
    const int32_t words = static_cast<int32_t>((int64_t(count) + 63) / 64);
    for (int32_t i = 0; i < words; ++i) {
        // The direction changes only the order in which words are written, not their values.
        const int32_t w = backwards ? words - 1 - i : i;
        bits[w] = MarkWordBaseline(pixels, count, test, w);
    }
}

inline void MergePixel(uint8_t* dst, const uint8_t* src, uint64_t take)
{
    uint32_t d, s;
    std::memcpy(&d, dst, 4);
    std::memcpy(&s, src, 4);
    // Only the lowest bit of take counts, so callers may pass a group shifted right with other
    // bits above it. The mask becomes 0x00ffffff or 0, which keeps byte 3 of dst; dst is written
    // back either way.
    const uint32_t mask = (0u - uint32_t(take & 1)) & 0x00ffffffu;
    d = (d & ~mask) | (s & mask);
    std::memcpy(dst, &d, 4);
}

// The bits of the pixels first .. last, word by word.
template <class TWord> void ForEachWord(const uint64_t* bits, int32_t first, int32_t last, TWord word)
{
    const int32_t firstWord = WordOf(first), lastWord = WordOf(last);
    // Both cuts apply when first and last share a word: 70 and 75 leave bits 6 to 11 of word 1.
    for (int32_t w = firstWord; w <= lastWord; ++w) {
        uint64_t b = bits[w];
        if (w == firstWord)
            b &= FromBit(first);
        if (w == lastWord)
            b &= UpToBit(last);
        if (b)
            word(w, b);
    }
}

void ReplaceBaseline(const uint64_t* bits, uint8_t* dst, const uint8_t* src, int32_t first, int32_t last)
{
    ForEachWord(bits, first, last, [&](int32_t w, uint64_t b) {
        const size_t base = static_cast<size_t>(w) * 256;
        // A full word has survived the cuts at first and last, so its 64 pixels all lie within the
        // span.
        if (b == kAll) {
            // 64 pixels of the area in a row, the common case inside a large area.
            for (int k = 0; k < 64; ++k)
                MergePixel(dst + base + 4 * k, src + base + 4 * k, 1);
            return;
        }
        // Shifting b down ends the loop as soon as no higher group has a bit left.
        for (int g = 0; b && g < 8; ++g, b >>= 8) {
            const uint64_t group = b & 0xff;
            if (!group)
                continue;
            uint8_t* d = dst + base + 32 * g;
            const uint8_t* s = src + base + 32 * g;
            // Whole groups without a branch per pixel, unless the row may end inside.
            if (w * 64 + 8 * g + 7 <= last) {
                for (int k = 0; k < 8; ++k)
                    MergePixel(d + 4 * k, s + 4 * k, group >> k);
                continue;
            }
            for (int k = 0; k < 8; ++k)
                if (group >> k & 1)
                    MergePixel(d + 4 * k, s + 4 * k, 1);
        }
    });
}

#ifdef QUORREL_FILL_AVX2
__attribute__((target("avx2"))) inline __m256i InRange8(const uint8_t* p, __m256i lo, __m256i hi)
{
    // A byte is in range when clamping it to [lo, hi] leaves it unchanged; byte 3
    // has the range 0..255. A pixel counts when all four bytes do.
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i bytes = _mm256_cmpeq_epi8(_mm256_min_epu8(_mm256_max_epu8(v, lo), hi), v);
    return _mm256_cmpeq_epi32(bytes, _mm256_set1_epi32(-1));
}

__attribute__((target("avx2"))) inline uint64_t Mark32(const uint8_t* p, __m256i lo, __m256i hi)
{
    const __m256i a = InRange8(p, lo, hi), b = InRange8(p + 32, lo, hi);
    const __m256i c = InRange8(p + 64, lo, hi), d = InRange8(p + 96, lo, hi);
    // Saturating packs keep 0 and -1; the permutation undoes their lane interleave.
    const __m256i packed = _mm256_packs_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
    // After the packs the low lane holds pixels 0-3 of a, b, c and d and the high lane their
    // pixels 4-7; this order joins the two parts of each.
    const __m256i ordered = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    // Going through uint32_t stops a set bit 31 from being sign-extended into the upper half,
    // which the caller fills from the next 32 pixels.
    return uint64_t(uint32_t(_mm256_movemask_epi8(ordered)));
}

__attribute__((target("avx2"))) void MarkAvx2(const uint8_t* pixels, int32_t count,
                                              const CComposeParams& range, uint64_t* bits, bool backwards)
{
    const __m256i lo = _mm256_set1_epi32(range.lo[0] | range.lo[1] << 8 | range.lo[2] << 16);
    // Byte 3 gets lo 0 and hi 255, so it passes whatever it holds.
    const __m256i hi = _mm256_set1_epi32(
        int32_t(uint32_t(range.hi[0] | range.hi[1] << 8 | range.hi[2] << 16) | 0xff000000u));
    const int32_t full = count / 64, words = static_cast<int32_t>((int64_t(count) + 63) / 64);
    const SRangeTest test(range);
    // The partial word is the highest one, so it comes first when going backwards and last
    // otherwise. A count of 200 has three full words and one of 8 pixels.
    if (backwards && full < words)
        bits[full] = MarkWordBaseline(pixels, count, test, full);
    for (int32_t i = 0; i < full; ++i) {
        const int32_t w = backwards ? full - 1 - i : i;
        const uint8_t* p = pixels + static_cast<size_t>(w) * 256;
        bits[w] = Mark32(p, lo, hi) | Mark32(p + 128, lo, hi) << 32;
    }
    if (!backwards && full < words)
        bits[full] = MarkWordBaseline(pixels, count, test, full);
}

__attribute__((target("avx2"))) void ReplaceAvx2(const uint64_t* bits, uint8_t* dst, const uint8_t* src,
                                                 int32_t first, int32_t last)
{
    const __m256i colour = _mm256_set1_epi32(0x00ffffff);
    const __m256i select = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const int32_t firstWord = WordOf(first), lastWord = WordOf(last);
    for (int32_t w = firstWord; w <= lastWord; ++w) {
        uint64_t b = bits[w];
        if (w == firstWord)
            b &= FromBit(first);
        if (w == lastWord)
            b &= UpToBit(last);
        const size_t base = static_cast<size_t>(w) * 256;
        for (int g = 0; b && g < 8; ++g, b >>= 8) {
            const int32_t group = int32_t(b & 0xff);
            if (!group)
                continue;
            uint8_t* d = dst + base + 32 * g;
            const uint8_t* s = src + base + 32 * g;
            if (w * 64 + 8 * g + 7 > last) {
                // The row may end inside this group: pixel by pixel.
                for (int k = 0; k < 8; ++k)
                    if (group >> k & 1)
                        MergePixel(d + 4 * k, s + 4 * k, 1);
                continue;
            }
            // One bit per pixel spread to a byte mask over its colour bytes.
            const __m256i spread = _mm256_and_si256(_mm256_set1_epi32(group), select);
            const __m256i mask = _mm256_and_si256(_mm256_cmpeq_epi32(spread, select), colour);
            __m256i* dv = reinterpret_cast<__m256i*>(d);
            const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
            _mm256_storeu_si256(dv, _mm256_blendv_epi8(_mm256_loadu_si256(dv), sv, mask));
        }
    }
}
#endif

} // namespace

void MarkRowInRange(ECodePath path, const uint8_t* pixels, int32_t count, const CComposeParams& range,
                    uint64_t* bits, bool backwards)
{
#ifdef QUORREL_FILL_AVX2
    if (path == ECodePath::Avx2) {
        MarkAvx2(pixels, count, range, bits, backwards);
        return;
    }
#endif
    (void)path;
    MarkBaseline(pixels, count, range, bits, backwards);
}

void ReplaceMarkedPixels(ECodePath path, const uint64_t* bits, uint8_t* dst, const uint8_t* src,
                         int32_t first, int32_t last)
{
    // An empty span returns before bits or pixels are read.
    if (first > last)
        return;
#ifdef QUORREL_FILL_AVX2
    if (path == ECodePath::Avx2) {
        ReplaceAvx2(bits, dst, src, first, last);
        return;
    }
#endif
    (void)path;
    ReplaceBaseline(bits, dst, src, first, last);
}
