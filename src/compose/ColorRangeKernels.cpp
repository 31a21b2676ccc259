/*
 * Finds the pixels of a row whose reference colour lies in a range and writes their replacement,
 * plain or blended. CByteRange::From turns the parameters into the wrap-around byte test used by
 * the portable, SSE2 and AVX2 kernels, and ColorRangeKernels picks a kernel pair by code path.
 * Plain replacement runs wholly inside a kernel. For blending, BlendTableBytes sizes the storage
 * and BuildBlendTables fills it before ReplaceBlendedRow marks pixels with the kernel and looks up
 * their new bytes.
 */
#include "compose/ColorRangeKernels.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORREL_HAVE_AVX2_KERNELS 1 // and SSE2 ones for the baseline
#endif

namespace {

[[maybe_unused]] void ReplacePortable(uint8_t* out, const uint8_t* ref, const uint8_t* src, int64_t count,
                                      uint64_t* bits, const CByteRange& range)
{
    for (int64_t x = 0; x < count; ++x) {
        if (!range.Contains(ref + x * 4))
            continue;
        std::memcpy(out + x * 4, src + x * 4, 3);
        if (bits)
            bits[x >> 6] |= uint64_t(1) << (x & 63);
    }
}

[[maybe_unused]] void MarkPortable(const uint8_t* ref, int64_t count, uint64_t* bits, const CByteRange& range)
{
    MarkInRange(ref, 0, count, bits, range);
}

#ifdef QUORREL_HAVE_AVX2_KERNELS

uint32_t PackedBytes(const uint8_t* bytes)
{
    uint32_t value;
    // memcpy needs no alignment and keeps the byte order, so repeating the value per pixel lines
    // byte b of the range up with byte b of the pixel.
    std::memcpy(&value, bytes, 4);
    return value;
}

// SSE2, which every x86-64 processor has, eight pixels a step in two halves.
// The in-range test subtracts lo from every byte and compares min(d, span)
// with d; a pixel is in range when all four bytes pass. Where some pixel of a
// step is in range, source and target are loaded and the result chosen by
// masks; a step with none leaves source and target untouched, so that the
// large areas out of range cost only the read of the reference.
template <bool kMask, bool kReplace>
[[gnu::always_inline]] inline void RangeSse2Body(uint8_t* out, const uint8_t* ref, const uint8_t* src,
                                                 int64_t count, uint64_t* bits, const CByteRange& range)
{
    const __m128i lo = _mm_set1_epi32(static_cast<int32_t>(PackedBytes(range.m_lo)));
    const __m128i span = _mm_set1_epi32(static_cast<int32_t>(PackedBytes(range.m_span)));
    const __m128i allOnes = _mm_set1_epi32(-1);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    uint8_t* maskBytes = reinterpret_cast<uint8_t*>(bits);
    int64_t x = 0;
    // Stopping at x + 8 <= count keeps loads and stores inside the row: a count of 13 takes one
    // step here and leaves pixels 8 to 12 to the loop below.
    for (; x + 8 <= count; x += 8) {
        int mask = 0;
        for (int half = 0; half < 2; ++half) {
            const int64_t at = (x + half * 4) * 4;
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + at));
            // The subtraction wraps, so one unsigned compare covers both bounds: with lo 100 and
            // span 20, byte 110 gives 10 and passes, while 90 gives 246 and 121 gives 21, and both
            // fail.
            const __m128i d = _mm_sub_epi8(r, lo);
            const __m128i in = _mm_cmpeq_epi32(_mm_cmpeq_epi8(_mm_min_epu8(d, span), d), allOnes);
            if constexpr (kReplace) {
                if (_mm_movemask_epi8(in) != 0) {
                    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
                    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + at));
                    const __m128i take = _mm_and_si128(in, colour);
                    // All 16 bytes are stored, with unselected pixels and byte 3 written back as
                    // just loaded, so nothing else may write these pixels of out meanwhile.
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                                     _mm_or_si128(_mm_andnot_si128(take, t), _mm_and_si128(take, s)));
                }
            }
            if constexpr (kMask)
                mask |= _mm_movemask_ps(_mm_castsi128_ps(in)) << (half * 4);
        }
        // Little-endian mask words: byte x / 8 holds the bits of pixels x .. x + 7.
        if constexpr (kMask)
            maskBytes[x >> 3] = static_cast<uint8_t>(mask);
    }
    // At most seven pixels remain. Their bits are ORed in, whereas the vector loop stores whole
    // bytes, so stale bits would survive here if the caller had not zeroed the words.
    for (; x < count; ++x) {
        if (!range.Contains(ref + x * 4))
            continue;
        if constexpr (kReplace)
            std::memcpy(out + x * 4, src + x * 4, 3);
        if constexpr (kMask)
            bits[x >> 6] |= uint64_t(1) << (x & 63);
    }
}

void ReplaceSse2(uint8_t* out, const uint8_t* ref, const uint8_t* src, int64_t count, uint64_t* bits,
                 const CByteRange& range)
{
    // Testing bits once per row and passing the answer as a template argument keeps the test out
    // of the pixel loop.
    if (bits)
        RangeSse2Body<true, true>(out, ref, src, count, bits, range);
    else
        RangeSse2Body<false, true>(out, ref, src, count, bits, range);
}

void MarkSse2(const uint8_t* ref, int64_t count, uint64_t* bits, const CByteRange& range)
{
    RangeSse2Body<true, false>(nullptr, ref, nullptr, count, bits, range);
}

// The same schemes as the SSE2 kernels, eight pixels a step.
template <bool kMask, bool kReplace>
__attribute__((target("avx2"))) inline void RangeAvx2Body(uint8_t* out, const uint8_t* ref,
                                                          const uint8_t* src, int64_t count, uint64_t* bits,
                                                          const CByteRange& range)
{
    const __m256i lo = _mm256_set1_epi32(static_cast<int32_t>(PackedBytes(range.m_lo)));
    const __m256i span = _mm256_set1_epi32(static_cast<int32_t>(PackedBytes(range.m_span)));
    const __m256i allOnes = _mm256_set1_epi32(-1);
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    uint8_t* maskBytes = reinterpret_cast<uint8_t*>(bits);
    int64_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ref + x * 4));
        const __m256i d = _mm256_sub_epi8(r, lo);
        const __m256i in = _mm256_cmpeq_epi32(_mm256_cmpeq_epi8(_mm256_min_epu8(d, span), d), allOnes);
        if constexpr (kReplace) {
            if (!_mm256_testz_si256(in, in)) {
                const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x * 4));
                const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + x * 4));
                // blendv chooses by the top bit of each mask byte; these are 0x00 or 0xFF, and
                // 0x00 for byte 3, which therefore stays as in t.
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4),
                                    _mm256_blendv_epi8(t, s, _mm256_and_si256(in, colour)));
            }
        }
        if constexpr (kMask)
            maskBytes[x >> 3] = static_cast<uint8_t>(_mm256_movemask_ps(_mm256_castsi256_ps(in)));
    }
    for (; x < count; ++x) {
        if (!range.Contains(ref + x * 4))
            continue;
        if constexpr (kReplace)
            std::memcpy(out + x * 4, src + x * 4, 3);
        if constexpr (kMask)
            bits[x >> 6] |= uint64_t(1) << (x & 63);
    }
    // GCC may leave out the switch back to SSE state after 256-bit code.
    _mm256_zeroupper();
}

__attribute__((target("avx2"))) void ReplaceAvx2(uint8_t* out, const uint8_t* ref, const uint8_t* src,
                                                 int64_t count, uint64_t* bits, const CByteRange& range)
{
    if (bits)
        RangeAvx2Body<true, true>(out, ref, src, count, bits, range);
    else
        RangeAvx2Body<false, true>(out, ref, src, count, bits, range);
}

__attribute__((target("avx2"))) void MarkAvx2(const uint8_t* ref, int64_t count, uint64_t* bits,
                                              const CByteRange& range)
{
    RangeAvx2Body<true, false>(nullptr, ref, nullptr, count, bits, range);
}

const CColorRangeKernels kBaseline{ReplaceSse2, MarkSse2};
const CColorRangeKernels kAvx2{ReplaceAvx2, MarkAvx2};

#else

const CColorRangeKernels kBaseline{ReplacePortable, MarkPortable};

#endif

} // namespace

// With lo <= hi both clamped bounds lie in 0 .. 255, so the casts lose nothing: target 250 with
// tolerance 10 has lo 240 and hi 255, giving span 15. An empty range cannot be expressed, because
// even span 0 lets lo itself pass.
CByteRange CByteRange::From(const CComposeParams& params)
{
    CByteRange range{};
    for (int c = 0; c < 3; ++c) {
        range.m_lo[c] = static_cast<uint8_t>(params.lo[c]);
        range.m_span[c] = static_cast<uint8_t>(params.hi[c] - params.lo[c]);
    }
    // Lets byte 3 pass in the vector kernels, which need all four bytes to match; Contains skips
    // that byte, so both agree.
    range.m_lo[3] = 0;
    range.m_span[3] = 255;
    return range;
}

// Does not check the processor: a caller that passes Avx2 must know that it has AVX2.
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

// The conditions here must match those in BuildBlendTables, which writes 256 bytes per in-range
// reference value without a bounds check. A channel with lo 80 and hi 120 takes 41 * 256 = 10496
// bytes.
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

// Channel tables lie one after another in storage and the result points into it, so storage must
// outlive the result.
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
            // An in-range ref has d <= t and the level is at most 3, so l <= t and step is never
            // negative. Target 100, tolerance 20, level 2 and ref 110 give d 10, l 6 and step 14;
            // src 0 starts at 660 / 20 = 33, and src 2 reaches 688 / 20 = 34.
            const int64_t l = params.blendLevel * d / 3;
            const int64_t step = t - l;
            int64_t quotient = l * ref / t;
            int64_t remainder = l * ref % t;
            for (int src = 0; src < 256; ++src) {
                *storage++ = static_cast<uint8_t>(quotient);
                // One subtraction is enough: remainder was below t and step is at most t, so the
                // sum stays below 2 * t.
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

void ReplaceBlendedRow(const CColorRangeKernels& kernels, uint8_t* out, const uint8_t* ref,
                       const uint8_t* src, int64_t count, uint64_t* bits, const CByteRange& range,
                       const CBlendTables& tables)
{
    // The vector test finds the in-range pixels of 64 at a time; only those are looked up.
    for (int64_t first = 0; first < count; first += 64) {
        // The mark kernel needs a zeroed word, and at most 64 pixels a call keep its bits within
        // this one.
        uint64_t word = 0;
        kernels.m_pfnMark(ref + first * 4, std::min<int64_t>(64, count - first), &word, range);
        if (bits)
            bits[first >> 6] |= word;
        // Clearing the lowest set bit each time runs the loop once per in-range pixel, in
        // ascending order.
        for (; word != 0; word &= word - 1) {
            const int64_t at = (first + std::countr_zero(word)) * 4;
            const uint8_t* r = ref + at;
            const uint8_t* s = src + at;
            for (int c = 0; c < 3; ++c) {
                // A marked pixel has r[c] >= m_lo[c], so the index is not negative: with lo 80, r
                // 110 and s 5 it is 30 * 256 + 5 = 7685.
                const uint8_t* table = tables.m_pTable[c];
                out[at + c] = table ? table[(r[c] - tables.m_lo[c]) * 256 + s[c]] : s[c];
            }
        }
    }
}

void MarkInRange(const uint8_t* ref, int64_t begin, int64_t end, uint64_t* bits, const CByteRange& range)
{
    for (int64_t x = begin; x < end; ++x)
        if (range.Contains(ref + x * 4))
            bits[x >> 6] |= uint64_t(1) << (x & 63);
}
