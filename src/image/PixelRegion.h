#pragma once

#include "image/Geometry.h"

#include <cstdint>
#include <vector>

// A set of pixels of a width x height image, kept as sorted, disjoint
// half-open spans [x0, x1) per row. Used to limit composites to a selection.
//
// A polygon region follows the even-odd rule and contains pixel (x, y) when
// the pixel's centre (x + 0.5, y + 0.5) lies inside the polygon. Vertices have
// integer coordinates, so a centre never falls on a vertex or on a horizontal
// edge; a centre exactly on a slanted or vertical edge belongs to the region
// when that edge bounds the inside on its left, and not when it bounds it on
// its right. Two polygons that share an edge therefore never both claim a pixel.
class CPixelRegion {
public:
    struct CSpan {
        int32_t x0;
        int32_t x1;
    };

    CPixelRegion() = default;
    static CPixelRegion FromRect(const CRect& rect, int32_t width, int32_t height);
    static CPixelRegion FromPolygon(const CPoint* points, int32_t count, int32_t width, int32_t height);

    int32_t GetWidth() const { return m_nWidth; }
    int32_t GetHeight() const { return m_nHeight; }
    bool Contains(int32_t x, int32_t y) const;
    // Spans of row y (0 <= y < height); empty outside the image.
    const std::vector<CSpan>& RowSpans(int32_t y) const;
    bool IsEmpty() const;

private:
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    std::vector<std::vector<CSpan>> m_rows;
};
