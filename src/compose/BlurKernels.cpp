#include "compose/BlurKernels.h"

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

[[maybe_unused]] void BlurRunPortable(uint8_t* out, const uint8_t* above, const uint8_t* centre,
                                      const uint8_t* below, int64_t begin, int64_t end, int64_t width)
{
    for (int64_t x = begin; x < end; ++x)
        BlurPixel(out, above, centre, below, x, width);
}

#ifdef QUORREL_HAVE_AVX2_KERNELS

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

#endif

} // namespace

FBlurRun BlurRunKernel(ECodePath path)
{
#ifdef QUORREL_HAVE_AVX2_KERNELS
    return path == ECodePath::Avx2 ? BlurRunAvx2 : BlurRunSse2;
#else
    (void)path;
    return BlurRunPortable;
#endif
}
