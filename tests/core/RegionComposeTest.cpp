#include "compose/ColorRange.h"
#include "compose/FloodFill.h"
#include "compose/RegionCompose.h"
#include "image/CodePath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

std::unique_ptr<CImageBuffer> RandomImage(int w, int h, uint32_t seed, int levels)
{
    auto image = CImageBuffer::CreateBlankImage(w, h);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < image->GetByteCount(); ++i)
        image->GetBits()[i] = static_cast<uint8_t>((rng() % levels) * (255 / (levels - 1)));
    return image;
}

// What a selection-limited composite must give: the unlimited composite inside
// the region, the untouched target (all four bytes) outside it.
void ExpectMasked(const CImageBuffer& before, const CImageBuffer& unlimited, const CImageBuffer& limited,
                  const CPixelRegion& region)
{
    for (int y = 0; y < before.GetHeight(); ++y)
        for (int x = 0; x < before.GetWidth(); ++x) {
            const CImageBuffer& expected = region.Contains(x, y) ? unlimited : before;
            const uint8_t* e = expected.GetRow(y) + x * 4;
            const uint8_t* a = limited.GetRow(y) + x * 4;
            ASSERT_EQ(std::memcmp(e, a, 4), 0) << "pixel " << x << "," << y;
        }
}

struct Fixture {
    std::unique_ptr<CImageBuffer> edit, applied, wall;
    Fixture(int w, int h)
        : edit(RandomImage(w, h, 1, 3)), applied(CImageBuffer::CreateCopy(*edit)), wall(RandomImage(w, h, 2, 256))
    {
        // byte 3 carries a pattern so that a transfer that touched it would show
        for (size_t i = 3; i < edit->GetByteCount(); i += 4)
            edit->GetBits()[i] = static_cast<uint8_t>(i);
    }
};

}  // namespace

TEST(RegionCompose, ColourRangeChangesOnlyTheSelection)
{
    const CPoint star[] = {{10, 1}, {13, 18}, {1, 7}, {19, 7}, {6, 18}};  // even-odd leaves the centre out
    for (int edge : {0, 3}) {
        Fixture f(21, 19);
        auto unlimited = CImageBuffer::CreateCopy(*f.edit);
        ASSERT_TRUE(ComposeColorRange(*unlimited, *f.applied, *f.wall, 127, 0, 255, 0, 0, 0, 0, edge));
        const CPixelRegion regions[] = {
            CPixelRegion::FromRect({5, 2, 6, 19}, 21, 19),  // one column
            CPixelRegion::FromPolygon(star, 5, 21, 19),
        };
        for (const CPixelRegion& region : regions) {
            auto limited = CImageBuffer::CreateCopy(*f.edit);
            ASSERT_TRUE(ComposeColorRangeInRegion(*limited, *f.applied, *f.wall, 127, 0, 255, 0, 0, 0, 0, edge,
                                                  region));
            ExpectMasked(*f.edit, *unlimited, *limited, region);
        }
        auto rect = CImageBuffer::CreateCopy(*f.edit);
        ASSERT_TRUE(ComposeColorRangeInRect(*rect, *f.applied, *f.wall, 127, 0, 255, 0, 0, 0, 0, edge,
                                            CRect{5, 2, 6, 19}));
        ExpectMasked(*f.edit, *unlimited, *rect, regions[0]);
    }
}

// Without edge cleaning the selection's pixels are composed in place, span by
// span: on every code path, with and without blending, rows long enough for
// the vector loops, a wall smaller than the image, and a region reaching past
// the image.
TEST(RegionCompose, ColourRangeWithoutEdgeComposesTheSelectionInPlace)
{
    struct CRestorePath {
        ECodePath m_path = ActiveCodePath();
        ~CRestorePath() { SetActiveCodePath(m_path); }
    } restore;
    const CPoint shape[] = {{-5, 3}, {90, -4}, {160, 30}, {70, 47}, {40, 20}, {3, 44}};
    for (ECodePath path : AvailableCodePaths()) {
        SetActiveCodePath(path);
        for (int blend : {0, 2})
            for (int wallWidth : {150, 97}) {
                SCOPED_TRACE(std::string(CodePathName(path)) + " blend " + std::to_string(blend) + " wall " +
                             std::to_string(wallWidth));
                Fixture f(150, 45);
                f.wall = RandomImage(wallWidth, 40, 3, 256);
                auto unlimited = CImageBuffer::CreateCopy(*f.edit);
                ASSERT_TRUE(ComposeColorRange(*unlimited, *f.applied, *f.wall, 127, 127, 127, 130, 0, 130, blend, 0));
                const CPixelRegion region = CPixelRegion::FromPolygon(shape, 6, 150, 45);
                auto limited = CImageBuffer::CreateCopy(*f.edit);
                ASSERT_TRUE(ComposeColorRangeInRegion(*limited, *f.applied, *f.wall, 127, 127, 127, 130, 0, 130,
                                                      blend, 0, region));
                ExpectMasked(*f.edit, *unlimited, *limited, region);
            }
    }
}

TEST(RegionCompose, FillAreaIsFoundAsWithoutSelection)
{
    // A U-shaped area whose arms leave and re-enter the selection; the seed lies outside it.
    auto edit = CImageBuffer::CreateBlankImage(12, 8);
    edit->Fill(0xFFFFFF);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            if (x == 1 || x == 10 || y == 6)
                std::memset(edit->GetRow(y) + x * 4, 0, 3);
    auto applied = CImageBuffer::CreateCopy(*edit);
    auto wall = CImageBuffer::CreateBlankImage(12, 8);
    wall->Fill(0x123456);
    const CRect selection{0, 0, 12, 3};  // the tops of both arms; the seed (5, 6) is outside
    for (int edge : {0, 5}) {
        auto unlimited = CImageBuffer::CreateCopy(*edit);
        ComposeFloodFill(*unlimited, *applied, *wall, 5, 6, 0, 0, 0, 10, 10, 10, 0, edge);
        auto limited = CImageBuffer::CreateCopy(*edit);
        ASSERT_TRUE(ComposeFloodFillInRect(*limited, *applied, *wall, 5, 6, 0, 0, 0, 10, 10, 10, 0, edge,
                                           selection));
        ExpectMasked(*edit, *unlimited, *limited, CPixelRegion::FromRect(selection, 12, 8));
        if (edge == 0) {  // with seam cleaning these pixels are blurred further
            EXPECT_EQ(limited->GetRed(1, 0), 0x12);
            EXPECT_EQ(limited->GetRed(10, 0), 0x12);
        }
        EXPECT_EQ(limited->GetRed(5, 6), 0);
    }
}

TEST(RegionCompose, EmptyAndOutsideSelectionsChangeNothing)
{
    Fixture f(9, 7);
    const CRect rects[] = {{3, 3, 3, 5}, {20, 20, 30, 30}, {-10, -10, -1, -1}};
    for (const CRect& r : rects) {
        auto image = CImageBuffer::CreateCopy(*f.edit);
        ComposeColorRangeInRect(*image, *f.applied, *f.wall, 0, 0, 0, 300, 300, 300, 0, 1, r);
        ComposeFloodFillInRect(*image, *f.applied, *f.wall, 0, 0, 0, 0, 0, 300, 300, 300, 0, 1, r);
        EXPECT_EQ(std::memcmp(image->GetBits(), f.edit->GetBits(), image->GetByteCount()), 0);
    }
}
