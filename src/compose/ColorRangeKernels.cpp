#include "compose/ColorRangeKernels.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORREL_HAVE_AVX2_KERNELS 1 // and SSE2 ones for the baseline
#endif

namespace {

// The 3 x 3 average needs sums of nine bytes, at most 2295: for those,
// (sum * 7282) >> 16 equals sum / 9, which the vector kernels use.
constexpr bool DivisionByNineHolds()
{
    for (uint32_t sum = 0; sum <= 9 * 255; ++sum)
        if ((sum * 7282) >> 16 != sum / 9)
            return false;
    return true;
}
static_assert(DivisionByNineHolds());

// One pixel of the block blur, for image edges and what the vectors leave over.
void BlurPixel(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below, int64_t x,
               int64_t width)
{
    const int64_t left = (x > 0 ? x - 1 : x) * 4, middle = x * 4, right = (x + 1 < width ? x + 1 : x) * 4;
    const uint8_t* rows[3] = {above, centre, below};
    for (int c = 0; c < 3; ++c) {
        unsigned sum = 0;
        for (const uint8_t* row : rows)
            sum += row[left + c] + row[middle + c] + row[right + c];
        out[middle + c] = static_cast<uint8_t>(sum / 9);
    }
    out[middle + 3] = centre[middle + 3];
}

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

[[maybe_unused]] void BlurRunPortable(uint8_t* out, const uint8_t* above, const uint8_t* centre,
                                      const uint8_t* below, int64_t begin, int64_t end, int64_t width)
{
    for (int64_t x = begin; x < end; ++x)
        BlurPixel(out, above, centre, below, x, width);
}

#ifdef QUORREL_HAVE_AVX2_KERNELS

uint32_t PackedBytes(const uint8_t* bytes)
{
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// SSE2, which every x86-64 processor has, eight pixels a step in two halves.
// The in-range test subtracts lo from every byte and compares min(d, span)
// with d; a pixel is in range when all four bytes pass. Source and target are
// always loaded and the result chosen by masks, so the loop has no
// data-dependent branch.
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
    for (; x + 8 <= count; x += 8) {
        int mask = 0;
        for (int half = 0; half < 2; ++half) {
            const int64_t at = (x + half * 4) * 4;
            const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + at));
            const __m128i d = _mm_sub_epi8(r, lo);
            const __m128i in = _mm_cmpeq_epi32(_mm_cmpeq_epi8(_mm_min_epu8(d, span), d), allOnes);
            if constexpr (kReplace) {
                const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
                const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + at));
                const __m128i take = _mm_and_si128(in, colour);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                                 _mm_or_si128(_mm_andnot_si128(take, t), _mm_and_si128(take, s)));
            }
            if constexpr (kMask)
                mask |= _mm_movemask_ps(_mm_castsi128_ps(in)) << (half * 4);
        }
        // Little-endian mask words: byte x / 8 holds the bits of pixels x .. x + 7.
        if constexpr (kMask)
            maskBytes[x >> 3] = static_cast<uint8_t>(mask);
    }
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
    if (bits)
        RangeSse2Body<true, true>(out, ref, src, count, bits, range);
    else
        RangeSse2Body<false, true>(out, ref, src, count, bits, range);
}

void MarkSse2(const uint8_t* ref, int64_t count, uint64_t* bits, const CByteRange& range)
{
    RangeSse2Body<true, false>(nullptr, ref, nullptr, count, bits, range);
}

// Four pixels a step: the nine neighbours are the three rows read at pixel
// offsets -1, 0 and +1, widened to 16 bits and added; sum / 9 by multiplying.
// Steps that would read beyond the row go pixel by pixel.
void BlurRunSse2(uint8_t* out, const uint8_t* above, const uint8_t* centre, const uint8_t* below,
                 int64_t begin, int64_t end, int64_t width)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i ninth = _mm_set1_epi16(7282);
    const __m128i own = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const uint8_t* rows[3] = {above, centre, below};
    int64_t x = begin;
    while (x < end) {
        if (x < 1 || x + 5 > width) {
            BlurPixel(out, above, centre, below, x, width);
            ++x;
            continue;
        }
        __m128i low = zero, high = zero;
        for (const uint8_t* row : rows)
            for (int64_t offset = -4; offset <= 4; offset += 4) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x * 4 + offset));
                low = _mm_add_epi16(low, _mm_unpacklo_epi8(v, zero));
                high = _mm_add_epi16(high, _mm_unpackhi_epi8(v, zero));
            }
        const __m128i blurred = _mm_packus_epi16(_mm_mulhi_epu16(low, ninth), _mm_mulhi_epu16(high, ninth));
        const __m128i kept = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + x * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4),
                         _mm_or_si128(_mm_andnot_si128(own, blurred), _mm_and_si128(own, kept)));
        x += 4;
    }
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
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x * 4));
            const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + x * 4));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4),
                                _mm256_blendv_epi8(t, s, _mm256_and_si256(in, colour)));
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

// Vertical sums of four pixels from x on, as 16 bits per byte.
__attribute__((target("avx2"))) inline __m256i ColumnSums(const uint8_t* above, const uint8_t* centre,
                                                          const uint8_t* below, int64_t x)
{
    const __m128i* a = reinterpret_cast<const __m128i*>(above + x * 4);
    const __m128i* c = reinterpret_cast<const __m128i*>(centre + x * 4);
    const __m128i* b = reinterpret_cast<const __m128i*>(below + x * 4);
    return _mm256_add_epi16(
        _mm256_add_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(a)), _mm256_cvtepu8_epi16(_mm_loadu_si128(c))),
        _mm256_cvtepu8_epi16(_mm_loadu_si128(b)));
}

// Eight pixels a step. Each step adds up the columns of four more pixels
// once; the neighbours' column sums come from the registers of the step
// before and after, moved by one pixel (8 bytes) across the 128-bit halves.
// Pixels too near the image's edges for that go one by one.
__attribute__((target("avx2"))) void BlurRunAvx2(uint8_t* out, const uint8_t* above, const uint8_t* centre,
                                                 const uint8_t* below, int64_t begin, int64_t end,
                                                 int64_t width)
{
    const __m256i ninth = _mm256_set1_epi16(7282);
    const __m256i own = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    int64_t x = begin;
    for (; x < end && x < 4; ++x)
        BlurPixel(out, above, centre, below, x, width);
    if (x < end && x + 12 <= width) {
        // Column sums of pixels x - 4 .. x - 1, x .. x + 3 and x + 4 .. x + 7.
        __m256i previous = ColumnSums(above, centre, below, x - 4);
        __m256i low = ColumnSums(above, centre, below, x);
        __m256i high = ColumnSums(above, centre, below, x + 4);
        for (;;) {
            const __m256i next = ColumnSums(above, centre, below, x + 8);
            const __m256i middle = _mm256_permute2x128_si256(low, high, 0x21);
            const __m256i lowLeft =
                _mm256_alignr_epi8(low, _mm256_permute2x128_si256(previous, low, 0x21), 8);
            const __m256i highLeft = _mm256_alignr_epi8(high, middle, 8);
            const __m256i lowRight = _mm256_alignr_epi8(middle, low, 8);
            const __m256i highRight =
                _mm256_alignr_epi8(_mm256_permute2x128_si256(high, next, 0x21), high, 8);
            const __m256i lowSum = _mm256_add_epi16(_mm256_add_epi16(lowLeft, low), lowRight);
            const __m256i highSum = _mm256_add_epi16(_mm256_add_epi16(highLeft, high), highRight);
            // packus interleaves the 128-bit halves; the permute puts the pixels back in order.
            const __m256i blurred = _mm256_permute4x64_epi64(
                _mm256_packus_epi16(_mm256_mulhi_epu16(lowSum, ninth), _mm256_mulhi_epu16(highSum, ninth)),
                0xD8);
            const __m256i kept = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(centre + x * 4));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4),
                                _mm256_blendv_epi8(blurred, kept, own));
            x += 8;
            if (x >= end || x + 12 > width)
                break;
            previous = high;
            low = next;
            high = ColumnSums(above, centre, below, x + 4);
        }
    }
    for (; x < end; ++x)
        BlurPixel(out, above, centre, below, x, width);
    _mm256_zeroupper();
}

const CColorRangeKernels kBaseline{ReplaceSse2, MarkSse2, BlurRunSse2};
const CColorRangeKernels kAvx2{ReplaceAvx2, MarkAvx2, BlurRunAvx2};

#else

const CColorRangeKernels kBaseline{ReplacePortable, MarkPortable, BlurRunPortable};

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

void ReplaceBlendedRow(const CColorRangeKernels& kernels, uint8_t* out, const uint8_t* ref,
                       const uint8_t* src, int64_t count, uint64_t* bits, const CByteRange& range,
                       const CBlendTables& tables)
{
    // The vector test finds the in-range pixels of 64 at a time; only those are looked up.
    for (int64_t first = 0; first < count; first += 64) {
        uint64_t word = 0;
        kernels.m_pfnMark(ref + first * 4, std::min<int64_t>(64, count - first), &word, range);
        if (bits)
            bits[first >> 6] |= word;
        for (; word != 0; word &= word - 1) {
            const int64_t at = (first + std::countr_zero(word)) * 4;
            const uint8_t* r = ref + at;
            const uint8_t* s = src + at;
            for (int c = 0; c < 3; ++c) {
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
