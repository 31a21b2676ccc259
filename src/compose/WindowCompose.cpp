#include "compose/WindowCompose.h"

#include "compose/ColorRange.h"
#include "image/CodePath.h"
#include "image/PixelRegion.h"
#include "image/RowPool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <span>

#if defined(__x86_64__)
#include <immintrin.h>
#define QUORREL_HAVE_SIMD_KERNELS 1
#endif

namespace {

// Gathered images kept by the calling thread from call to call: the preview
// asks for the same pixels on every mouse move.
struct CGatheredImages {
    std::unique_ptr<CImageBuffer> pTarget, pReference, pSource;
};

// An image of w x h from the slot, reused when it has that size; null when memory is short.
CImageBuffer* Sized(std::unique_ptr<CImageBuffer>& slot, int32_t w, int32_t h)
{
    if (!slot || slot->GetWidth() != w || slot->GetHeight() != h) {
        slot.reset();
        slot = CImageBuffer::CreateBlankImage(w, h);
    }
    return slot.get();
}

// A run of consecutive image columns [x0, x1) that sits at column g of the gathered image.
struct CRun {
    int32_t x0, x1, g;
};

// The image coordinates within margin of the asked ones (inside 0 .. extent),
// ascending, as runs.
std::vector<CRun> Gathered(std::span<const int32_t> asked, int64_t margin, int32_t extent)
{
    std::vector<CRun> runs;
    int32_t g = 0;
    for (int32_t c : asked) {
        if (c < 0 || c >= extent)
            continue;
        const auto x0 = static_cast<int32_t>(std::max<int64_t>(c - margin, 0));
        const auto x1 = static_cast<int32_t>(std::min<int64_t>(c + margin + 1, extent));
        if (!runs.empty() && x0 <= runs.back().x1) {
            g += std::max(x1 - runs.back().x1, 0);
            runs.back().x1 = std::max(runs.back().x1, x1);
            continue;
        }
        runs.push_back({x0, x1, g});
        g += x1 - x0;
    }
    return runs;
}

int32_t GatheredCount(const std::vector<CRun>& runs)
{
    return runs.empty() ? 0 : runs.back().g + runs.back().x1 - runs.back().x0;
}

// How the gathered columns are copied from an image row: as runs, or, when
// most runs are single columns (zooms below 100), pixel by pixel from a table
// of image columns, which spares the run bookkeeping per pixel.
struct CColumnGather {
    std::vector<CRun> runs;
    std::vector<int32_t> columns; // image column of each gathered column, when used
};

CColumnGather PlanColumnGather(std::vector<CRun> runs)
{
    CColumnGather plan;
    const int32_t count = GatheredCount(runs);
    if (int64_t(count) < 2 * int64_t(runs.size())) {
        plan.columns.reserve(size_t(count));
        for (const CRun& run : runs)
            for (int32_t x = run.x0; x < run.x1; ++x)
                plan.columns.push_back(x);
    }
    plan.runs = std::move(runs);
    return plan;
}

// out[i] = in[columns[i]] for count pixels.
void GatherPixels(uint8_t* out, const uint8_t* in, const int32_t* columns, int32_t count)
{
    for (int32_t g = 0; g < count; ++g)
        std::memcpy(out + size_t(g) * 4, in + size_t(columns[g]) * 4, 4);
}

#ifdef QUORREL_HAVE_SIMD_KERNELS
// The same, eight pixels at a time where their columns lie within 32 pixels of
// the first and those 32 pixels inside the row (inWidth pixels): four
// sequential loads and a lane permutation each, which reads memory in runs
// rather than pixel by pixel. Columns rise.
__attribute__((target("avx2"))) void GatherPixelsAvx2(uint8_t* out, const uint8_t* in, const int32_t* columns,
                                                      int32_t count, int32_t inWidth)
{
    constexpr int32_t kBlock = 8, kWindow = 32;
    const auto* src = reinterpret_cast<const int32_t*>(in);
    int32_t g = 0;
    for (; g + kBlock <= count; g += kBlock) {
        const int32_t first = columns[g];
        if (columns[g + kBlock - 1] - first >= kWindow || first > inWidth - kWindow)
            break;
        const __m256i offset = _mm256_sub_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + g)), _mm256_set1_epi32(first));
        const int32_t* window = src + first;
        __m256i pixels =
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(window)), offset);
        for (int32_t k = 1; k < kWindow / kBlock; ++k) {
            const __m256i more = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(window + k * kBlock)), offset);
            const __m256i fromMore = _mm256_cmpgt_epi32(offset, _mm256_set1_epi32(k * kBlock - 1));
            pixels = _mm256_blendv_epi8(pixels, more, fromMore);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(g) * 4), pixels);
    }
    _mm256_zeroupper();
    GatherPixels(out + size_t(g) * 4, in, columns + g, count - g);
}
#endif

// Gathered row gy of dst from image row y of src, columns cut at dst's width.
void GatherRow(CImageBuffer& dst, int32_t gy, const CImageBuffer& src, int32_t y, const CColumnGather& plan)
{
    uint8_t* out = dst.GetRow(gy);
    const uint8_t* in = src.GetRow(y);
    const int32_t width = dst.GetWidth();
    if (!plan.columns.empty()) {
        const int32_t count = std::min<int32_t>(width, static_cast<int32_t>(plan.columns.size()));
#ifdef QUORREL_HAVE_SIMD_KERNELS
        if (ActiveCodePath() == ECodePath::Avx2) {
            GatherPixelsAvx2(out, in, plan.columns.data(), count, src.GetWidth());
            return;
        }
#endif
        GatherPixels(out, in, plan.columns.data(), count);
        return;
    }
    for (const CRun& run : plan.runs) {
        if (run.g >= width)
            break;
        const int32_t n = std::min(run.x1 - run.x0, width - run.g);
        std::memcpy(out + size_t(run.g) * 4, in + size_t(run.x0) * 4, size_t(n) * 4);
    }
}

// Where image coordinate c sits in the gathered image (c is among the gathered).
int32_t GatheredIndex(const std::vector<CRun>& runs, int32_t c)
{
    auto it =
        std::upper_bound(runs.begin(), runs.end(), c, [](int32_t v, const CRun& run) { return v < run.x0; });
    --it;
    return it->g + (c - it->x0);
}

// Rows composed together: their gathered images take a few hundred kilobytes.
constexpr size_t kBandRows = 16;

// The arguments of one ComposeColorRangeAtPixels call.
struct CComposeAtPixels {
    CImageBuffer& target;
    const CImageBuffer& base;
    const CImageBuffer& reference;
    const CImageBuffer& source;
    int32_t red, green, blue, toleranceRed, toleranceGreen, toleranceBlue, blendLevel, edgeSize;
    const CPixelRegion* pSelection;
};

// The asked columns inside the image and where each sits in the gathered image.
struct CAskedColumns {
    std::vector<int32_t> columns, gathered;
};

// Composes the asked pixels of rows (inside the image, ascending) through
// gathered images of those rows and their margin.
bool ComposeBand(const CComposeAtPixels& in, const CColumnGather& gather, const CAskedColumns& asked,
                 std::span<const int32_t> rows, int64_t margin)
{
    const int32_t w = in.target.GetWidth();
    const int32_t h = in.target.GetHeight();
    const std::vector<CRun>& across = gather.runs;
    const std::vector<CRun> down = Gathered(rows, margin, h);
    const int32_t gw = GatheredCount(across);
    const int32_t gh = GatheredCount(down);
    if (gw == 0 || gh == 0)
        return true;
    // The source covers a leading part of the gathered columns and rows, as of the image's.
    int32_t sw = 0, sh = 0;
    for (const CRun& run : across)
        sw += std::clamp(in.source.GetWidth() - run.x0, 0, run.x1 - run.x0);
    for (const CRun& run : down)
        sh += std::clamp(in.source.GetHeight() - run.x0, 0, run.x1 - run.x0);
    // A reference of another size makes the composite change nothing.
    const bool bComposes = in.reference.GetWidth() == w && in.reference.GetHeight() == h && sw > 0 && sh > 0;

    thread_local CGatheredImages gathered;
    CImageBuffer* pTarget = Sized(gathered.pTarget, gw, gh);
    if (!pTarget)
        return false;
    CImageBuffer* pReference = bComposes ? Sized(gathered.pReference, gw, gh) : nullptr;
    CImageBuffer* pSource = bComposes ? Sized(gathered.pSource, sw, sh) : nullptr;
    if (bComposes && (!pReference || !pSource))
        return false;
    // The three images row by row, so that their rows are read side by side.
    for (const CRun& run : down)
        for (int32_t y = run.x0; y < run.x1; ++y) {
            const int32_t gy = run.g + (y - run.x0);
            GatherRow(*pTarget, gy, in.base, y, gather);
            if (!bComposes)
                continue;
            GatherRow(*pReference, gy, in.reference, y, gather);
            if (gy < sh)
                GatherRow(*pSource, gy, in.source, y, gather);
        }
    if (bComposes) {
        if (!ComposeColorRange(*pTarget, *pReference, *pSource, in.red, in.green, in.blue, in.toleranceRed,
                               in.toleranceGreen, in.toleranceBlue, in.blendLevel, in.edgeSize))
            return false;
    }
    // The asked pixels take the gathered composite; with a selection, only
    // those inside it, the others base's bytes.
    const CPixelRegion* pSelection = in.pSelection;
    for (int32_t y : rows) {
        const uint8_t* composed = pTarget->GetRow(GatheredIndex(down, y));
        const uint8_t* kept = in.base.GetRow(y);
        uint8_t* to = in.target.GetRow(y);
        if (!pSelection) {
            for (size_t i = 0; i < asked.columns.size(); ++i)
                std::memcpy(to + size_t(asked.columns[i]) * 4, composed + size_t(asked.gathered[i]) * 4, 4);
            continue;
        }
        const std::vector<CPixelRegion::CSpan>* pSpans =
            y < pSelection->GetHeight() ? &pSelection->RowSpans(y) : nullptr;
        size_t span = 0;
        for (size_t i = 0; i < asked.columns.size(); ++i) {
            const int32_t x = asked.columns[i];
            bool selected = false;
            if (pSpans) {
                while (span < pSpans->size() && (*pSpans)[span].x1 <= x)
                    ++span;
                selected = span < pSpans->size() && (*pSpans)[span].x0 <= x;
            }
            const uint8_t* pixel = selected ? composed + size_t(asked.gathered[i]) * 4 : kept + size_t(x) * 4;
            std::memcpy(to + size_t(x) * 4, pixel, 4);
        }
    }
    return true;
}

} // namespace

int32_t ComposeWindowMargin(int32_t edgeSize)
{
    // A block of side e reaches e / 2 pixels beyond its seam pixel (never more
    // on the other side), whose seam test looks one pixel further.
    return edgeSize < 1 ? 0 : edgeSize / 2 + 1;
}

bool ComposeColorRangeAtPixels(CImageBuffer& target, const CImageBuffer& base, const CImageBuffer& reference,
                               const CImageBuffer& source, int32_t red, int32_t green, int32_t blue,
                               int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue,
                               int32_t blendLevel, int32_t edgeSize, const std::vector<int32_t>& columns,
                               const std::vector<int32_t>& rows, const CPixelRegion* pSelection)
{
    const int32_t w = target.GetWidth();
    const int32_t h = target.GetHeight();
    if (base.GetWidth() != w || base.GetHeight() != h)
        return false;
    const CComposeAtPixels compose{target,     base,     reference,    source,         red,
                                   green,      blue,     toleranceRed, toleranceGreen, toleranceBlue,
                                   blendLevel, edgeSize, pSelection};
    const int64_t margin = ComposeWindowMargin(edgeSize);
    const CColumnGather gather = PlanColumnGather(Gathered(columns, margin, w));
    if (GatheredCount(gather.runs) == 0)
        return true;
    CAskedColumns asked;
    for (int32_t x : columns)
        if (x >= 0 && x < w) {
            asked.columns.push_back(x);
            asked.gathered.push_back(GatheredIndex(gather.runs, x));
        }
    // A band of rows at a time, so that its gathered images stay in the cache
    // from the gathering to the composite to the copy into target. Bands write
    // only their own rows of target, so the cores share them.
    std::vector<int32_t> inside;
    inside.reserve(rows.size());
    for (int32_t y : rows)
        if (y >= 0 && y < h)
            inside.push_back(y);
    const auto bands = static_cast<int32_t>((inside.size() + kBandRows - 1) / kBandRows);
    const int64_t bandWork = int64_t(GatheredCount(gather.runs)) * int64_t(kBandRows + 2 * margin) * 12;
    std::atomic<bool> failed{false};
    CRowPool::RunRows(bands, bandWork, [&](int32_t begin, int32_t end) {
        for (int32_t band = begin; band < end && !failed.load(std::memory_order_relaxed); ++band) {
            const size_t first = size_t(band) * kBandRows;
            const size_t count = std::min(kBandRows, inside.size() - first);
            if (!ComposeBand(compose, gather, asked, std::span(inside).subspan(first, count), margin))
                failed = true;
        }
    });
    return !failed;
}

bool ComposeColorRangeInWindow(CImageBuffer& target, const CImageBuffer& base, const CImageBuffer& reference,
                               const CImageBuffer& source, int32_t red, int32_t green, int32_t blue,
                               int32_t toleranceRed, int32_t toleranceGreen, int32_t toleranceBlue,
                               int32_t blendLevel, int32_t edgeSize, const CRect& window,
                               const CPixelRegion* pSelection)
{
    auto range = [](int32_t from, int32_t to, int32_t extent) {
        std::vector<int32_t> values;
        for (int32_t v = std::max(from, 0); v < std::min(to, extent); ++v)
            values.push_back(v);
        return values;
    };
    return ComposeColorRangeAtPixels(target, base, reference, source, red, green, blue, toleranceRed,
                                     toleranceGreen, toleranceBlue, blendLevel, edgeSize,
                                     range(window.left, window.right, target.GetWidth()),
                                     range(window.top, window.bottom, target.GetHeight()), pSelection);
}
