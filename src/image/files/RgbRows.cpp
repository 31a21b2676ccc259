#include "image/files/RgbRows.h"

#include "image/CodePath.h"

#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#define QUORREL_HAVE_SIMD_KERNELS 1
#endif

namespace {

void RgbPixelsToOurs(const uint8_t* rgb, uint8_t* ours, int32_t from, int32_t width)
{
    rgb += size_t(from) * 3;
    ours += size_t(from) * 4;
    for (int32_t x = from; x < width; ++x, rgb += 3, ours += 4) {
        ours[0] = rgb[2];
        ours[1] = rgb[1];
        ours[2] = rgb[0];
        ours[3] = 0;
    }
}

#ifdef QUORREL_HAVE_SIMD_KERNELS

// Eight pixels a step: four pixels' 12 bytes in each lane, loaded 16 at a
// time (4 bytes past them), shuffled into blue, green, red, zero. The last
// load reaches 28 bytes into the eight pixels' 24, so the loop leaves at least
// two pixels to the plain tail.
__attribute__((target("avx2"))) void RgbRowToOursAvx2(const uint8_t* rgb, uint8_t* ours, int32_t width)
{
    const __m256i order = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1, 2, 1, 0, -1,
                                           5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    int32_t x = 0;
    for (; x + 10 <= width; x += 8) {
        const uint8_t* p = rgb + size_t(x) * 3;
        const __m256i pixels = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(ours + size_t(x) * 4),
                            _mm256_shuffle_epi8(pixels, order));
    }
    _mm256_zeroupper();
    RgbPixelsToOurs(rgb, ours, x, width);
}

#endif

} // namespace

void RgbRowToOurs(const uint8_t* rgb, uint8_t* ours, int32_t width)
{
#ifdef QUORREL_HAVE_SIMD_KERNELS
    if (ActiveCodePath() == ECodePath::Avx2) {
        RgbRowToOursAvx2(rgb, ours, width);
        return;
    }
#endif
    RgbPixelsToOurs(rgb, ours, 0, width);
}
