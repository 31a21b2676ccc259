/*
 * Loads numbered image resources through LoadImageResource and compares their pixels with a
 * written-out table, with expected row profiles, with each other and with the bitmaps
 * MakeAllBrushBitmaps returns. Row and IsGrey reduce an image to a value the tests can check. The
 * tests share no state and can run in any order. Each loaded pointer is asserted before use,
 * because a failed ASSERT leaves the test while a failed EXPECT carries on.
 */
#include "BrushBitmaps.h"

#include "image/files/ImageFiles.h"

#include <gtest/gtest.h>

namespace {

// Reads red only, so the values stand for grey levels only in an image that passes IsGrey.
std::vector<int> Row(const CImageBuffer& image, int y)
{
    std::vector<int> values;
    for (int x = 0; x < image.GetWidth(); ++x)
        values.push_back(image.GetRed(x, y));
    return values;
}

// Needs exact equality of the three channels in every pixel; an image without pixels counts as
// grey.
bool IsGrey(const CImageBuffer& image)
{
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) != image.GetGreen(x, y) || image.GetRed(x, y) != image.GetBlue(x, y))
                return false;
    return true;
}

TEST(BrushBitmaps, DefaultMaskHoldsTheTable)
{
    // Indexed as [y][x], and not interchangeable: (3, 0) is 188 but (0, 3) is 184, so swapped axes
    // would fail.
    const int table[8][8] = {
        {255, 251, 212, 188, 188, 212, 251, 255}, {251, 184, 144, 120, 120, 144, 184, 251},
        {212, 144, 78, 6, 6, 78, 144, 212},       {184, 118, 6, 0, 0, 6, 118, 184},
        {184, 118, 6, 0, 0, 6, 118, 184},         {212, 144, 78, 6, 6, 78, 144, 212},
        {251, 184, 144, 120, 120, 144, 184, 251}, {255, 251, 212, 188, 188, 212, 251, 255},
    };
    for (int number : {145, 138}) {
        auto mask = LoadImageResource(number);
        ASSERT_TRUE(mask);
        ASSERT_EQ(mask->GetWidth(), 8);
        ASSERT_EQ(mask->GetHeight(), 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                EXPECT_EQ(mask->GetRed(x, y), table[y][x]) << number << " " << x << "," << y;
                EXPECT_EQ(mask->GetGreen(x, y), table[y][x]);
                EXPECT_EQ(mask->GetBlue(x, y), table[y][x]);
            }
    }
}

TEST(BrushBitmaps, MasksAreSoftGreyDiscs)
{
    const std::pair<int, int> masks[] = {{145, 8}, {146, 24}, {147, 32}, {149, 64}, {151, 128}, {153, 256}};
    for (auto [number, size] : masks) {
        SCOPED_TRACE(number);
        auto mask = LoadImageResource(number);
        ASSERT_TRUE(mask);
        ASSERT_EQ(mask->GetWidth(), size);
        ASSERT_EQ(mask->GetHeight(), size);
        EXPECT_TRUE(IsGrey(*mask));
        // An even size has no single centre pixel, so c - 1 and c are the middle pair: 3 and 4 for
        // size 8.
        const int c = size / 2;
        EXPECT_EQ(mask->GetRed(c, c), 0);
        EXPECT_EQ(mask->GetRed(c - 1, c - 1), 0);
        for (auto [x, y] :
             {std::pair{0, 0}, std::pair{size - 1, 0}, std::pair{0, size - 1}, std::pair{size - 1, size - 1}})
            EXPECT_EQ(mask->GetRed(x, y), 255);
        // Mirror-symmetric, and rising from the centre toward the rim along the middle row.
        const std::vector<int> middle = Row(*mask, c);
        // ASSERT stops at the first mismatch; a 256-pixel mask could otherwise report tens of
        // thousands.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                ASSERT_EQ(mask->GetRed(x, y), mask->GetRed(size - 1 - x, y));
                ASSERT_EQ(mask->GetRed(x, y), mask->GetRed(x, size - 1 - y));
            }
        // Only the left half is walked, since the symmetry above covers the right. Equal
        // neighbours pass because the profiles have plateaus.
        for (int x = 1; x < c; ++x)
            EXPECT_LE(middle[x], middle[x - 1]) << x;
        // A row of zeros would also pass the loop above; this rules it out.
        EXPECT_GT(middle[0], 0);
    }
}

TEST(BrushBitmaps, MiddleRowProfiles)
{
    auto m24 = LoadImageResource(146);
    auto m32 = LoadImageResource(147);
    ASSERT_TRUE(m24 && m32);
    // Left halves only, from the rim inward; the rows tested below are the two middle ones.
    const std::vector<int> want24 = {192, 176, 160, 128, 112, 96, 0, 0, 0, 0, 0, 0};
    const std::vector<int> want32 = {192, 192, 160, 160, 128, 128, 96, 96, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int y : {11, 12}) {
        const std::vector<int> row = Row(*m24, y);
        EXPECT_EQ(std::vector<int>(row.begin(), row.begin() + 12), want24);
    }
    for (int y : {15, 16}) {
        const std::vector<int> row = Row(*m32, y);
        EXPECT_EQ(std::vector<int>(row.begin(), row.begin() + 16), want32);
    }
}

TEST(BrushBitmaps, ButtonPictures)
{
    for (auto [picture, mask] : {std::pair{138, 145}, std::pair{143, 146}, std::pair{144, 147}}) {
        auto a = LoadImageResource(picture);
        auto b = LoadImageResource(mask);
        ASSERT_TRUE(a && b);
        // std::equal takes its length from the first range alone, so the sizes must match before
        // it reads the second.
        ASSERT_EQ(a->GetByteCount(), b->GetByteCount());
        EXPECT_TRUE(std::equal(a->GetBits(), a->GetBits() + a->GetByteCount(), b->GetBits())) << picture;
    }
    for (int number : {148, 152, 150}) {
        auto picture = LoadImageResource(number);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->GetWidth(), 32);
        EXPECT_EQ(picture->GetHeight(), 32);
        EXPECT_FALSE(IsGrey(*picture)) << number << " carries coloured marks";
        EXPECT_EQ(picture->GetRed(16, 16), 0);
    }
}

// The committed files are the generator's output: a change to the generator
// without regenerating res/ shows here.
TEST(BrushBitmaps, ResourcesMatchTheGenerator)
{
    for (const auto& [number, bitmap] : MakeAllBrushBitmaps()) {
        SCOPED_TRACE(number);
        auto image = LoadImageResource(number);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->GetWidth(), bitmap.nWidth);
        ASSERT_EQ(image->GetHeight(), bitmap.nHeight);
        for (int y = 0; y < bitmap.nHeight; ++y)
            for (int x = 0; x < bitmap.nWidth; ++x) {
                // Three bytes per pixel in red, green, blue order, without row padding: at width
                // 8, pixel (2, 1) starts at (1 * 8 + 2) * 3 = 30.
                const uint8_t* p = &bitmap.rgb[(size_t(y) * bitmap.nWidth + x) * 3];
                ASSERT_EQ(image->GetRed(x, y), p[0]) << x << "," << y;
                ASSERT_EQ(image->GetGreen(x, y), p[1]) << x << "," << y;
                ASSERT_EQ(image->GetBlue(x, y), p[2]) << x << "," << y;
            }
    }
}

TEST(BrushBitmaps, UnknownNumberGivesTheEmptyImage)
{
    // Includes a gap between used numbers (139) and the number just past the largest mask (154).
    // The result is a non-null image of height 0, so callers can't detect failure by a null test.
    for (int number : {0, 128, 139, 154, -1}) {
        auto image = LoadImageResource(number);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->GetHeight(), 0) << number;
    }
}

} // namespace
