#include "compose/ScaledDraw.h"

#include "image/CodePath.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define QUORREL_HAVE_SIMD_KERNELS 1
#endif

// Bilinear resampling in fixed point, the same bytes on every code path.
//
// Pixel centres are aligned: destination column j of the destination
// rectangle (0 <= j < dstWidth) samples the source at
//     u = (j + 0.5) * srcWidth / dstWidth - 0.5
// columns from the source rectangle's left edge, taken in 1/128 pixel and
// rounded to nearest (U = round(128 u), u < 0 counts as 0). With i = U / 128
// and f = U % 128 the two taps are source columns srcX + i and srcX + i + 1,
// weighted 128 - f and f. Rows work the same way with weights 128 - g and g.
// A tap beyond the usable source (the part of the source rectangle that lies
// inside the source image) is clamped to its nearest edge column or row.
// Each of B, G, R is
//     (sum over the four taps of weightX * weightY * value + 8192) >> 14,
// so equal rectangle sizes give an exact copy. Byte 3 of the destination and
// every pixel outside the destination rectangle keep their values. Sizes of 0
// or less, rectangles that miss their image, or a drawn part that spans more
// than 2^28 source columns draw nothing.

namespace {

constexpr int kFractionBits = 7;
constexpr int kOne = 1 << kFractionBits; // weight of a whole pixel
constexpr int kShift = 2 * kFractionBits;
constexpr int kRound = 1 << (kShift - 1);
// Offsets into one row of mixed values (4 per column) stay well inside 32 bits.
constexpr int64_t kMaxMixedColumns = int64_t(1) << 28;

// One sampling position: first tap `index` (absolute column or row), its
// fraction towards index + 1. A fraction of 0 never reads the second tap.
struct CTap {
    int32_t nIndex;
    int32_t nFraction;
};

// Destination offset j in a rectangle of `dstSize` mapped onto `srcSize`
// pixels starting at `srcStart`, clamped to the usable taps [lo, hi].
CTap TapFor(int64_t j, int64_t dstSize, int64_t srcStart, int64_t srcSize, int64_t lo, int64_t hi)
{
    // u = ((2j + 1) * srcSize - dstSize) / (2 * dstSize); 128 * the numerator
    // can reach 2^72, hence 128 bits.
    const __int128 num = (__int128(2) * j + 1) * srcSize - dstSize;
    const __int128 scaled = num <= 0 ? 0 : (num * kOne + dstSize) / (__int128(2) * dstSize);
    const __int128 at = srcStart + (scaled >> kFractionBits);
    const int32_t fraction = static_cast<int32_t>(scaled & (kOne - 1));
    if (at < lo)
        return {static_cast<int32_t>(lo), 0};
    if (at >= hi)
        return {static_cast<int32_t>(hi), 0};
    return {static_cast<int32_t>(at), fraction};
}

// Per destination column, precomputed once: the offset of its first tap in
// the row of vertically mixed values (in 16-bit units) and both weights packed
// as (128 - f) | f << 16.
struct CColumns {
    std::vector<int32_t> offsets;
    std::vector<int32_t> weights;
};

// One destination row: the two source rows to mix with fraction g (row1 is
// only read when g > 0), the destination pixels, and the rows the next
// destination row will read, fetched ahead so that the wait for memory
// overlaps this row's work.
struct CRowJob {
    const uint8_t* pRow0;
    const uint8_t* pRow1;
    int32_t nFraction;
    int32_t nMixBytes; // source bytes to mix, 4 per column
    uint8_t* pDst;
    int32_t nColumns;
    const uint8_t* pNextRow0;
    const uint8_t* pNextRow1;
    const uint8_t* pNextDst;
};

using RowKernel = void (*)(const CRowJob&, const CColumns&, int16_t*);

// Vertical pass: mix[k] = row0[k] * (128 - g) + row1[k] * g for `count` bytes
// (4 per pixel); at most 255 * 128, so 16 bits hold it.
void MixRows(int16_t* mix, const uint8_t* row0, const uint8_t* row1, int32_t fraction, int32_t count)
{
    if (fraction == 0) {
        for (int32_t k = 0; k < count; ++k)
            mix[k] = static_cast<int16_t>(row0[k] << kFractionBits);
        return;
    }
    const int w0 = kOne - fraction, w1 = fraction;
    for (int32_t k = 0; k < count; ++k)
        mix[k] = static_cast<int16_t>(row0[k] * w0 + row1[k] * w1);
}

// Horizontal pass over `count` destination pixels, writing B, G, R only.
void ResampleRow(uint8_t* dst, const int16_t* mix, const int32_t* offsets, const int32_t* weights,
                 int32_t count)
{
    for (int32_t k = 0; k < count; ++k, dst += 4) {
        const int16_t* a = mix + offsets[k];
        const int w0 = weights[k] & 0xFFFF, w1 = weights[k] >> 16;
        dst[0] = static_cast<uint8_t>((a[0] * w0 + a[4] * w1 + kRound) >> kShift);
        dst[1] = static_cast<uint8_t>((a[1] * w0 + a[5] * w1 + kRound) >> kShift);
        dst[2] = static_cast<uint8_t>((a[2] * w0 + a[6] * w1 + kRound) >> kShift);
    }
}

#ifndef QUORREL_HAVE_SIMD_KERNELS
void RowPlain(const CRowJob& job, const CColumns& cols, int16_t* mix)
{
    MixRows(mix, job.pRow0, job.pRow1, job.nFraction, job.nMixBytes);
    ResampleRow(job.pDst, mix, cols.offsets.data(), cols.weights.data(), job.nColumns);
}
#else
// Baseline x86-64: the vertical pass as plain code (the compiler vectorises
// it), the horizontal pass with SSE2.
void RowSse2(const CRowJob& job, const CColumns& cols, int16_t* mix)
{
    MixRows(mix, job.pRow0, job.pRow1, job.nFraction, job.nMixBytes);
    const __m128i round = _mm_set1_epi32(kRound);
    const __m128i keepByte3 = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const int32_t* offsets = cols.offsets.data();
    const int32_t* weights = cols.weights.data();
    uint8_t* dst = job.pDst;
    const int32_t wide = job.nColumns & ~3;
    for (int32_t k = 0; k < wide; k += 4, dst += 16) {
        __m128i sums[4];
        for (int q = 0; q < 4; ++q) {
            // B0 G0 R0 X0 B1 G1 R1 X1 -> B0 B1 G0 G1 R0 R1 X0 X1, times (128 - f, f)
            const __m128i taps = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + offsets[k + q]));
            const __m128i pairs = _mm_unpacklo_epi16(taps, _mm_srli_si128(taps, 8));
            const __m128i sum = _mm_madd_epi16(pairs, _mm_set1_epi32(weights[k + q]));
            sums[q] = _mm_srli_epi32(_mm_add_epi32(sum, round), kShift);
        }
        const __m128i bytes =
            _mm_packus_epi16(_mm_packs_epi32(sums[0], sums[1]), _mm_packs_epi32(sums[2], sums[3]));
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
        const __m128i merged =
            _mm_or_si128(_mm_andnot_si128(keepByte3, bytes), _mm_and_si128(keepByte3, old));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), merged);
    }
    ResampleRow(dst, mix, offsets + wide, weights + wide, job.nColumns - wide);
}

__attribute__((target("avx2"))) void MixRowsAvx2(int16_t* mix, const CRowJob& job)
{
    const uint8_t* row0 = job.pRow0;
    const uint8_t* row1 = job.pRow1;
    const int32_t count = job.nMixBytes;
    const int32_t wide = count & ~31;
    if (job.nFraction == 0) {
        for (int32_t k = 0; k < wide; k += 32) {
            _mm_prefetch(reinterpret_cast<const char*>(job.pNextRow0 + k), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(job.pNextRow1 + k), _MM_HINT_T0);
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + k));
            const __m256i lo = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(a));
            const __m256i hi = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(a, 1));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(mix + k), _mm256_slli_epi16(lo, kFractionBits));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(mix + k + 16),
                                _mm256_slli_epi16(hi, kFractionBits));
        }
    } else {
        // Byte pairs (row0, row1) times (128 - g, g); 128 - g <= 127 fits a signed byte.
        const int32_t g = job.nFraction;
        const __m256i w = _mm256_set1_epi16(static_cast<int16_t>((kOne - g) | (g << 8)));
        for (int32_t k = 0; k < wide; k += 32) {
            _mm_prefetch(reinterpret_cast<const char*>(job.pNextRow0 + k), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(job.pNextRow1 + k), _MM_HINT_T0);
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + k));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + k));
            // Unpacking works within 128-bit lanes: lo holds pixels 0, 1 | 4, 5, hi 2, 3 | 6, 7.
            const __m256i lo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), w);
            const __m256i hi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), w);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(mix + k), _mm256_permute2x128_si256(lo, hi, 0x20));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(mix + k + 16),
                                _mm256_permute2x128_si256(lo, hi, 0x31));
        }
    }
    MixRows(mix + wide, row0 + wide, row1 + wide, job.nFraction, count - wide);
}

__attribute__((target("avx2"))) void ResampleRowAvx2(const int16_t* mix, const CRowJob& job,
                                                     const CColumns& cols)
{
    // Each 128-bit load holds a pixel and its right neighbour as 16-bit
    // B G R X B G R X; pair the channels up for one multiply-add with both weights.
    const __m256i pairUp = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9,
                                            2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i round = _mm256_set1_epi32(kRound);
    const __m256i keepByte3 = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m256i pick[4] = {
        _mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4), _mm256_setr_epi32(1, 1, 1, 1, 5, 5, 5, 5),
        _mm256_setr_epi32(2, 2, 2, 2, 6, 6, 6, 6), _mm256_setr_epi32(3, 3, 3, 3, 7, 7, 7, 7)};
    const int32_t* offsets = cols.offsets.data();
    const int32_t* weights = cols.weights.data();
    uint8_t* dst = job.pDst;
    const int32_t wide = job.nColumns & ~7;
    for (int32_t k = 0; k < wide; k += 8, dst += 32) {
        _mm_prefetch(reinterpret_cast<const char*>(job.pNextDst + size_t(k) * 4), _MM_HINT_T0);
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + k));
        // sums[q] holds destination pixels k + q (low half) and k + q + 4 (high half).
        __m256i sums[4];
        for (int q = 0; q < 4; ++q) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + offsets[k + q]));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + offsets[k + q + 4]));
            const __m256i taps =
                _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1), pairUp);
            const __m256i sum = _mm256_madd_epi16(taps, _mm256_permutevar8x32_epi32(w, pick[q]));
            sums[q] = _mm256_srli_epi32(_mm256_add_epi32(sum, round), kShift);
        }
        // k, k+1 | k+4, k+5 and k+2, k+3 | k+6, k+7 give k .. k+3 | k+4 .. k+7.
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packs_epi32(sums[0], sums[1]), _mm256_packs_epi32(sums[2], sums[3]));
        const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_blendv_epi8(bytes, old, keepByte3));
    }
    ResampleRow(dst, mix, offsets + wide, weights + wide, job.nColumns - wide);
}

__attribute__((target("avx2"))) void RowAvx2(const CRowJob& job, const CColumns& cols, int16_t* mix)
{
    MixRowsAvx2(mix, job);
    ResampleRowAvx2(mix, job, cols);
    _mm256_zeroupper();
}
#endif

RowKernel ChooseKernel()
{
#ifdef QUORREL_HAVE_SIMD_KERNELS
    return ActiveCodePath() == ECodePath::Avx2 ? RowAvx2 : RowSse2;
#else
    return RowPlain;
#endif
}

} // namespace

void DrawScaledFrom(CImageBuffer& target, const CImageBuffer& source, int32_t dstX, int32_t dstY,
                    int32_t dstWidth, int32_t dstHeight, int32_t srcX, int32_t srcY, int32_t srcWidth,
                    int32_t srcHeight)
{
    if (dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return;
    // The destination rectangle clipped to the target.
    const int64_t x0 = std::max<int64_t>(dstX, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(dstX) + dstWidth, target.GetWidth());
    const int64_t y0 = std::max<int64_t>(dstY, 0);
    const int64_t y1 = std::min<int64_t>(int64_t(dstY) + dstHeight, target.GetHeight());
    // The usable source: the source rectangle inside the source image.
    const int64_t left = std::max<int64_t>(srcX, 0);
    const int64_t right = std::min<int64_t>(int64_t(srcX) + srcWidth, source.GetWidth()) - 1;
    const int64_t top = std::max<int64_t>(srcY, 0);
    const int64_t bottom = std::min<int64_t>(int64_t(srcY) + srcHeight, source.GetHeight()) - 1;
    if (x0 >= x1 || y0 >= y1 || left > right || top > bottom)
        return;

    // Drawing an image into itself reads from a copy of it.
    std::unique_ptr<CImageBuffer> copy;
    const CImageBuffer* from = &source;
    if (&source == &target) {
        copy = CImageBuffer::CreateCopy(source);
        if (!copy)
            return;
        from = copy.get();
    }

    const auto columns = static_cast<int32_t>(x1 - x0);
    std::vector<CTap> rowTaps(static_cast<size_t>(y1 - y0));
    for (int64_t y = y0; y < y1; ++y)
        rowTaps[size_t(y - y0)] = TapFor(y - dstY, dstHeight, srcY, srcHeight, top, bottom);

    // Only the source columns that some destination column reads are mixed
    // vertically: firstColumn .. lastColumn, plus the right neighbour of the
    // last (zero when outside the usable source; its weight is then 0).
    CColumns cols;
    cols.offsets.resize(size_t(columns));
    cols.weights.resize(size_t(columns));
    const int32_t firstColumn = TapFor(x0 - dstX, dstWidth, srcX, srcWidth, left, right).nIndex;
    const int32_t lastColumn = TapFor(x1 - 1 - dstX, dstWidth, srcX, srcWidth, left, right).nIndex;
    if (int64_t(lastColumn) - firstColumn >= kMaxMixedColumns)
        return;
    for (int64_t x = x0; x < x1; ++x) {
        const CTap tap = TapFor(x - dstX, dstWidth, srcX, srcWidth, left, right);
        cols.offsets[size_t(x - x0)] = (tap.nIndex - firstColumn) * 4;
        cols.weights[size_t(x - x0)] = (kOne - tap.nFraction) | (tap.nFraction << 16);
    }
    const int32_t mixedColumns =
        std::min<int32_t>(lastColumn + 1, static_cast<int32_t>(right)) - firstColumn + 1;
    // Room for the neighbour of the last column and for the vector kernels'
    // 16-byte reads at the last offset.
    std::vector<int16_t> mix(size_t(lastColumn - firstColumn + 2) * 4 + 8, 0);

    const RowKernel kernel = ChooseKernel();
    const size_t firstByte = size_t(firstColumn) * 4;
    auto sourceRows = [&](int64_t y, CRowJob& job) {
        const CTap& tap = rowTaps[size_t(y - y0)];
        job.pRow0 = from->GetRow(tap.nIndex) + firstByte;
        job.pRow1 = tap.nFraction ? from->GetRow(tap.nIndex + 1) + firstByte : job.pRow0;
        job.nFraction = tap.nFraction;
    };
    CRowJob job{};
    job.nMixBytes = mixedColumns * 4;
    job.nColumns = columns;
    sourceRows(y0, job);
    for (int64_t y = y0; y < y1; ++y) {
        const int64_t nextY = std::min(y + 1, y1 - 1);
        CRowJob next = job;
        sourceRows(nextY, next);
        job.pDst = target.GetRow(static_cast<int32_t>(y)) + size_t(x0) * 4;
        job.pNextRow0 = next.pRow0;
        job.pNextRow1 = next.pRow1;
        job.pNextDst = target.GetRow(static_cast<int32_t>(nextY)) + size_t(x0) * 4;
        kernel(job, cols, mix.data());
        job = next;
    }
}
