/*
 * Turns a row of four-byte pixels into one mark byte per pixel, 1 when its first three bytes lie
 * within the limits and 0 otherwise; byte 3 has no influence. MarkRowInRange selects the variant
 * by path, and builds for processors other than x86 have the baseline alone. The AVX2 variant
 * takes 32 pixels a step and leaves the rest of the row to the baseline, so the two must agree on
 * every byte.
 */
#include "compose/FillRangeMask.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORREL_FILL_AVX2 1
#endif

namespace {

// Unsigned distance trick: lo <= v <= hi exactly when (v - lo) mod 256 <= hi - lo.
void MarkRowBaseline(const uint8_t* pixels, int32_t count, const CComposeParams& range, uint8_t* marks)
{
    const uint8_t lo0 = uint8_t(range.lo[0]), lo1 = uint8_t(range.lo[1]), lo2 = uint8_t(range.lo[2]);
    // For lo 10 and hi 20 the span is 10: a value of 15 gives 5 and passes, 25 gives 15 and fails,
    // and 5 wraps to 251 and fails. With lo above hi the span itself would wrap and could let
    // values outside the limits pass.
    const uint8_t span0 = uint8_t(range.hi[0] - range.lo[0]), span1 = uint8_t(range.hi[1] - range.lo[1]),
                  span2 = uint8_t(range.hi[2] - range.lo[2]);
    for (int32_t x = 0; x < count; ++x) {
        const uint8_t* p = pixels + static_cast<size_t>(x) * 4;
        marks[x] = uint8_t(uint8_t(p[0] - lo0) <= span0) & uint8_t(uint8_t(p[1] - lo1) <= span1) &
                   uint8_t(uint8_t(p[2] - lo2) <= span2);
    }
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

__attribute__((target("avx2"))) void MarkRowAvx2(const uint8_t* pixels, int32_t count,
                                                 const CComposeParams& range, uint8_t* marks)
{
    const __m256i lo = _mm256_set1_epi32(range.lo[0] | range.lo[1] << 8 | range.lo[2] << 16);
    const __m256i hi = _mm256_set1_epi32(
        int32_t(uint32_t(range.hi[0] | range.hi[1] << 8 | range.hi[2] << 16) | 0xff000000u));
    // After the packs the eight 32-bit groups belong to a, b, c, d, a, b, c, d, four pixels each;
    // this order joins the two halves of a, then those of b, c and d.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i one = _mm256_set1_epi8(1);
    int32_t x = 0;
    for (; x + 32 <= count; x += 32) {
        const uint8_t* p = pixels + static_cast<size_t>(x) * 4;
        const __m256i a = InRange8(p, lo, hi), b = InRange8(p + 32, lo, hi);
        const __m256i c = InRange8(p + 64, lo, hi), d = InRange8(p + 96, lo, hi);
        // Saturating packs keep 0 and -1; the permutation undoes their lane interleave.
        const __m256i packed = _mm256_packs_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
        const __m256i ordered = _mm256_permutevar8x32_epi32(packed, order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(marks + x), _mm256_and_si256(ordered, one));
    }
    MarkRowBaseline(pixels + static_cast<size_t>(x) * 4, count - x, range, marks + x);
}
#endif

} // namespace

void MarkRowInRange(ECodePath path, const uint8_t* pixels, int32_t count, const CComposeParams& range,
                    uint8_t* marks)
{
#ifdef QUORREL_FILL_AVX2
    if (path == ECodePath::Avx2) {
        MarkRowAvx2(pixels, count, range, marks);
        return;
    }
#endif
    (void)path;
    MarkRowBaseline(pixels, count, range, marks);
}
