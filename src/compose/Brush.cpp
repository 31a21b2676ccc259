#include "compose/Brush.h"

#include "image/CodePath.h"

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#define QUORREL_HAVE_SIMD_KERNELS 1
#endif

namespace {

// x / 255 without a division; exact for 0 <= x <= 65025 = 255 * 255, which
// bounds every weighted sum of the brush mix.
inline uint32_t Div255(uint32_t x)
{
    return (x + 1 + (x >> 8)) >> 8;
}

// One clipped stamp: `width` x `height` pixels. The row pointers address the
// first pixel of the top row; `...Step` moves one image row down (negative,
// since rows are stored bottom-up).
struct CStampRows {
    uint8_t* pTarget;
    ptrdiff_t nTargetStep;
    const uint8_t* pSource;
    ptrdiff_t nSourceStep;
    const uint8_t* pBrush;
    ptrdiff_t nBrushStep;
    int32_t nWidth;
    int32_t nHeight;
};

using MixKernel = void (*)(const CStampRows&);

// Mixes `count` pixels: per channel t = (t * w + s * (255 - w)) / 255, w = brush red.
inline void MixPixels(uint8_t* t, const uint8_t* s, const uint8_t* b, int32_t count)
{
    for (int32_t i = 0; i < count; ++i, t += 4, s += 4, b += 4) {
        const uint32_t w = b[2];
        const uint32_t v = 255 - w;
        t[0] = static_cast<uint8_t>(Div255(t[0] * w + s[0] * v));
        t[1] = static_cast<uint8_t>(Div255(t[1] * w + s[1] * v));
        t[2] = static_cast<uint8_t>(Div255(t[2] * w + s[2] * v));
    }
}

#ifndef QUORREL_HAVE_SIMD_KERNELS
// Plain per-pixel kernel for processors without the vector kernels.
void MixScalar(const CStampRows& rows)
{
    uint8_t* t = rows.pTarget;
    const uint8_t* s = rows.pSource;
    const uint8_t* b = rows.pBrush;
    for (int32_t j = 0; j < rows.nHeight; ++j) {
        MixPixels(t, s, b, rows.nWidth);
        t += rows.nTargetStep;
        s += rows.nSourceStep;
        b += rows.nBrushStep;
    }
}
#endif

#ifdef QUORREL_HAVE_SIMD_KERNELS
// The SIMD kernels work in 16-bit lanes. The weight of byte 3 is forced to 255
// (and its complement to 0), so the mix gives that byte back unchanged and
// whole pixels can be stored. x / 255 is (x * 0x8081) >> 23, exact for every
// 16-bit x.

// Four pixels at a time with SSE2, which every x86-64 processor has.
void MixSse2(const CStampRows& rows)
{
    const __m128i redMask = _mm_set1_epi32(0xFF);
    const __m128i keepByte3 = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m128i ones = _mm_set1_epi8(-1);
    const __m128i magic = _mm_set1_epi16(static_cast<int16_t>(0x8081));
    const __m128i zero = _mm_setzero_si128();

    uint8_t* tRow = rows.pTarget;
    const uint8_t* sRow = rows.pSource;
    const uint8_t* bRow = rows.pBrush;
    const int32_t wide = rows.nWidth & ~3;
    for (int32_t j = 0; j < rows.nHeight; ++j) {
        uint8_t* t = tRow;
        const uint8_t* s = sRow;
        const uint8_t* b = bRow;
        for (int32_t i = 0; i < wide; i += 4, t += 16, s += 16, b += 16) {
            const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i red = _mm_and_si128(
                _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 16), redMask);
            const __m128i w = _mm_or_si128(_mm_or_si128(red, _mm_slli_epi32(red, 8)),
                                           _mm_or_si128(_mm_slli_epi32(red, 16), keepByte3));
            const __m128i v = _mm_xor_si128(w, ones); // 255 - w
            __m128i lo =
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(tv, zero), _mm_unpacklo_epi8(w, zero)),
                              _mm_mullo_epi16(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(v, zero)));
            __m128i hi =
                _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(tv, zero), _mm_unpackhi_epi8(w, zero)),
                              _mm_mullo_epi16(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(v, zero)));
            lo = _mm_srli_epi16(_mm_mulhi_epu16(lo, magic), 7);
            hi = _mm_srli_epi16(_mm_mulhi_epu16(hi, magic), 7);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t), _mm_packus_epi16(lo, hi));
        }
        MixPixels(t, s, b, rows.nWidth - wide);
        tRow += rows.nTargetStep;
        sRow += rows.nSourceStep;
        bRow += rows.nBrushStep;
    }
}

// Eight pixels at a time with AVX2.
__attribute__((target("avx2"))) void MixAvx2(const CStampRows& rows)
{
    const __m256i spreadRed = _mm256_setr_epi8(2, 2, 2, -1, 6, 6, 6, -1, 10, 10, 10, -1, 14, 14, 14, -1, 2, 2,
                                               2, -1, 6, 6, 6, -1, 10, 10, 10, -1, 14, 14, 14, -1);
    const __m256i keepByte3 = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m256i ones = _mm256_set1_epi8(-1);
    const __m256i magic = _mm256_set1_epi16(static_cast<int16_t>(0x8081));
    const __m256i zero = _mm256_setzero_si256();

    uint8_t* tRow = rows.pTarget;
    const uint8_t* sRow = rows.pSource;
    const uint8_t* bRow = rows.pBrush;
    const int32_t wide = rows.nWidth & ~7;
    for (int32_t j = 0; j < rows.nHeight; ++j) {
        uint8_t* t = tRow;
        const uint8_t* s = sRow;
        const uint8_t* b = bRow;
        for (int32_t i = 0; i < wide; i += 8, t += 32, s += 32, b += 32) {
            const __m256i tv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t));
            const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
            const __m256i bv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
            const __m256i w = _mm256_or_si256(_mm256_shuffle_epi8(bv, spreadRed), keepByte3);
            const __m256i v = _mm256_xor_si256(w, ones); // 255 - w
            __m256i lo = _mm256_add_epi16(
                _mm256_mullo_epi16(_mm256_unpacklo_epi8(tv, zero), _mm256_unpacklo_epi8(w, zero)),
                _mm256_mullo_epi16(_mm256_unpacklo_epi8(sv, zero), _mm256_unpacklo_epi8(v, zero)));
            __m256i hi = _mm256_add_epi16(
                _mm256_mullo_epi16(_mm256_unpackhi_epi8(tv, zero), _mm256_unpackhi_epi8(w, zero)),
                _mm256_mullo_epi16(_mm256_unpackhi_epi8(sv, zero), _mm256_unpackhi_epi8(v, zero)));
            lo = _mm256_srli_epi16(_mm256_mulhi_epu16(lo, magic), 7);
            hi = _mm256_srli_epi16(_mm256_mulhi_epu16(hi, magic), 7);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(t), _mm256_packus_epi16(lo, hi));
        }
        MixPixels(t, s, b, rows.nWidth - wide);
        tRow += rows.nTargetStep;
        sRow += rows.nSourceStep;
        bRow += rows.nBrushStep;
    }
    _mm256_zeroupper();
}
#endif

MixKernel ChooseKernel()
{
#ifdef QUORREL_HAVE_SIMD_KERNELS
    return ActiveCodePath() == ECodePath::Avx2 ? MixAvx2 : MixSse2;
#else
    return MixScalar;
#endif
}

// The stamp at (x, y) clipped to target and source; false when nothing of it
// lies inside both. 64-bit arithmetic, so any 32-bit position is safe.
bool ClipStamp(CImageBuffer& target, const CImageBuffer& source, const CImageBuffer& brush, int64_t x,
               int64_t y, CStampRows& rows)
{
    int64_t ox = 0, oy = 0;
    int64_t w = brush.GetWidth(), h = brush.GetHeight();
    if (x < 0) {
        ox = -x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        oy = -y;
        h += y;
        y = 0;
    }
    w = std::min({w, int64_t(target.GetWidth()) - x, int64_t(source.GetWidth()) - x});
    h = std::min({h, int64_t(target.GetHeight()) - y, int64_t(source.GetHeight()) - y});
    if (w <= 0 || h <= 0)
        return false;
    // Every value below now lies inside one of the images.
    const auto cx = static_cast<int32_t>(x), cy = static_cast<int32_t>(y);
    const auto bx = static_cast<int32_t>(ox), by = static_cast<int32_t>(oy);
    rows.pTarget = target.GetRow(cy) + size_t(cx) * 4;
    rows.nTargetStep = -static_cast<ptrdiff_t>(target.GetRowBytes());
    rows.pSource = source.GetRow(cy) + size_t(cx) * 4;
    rows.nSourceStep = -static_cast<ptrdiff_t>(source.GetRowBytes());
    rows.pBrush = brush.GetRow(by) + size_t(bx) * 4;
    rows.nBrushStep = -static_cast<ptrdiff_t>(brush.GetRowBytes());
    rows.nWidth = static_cast<int32_t>(w);
    rows.nHeight = static_cast<int32_t>(h);
    return true;
}

// Stamp positions along one axis that can touch both images: a stamp at p
// covers p .. p + size - 1, which meets 0 .. limit - 1 when lo <= p <= hi.
struct CAxisRange {
    int64_t lo;
    int64_t hi;
};

// The stroke's stamps k = 0 .. count - 1 lie at major p0 + s * k and minor
// q0 + t * floor(k * minorCount / count): exactly where the stepping with an
// error term that starts at 0 puts them. Only the k whose stamps can touch the
// images are visited, so a stroke far outside them costs nothing per step.
template <typename StampAt>
void WalkStroke(int64_t p0, int64_t s, int64_t count, CAxisRange major, int64_t q0, int64_t t,
                int64_t minorCount, CAxisRange minor, StampAt stampAt)
{
    int64_t kLo = 0, kHi = count - 1;
    if (s > 0) {
        kLo = std::max(kLo, major.lo - p0);
        kHi = std::min(kHi, major.hi - p0);
    } else {
        kLo = std::max(kLo, p0 - major.hi);
        kHi = std::min(kHi, p0 - major.lo);
    }
    if (kLo > kHi)
        return;
    // Minor steps taken, floor(k * minorCount / count), must lie in [a, b].
    int64_t a = t > 0 ? minor.lo - q0 : q0 - minor.hi;
    int64_t b = t > 0 ? minor.hi - q0 : q0 - minor.lo;
    if (minorCount == 0) {
        if (a > 0 || b < 0)
            return;
    } else {
        a = std::max<int64_t>(a, 0);
        b = std::min(b, minorCount);
        if (a > b)
            return;
        // Operands stay below 2^31 each, so the products fit in 64 bits.
        kLo = std::max(kLo, (a * count + minorCount - 1) / minorCount);
        kHi = std::min(kHi, ((b + 1) * count - 1) / minorCount);
        if (kLo > kHi)
            return;
    }
    int64_t e = (kLo * minorCount) % count;
    int64_t q = q0 + t * ((kLo * minorCount) / count);
    int64_t p = p0 + s * kLo;
    for (int64_t k = kLo; k <= kHi; ++k) {
        stampAt(p, q);
        e += minorCount;
        if (e >= count) {
            q += t;
            e -= count;
        }
        p += s;
    }
}

} // namespace

void StampBrush(CImageBuffer& target, const CImageBuffer& source, const CImageBuffer& brush, int32_t x,
                int32_t y)
{
    CStampRows rows;
    if (ClipStamp(target, source, brush, x, y, rows))
        ChooseKernel()(rows);
}

// Positions are exact 64-bit values: a stroke that runs past the 32-bit range
// goes on outside the image instead of wrapping around into it.
void StrokeBrush(CImageBuffer& target, const CImageBuffer& source, const CImageBuffer& brush, int32_t x,
                 int32_t y, int32_t dx, int32_t dy)
{
    const int64_t n = dx < 0 ? -int64_t(dx) : int64_t(dx);
    const int64_t m = dy < 0 ? -int64_t(dy) : int64_t(dy);
    if (n == 0 && m == 0)
        return;
    const int64_t sx = dx < 0 ? -1 : 1;
    const int64_t sy = dy < 0 ? -1 : 1;
    const int64_t limitX = std::min(target.GetWidth(), source.GetWidth());
    const int64_t limitY = std::min(target.GetHeight(), source.GetHeight());
    const int64_t bw = brush.GetWidth(), bh = brush.GetHeight();
    if (limitX <= 0 || limitY <= 0 || bw <= 0 || bh <= 0)
        return;
    const CAxisRange rangeX{1 - bw, limitX - 1};
    const CAxisRange rangeY{1 - bh, limitY - 1};

    const MixKernel kernel = ChooseKernel();
    auto stamp = [&](int64_t px, int64_t py) {
        CStampRows rows;
        if (ClipStamp(target, source, brush, px, py, rows))
            kernel(rows);
    };
    // n = m steps both axes every time, which the n > m stepping also gives.
    if (n >= m)
        WalkStroke(x, sx, n, rangeX, y, sy, m, rangeY, [&](int64_t p, int64_t q) { stamp(p, q); });
    else
        WalkStroke(y, sy, m, rangeY, x, sx, n, rangeX, [&](int64_t p, int64_t q) { stamp(q, p); });
}
