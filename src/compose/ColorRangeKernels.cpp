#include "compose/ColorRangeKernels.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORREL_HAVE_AVX2_KERNELS 1 // and SSE2 for the baseline
#endif

namespace {

#ifndef QUORREL_HAVE_AVX2_KERNELS
// Portable replacement, one pixel at a time.
void ReplacePortable(uint8_t* out, const uint8_t* ref, const uint8_t* src, int64_t count, uint64_t* bits,
                     const CByteRange& range)
{
    for (int64_t x = 0; x < count; ++x) {
        if (!range.Contains(ref + x * 4))
            continue;
        std::memcpy(out + x * 4, src + x * 4, 3);
        if (bits)
            bits[x >> 6] |= uint64_t(1) << (x & 63);
    }
}
#endif

// Vertical sums of the three rows, then horizontal sums of three, divided by 9.
// Sums stay below 9 x 255, so 16 bits hold them.
[[gnu::always_inline]] inline void BlurRunBody(uint8_t* out, const uint8_t* above, const uint8_t* centre,
                                               const uint8_t* below, int64_t begin, int64_t end,
                                               int64_t width, uint16_t* scratch)
{
    // scratch slot k holds column begin - 1 + k (4 values per pixel).
    const int64_t first = begin > 0 ? begin - 1 : 0;
    const int64_t last = end < width ? end + 1 : width;
    uint16_t* v = scratch + (first - (begin - 1)) * 4;
    const uint8_t* a = above + first * 4;
    const uint8_t* c = centre + first * 4;
    const uint8_t* b = below + first * 4;
    const int64_t sums = (last - first) * 4;
    for (int64_t i = 0; i < sums; ++i)
        v[i] = static_cast<uint16_t>(a[i] + c[i] + b[i]);
    if (begin == 0)
        std::memcpy(scratch, scratch + 4, 4 * sizeof(uint16_t));
    if (end == width) {
        uint16_t* edge = scratch + (end - begin + 1) * 4;
        std::memcpy(edge, edge - 4, 4 * sizeof(uint16_t));
    }
    uint8_t* o = out + begin * 4;
    const int64_t values = (end - begin) * 4;
    for (int64_t i = 0; i < values; ++i)
        o[i] = static_cast<uint8_t>(static_cast<uint16_t>(scratch[i] + scratch[i + 4] + scratch[i + 8]) / 9);
    // Byte 3 is the centre pixel's own.
    const uint8_t* own = centre + begin * 4;
    for (int64_t x = 0; x < end - begin; ++x) {
        uint32_t blurred, kept;
        std::memcpy(&blurred, o + x * 4, 4);
        std::memcpy(&kept, own + x * 4, 4);
        blurred = (blurred & 0x00FFFFFFu) | (kept & 0xFF000000u);
        std::memcpy(o + x * 4, &blurred, 4);
    }
}

void BlurRunBaseline(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                     int64_t begin, int64_t end, int64_t width, uint16_t* scratch)
{
    BlurRunBody(out, above, centre, below, begin, end, width, scratch);
}

#ifdef QUORREL_HAVE_AVX2_KERNELS

// Pixels left over after the vector steps.
template <bool kMask>
[[gnu::always_inline]] inline void ReplaceTail(uint8_t* out, const uint8_t* ref, const uint8_t* src,
                                               int64_t x, int64_t count, uint64_t* bits,
                                               const CByteRange& range)
{
    for (; x < count; ++x) {
        if (!range.Contains(ref + x * 4))
            continue;
        std::memcpy(out + x * 4, src + x * 4, 3);
        if constexpr (kMask)
            bits[x >> 6] |= uint64_t(1) << (x & 63);
    }
}

// Four pixels a step with SSE2, which every x86-64 processor has; the same
// scheme as the AVX2 variant below.
template <bool kMask>
[[gnu::always_inline]] inline void ReplaceSse2Body(uint8_t* out, const uint8_t* ref, const uint8_t* src,
                                                   int64_t count, uint64_t* bits, const CByteRange& range)
{
    uint32_t lo32, span32;
    std::memcpy(&lo32, range.m_lo, 4);
    std::memcpy(&span32, range.m_span, 4);
    const __m128i lo = _mm_set1_epi32(static_cast<int32_t>(lo32));
    const __m128i span = _mm_set1_epi32(static_cast<int32_t>(span32));
    const __m128i allOnes = _mm_set1_epi32(-1);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    int64_t x = 0;
    for (; x + 8 <= count; x += 8) {
        int mask = 0;
        for (int half = 0; half < 2; ++half) {
            const int64_t at = (x + half * 4) * 4;
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + at));
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + at));
            const __m128i d = _mm_sub_epi8(r, lo);
            const __m128i in = _mm_cmpeq_epi32(_mm_cmpeq_epi8(_mm_min_epu8(d, span), d), allOnes);
            const __m128i take = _mm_and_si128(in, colour);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                             _mm_or_si128(_mm_andnot_si128(take, t), _mm_and_si128(take, s)));
            if constexpr (kMask)
                mask |= _mm_movemask_ps(_mm_castsi128_ps(in)) << (half * 4);
        }
        if constexpr (kMask)
            reinterpret_cast<uint8_t*>(bits)[x >> 3] = static_cast<uint8_t>(mask);
    }
    ReplaceTail<kMask>(out, ref, src, x, count, bits, range);
}

void ReplaceBaseline(uint8_t* out, const uint8_t* ref, const uint8_t* src, int64_t count, uint64_t* bits,
                     const CByteRange& range)
{
    if (bits)
        ReplaceSse2Body<true>(out, ref, src, count, bits, range);
    else
        ReplaceSse2Body<false>(out, ref, src, count, bits, range);
}

// Eight pixels a step: subtracting lo and comparing min(d, span) with d tests
// every byte at once; a pixel is in range when all four bytes pass. Every
// vector of source and target is loaded and the result chosen by a blend, so
// the loop has no data-dependent branch.
template <bool kMask>
__attribute__((target("avx2"))) inline void ReplaceAvx2Body(uint8_t* out, const uint8_t* ref,
                                                            const uint8_t* src, int64_t count, uint64_t* bits,
                                                            const CByteRange& range)
{
    uint32_t lo32, span32;
    std::memcpy(&lo32, range.m_lo, 4);
    std::memcpy(&span32, range.m_span, 4);
    const __m256i lo = _mm256_set1_epi32(static_cast<int32_t>(lo32));
    const __m256i span = _mm256_set1_epi32(static_cast<int32_t>(span32));
    const __m256i allOnes = _mm256_set1_epi32(-1);
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    uint8_t* maskBytes = reinterpret_cast<uint8_t*>(bits);
    int64_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ref + x * 4));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x * 4));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + x * 4));
        const __m256i d = _mm256_sub_epi8(r, lo);
        const __m256i byteIn = _mm256_cmpeq_epi8(_mm256_min_epu8(d, span), d);
        const __m256i in = _mm256_cmpeq_epi32(byteIn, allOnes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4),
                            _mm256_blendv_epi8(t, s, _mm256_and_si256(in, colour)));
        if constexpr (kMask) {
            // Little-endian mask words: byte x / 8 holds the bits of pixels x .. x + 7.
            maskBytes[x >> 3] = static_cast<uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(in)));
        }
    }
    ReplaceTail<kMask>(out, ref, src, x, count, bits, range);
    _mm256_zeroupper();
}

__attribute__((target("avx2"))) void ReplaceAvx2(uint8_t* out, const uint8_t* ref, const uint8_t* src,
                                                 int64_t count, uint64_t* bits, const CByteRange& range)
{
    if (bits)
        ReplaceAvx2Body<true>(out, ref, src, count, bits, range);
    else
        ReplaceAvx2Body<false>(out, ref, src, count, bits, range);
}

__attribute__((target("avx2"))) void BlurRunAvx2(uint8_t* out, const uint8_t* above, const uint8_t* centre,
                                                 const uint8_t* below, int64_t begin, int64_t end,
                                                 int64_t width, uint16_t* scratch)
{
    BlurRunBody(out, above, centre, below, begin, end, width, scratch);
    _mm256_zeroupper();
}

#endif

#ifdef QUORREL_HAVE_AVX2_KERNELS
const CColorRangeKernels kBaseline{ReplaceBaseline, BlurRunBaseline};
const CColorRangeKernels kAvx2{ReplaceAvx2, BlurRunAvx2};
#else
const CColorRangeKernels kBaseline{ReplacePortable, BlurRunBaseline};
#endif

} // namespace

CByteRange CByteRange::From(const CComposeParams& params)
{
    CByteRange range{};
    for (int c = 0; c < 3; ++c) {
        range.m_lo[c] = static_cast<uint8_t>(params.lo[c]);
        range.m_span[c] = static_cast<uint8_t>(params.hi[c] - params.lo[c]);
    }
    range.m_lo[3] = 0;
    range.m_span[3] = 255;
    return range;
}

const CColorRangeKernels& ColorRangeKernels(ECodePath path)
{
#ifdef QUORREL_HAVE_AVX2_KERNELS
    if (path == ECodePath::Avx2)
        return kAvx2;
#else
    (void)path;
#endif
    return kBaseline;
}

size_t BlendTableBytes(const CComposeParams& params)
{
    if (params.blendLevel == 0)
        return 0;
    size_t bytes = 0;
    for (int c = 0; c < 3; ++c)
        if (params.tolerance[c] > 0 && params.lo[c] <= params.hi[c])
            bytes += static_cast<size_t>(params.hi[c] - params.lo[c] + 1) * 256;
    return bytes;
}

CBlendTables BuildBlendTables(const CComposeParams& params, uint8_t* storage)
{
    CBlendTables tables{};
    for (int c = 0; c < 3; ++c) {
        tables.m_lo[c] = static_cast<uint8_t>(std::clamp(params.lo[c], 0, 255));
        if (params.blendLevel == 0 || params.tolerance[c] == 0 || params.lo[c] > params.hi[c])
            continue; // null table: the channel takes the source value
        tables.m_pTable[c] = storage;
        const int64_t t = params.tolerance[c];
        for (int32_t ref = params.lo[c]; ref <= params.hi[c]; ++ref) {
            // value(src) = (src * (t - L) + L * ref) / t, stepped by src: the
            // numerator grows by t - L <= t, so the quotient grows by at most 1.
            const int64_t d =
                ref >= params.target[c] ? int64_t(ref) - params.target[c] : int64_t(params.target[c]) - ref;
            const int64_t l = params.blendLevel * d / 3;
            const int64_t step = t - l;
            int64_t quotient = l * ref / t;
            int64_t remainder = l * ref % t;
            for (int src = 0; src < 256; ++src) {
                *storage++ = static_cast<uint8_t>(quotient);
                remainder += step;
                if (remainder >= t) {
                    remainder -= t;
                    ++quotient;
                }
            }
        }
    }
    return tables;
}

void ReplaceBlendedRow(uint8_t* out, const uint8_t* ref, const uint8_t* src, int64_t count, uint64_t* bits,
                       const CByteRange& range, const CBlendTables& tables)
{
    for (int64_t x = 0; x < count; ++x) {
        const uint8_t* r = ref + x * 4;
        if (!range.Contains(r))
            continue;
        const uint8_t* s = src + x * 4;
        uint8_t value[3];
        for (int c = 0; c < 3; ++c) {
            const uint8_t* table = tables.m_pTable[c];
            value[c] = table ? table[(r[c] - tables.m_lo[c]) * 256 + s[c]] : s[c];
        }
        std::memcpy(out + x * 4, value, 3);
        if (bits)
            bits[x >> 6] |= uint64_t(1) << (x & 63);
    }
}

void MarkInRange(const uint8_t* ref, int64_t begin, int64_t end, uint64_t* bits, const CByteRange& range)
{
    for (int64_t x = begin; x < end; ++x)
        if (range.Contains(ref + x * 4))
            bits[x >> 6] |= uint64_t(1) << (x & 63);
}
