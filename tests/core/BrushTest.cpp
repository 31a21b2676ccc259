/*
 * Checks two in-place drawing calls: StampBrush, which mixes a source image into a target under a
 * brush of weights, and StrokeBrush, which repeats that stamp along a line. The small tests work
 * the expected pixels out by arithmetic or from listed positions; the larger ones play the same
 * calls on a copy of the target through namespace reference and compare bytes. The result of one
 * stamp is the input of the next, so both sides must start from equal targets and see the same
 * stamps in the same order. Random images come from generators with fixed seeds, so a failing case
 * can be run again.
 */
#include "compose/Brush.h"

#include "CodePathTest.h"
#include "TestImages.h"
#include "reference/BrushReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

using Positions = std::vector<std::pair<int64_t, int64_t>>;

// The colour is packed with blue in the low byte, then green, then red: 0xFA2814 is blue 20, green
// 40, red 250. The caller owns the returned image.
std::unique_ptr<CImageBuffer> Image(int32_t width, int32_t height, uint32_t colour = 0)
{
    auto image = CImageBuffer::CreateBlankImage(width, height);
    image->Fill(colour);
    return image;
}

// Four bytes per pixel, in the order blue, green, red and a fourth byte that stamping must leave
// alone. The pointer goes into the image's own memory, so it is useful only while that image
// lives, and x and y must lie inside it.
const uint8_t* Pixel(const CImageBuffer& image, int x, int y)
{
    return image.GetRow(y) + x * 4;
}

// The 8 x 8 brush the editor starts with.
std::unique_ptr<CImageBuffer> DefaultBrush()
{
    // A weight of 255 keeps the target and 0 takes the source outright, so this brush paints fully
    // at its centre and not at all at its four corner pixels. The table reads the same mirrored
    // left to right or top to bottom, so a test that must notice a flipped brush needs other
    // weights.
    static const uint8_t values[8][8] = {
        {255, 251, 212, 188, 188, 212, 251, 255}, {251, 184, 144, 120, 120, 144, 184, 251},
        {212, 144, 78, 6, 6, 78, 144, 212},       {184, 118, 6, 0, 0, 6, 118, 184},
        {184, 118, 6, 0, 0, 6, 118, 184},         {212, 144, 78, 6, 6, 78, 144, 212},
        {251, 184, 144, 120, 120, 144, 184, 251}, {255, 251, 212, 188, 188, 212, 251, 255}};
    auto brush = Image(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            SetPixel(*brush, x, y, values[y][x], values[y][x], values[y][x]);
    return brush;
}

class BrushTest : public CCodePathTest {};

// A stroke's stamp positions, read back from a 1 x 1 brush of weight 128 over
// a white target and a black source: every stamp roughly halves a pixel.
Positions StampsOf(int32_t x, int32_t y, int32_t dx, int32_t dy)
{
    auto target = Image(32, 32, 0xFFFFFF);
    auto source = Image(32, 32, 0);
    // 0x800000 puts 128 in the red byte, so a white pixel falls to 128 after one stamp and 64
    // after two. Anything other than 255 therefore counts as stamped. A pixel hit twice is still
    // listed once, the order of the stamps is lost, and stamps outside the 32 x 32 target do not
    // appear.
    auto brush = Image(1, 1, 0x800000);
    StrokeBrush(*target, *source, *brush, x, y, dx, dy);
    Positions stamped;
    for (int py = 0; py < 32; ++py)
        for (int px = 0; px < 32; ++px)
            if (target->GetRed(px, py) != 255)
                stamped.push_back({px, py});
    return stamped;
}

void ExpectStampsAt(const CImageBuffer& original, const CImageBuffer& result, const CImageBuffer& source,
                    const CImageBuffer& brush, const Positions& positions)
{
    // Positions must be listed in the order the stroke visits them. Overlapping stamps mix into
    // each other's results, so replaying them in another order can give different bytes.
    auto expected = CImageBuffer::CreateCopy(original);
    for (const auto& [px, py] : positions)
        reference::StampBrush(*expected, source, brush, px, py);
    EXPECT_TRUE(SameBytes(*expected, result));
}

} // namespace

// Each colour byte becomes (target * weight + source * (255 - weight)) / 255, rounded down. With
// weight 128, red is (10 * 128 + 250 * 127) / 255 = 33030 / 255 = 129.5, so 129 is expected;
// rounding to nearest would give 130 and fail.
TEST_F(BrushTest, WeightIsTheBrushRedByte)
{
    struct Case {
        uint8_t weight;
        uint8_t expectBlue, expectGreen, expectRed;
    };
    // target (200, 100, 10), source (20, 40, 250); brush green and blue are noise
    const Case cases[] = {
        {255, 200, 100, 10},
        {0, 20, 40, 250},
        {128, (200 * 128 + 20 * 127) / 255, (100 * 128 + 40 * 127) / 255, (10 * 128 + 250 * 127) / 255},
        {1, (200 * 1 + 20 * 254) / 255, (100 * 1 + 40 * 254) / 255, (10 * 1 + 250 * 254) / 255},
    };
    ForEachCodePath([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(int(c.weight));
            // 11 pixels wide, so both the eight-pixel body and the tail run.
            auto target = Image(11, 2);
            auto source = Image(11, 2, 0xFA2814);
            auto brush = Image(11, 2);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 11; ++x) {
                    // The fourth byte differs in target, source and brush (77, 99, 5), so a copy
                    // from either of the others would show in the check below.
                    SetPixel(*target, x, y, 200, 100, 10, 77);
                    SetPixel(*source, x, y, 20, 40, 250, 99);
                    // Blue holds the opposite weight, so reading the weight from the wrong end of
                    // the pixel gives a visibly different mix for each case.
                    SetPixel(*brush, x, y, 255 - c.weight, 3, c.weight, 5);
                }
            StampBrush(*target, *source, *brush, 0, 0);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 11; ++x) {
                    const uint8_t* p = Pixel(*target, x, y);
                    EXPECT_EQ(p[0], c.expectBlue);
                    EXPECT_EQ(p[1], c.expectGreen);
                    EXPECT_EQ(p[2], c.expectRed);
                    EXPECT_EQ(p[3], 77) << "byte 3 is never written";
                }
        }
    });
}

// Every (target, source, weight) triple, against the plain division.
TEST_F(BrushTest, MixIsExactForEveryByteAndWeight)
{
    auto source = Image(256, 256);
    auto start = Image(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Together with the source line below, each channel meets all 65536 target and source
            // pairs. Blue pairs x with y and green pairs y with x. For red, the source 255 - x
            // fixes x, and x ^ y then runs through all 256 values as y does.
            SetPixel(*start, x, y, uint8_t(x), uint8_t(y), uint8_t(x ^ y), uint8_t(x + y));
            SetPixel(*source, x, y, uint8_t(y), uint8_t(x), uint8_t(255 - x), 0);
        }
    // One wide stamp runs the vector body; stamps one column wide run the
    // per-pixel remainder that follows it.
    const int32_t brushWidths[] = {256, 1};
    ForEachCodePath([&] {
        for (int32_t brushWidth : brushWidths) {
            SCOPED_TRACE(testing::Message() << "brush width " << brushWidth);
            auto target = Image(256, 256);
            auto brush = Image(brushWidth, 256);
            int failures = 0;
            // Stops after the first weight that fails. The count is shared by all channels and
            // byte 3, and at most four messages are printed for each brush width.
            for (int w = 0; w < 256 && failures == 0; ++w) {
                // The target has to be rewound for each weight, since the expected value assumes
                // exactly one mix from the start image.
                target->CopyFrom(*start, 0, 0, 0, 0, 256, 256);
                brush->Fill(uint32_t(w) << 16);
                // Steps by the brush width so that the stamps sit side by side without
                // overlapping: one stamp at width 256, 256 stamps at width 1. Each pixel is mixed
                // once either way.
                for (int32_t x = 0; x < 256; x += brushWidth)
                    StampBrush(*target, *source, *brush, x, 0);
                for (int y = 0; y < 256; ++y)
                    for (int x = 0; x < 256; ++x) {
                        const uint8_t* t = Pixel(*start, x, y);
                        const uint8_t* s = Pixel(*source, x, y);
                        const uint8_t* r = Pixel(*target, x, y);
                        for (int c = 0; c < 3; ++c)
                            if (r[c] != (t[c] * w + s[c] * (255 - w)) / 255 && ++failures < 5)
                                ADD_FAILURE() << "w " << w << " at " << x << "," << y << " channel " << c;
                        if (r[3] != t[3] && ++failures < 5)
                            ADD_FAILURE() << "byte 3 changed at " << x << "," << y;
                    }
            }
        }
    });
}

TEST_F(BrushTest, PartlyOutsideLeftAndTopKeepsAlignment)
{
    // Brush weights all different, so a shifted brush would show.
    auto brush = Image(6, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            SetPixel(*brush, x, y, 0, 0, uint8_t(10 * y + x + 7));
    ForEachCodePath([&] {
        auto target = Image(9, 9, 0xFFFFFF);
        auto source = Image(9, 9, 0);
        // Only brush columns 2..5 and rows 3..4 land on the target. Pixel (0, 0) must get brush
        // pixel (2, 3), whose weight is 30 + 2 + 7 = 39.
        StampBrush(*target, *source, *brush, -2, -3);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) {
                const int i = x + 2, j = y + 3;
                // White mixed with black leaves exactly the weight in the target, so the red byte
                // names the brush pixel that was used. The weights run from 7 to 52 and cannot be
                // mistaken for the untouched 255.
                const int expected = (i < 6 && j < 5) ? (255 * (10 * j + i + 7)) / 255 : 255;
                EXPECT_EQ(target->GetRed(x, y), expected) << x << "," << y;
            }
    });
}

TEST_F(BrushTest, CutAtRightBottomAndAtASmallerSource)
{
    ForEachCodePath([&] {
        // Target 10 x 10, source 6 x 7: a 4 x 4 stamp at (4, 5) reaches columns
        // 4..5 (source width) and rows 5..6 (source height) only.
        auto target = Image(10, 10, 0xFFFFFF);
        auto source = Image(6, 7, 0);
        // Weight 0 replaces the target with the black source, so each pixel is either 0 or 255 and
        // the edge of the stamped area is sharp.
        auto brush = Image(4, 4, 0);
        StampBrush(*target, *source, *brush, 4, 5);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(target->GetRed(x, y), (x >= 4 && x <= 5 && y >= 5 && y <= 6) ? 0 : 255)
                    << x << "," << y;

        // A stamp over the target's own right and bottom edge.
        auto small = Image(5, 4, 0xFFFFFF);
        // The source is larger than the target here, so only the target's size can cut the stamp:
        // columns 3..4 and rows 2..3 remain of the 4 x 4 brush.
        auto bigSource = Image(20, 20, 0);
        StampBrush(*small, *bigSource, *brush, 3, 2);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(small->GetRed(x, y), (x >= 3 && y >= 2) ? 0 : 255) << x << "," << y;
    });
}

// A stroke makes as many stamps as the larger of |dx| and |dy|, starting at (x, y) and leaving out
// the end point, so a zero stroke makes none. The shorter axis moves by the whole part of its
// share, rounded towards the start: for d (-4, -1) the share of y reaches only 3/4 on the last
// stamp, so y stays 20.
TEST_F(BrushTest, StrokeStampPositions)
{
    struct Case {
        int32_t x, y, dx, dy;
        Positions expected;
    };
    const Case cases[] = {
        {10, 10, 1, 0, {{10, 10}}},
        {10, 10, 0, -1, {{10, 10}}},
        {10, 10, 3, 3, {{10, 10}, {11, 11}, {12, 12}}},
        {10, 10, -3, 3, {{10, 10}, {9, 11}, {8, 12}}},
        {10, 10, 0, -5, {{10, 6}, {10, 7}, {10, 8}, {10, 9}, {10, 10}}},
        {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {0, 0, 1, 4, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
        {20, 20, -4, -1, {{17, 20}, {18, 20}, {19, 20}, {20, 20}}},
        {5, 5, 0, 0, {}},
    };
    ForEachCodePath([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " d " << c.dx << "," << c.dy);
            Positions expected = c.expected;
            // StampsOf lists positions row by row, left to right.
            std::sort(expected.begin(), expected.end(), [](auto& a, auto& b) {
                return std::pair(a.second, a.first) < std::pair(b.second, b.first);
            });
            EXPECT_EQ(StampsOf(c.x, c.y, c.dx, c.dy), expected);
        }
    });
}

TEST_F(BrushTest, OverlappingStampsAccumulate)
{
    ForEachCodePath([&] {
        auto brush = DefaultBrush();
        auto source = Image(16, 16, 0);
        auto target = Image(16, 16, 0xFFFFFF);
        // Pixel (4, 1) lies under brush pixels of weight 120, 120 and 144 as the
        // stamp moves right; each stamp takes it further towards black.
        std::vector<int> seen;
        // The stamp's left edge is at k, so pixel (4, 1) lies under brush column 4 - k of row 1.
        for (int k = 0; k < 3; ++k) {
            StampBrush(*target, *source, *brush, k, 0);
            seen.push_back(target->GetRed(4, 1));
        }
        // The division rounds down after each stamp, and the rounded value feeds the next: 255
        // becomes 120, then 14400 / 255 = 56, then 8064 / 255 = 31.
        EXPECT_EQ(seen, (std::vector<int>{(255 * 120) / 255, (120 * 120) / 255, (56 * 144) / 255}));

        // The stroke over the same three positions gives the same bytes.
        auto stroked = Image(16, 16, 0xFFFFFF);
        StrokeBrush(*stroked, *source, *brush, 0, 0, 3, 0);
        auto expected = Image(16, 16, 0xFFFFFF);
        for (int k = 0; k < 3; ++k)
            reference::StampBrush(*expected, *source, *brush, k, 0);
        EXPECT_TRUE(SameBytes(*stroked, *expected));
        EXPECT_TRUE(SameBytes(*stroked, *target));
    });
}

TEST_F(BrushTest, HostileStampPositionsChangeNothing)
{
    // -8 and 16 are the nearest positions at which an 8 x 8 brush misses a 16 x 16 image
    // completely. At the extremes, adding the brush size to INT32_MAX or negating INT32_MIN no
    // longer fits in 32 bits.
    const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -1000000, -8, 16, 1000000, INT32_MAX - 1, INT32_MAX};
    ForEachCodePath([&] {
        // Seeded inside the lambda so that each run of it starts from the same generator state.
        std::mt19937 rng(7);
        auto brush = RandomImage(8, 8, rng);
        auto source = RandomImage(16, 16, rng);
        auto target = RandomImage(16, 16, rng);
        auto original = CImageBuffer::CreateCopy(*target);
        for (int32_t x : values)
            for (int32_t y : values)
                StampBrush(*target, *source, *brush, x, y);
        // Mixed with an inside coordinate: still entirely outside on the other axis.
        for (int32_t v : values) {
            StampBrush(*target, *source, *brush, 3, v);
            StampBrush(*target, *source, *brush, v, 3);
        }
        EXPECT_TRUE(SameBytes(*target, *original));

        // Empty brush and a stroke with it.
        auto empty = CImageBuffer::CreateEmptyImage();
        StampBrush(*target, *source, *empty, 0, 0);
        StrokeBrush(*target, *source, *empty, 0, 0, 5, 5);
        EXPECT_TRUE(SameBytes(*target, *original));
    });
}

// Billions of literal steps, of which only the last few can touch the image:
// the stroke must skip the rest and still put those few exactly where the
// stepping puts them.
TEST_F(BrushTest, HostileStrokesSkipStampsOutsideAndKeepPositions)
{
    constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
    struct Case {
        int32_t x, y, dx, dy;
        Positions stamps; // the only stamps that reach the 16 x 16 image with an 8 x 8 brush
    };
    // Both ends are included, and the list runs downwards when from is greater than to, which
    // keeps it in stroke order as ExpectStampsAt needs. An 8-wide brush touches the image from -7
    // to 15, hence those limits in the cases.
    auto row = [](int64_t from, int64_t to, int64_t y) {
        Positions p;
        for (int64_t x = from; from <= to ? x <= to : x >= to; x += from <= to ? 1 : -1)
            p.push_back({x, y});
        return p;
    };
    auto transposed = [](Positions p) {
        for (auto& [a, b] : p)
            std::swap(a, b);
        return p;
    };
    auto diagonal = [](int64_t from, int64_t to) {
        Positions p;
        for (int64_t v = from; from <= to ? v <= to : v >= to; v += from <= to ? 1 : -1)
            p.push_back({v, v});
        return p;
    };
    // x_k = x + k for k < 2^31 - 1 ends at -2; y stays.
    // From INT32_MAX down 2^31 steps ends at 0; y = 3 + floor(7k / 2^31) = 9 there.
    // y major from INT32_MIN up to -2; x = 5 - floor(3k / (2^31 - 1)) = 3 there.
    const Case cases[] = {
        {kMin, 2, kMax, 0, row(-7, -2, 2)},
        {kMax, 3, kMin, 7, row(15, 0, 9)},
        {5, kMin, -3, kMax, transposed(row(-7, -2, 3))},
        {kMin, kMin, kMax, kMax, diagonal(-7, -2)},
        {kMax, kMax, kMin, kMin, diagonal(15, 0)},
        {100, kMin, kMax, kMax, {}},
        {kMax, kMax, kMax, kMax, {}},
        {kMin, kMin, kMin, kMin, {}},
        {kMin, kMax, kMin, kMin, {}},
    };
    ForEachCodePath([&] {
        std::mt19937 rng(11);
        auto brush = RandomImage(8, 8, rng);
        auto source = RandomImage(16, 16, rng);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " d " << c.dx << "," << c.dy);
            auto target = RandomImage(16, 16, rng);
            auto original = CImageBuffer::CreateCopy(*target);
            // Only the stroke is timed, not the replay. The limit is there to catch an
            // implementation that walks through some two billion positions one at a time.
            const auto start = std::chrono::steady_clock::now();
            StrokeBrush(*target, *source, *brush, c.x, c.y, c.dx, c.dy);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
            // The last four cases expect no change at all. Some move further away from the start;
            // {100, kMin, kMax, kMax} comes down to the image's rows but has long left its
            // columns.
            ExpectStampsAt(*original, *target, *source, *brush, c.stamps);
        }
    });
}

// Every short stroke around a small image, so that each way of entering and
// leaving it along either axis is compared with the literal stepping.
TEST_F(BrushTest, ShortStrokesAroundTheImageMatchTheLiteralStepping)
{
    std::mt19937 rng(3);
    auto brush = RandomImage(2, 3, rng);
    auto source = RandomImage(6, 5, rng);
    auto start = RandomImage(6, 5, rng);
    auto target = Image(6, 5);
    auto expected = Image(6, 5);
    int failures = 0;
    // The ranges reach far enough for the outermost starts to miss even with the longest stroke:
    // from x = -12 with dx = 9 the last stamp is at -4, while a 2-wide brush needs -1 to touch.
    // That makes 19 * 19 * 27 * 28 = 272916 strokes, so the images are kept small and reused.
    for (int32_t dy = -9; dy <= 9; ++dy)
        for (int32_t dx = -9; dx <= 9; ++dx)
            for (int32_t y = -12; y <= 14; ++y)
                for (int32_t x = -12; x <= 15; ++x) {
                    target->CopyFrom(*start, 0, 0, 0, 0, 6, 5);
                    expected->CopyFrom(*start, 0, 0, 0, 0, 6, 5);
                    StrokeBrush(*target, *source, *brush, x, y, dx, dy);
                    reference::StrokeBrush(*expected, *source, *brush, x, y, dx, dy);
                    // Counts each mismatch but reports only the first five, so one broken rule
                    // does not flood the log.
                    if (!SameBytes(*target, *expected) && ++failures <= 5)
                        ADD_FAILURE() << "stroke " << x << "," << y << " d " << dx << "," << dy;
                }
}

// Long strokes that start far outside, against the literal stepping.
TEST_F(BrushTest, LongStrokesMatchTheLiteralStepping)
{
    struct Case {
        int32_t x, y, dx, dy;
    };
    // The longer axis takes between two and four million steps, long enough to start far outside
    // yet still short enough for the reference to step through.
    const Case cases[] = {
        {-3000000, 5, 3000010, 3},    {2000000, -1000000, -2000005, 1000004},
        {4, 4000000, 2, -4000003},    {-2500000, -2500000, 2500012, 2500012},
        {1000000, 3, -999990, 7},     {-1999990, 2000004, 1999999, -1999999},
        {30, -3000000, -29, 3000017}, {-7, 1, 3000000, 3},
    };
    ForEachCodePath([&] {
        std::mt19937 rng(5);
        auto brush = RandomImage(7, 9, rng);
        // The source is narrower than the 32 x 24 target but taller, so the source limits the
        // columns and the target limits the rows.
        auto source = RandomImage(30, 28, rng);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " d " << c.dx << "," << c.dy);
            auto target = RandomImage(32, 24, rng);
            auto expected = CImageBuffer::CreateCopy(*target);
            StrokeBrush(*target, *source, *brush, c.x, c.y, c.dx, c.dy);
            // Must come before the reference stroke, while expected is still the untouched copy.
            // Without it, a case that misses the image would pass without testing anything.
            EXPECT_FALSE(SameBytes(*target, *expected)) << "the stroke should cross the image";
            reference::StrokeBrush(*expected, *source, *brush, c.x, c.y, c.dx, c.dy);
            EXPECT_TRUE(SameBytes(*target, *expected));
        }
    });
}

// Random images, brushes of many sizes (odd ones, 1 x 1, 256 x 256), random
// strokes starting inside, partly outside and outside.
TEST_F(BrushTest, FastMatchesReferenceOnRandomStrokes)
{
    const std::pair<int32_t, int32_t> brushSizes[] = {{1, 1},  {3, 5},   {7, 7},   {8, 8},    {9, 1},
                                                      {17, 9}, {33, 31}, {64, 64}, {256, 256}};
    ForEachCodePath([&] {
        std::mt19937 rng(2024);
        for (const auto& [bw, bh] : brushSizes) {
            SCOPED_TRACE(testing::Message() << "brush " << bw << "x" << bh);
            auto brush = RandomImage(bw, bh, rng);
            const int32_t width = 200 + int32_t(rng() % 120), height = 150 + int32_t(rng() % 120);
            auto source = RandomImage(width - int32_t(rng() % 20), height + 10, rng);
            auto target = RandomImage(width, height, rng);
            auto expected = CImageBuffer::CreateCopy(*target);
            // The 256 x 256 brush touches far more pixels per stamp, so it gets fewer strokes to
            // keep the run short.
            const int strokes = bw >= 256 ? 4 : 30;
            for (int k = 0; k < strokes; ++k) {
                // Starts run from one and a half brush widths left of the image to about half a
                // width past its right edge. For a brush 8 wide that is -12 to width + 3. The cast
                // keeps the remainder unsigned; the subtraction afterwards is signed and may go
                // below zero.
                const int32_t x = int32_t(rng() % uint32_t(width + 2 * bw)) - bw - bw / 2;
                const int32_t y = int32_t(rng() % uint32_t(height + 2 * bh)) - bh - bh / 2;
                const int32_t dx = int32_t(rng() % 41) - 20, dy = int32_t(rng() % 41) - 20;
                StrokeBrush(*target, *source, *brush, x, y, dx, dy);
                reference::StrokeBrush(*expected, *source, *brush, x, y, dx, dy);
                // Swapping x and y gives a second position for a single stamp without drawing
                // further random numbers, which would change the cases that follow.
                StampBrush(*target, *source, *brush, y, x);
                reference::StampBrush(*expected, *source, *brush, y, x);
            }
            // Compared once after all strokes of a brush size, with both images carrying every
            // earlier result, so a failure names the brush but not the stroke.
            EXPECT_TRUE(SameBytes(*target, *expected));
        }
    });
}
