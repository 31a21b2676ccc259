#include "image/PixelRegion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using Polygon = std::vector<CPoint>;

// The documented rule, decided per pixel: the centre (x + 0.5, y + 0.5) is
// inside when an odd number of edges cross its row at or left of it. An edge
// through the centre counts, so a centre on an edge that bounds the inside on
// its left is in, one on an edge that bounds it on its right is out.
bool CentreInside(const Polygon& polygon, int32_t x, int32_t y)
{
    bool inside = false;
    const size_t n = polygon.size();
    for (size_t i = 0; i < n; ++i) {
        const CPoint& a = polygon[i];
        const CPoint& b = polygon[(i + 1) % n];
        const CPoint& lo = a.y < b.y ? a : b;
        const CPoint& hi = a.y < b.y ? b : a;
        // Doubled coordinates: the centre row 2y + 1 never meets a vertex.
        const __int128 row = __int128(2) * y + 1;
        if (a.y == b.y || row < __int128(2) * lo.y || row > __int128(2) * hi.y)
            continue;
        // crossing 2c = 2 lo.x + (row - 2 lo.y) (hi.x - lo.x) / d <= 2x + 1, times d > 0
        const __int128 d = __int128(hi.y) - lo.y;
        const __int128 twiceCrossingTimesD =
            __int128(2) * lo.x * d + (row - __int128(2) * lo.y) * (__int128(hi.x) - lo.x);
        if (twiceCrossingTimesD <= (__int128(2) * x + 1) * d)
            inside = !inside;
    }
    return inside;
}

// Spans sorted, disjoint, not touching, inside the image; rows outside empty.
void ExpectWellFormed(const CPixelRegion& region)
{
    for (int32_t y = 0; y < region.GetHeight(); ++y) {
        int32_t end = -1;
        for (const CPixelRegion::CSpan& span : region.RowSpans(y)) {
            EXPECT_LT(span.x0, span.x1) << "row " << y;
            EXPECT_GE(span.x0, 0) << "row " << y;
            EXPECT_LE(span.x1, region.GetWidth()) << "row " << y;
            EXPECT_GT(span.x0, end) << "row " << y;
            end = span.x1;
        }
    }
    for (int32_t y : {-1, region.GetHeight(), INT32_MIN, INT32_MAX})
        EXPECT_TRUE(region.RowSpans(y).empty());
}

// Number of pixels where the region and the rule disagree (first few reported).
int Mismatches(const CPixelRegion& region, const Polygon& polygon)
{
    int count = 0;
    for (int32_t y = 0; y < region.GetHeight(); ++y)
        for (int32_t x = 0; x < region.GetWidth(); ++x)
            if (region.Contains(x, y) != CentreInside(polygon, x, y) && ++count <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " region " << region.Contains(x, y);
    return count;
}

CPixelRegion Region(const Polygon& polygon, int32_t width, int32_t height)
{
    return CPixelRegion::FromPolygon(polygon.data(), int32_t(polygon.size()), width, height);
}

} // namespace

TEST(PixelRegion, RectanglesAreClippedToTheImage)
{
    constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
    const CRect rects[] = {
        {2, 3, 7, 5},     {-4, -2, 3, 4},     {8, 6, 30, 40},     {0, 0, 12, 9},  {5, 5, 6, 6},
        {5, 5, 5, 8},     {7, 2, 3, 6},       {12, 0, 20, 9},     {0, 9, 12, 20}, {kMin, kMin, kMax, kMax},
        {kMin, 3, -1, 5}, {kMax, 0, kMin, 9}, {3, kMin, 4, kMax}, {-1, -1, 0, 0},
    };
    for (const CRect& r : rects) {
        SCOPED_TRACE(testing::Message() << r.left << "," << r.top << " .. " << r.right << "," << r.bottom);
        const CPixelRegion region = CPixelRegion::FromRect(r, 12, 9);
        ExpectWellFormed(region);
        bool any = false;
        for (int32_t y = -2; y < 11; ++y)
            for (int32_t x = -2; x < 14; ++x) {
                const bool inImage = x >= 0 && x < 12 && y >= 0 && y < 9;
                const bool expected = inImage && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                EXPECT_EQ(region.Contains(x, y), expected) << x << "," << y;
                any |= expected;
            }
        EXPECT_EQ(region.IsEmpty(), !any);
    }
    // A one-column selection.
    const CPixelRegion column = CPixelRegion::FromRect({4, 0, 5, 9}, 12, 9);
    for (int32_t y = 0; y < 9; ++y) {
        ASSERT_EQ(column.RowSpans(y).size(), 1u);
        EXPECT_EQ(column.RowSpans(y)[0].x0, 4);
        EXPECT_EQ(column.RowSpans(y)[0].x1, 5);
    }
    // No image, no pixels.
    EXPECT_TRUE(CPixelRegion::FromRect({0, 0, 5, 5}, 0, 5).IsEmpty());
    EXPECT_TRUE(CPixelRegion::FromRect({0, 0, 5, 5}, -3, -3).IsEmpty());
    EXPECT_EQ(CPixelRegion::FromRect({0, 0, 5, 5}, -3, -3).GetHeight(), 0);
}

TEST(PixelRegion, PolygonFollowsTheCentreRule)
{
    // Axis-aligned square: exactly its 4 x 4 pixels.
    const CPixelRegion square = Region({{1, 1}, {5, 1}, {5, 5}, {1, 5}}, 8, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(square.Contains(x, y), x >= 1 && x < 5 && y >= 1 && y < 5) << x << "," << y;

    // The diagonal x = y runs through the centres of the pixels (k, k). In each
    // row it is the left boundary of the triangle right of it, which owns those
    // pixels, and the right boundary of the triangle left of it, which does not.
    const CPixelRegion right = Region({{0, 0}, {8, 0}, {8, 8}}, 8, 8);
    const CPixelRegion left = Region({{0, 0}, {8, 8}, {0, 8}}, 8, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(right.Contains(x, y), x >= y) << x << "," << y;
            EXPECT_EQ(left.Contains(x, y), x < y) << x << "," << y;
        }
    // Vertex order does not matter.
    const CPixelRegion reversed = Region({{8, 8}, {8, 0}, {0, 0}}, 8, 8);
    for (int32_t y = 0; y < 8; ++y)
        EXPECT_EQ(reversed.RowSpans(y).size(), right.RowSpans(y).size());
    EXPECT_EQ(Mismatches(reversed, {{0, 0}, {8, 0}, {8, 8}}), 0);

    // Fewer than three points, or none, give nothing.
    const CPoint two[] = {{0, 0}, {5, 5}};
    EXPECT_TRUE(CPixelRegion::FromPolygon(two, 2, 8, 8).IsEmpty());
    EXPECT_TRUE(CPixelRegion::FromPolygon(nullptr, 3, 8, 8).IsEmpty());
    EXPECT_TRUE(CPixelRegion::FromPolygon(two, -1, 8, 8).IsEmpty());
    EXPECT_TRUE(Region({{0, 0}, {5, 5}, {2, 2}}, 8, 8).IsEmpty()); // no area
}

TEST(PixelRegion, EvenOddLeavesTheStarsInnerPentagonOut)
{
    // Pentagram drawn in one stroke through every second vertex of a pentagon.
    Polygon pentagon;
    for (int k = 0; k < 5; ++k) {
        const double angle = -std::numbers::pi / 2 + k * 2 * std::numbers::pi / 5;
        pentagon.push_back({int32_t(std::lround(50 + 45 * std::cos(angle))),
                            int32_t(std::lround(50 + 45 * std::sin(angle)))});
    }
    const Polygon star = {pentagon[0], pentagon[2], pentagon[4], pentagon[1], pentagon[3]};
    const CPixelRegion region = Region(star, 100, 100);
    ExpectWellFormed(region);
    EXPECT_EQ(Mismatches(region, star), 0);
    EXPECT_FALSE(region.Contains(50, 50)); // the centre is covered twice
    EXPECT_FALSE(region.Contains(50, 45));
    EXPECT_TRUE(region.Contains(50, 10)); // the top tip
    EXPECT_TRUE(region.Contains(12, 38)); // the left tip

    // Bow-tie: a left and a right triangle meeting at (10, 10).
    const Polygon bowTie = {{0, 0}, {20, 20}, {20, 0}, {0, 20}};
    const CPixelRegion tie = Region(bowTie, 24, 24);
    ExpectWellFormed(tie);
    EXPECT_EQ(Mismatches(tie, bowTie), 0);
    EXPECT_TRUE(tie.Contains(3, 10));
    EXPECT_TRUE(tie.Contains(16, 10));
    EXPECT_FALSE(tie.Contains(10, 3));
    EXPECT_FALSE(tie.Contains(10, 16));

    // A doubled loop cancels itself.
    const Polygon twice = {{2, 2}, {12, 2}, {12, 12}, {2, 12}, {2, 2}, {12, 2}, {12, 12}, {2, 12}};
    EXPECT_TRUE(Region(twice, 16, 16).IsEmpty());
}

// A fan of triangles around an inner point tiles a convex polygon: the
// triangles share their edges, several of them through pixel centres, and
// every pixel of the polygon must belong to exactly one triangle.
TEST(PixelRegion, PolygonsSharingEdgesClaimEachPixelOnce)
{
    const std::pair<Polygon, CPoint> fans[] = {
        {{{0, 0}, {40, 0}, {40, 40}, {0, 40}}, {20, 20}},
        {{{3, 1}, {37, 5}, {41, 29}, {20, 44}, {1, 33}}, {21, 21}},
        {{{10, 2}, {30, 2}, {44, 16}, {44, 30}, {30, 44}, {10, 44}, {2, 30}, {2, 16}}, {23, 23}},
        {{{0, 0}, {45, 3}, {4, 45}}, {16, 16}},
    };
    for (const auto& [outline, centre] : fans) {
        const CPixelRegion whole = Region(outline, 48, 48);
        std::vector<CPixelRegion> parts;
        for (size_t i = 0; i < outline.size(); ++i)
            parts.push_back(Region({centre, outline[i], outline[(i + 1) % outline.size()]}, 48, 48));
        int onEdge = 0;
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 48; ++x) {
                int claims = 0;
                for (const CPixelRegion& part : parts)
                    claims += part.Contains(x, y);
                EXPECT_EQ(claims, whole.Contains(x, y) ? 1 : 0) << x << "," << y;
                // Count centres lying on an inner edge, so the case is really met.
                for (const CPoint& v : outline) {
                    const int64_t cross = (int64_t(v.x) - centre.x) * (2 * y + 1 - 2 * centre.y) -
                                          (int64_t(v.y) - centre.y) * (2 * x + 1 - 2 * centre.x);
                    onEdge += cross == 0 && whole.Contains(x, y);
                }
            }
        if (outline.size() == 4) {
            EXPECT_GT(onEdge, 0);
        }
    }

    // Random polygons split by a random line through two vertices.
    std::mt19937 rng(8);
    for (int round = 0; round < 200; ++round) {
        // A convex polygon from sorted random angles, checked for convexity.
        Polygon outline;
        std::vector<double> angles;
        for (int k = 0; k < 6; ++k)
            angles.push_back(std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(rng));
        std::sort(angles.begin(), angles.end());
        for (double a : angles)
            outline.push_back(
                {int32_t(std::lround(20 + 22 * std::cos(a))), int32_t(std::lround(20 + 22 * std::sin(a)))});
        bool convex = true;
        for (size_t i = 0; i < outline.size(); ++i) {
            const CPoint& a = outline[i];
            const CPoint& b = outline[(i + 1) % outline.size()];
            const CPoint& c = outline[(i + 2) % outline.size()];
            convex &= int64_t(b.x - a.x) * (c.y - b.y) - int64_t(b.y - a.y) * (c.x - b.x) > 0;
        }
        if (!convex)
            continue;
        const size_t cut = 2 + rng() % 3;
        const Polygon first(outline.begin(), outline.begin() + long(cut) + 1);
        Polygon second(outline.begin() + long(cut), outline.end());
        second.push_back(outline[0]);
        const CPixelRegion whole = Region(outline, 44, 44), a = Region(first, 44, 44),
                           b = Region(second, 44, 44);
        for (int32_t y = 0; y < 44; ++y)
            for (int32_t x = 0; x < 44; ++x)
                ASSERT_EQ(a.Contains(x, y) + b.Contains(x, y), whole.Contains(x, y) ? 1 : 0)
                    << "round " << round << " pixel " << x << "," << y;
    }
}

TEST(PixelRegion, RandomPolygonsMatchTheRule)
{
    std::mt19937 rng(9);
    for (int round = 0; round < 100; ++round) {
        Polygon polygon(3 + rng() % 10);
        for (CPoint& p : polygon)
            p = {int32_t(rng() % 50) - 5, int32_t(rng() % 40) - 5};
        const CPixelRegion region = Region(polygon, 40, 30);
        ExpectWellFormed(region);
        ASSERT_EQ(Mismatches(region, polygon), 0) << "round " << round;
    }
}

TEST(PixelRegion, FarOffAndExtremeVertices)
{
    constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
    const Polygon polygons[] = {
        {{kMin, kMin}, {kMax, 0}, {kMin, kMax}},                  // covers the image
        {{kMin, kMin}, {kMax, kMin}, {kMax, kMax}, {kMin, kMax}}, // the whole plane, nearly
        {{0, kMin}, {1, kMax}, {kMax, kMax}, {kMax, kMin}},       // steep edges across the image
        {{kMin, 3}, {kMax, 4}, {kMax, 9}, {kMin, 8}},             // flat, thin band
        {{kMin, kMin}, {kMin + 5, kMin}, {kMin, kMin + 5}},       // far away
        {{kMax, kMax}, {kMax - 5, kMax}, {kMax, kMax - 5}},       // far away
        {{kMin, 0}, {kMax, 10}, {kMin, 20}, {kMax, 30}},          // self-intersecting, huge
        {{-1000000, -7}, {1000000, 17}, {-999999, 17}},
    };
    for (const Polygon& polygon : polygons) {
        SCOPED_TRACE(testing::Message()
                     << polygon[0].x << "," << polygon[0].y << " " << polygon[1].x << "," << polygon[1].y);
        const CPixelRegion region = Region(polygon, 23, 17);
        ExpectWellFormed(region);
        EXPECT_EQ(Mismatches(region, polygon), 0);
    }
    EXPECT_FALSE(Region(polygons[0], 23, 17).IsEmpty());
    EXPECT_TRUE(Region(polygons[4], 23, 17).IsEmpty());
}
