#include "image/files/PngKernels.h"

#include "image/CodePath.h"

#include <algorithm>

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#define QUORREL_HAVE_SIMD_KERNELS 1
#endif

namespace {

void UpFilterPixels(const uint8_t* cur, const uint8_t* above, uint8_t* out, int32_t from, int32_t width)
{
    cur += size_t(from) * 4;
    above += size_t(from) * 4;
    out += size_t(from) * 3;
    for (int32_t x = from; x < width; ++x, cur += 4, above += 4, out += 3) {
        out[0] = static_cast<uint8_t>(cur[2] - above[2]);
        out[1] = static_cast<uint8_t>(cur[1] - above[1]);
        out[2] = static_cast<uint8_t>(cur[0] - above[0]);
    }
}

#ifdef QUORREL_HAVE_SIMD_KERNELS

constexpr uint32_t kAdlerBase = 65521;
// The most bytes after which the sums still fit in 32 bits before the modulo (zlib's NMAX).
constexpr size_t kAdlerMaxRun = 5552;

// Eight pixels at a time: the red, green, blue of each lane's four pixels
// shuffled into its first 12 bytes, the two lanes stored 12 bytes apart. Each
// store runs 4 bytes past its pixels, into bytes that a later step writes, so
// the loop leaves at least two pixels to the plain tail.
__attribute__((target("avx2"))) void UpFilterAvx2(const uint8_t* cur, const uint8_t* above, uint8_t* out,
                                                  int32_t width)
{
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6,
                                           5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    int32_t x = 0;
    for (; x + 10 <= width; x += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + size_t(x) * 4));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + size_t(x) * 4));
        const __m256i rgb = _mm256_shuffle_epi8(_mm256_sub_epi8(a, b), order);
        uint8_t* o = out + size_t(x) * 3;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(rgb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), _mm256_extracti128_si256(rgb, 1));
    }
    // The compiler leaves this out before a tail call; without it the plain
    // code after (zlib's among it) runs at a fraction of its speed.
    _mm256_zeroupper();
    UpFilterPixels(cur, above, out, x, width);
}

__attribute__((target("avx2"))) uint32_t HorizontalSum(__m256i v)
{
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(s));
}

// 32 bytes a step: s1 gains their sum, s2 their sum weighted 32 down to 1 and
// 32 times s1 as it was before them. The lanes' parts add up to the plain
// sums, which stay below 2^32 within kAdlerMaxRun bytes.
__attribute__((target("avx2"))) uint32_t Adler32Avx2(uint32_t adler, const uint8_t* p, size_t n)
{
    uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17,
                                             16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i zero = _mm256_setzero_si256();
    while (n >= 32) {
        size_t steps = std::min(n, kAdlerMaxRun) / 32;
        n -= steps * 32;
        __m256i v1 = _mm256_setr_epi32(static_cast<int>(s1), 0, 0, 0, 0, 0, 0, 0);
        __m256i v2 = _mm256_setr_epi32(static_cast<int>(s2), 0, 0, 0, 0, 0, 0, 0);
        __m256i v1Before = zero;
        do {
            const __m256i data = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            v1Before = _mm256_add_epi32(v1Before, v1);
            v1 = _mm256_add_epi32(v1, _mm256_sad_epu8(data, zero));
            v2 = _mm256_add_epi32(v2, _mm256_madd_epi16(_mm256_maddubs_epi16(data, weights), ones));
            p += 32;
        } while (--steps);
        v2 = _mm256_add_epi32(v2, _mm256_slli_epi32(v1Before, 5));
        s1 = HorizontalSum(v1) % kAdlerBase;
        s2 = HorizontalSum(v2) % kAdlerBase;
    }
    _mm256_zeroupper();
    return static_cast<uint32_t>(adler32_z(s2 << 16 | s1, p, n));
}

#endif

} // namespace

void UpFilterRow(const uint8_t* cur, const uint8_t* above, uint8_t* out, int32_t width)
{
    *out++ = 2; // PNG_FILTER_VALUE_UP
#ifdef QUORREL_HAVE_SIMD_KERNELS
    if (ActiveCodePath() == ECodePath::Avx2) {
        UpFilterAvx2(cur, above, out, width);
        return;
    }
#endif
    UpFilterPixels(cur, above, out, 0, width);
}

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t n)
{
#ifdef QUORREL_HAVE_SIMD_KERNELS
    if (ActiveCodePath() == ECodePath::Avx2)
        return Adler32Avx2(adler, data, n);
#endif
    return static_cast<uint32_t>(adler32_z(adler, data, n));
}
