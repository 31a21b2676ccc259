#include "image/PixelRegion.h"

#include <algorithm>

namespace {

const std::vector<CPixelRegion::CSpan> kNoSpans;

// floor(n / d) and ceil(n / d) for d > 0 in 128-bit arithmetic.
__int128 FloorDiv(__int128 n, __int128 d)
{
    __int128 q = n / d;
    if ((n % d != 0) && (n < 0))
        --q;
    return q;
}

__int128 CeilDiv(__int128 n, __int128 d) { return -FloorDiv(-n, d); }

}  // namespace

CPixelRegion CPixelRegion::FromRect(const CRect& rect, int32_t width, int32_t height)
{
    CPixelRegion region;
    region.m_nWidth = std::max(width, 0);
    region.m_nHeight = std::max(height, 0);
    region.m_rows.resize(static_cast<size_t>(region.m_nHeight));
    const int32_t x0 = std::clamp(rect.left, 0, region.m_nWidth);
    const int32_t x1 = std::clamp(rect.right, 0, region.m_nWidth);
    const int32_t y0 = std::clamp(rect.top, 0, region.m_nHeight);
    const int32_t y1 = std::clamp(rect.bottom, 0, region.m_nHeight);
    if (x0 < x1)
        for (int32_t y = y0; y < y1; ++y)
            region.m_rows[static_cast<size_t>(y)].push_back({x0, x1});
    return region;
}

CPixelRegion CPixelRegion::FromPolygon(const CPoint* points, int32_t count, int32_t width, int32_t height)
{
    CPixelRegion region;
    region.m_nWidth = std::max(width, 0);
    region.m_nHeight = std::max(height, 0);
    region.m_rows.resize(static_cast<size_t>(region.m_nHeight));
    if (!points || count < 3)
        return region;

    // Per scan line through the pixel centres (y + 0.5), work in doubled
    // coordinates so that the centre line 2y + 1 is odd and vertices are even.
    // An edge crosses the line when it spans it; the crossing at x-coordinate c
    // makes pixel x "right of it" when x + 0.5 >= c, i.e. x >= ceil(c - 0.5).
    std::vector<int64_t> crossings;
    for (int32_t y = 0; y < region.m_nHeight; ++y) {
        crossings.clear();
        const __int128 line2 = __int128(2) * y + 1;
        for (int32_t i = 0; i < count; ++i) {
            const CPoint& a = points[i];
            const CPoint& b = points[(i + 1) % count];
            if (a.y == b.y)
                continue;
            const CPoint& lo = a.y < b.y ? a : b;
            const CPoint& hi = a.y < b.y ? b : a;
            if (line2 < __int128(2) * lo.y || line2 > __int128(2) * hi.y)
                continue;
            // Doubled crossing: 2c = 2*lo.x + (line2 - 2*lo.y) * (hi.x - lo.x) / (hi.y - lo.y)
            const __int128 d = __int128(hi.y) - lo.y;
            const __int128 n = __int128(2) * lo.x * d + (line2 - __int128(2) * lo.y) * (__int128(hi.x) - lo.x);
            // first pixel x with 2x + 1 >= 2c  <=>  x >= (2c - 1) / 2 = (n - d) / (2d)
            const __int128 first = CeilDiv(n - d, 2 * d);
            const __int128 clamped = std::clamp<__int128>(first, -1, __int128(region.m_nWidth) + 1);
            crossings.push_back(static_cast<int64_t>(clamped));
        }
        std::sort(crossings.begin(), crossings.end());
        auto& spans = region.m_rows[static_cast<size_t>(y)];
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            const int32_t x0 = static_cast<int32_t>(std::clamp<int64_t>(crossings[k], 0, region.m_nWidth));
            const int32_t x1 = static_cast<int32_t>(std::clamp<int64_t>(crossings[k + 1], 0, region.m_nWidth));
            if (x0 >= x1)
                continue;
            if (!spans.empty() && spans.back().x1 >= x0)
                spans.back().x1 = std::max(spans.back().x1, x1);
            else
                spans.push_back({x0, x1});
        }
    }
    return region;
}

bool CPixelRegion::Contains(int32_t x, int32_t y) const
{
    for (const CSpan& span : RowSpans(y))
        if (x >= span.x0 && x < span.x1)
            return true;
    return false;
}

const std::vector<CPixelRegion::CSpan>& CPixelRegion::RowSpans(int32_t y) const
{
    if (y < 0 || y >= m_nHeight)
        return kNoSpans;
    return m_rows[static_cast<size_t>(y)];
}

bool CPixelRegion::IsEmpty() const
{
    return std::all_of(m_rows.begin(), m_rows.end(), [](const auto& row) { return row.empty(); });
}
