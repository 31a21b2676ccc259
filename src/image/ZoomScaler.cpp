#include "image/ZoomScaler.h"

#include "image/CodePath.h"
#include "image/RowPool.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define QUORREL_HAVE_SIMD_KERNELS 1
#endif

// How a picture row is made. Source columns rise with the picture column, so
// the columns inside the image form one run, computed once per call; each
// picture row outside that run, or showing no image row, is background. A
// picture row that shows the same image row as the row above (every enlarged
// row after the first) is a copy of that row.
//
// Within the run, the AVX2 path takes eight picture pixels at a time. Their
// source columns lie in a window of at most `span` + 1 pixels from the first
// of them; when that window fits in 8 * k pixels (k <= 4), k unaligned loads
// from the first column and one lane permutation each give the eight pixels
// (k = 1 for every enlargement, 4 at zoom 25). Smaller zooms take the plain
// loop: a gather instruction measured slower than it on the machines we use.
// Blocks whose window would reach past the end of the source row, and the
// last columns of the run, are done one pixel at a time.

// Pixels are moved as 32-bit words: bytes B, G, R, A are 0xAARRGGBB only on
// a little-endian machine.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;
constexpr int32_t kBlock = 8;    // pixels in one AVX2 step
constexpr int32_t kMaxLoads = 4; // widest window read with loads; wider spans take the plain loop

// Draws count pixels of the run: dst[i] = src[columns[i]], opaque. The first
// `loadable` columns can read kBlock * loads pixels from their source column
// without leaving the row.
using RunKernel = void (*)(uint32_t* dst, const uint32_t* src, const int32_t* columns, int32_t count,
                           int32_t loadable);

void RunPlain(uint32_t* dst, const uint32_t* src, const int32_t* columns, int32_t count, int32_t)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = src[columns[i]] | kOpaque;
}

#ifdef QUORREL_HAVE_SIMD_KERNELS
template <int Loads>
__attribute__((target("avx2"))) void RunWindowAvx2(uint32_t* dst, const uint32_t* src, const int32_t* columns,
                                                   int32_t count, int32_t loadable)
{
    const __m256i opaque = _mm256_set1_epi32(static_cast<int32_t>(kOpaque));
    const int32_t blocks = std::min(count - kBlock + 1, loadable);
    int32_t i = 0;
    for (; i < blocks; i += kBlock) {
        const int32_t first = columns[i];
        const __m256i offset = _mm256_sub_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + i)), _mm256_set1_epi32(first));
        const uint32_t* window = src + first;
        // The permutation uses the low three bits of each offset; the high
        // bits say which load the pixel comes from.
        __m256i pixels =
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(window)), offset);
        for (int32_t k = 1; k < Loads; ++k) {
            const __m256i more = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + k * kBlock)), offset);
            const __m256i fromMore = _mm256_cmpgt_epi32(offset, _mm256_set1_epi32(k * kBlock - 1));
            pixels = _mm256_blendv_epi8(pixels, more, fromMore);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(pixels, opaque));
    }
    for (; i < count; ++i)
        dst[i] = src[columns[i]] | kOpaque;
    _mm256_zeroupper();
}

#endif

// Everything the rows of one call share.
struct CRowPlan {
    const CImageBuffer* pImage;
    uint8_t* pPicture;
    size_t nRowBytes;
    int32_t nWidth;
    int32_t nZoom;
    int32_t nScroll; // vertical
    int32_t nFirst;  // the run of columns inside the image
    int32_t nEnd;
    const int32_t* pColumns; // source column of picture column nFirst, nFirst + 1, ...
    int32_t nLoadable;       // columns of the run whose kernel window lies inside the row
    RunKernel kernel;
    uint32_t nGrey;
};

int64_t ImageCoordinate(int32_t c, int32_t scroll, int32_t zoom)
{
    return (int64_t(c) + scroll) * 100 / zoom;
}

void DrawRows(const CRowPlan& plan, int32_t begin, int32_t end)
{
    const CImageBuffer& image = *plan.pImage;
    const size_t nCopyBytes = size_t(plan.nWidth) * sizeof(uint32_t);
    int64_t previous = -1; // image row of the row above, -1 for background
    for (int32_t y = begin; y < end; ++y) {
        uint8_t* pRow = plan.pPicture + size_t(y) * plan.nRowBytes;
        auto* pDest = reinterpret_cast<uint32_t*>(pRow);
        // No run of columns means no zoom, image or overlap: background only.
        int64_t sy = plan.nFirst < plan.nEnd ? ImageCoordinate(y, plan.nScroll, plan.nZoom) : -1;
        if (sy < 0 || sy >= image.GetHeight())
            sy = -1;
        // The first row of a part is drawn, never copied: the row above may
        // belong to another part still being drawn.
        if (y > begin && sy == previous) {
            std::memcpy(pRow, pRow - plan.nRowBytes, nCopyBytes);
            continue;
        }
        previous = sy;
        if (sy < 0) {
            std::fill(pDest, pDest + plan.nWidth, plan.nGrey);
            continue;
        }
        const auto* pSource = reinterpret_cast<const uint32_t*>(image.GetRow(static_cast<int32_t>(sy)));
        std::fill(pDest, pDest + plan.nFirst, plan.nGrey);
        plan.kernel(pDest + plan.nFirst, pSource, plan.pColumns, plan.nEnd - plan.nFirst, plan.nLoadable);
        std::fill(pDest + plan.nEnd, pDest + plan.nWidth, plan.nGrey);
    }
}

// Writes the image column shown by picture columns 0 .. width - 1 to columns
// (those outside the image are left as they were) and sets [*first, *end) to
// the run of columns inside the image; *first >= *end when there is none.
void MapColumns(int32_t* columns, int32_t width, int32_t h, int32_t zoom, int32_t imageWidth, int32_t* first,
                int32_t* end)
{
    *first = width;
    *end = 0;
    auto record = [&](int32_t x, int64_t sx) {
        if (sx < 0 || sx >= imageWidth)
            return;
        columns[x] = static_cast<int32_t>(sx);
        *first = std::min(*first, x);
        *end = x + 1;
    };
    // Where x + h is negative the quotient truncates toward zero: divide.
    int32_t x = 0;
    for (; x < width && int64_t(x) + h < 0; ++x)
        record(x, ImageCoordinate(x, h, zoom));
    if (x == width)
        return;
    // From there on, step the quotient and remainder of (x + h) * 100 / zoom
    // rather than divide for every column.
    const int64_t numerator = (int64_t(x) + h) * 100;
    int64_t quotient = numerator / zoom;
    int64_t remainder = numerator % zoom;
    const int64_t step = 100 / zoom;
    const int64_t stepRemainder = 100 % zoom;
    for (; x < width && quotient < imageWidth; ++x) {
        record(x, quotient);
        quotient += step;
        remainder += stepRemainder;
        if (remainder >= zoom) {
            remainder -= zoom;
            ++quotient;
        }
    }
}

// The kernel for a run whose eight-pixel blocks span at most `span` + 1 source
// pixels, and the number of 8-pixel loads its window reads (0: none).
RunKernel ChooseKernel(int32_t span, int32_t* loads)
{
    *loads = 0;
#ifdef QUORREL_HAVE_SIMD_KERNELS
    if (ActiveCodePath() == ECodePath::Avx2) {
        const int32_t needed = span / kBlock + 1;
        if (needed > kMaxLoads)
            return RunPlain;
        *loads = needed;
        switch (needed) {
        case 1:
            return RunWindowAvx2<1>;
        case 2:
            return RunWindowAvx2<2>;
        case 3:
            return RunWindowAvx2<3>;
        default:
            return RunWindowAvx2<4>;
        }
    }
#endif
    (void)span;
    return RunPlain;
}

} // namespace

void CZoomScaler::Draw(const CImageBuffer& image, int32_t zoom, int32_t h, int32_t v, uint8_t* picture,
                       size_t rowBytes, int32_t width, int32_t height, uint32_t background)
{
    if (width <= 0 || height <= 0 || !picture)
        return;
    CRowPlan plan{};
    plan.pImage = &image;
    plan.pPicture = picture;
    plan.nRowBytes = rowBytes;
    plan.nWidth = width;
    plan.nZoom = zoom;
    plan.nScroll = v;
    plan.nGrey = background | kOpaque;
    plan.nFirst = width;
    plan.nEnd = 0;
    plan.kernel = RunPlain;

    if (zoom > 0 && !image.IsEmpty()) {
        m_vecColumns.resize(size_t(width));
        MapColumns(m_vecColumns.data(), width, h, zoom, image.GetWidth(), &plan.nFirst, &plan.nEnd);
    }
    if (plan.nFirst < plan.nEnd) {
        const int32_t* run = m_vecColumns.data() + plan.nFirst;
        const int32_t count = plan.nEnd - plan.nFirst;
        int32_t span = 0;
        for (int32_t i = 0; i + kBlock <= count; i += kBlock)
            span = std::max(span, run[i + kBlock - 1] - run[i]);
        int32_t loads = 0;
        plan.kernel = ChooseKernel(span, &loads);
        plan.pColumns = run;
        // Columns rise, so the blocks whose window stays inside the row come first.
        const int64_t windowPixels = int64_t(loads) * kBlock;
        while (plan.nLoadable < count && run[plan.nLoadable] + windowPixels <= image.GetWidth())
            ++plan.nLoadable;
    }

    CRowPool::RunRows(height, int64_t(width) * int64_t(sizeof(uint32_t)),
                      [&plan](int32_t begin, int32_t end) { DrawRows(plan, begin, end); });
}
