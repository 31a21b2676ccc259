/*
 * Tests DrawScaledFrom, which draws a rectangle of one image into a rectangle of another at any
 * scale. Test bodies run inside ForEachCodePath and seed their own generator there, so each run
 * works on the same pictures. Results are compared byte for byte with a fixed-point reference, and
 * loosely with a floating-point one, or with values worked out by hand. Throughout, byte 3 of a
 * target pixel must keep its old value, which is why targets often start as random bytes.
 */
#include "compose/ScaledDraw.h"

#include "CodePathTest.h"
#include "TestImages.h"
#include "reference/ScaledDrawReference.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

using reference::CScaledDrawArgs;

// A smooth picture with some hard edges, closer to a photograph than noise.
std::unique_ptr<CImageBuffer> Picture(int32_t width, int32_t height, std::mt19937& rng)
{
    // Starting from noise keeps byte 3 random and leaves some grain for the third channel below.
    auto image = RandomImage(width, height, rng);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image->GetRow(y) + x * 4;
            p[0] = uint8_t(x * 255 / width);
            // Diagonal bands 32 pixels wide switch between 30 and 220, which gives the hard edges.
            p[1] = uint8_t((x + y) % 64 < 32 ? 30 : 220);
            // The noise is cut to 0..63 and the vertical ramp stays at or below 190, so the sum is
            // at most 253 and does not wrap.
            p[2] = uint8_t(p[2] / 4 + y * 191 / height);
        }
    return image;
}

void Draw(CImageBuffer& target, const CImageBuffer& source, const CScaledDrawArgs& a)
{
    // Both rectangles are passed as position and size, not as edges.
    DrawScaledFrom(target, source, a.dstX, a.dstY, a.dstWidth, a.dstHeight, a.srcX, a.srcY, a.srcWidth,
                   a.srcHeight);
}

// Largest difference of B, G, R between two images of one size, and whether
// any byte 3 differs.
int MaxChannelDifference(const CImageBuffer& a, const CImageBuffer& b, bool* byte3Differs = nullptr)
{
    // Only the byte count of a bounds the loop, so b must be at least as large. The flag is set
    // but never cleared: the caller starts it as false.
    int worst = 0;
    for (size_t i = 0; i < a.GetByteCount(); ++i) {
        if (i % 4 == 3) {
            if (byte3Differs && a.GetBits()[i] != b.GetBits()[i])
                *byte3Differs = true;
            continue;
        }
        worst = std::max(worst, std::abs(int(a.GetBits()[i]) - int(b.GetBits()[i])));
    }
    return worst;
}

class ScaledDrawTest : public CCodePathTest {};

} // namespace

TEST_F(ScaledDrawTest, SameSizeIsAnExactCopy)
{
    ForEachCodePath([&] {
        std::mt19937 rng(1);
        auto source = RandomImage(37, 23, rng);
        auto target = RandomImage(37, 23, rng);
        auto before = CImageBuffer::CreateCopy(*target);
        Draw(*target, *source, {0, 0, 37, 23, 0, 0, 37, 23});
        // Colour bytes must come from the source, while each fourth byte must still be the
        // target's own from before the call.
        for (size_t i = 0; i < target->GetByteCount(); ++i)
            ASSERT_EQ(target->GetBits()[i], (i % 4 == 3 ? before : source)->GetBits()[i]) << "byte " << i;

        // A same-size part of the source into a part of the target is CopyFrom without byte 3.
        auto part = RandomImage(30, 20, rng);
        auto expected = CImageBuffer::CreateCopy(*part);
        auto copied = CImageBuffer::CreateCopy(*part);
        // CopyFrom takes the right and bottom edges of the source rectangle, 24 and 14 here, where
        // Draw takes its size, 17 x 12.
        copied->CopyFrom(*source, 5, 3, 7, 2, 7 + 17, 2 + 12);
        // expected began as a copy of part, so skipping byte 3 here leaves the target's original
        // value in it.
        for (size_t i = 0; i < expected->GetByteCount(); ++i)
            if (i % 4 != 3)
                expected->GetBits()[i] = copied->GetBits()[i];
        Draw(*part, *source, {5, 3, 17, 12, 7, 2, 17, 12});
        EXPECT_TRUE(SameBytes(*part, *expected));
    });
}

TEST_F(ScaledDrawTest, HalvingFourColoursMixesThem)
{
    ForEachCodePath([&] {
        auto source = CImageBuffer::CreateBlankImage(2, 2);
        source->Fill(0);
        const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
        for (int i = 0; i < 4; ++i) {
            // The four colours fill the image row by row: index 2 lands in row 1, column 0.
            uint8_t* p = source->GetRow(i / 2) + (i % 2) * 4;
            p[0] = uint8_t(colours[i]);
            p[1] = uint8_t(colours[i] >> 8);
            p[2] = uint8_t(colours[i] >> 16);
        }
        auto target = CImageBuffer::CreateBlankImage(1, 1);
        // A recognisable value in byte 3 shows whether the draw overwrites or averages it; the
        // source holds 0 there.
        target->GetBits()[3] = 0x5A;
        Draw(*target, *source, {0, 0, 1, 1, 0, 0, 2, 2});
        // Each channel is 255 in two of the four pixels: the mean 127.5 rounds up.
        EXPECT_EQ(target->GetBlue(0, 0), 128);
        EXPECT_EQ(target->GetGreen(0, 0), 128);
        EXPECT_EQ(target->GetRed(0, 0), 128);
        EXPECT_EQ(target->GetBits()[3], 0x5A);
    });
}

TEST_F(ScaledDrawTest, PixelsOutsideTheDestinationRectangleKeepTheirValues)
{
    ForEachCodePath([&] {
        std::mt19937 rng(2);
        auto source = Picture(41, 29, rng);
        auto target = RandomImage(40, 30, rng);
        auto before = CImageBuffer::CreateCopy(*target);
        const CScaledDrawArgs a{3, 4, 27, 19, 0, 0, 41, 29};
        Draw(*target, *source, a);
        bool byte3Changed = false;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const uint8_t* p = target->GetRow(y) + x * 4;
                const uint8_t* q = before->GetRow(y) + x * 4;
                // The edges follow from the arguments: 3 + 27 = 30 and 4 + 19 = 23, both
                // exclusive.
                const bool inside = x >= 3 && x < 30 && y >= 4 && y < 23;
                if (!inside) {
                    EXPECT_EQ(std::memcmp(p, q, 4), 0) << x << "," << y;
                }
                // Byte 3 is gathered over all pixels, inside the rectangle as well, and checked
                // once after the loops.
                byte3Changed |= p[3] != q[3];
            }
        EXPECT_FALSE(byte3Changed);
    });
}

// Enlargements, reductions (also by more than half), odd ratios, parts of the
// source, and rectangles that stick out of either image, against the
// per-pixel rule and against plain floating point.
TEST_F(ScaledDrawTest, MatchesTheReferenceRule)
{
    // The targets are 60 x 50 and the sources 64 x 48, so a width of 64 already sticks out on the
    // right. A source rectangle at -10 with width 40 has its first quarter left of the image.
    const CScaledDrawArgs cases[] = {
        {0, 0, 64, 48, 0, 0, 64, 48},   {0, 0, 32, 24, 0, 0, 64, 48},    {0, 0, 40, 30, 0, 0, 64, 48},
        {0, 0, 21, 13, 0, 0, 64, 48},   {0, 0, 7, 5, 0, 0, 64, 48},      {0, 0, 1, 1, 0, 0, 64, 48},
        {0, 0, 60, 50, 0, 0, 17, 11},   {0, 0, 60, 50, 0, 0, 1, 1},      {0, 0, 60, 50, 0, 0, 2, 3},
        {0, 0, 59, 47, 0, 0, 60, 49},   {5, 7, 33, 21, 9, 4, 31, 40},    {-13, -9, 70, 60, 0, 0, 64, 48},
        {20, 30, 70, 60, 3, 2, 50, 40}, {0, 0, 60, 50, -10, -6, 40, 30}, {0, 0, 60, 50, 40, 30, 50, 40},
        {-3, 2, 61, 9, 63, 0, 1, 48},   {0, 0, 60, 50, 0, 47, 64, 1},    {1, 1, 3, 55, 20, 10, 30, 5},
    };
    ForEachCodePath([&] {
        std::mt19937 rng(3);
        auto source = Picture(64, 48, rng);
        auto noise = RandomImage(64, 48, rng);
        for (const CScaledDrawArgs& a : cases) {
            SCOPED_TRACE(testing::Message()
                         << a.dstX << "," << a.dstY << " " << a.dstWidth << "x" << a.dstHeight << " <- "
                         << a.srcX << "," << a.srcY << " " << a.srcWidth << "x" << a.srcHeight);
            // The picture resembles real use; pure noise makes neighbouring pixels differ
            // strongly, so a wrong weight or a shifted pixel shows more readily.
            for (const CImageBuffer* from : {source.get(), noise.get()}) {
                // All three images start with the same random bytes, so pixels that no draw
                // touches must still agree in the comparisons.
                auto target = RandomImage(60, 50, rng);
                auto fixed = CImageBuffer::CreateCopy(*target);
                auto exact = CImageBuffer::CreateCopy(*target);
                Draw(*target, *from, a);
                reference::DrawScaledFixed(*fixed, *from, a);
                reference::DrawScaledFloat(*exact, *from, a);
                // The fixed-point reference must match to the last bit. The floating-point one
                // rounds differently, so a channel may be off by up to 2.
                EXPECT_TRUE(SameBytes(*target, *fixed));
                bool byte3Differs = false;
                // This call also fills byte3Differs, so it has to come before the check of the
                // flag.
                EXPECT_LE(MaxChannelDifference(*target, *exact, &byte3Differs), 2);
                EXPECT_FALSE(byte3Differs);
            }
        }
    });
}

// The sizes the size panel produces, on a larger picture.
TEST_F(ScaledDrawTest, WholeImageResizesMatchTheReferenceRule)
{
    // The last size shrinks the width about eight times while it enlarges the height, so the two
    // directions need different treatment in one draw.
    const int32_t sizes[][2] = {{500, 375}, {400, 300}, {313, 234}, {1000, 750}, {1280, 961}, {97, 803}};
    ForEachCodePath([&] {
        std::mt19937 rng(4);
        auto source = Picture(800, 600, rng);
        for (const auto& size : sizes) {
            SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
            // The draw leaves byte 3 alone, so the comparison below also relies on both blank
            // images starting with the same values there.
            auto target = CImageBuffer::CreateBlankImage(size[0], size[1]);
            auto expected = CImageBuffer::CreateBlankImage(size[0], size[1]);
            const CScaledDrawArgs a{0, 0, size[0], size[1], 0, 0, 800, 600};
            Draw(*target, *source, a);
            reference::DrawScaledFixed(*expected, *source, a);
            EXPECT_TRUE(SameBytes(*target, *expected));
        }
    });
}

TEST_F(ScaledDrawTest, ClippingKeepsTheMapping)
{
    ForEachCodePath([&] {
        std::mt19937 rng(5);
        auto source = Picture(50, 40, rng);
        // The whole drawing on a large canvas, and the same call on a small
        // target that cuts it on every side: the small one is a window of it.
        auto canvas = CImageBuffer::CreateBlankImage(120, 90);
        Draw(*canvas, *source, {0, 0, 117, 83, 0, 0, 50, 40});
        auto window = CImageBuffer::CreateBlankImage(60, 50);
        // Target pixel (0, 0) is drawing pixel (31, 17). The window spans drawing columns 31 to 90
        // and rows 17 to 66, all within 117 x 83, so every window pixel is drawn. A scale worked
        // out from the clipped rectangle instead of the full one would shift pixels here.
        Draw(*window, *source, {-31, -17, 117, 83, 0, 0, 50, 40});
        auto expected = CImageBuffer::CreateBlankImage(60, 50);
        expected->CopyFrom(*canvas, 0, 0, 31, 17, 120, 90);
        EXPECT_TRUE(SameBytes(*window, *expected));
    });
}

TEST_F(ScaledDrawTest, DegenerateAndHostileArgumentsAreSafe)
{
    // The limits make edge sums leave 32 bits, as in kMax + kMax. Others just fit: a rectangle at
    // kMin with width kMax ends at -1, so it lies wholly left of its image.
    constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
    // Nothing is drawn: a size of 0 or less, or a rectangle off its image.
    const CScaledDrawArgs nothing[] = {
        {0, 0, 0, 10, 0, 0, 10, 10},
        {0, 0, 10, 0, 0, 0, 10, 10},
        {0, 0, 10, 10, 0, 0, 0, 10},
        {0, 0, 10, 10, 0, 0, 10, -1},
        {0, 0, -5, 10, 0, 0, 10, 10},
        {0, 0, kMin, kMin, 0, 0, kMin, kMin},
        {kMin, kMin, kMax, kMax, 0, 0, 8, 8},
        {kMin, kMin, kMax, kMax, 0, 0, kMax, kMax},
        {kMax, kMax, kMax, kMax, 0, 0, 8, 8},
        {16, 0, 10, 10, 0, 0, 8, 8},
        {0, 12, 10, 10, 0, 0, 8, 8},
        {0, 0, 10, 10, kMin, kMin, kMax, 5},
        {0, 0, 16, 12, kMin, kMin, kMax, kMax},
        {3, 2, 1, 1, kMin, 0, kMax, 8},
        {0, 0, 10, 10, 8, 0, 10, 10},
        {0, 0, 10, 10, kMax, kMax, kMax, kMax},
        {0, 0, 10, 10, -10, 0, 10, 10},
    };
    // These draw, at extreme scales or positions, by the rule.
    const CScaledDrawArgs extreme[] = {
        {-5, -5, kMax, kMax, 0, 0, 8, 8}, {0, 0, 16, 12, -4, -4, kMax, kMax},
        {0, 0, 16, 12, 0, 0, kMax, kMax}, {0, 0, 16, 12, kMin + 4, kMin + 4, kMax, kMax},
        {0, 0, kMax, 3, 2, 2, kMax, 1},   {kMin + 10, -3, kMax, 20, 1, 1, 5, 5},
        {15, 11, kMax, kMax, 7, 7, 1, 1},
    };
    ForEachCodePath([&] {
        std::mt19937 rng(6);
        auto source = Picture(8, 8, rng);
        for (const CScaledDrawArgs& a : nothing) {
            SCOPED_TRACE(testing::Message()
                         << a.dstX << "," << a.dstY << " " << a.dstWidth << "x" << a.dstHeight << " <- "
                         << a.srcX << "," << a.srcY << " " << a.srcWidth << "x" << a.srcHeight);
            // At 16 x 12, a rectangle starting at x = 16 or y = 12 is the first one fully outside.
            auto target = RandomImage(16, 12, rng);
            auto before = CImageBuffer::CreateCopy(*target);
            Draw(*target, *source, a);
            EXPECT_TRUE(SameBytes(*target, *before));
        }
        // Some of these barely reach their image: a source at kMin + 4 with width kMax ends at 3,
        // leaving columns 0 to 2, and a target at kMin + 10 ends at 9.
        for (const CScaledDrawArgs& a : extreme) {
            SCOPED_TRACE(testing::Message()
                         << a.dstX << "," << a.dstY << " " << a.dstWidth << "x" << a.dstHeight << " <- "
                         << a.srcX << "," << a.srcY << " " << a.srcWidth << "x" << a.srcHeight);
            auto target = RandomImage(16, 12, rng);
            auto expected = CImageBuffer::CreateCopy(*target);
            Draw(*target, *source, a);
            // expected is still the untouched target at this point, so this shows that something
            // was drawn. It must come before the reference draws into expected.
            EXPECT_FALSE(SameBytes(*target, *expected));
            reference::DrawScaledFixed(*expected, *source, a);
            EXPECT_TRUE(SameBytes(*target, *expected));
        }
    });
}

TEST_F(ScaledDrawTest, DrawingAnImageIntoItselfReadsTheOriginal)
{
    ForEachCodePath([&] {
        std::mt19937 rng(7);
        auto image = Picture(30, 20, rng);
        auto expected = CImageBuffer::CreateCopy(*image);
        const CScaledDrawArgs a{4, 3, 25, 16, 0, 0, 30, 20};
        // The reference reads image and writes to a separate copy, so it must run before the draw
        // below changes image.
        reference::DrawScaledFixed(*expected, *image, a);
        // Source and target overlap in the same memory, and pixels written early are still needed
        // as input for later ones; the result must be as if the source had been copied first.
        Draw(*image, *image, a);
        EXPECT_TRUE(SameBytes(*image, *expected));
    });
}
