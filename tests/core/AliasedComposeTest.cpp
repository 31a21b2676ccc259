// The composites with the target as its own reference against the same
// composites with a copy of the target as reference: quorrel-cli composes
// without an applied image that way.
#include "compose/ColorRange.h"
#include "compose/FloodFill.h"
#include "compose/RegionCompose.h"
#include "image/CodePath.h"
#include "image/PixelRegion.h"
#include "image/RowPool.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Cells of a few colours with noise, so that ranges give areas with seams;
// byte 3 random.
std::unique_ptr<CImageBuffer> PatchyImage(int32_t width, int32_t height, std::mt19937& rng)
{
    // The copy of this image later stands as target and reference at once, so its colours have to
    // give partial selections. The first two bases lie only 20 apart in each channel and their
    // noise overlaps, 20..60 against 40..80 in blue, so one tolerance can take one cell whole and
    // a neighbouring cell in part.
    auto image = CImageBuffer::CreateBlankImage(width, height);
    const uint8_t base[3][3] = {{40, 90, 200}, {60, 110, 180}, {200, 40, 30}};
    const int32_t cell = 3 + int32_t(rng() % 9);
    // Rounded up so that a cut-off last column of cells has its entry too: width 70 with cells of
    // 9 gives 78 / 9 = 8 columns, and x = 69 falls in cell 7.
    const int32_t columns = (width + cell - 1) / cell;
    std::vector<int> cells(static_cast<size_t>(columns) * ((height + cell - 1) / cell));
    for (int& c : cells)
        c = int(rng() % 3);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = image->GetRow(y) + x * 4;
            const int c = cells[static_cast<size_t>(y / cell) * columns + x / cell];
            // The noise is -20..20. With the bases above the sum stays within 10..220, so the
            // clamp begins to act only when a base moves closer to 0 or 255.
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<uint8_t>(std::clamp(base[c][k] + int(rng() % 41) - 20, 0, 255));
            p[3] = static_cast<uint8_t>(rng());
        }
    return image;
}

// The arguments of one random case, shared by all variants, so that each of them is tried on the
// same seed, colour and area. Variants without a seed, rect or polygon leave those fields unread.
struct CCall {
    int32_t seedX, seedY;
    int32_t red, green, blue;
    // In the order red, green, blue, as the composites take them, not in the byte order of a
    // pixel.
    int32_t tolerance[3];
    int32_t blend, edge;
    CRect rect;
    std::vector<CPoint> polygon;
};

using FCompose = std::function<bool(CImageBuffer& target, const CImageBuffer& reference,
                                    const CImageBuffer& source, const CCall& c)>;

struct CVariant {
    const char* pszName;
    FCompose compose;
};

CPixelRegion RegionOf(const CImageBuffer& target, const CCall& c)
{
    // Takes its size from the target, so the region fits whichever copy is being composed. It is
    // built anew for each call from the same points, which gives the copied and the aliased run
    // equal regions.
    return CPixelRegion::FromPolygon(c.polygon.data(), int32_t(c.polygon.size()), target.GetWidth(),
                                     target.GetHeight());
}

const std::vector<CVariant>& Variants()
{
    // Built on the first call and kept until the program ends, so references to its entries stay
    // valid. Each lambda brings one composite to the common signature, which lets the test loop
    // treat them alike; a new composite is covered by adding an entry here.
    static const std::vector<CVariant> variants = {
        {"ColorRange",
         [](CImageBuffer& t, const CImageBuffer& r, const CImageBuffer& s, const CCall& c) {
             return ComposeColorRange(t, r, s, c.red, c.green, c.blue, c.tolerance[0], c.tolerance[1],
                                      c.tolerance[2], c.blend, c.edge);
         }},
        {"ColorRangeInRect",
         [](CImageBuffer& t, const CImageBuffer& r, const CImageBuffer& s, const CCall& c) {
             return ComposeColorRangeInRect(t, r, s, c.red, c.green, c.blue, c.tolerance[0], c.tolerance[1],
                                            c.tolerance[2], c.blend, c.edge, c.rect);
         }},
        {"ColorRangeInRegion",
         [](CImageBuffer& t, const CImageBuffer& r, const CImageBuffer& s, const CCall& c) {
             return ComposeColorRangeInRegion(t, r, s, c.red, c.green, c.blue, c.tolerance[0], c.tolerance[1],
                                              c.tolerance[2], c.blend, c.edge, RegionOf(t, c));
         }},
        {"FloodFill",
         [](CImageBuffer& t, const CImageBuffer& r, const CImageBuffer& s, const CCall& c) {
             return ComposeFloodFill(t, r, s, c.seedX, c.seedY, c.red, c.green, c.blue, c.tolerance[0],
                                     c.tolerance[1], c.tolerance[2], c.blend, c.edge);
         }},
        {"FloodFillInRect",
         [](CImageBuffer& t, const CImageBuffer& r, const CImageBuffer& s, const CCall& c) {
             return ComposeFloodFillInRect(t, r, s, c.seedX, c.seedY, c.red, c.green, c.blue, c.tolerance[0],
                                           c.tolerance[1], c.tolerance[2], c.blend, c.edge, c.rect);
         }},
        {"FloodFillInRegion",
         [](CImageBuffer& t, const CImageBuffer& r, const CImageBuffer& s, const CCall& c) {
             return ComposeFloodFillInRegion(t, r, s, c.seedX, c.seedY, c.red, c.green, c.blue,
                                             c.tolerance[0], c.tolerance[1], c.tolerance[2], c.blend, c.edge,
                                             RegionOf(t, c));
         }},
    };
    return variants;
}

// Restores the code path and the pool's settings.
class AliasedCompose : public ::testing::Test {
  protected:
    // With no minimum of work even the 1 x 1 and 64 x 3 images may be split among threads, not
    // just the large ones.
    void SetUp() override { CRowPool::SetMinParallelWork(0); }
    // Runs after a failed ASSERT in the body as well, so a mismatch on one code path doesn't leave
    // that path or the thread count to later tests.
    void TearDown() override
    {
        SetActiveCodePath(m_path);
        CRowPool::SetThreadCount(0);
        CRowPool::SetMinParallelWork(-1);
    }

  private:
    // Initialised while the fixture is constructed, before SetUp and the test body, so it holds
    // the path from before the first SetActiveCodePath.
    ECodePath m_path = ActiveCodePath();
};

std::string Describe(const CImageBuffer& image, const CImageBuffer& source, const CCall& c)
{
    return std::to_string(image.GetWidth()) + "x" + std::to_string(image.GetHeight()) + " source " +
           std::to_string(source.GetWidth()) + "x" + std::to_string(source.GetHeight()) + " seed " +
           std::to_string(c.seedX) + "," + std::to_string(c.seedY) + " colour " + std::to_string(c.red) +
           "," + std::to_string(c.green) + "," + std::to_string(c.blue) + " tolerance " +
           std::to_string(c.tolerance[0]) + "," + std::to_string(c.tolerance[1]) + "," +
           std::to_string(c.tolerance[2]) + " blend " + std::to_string(c.blend) + " edge " +
           std::to_string(c.edge);
}

} // namespace

// Random images (tall ones, in which every part of a threaded sweep is read in
// place, and short ones, which fall back to a copy), sources that cover all or
// part of the target, tolerances, blend levels 0..3, edge sizes 0..5, rects,
// polygons and seeds, the target colour mostly the seed's own as the editor
// and quorrel-cli pass it, sometimes another; every code path, one thread and
// several.
TEST_F(AliasedCompose, GivesTheBytesOfACopiedReference)
{
    // A fixed seed repeats the same draws on each run, so a failing case comes back. One more or
    // one less draw anywhere in the loop changes all the cases after it.
    std::mt19937 rng(20270103);
    const int32_t sizes[][2] = {{70, 600}, {130, 97}, {1, 1}, {5, 700}, {200, 520}, {64, 3}};
    for (int round = 0; round < 36; ++round) {
        const auto& size = sizes[round % std::size(sizes)];
        const int32_t width = size[0], height = size[1];
        const auto image = PatchyImage(width, height, rng);
        const bool bCovers = rng() % 3 != 0;
        const auto source = RandomImage(bCovers ? width : 1 + int32_t(rng() % width),
                                        bCovers ? height : 1 + int32_t(rng() % height), rng);
        CCall c{};
        c.seedX = int32_t(rng() % width);
        c.seedY = int32_t(rng() % height);
        // Points into image, which is only read and copied below, so the colour taken here is the
        // one that both runs find at the seed. The bytes are blue, green, red, hence seed[2] for
        // red.
        const uint8_t* seed = image->GetRow(c.seedY) + c.seedX * 4;
        const bool bOwnColour = rng() % 4 != 0;
        c.red = bOwnColour ? seed[2] : int32_t(rng() % 256);
        c.green = bOwnColour ? seed[1] : int32_t(rng() % 256);
        c.blue = bOwnColour ? seed[0] : int32_t(rng() % 256);
        const int32_t tolerances[] = {0, 12, 30, 48, 90};
        for (int32_t& t : c.tolerance)
            t = tolerances[rng() % std::size(tolerances)];
        c.blend = round % 4;
        // The term round / 4 keeps the edge from being tied to the size, which also repeats every
        // 6 rounds: size 0 comes up in rounds 0, 6, 12 and 18 and gets the edges 0, 1, 3 and 4
        // instead of 0 each time.
        c.edge = (round / 4 + round) % 6;
        const int32_t l = int32_t(rng() % width), t = int32_t(rng() % height);
        // At least one pixel wide and high, and free to reach past the image: with width 70 and l
        // = 69 the right side lies anywhere from 70 to 139.
        c.rect = CRect{l, t, l + 1 + int32_t(rng() % width), t + 1 + int32_t(rng() % height)};
        for (int i = 0; i < 5; ++i)
            c.polygon.push_back({int32_t(rng() % (width + 4)) - 2, int32_t(rng() % (height + 4)) - 2});
        const std::string what = Describe(*image, *source, c);
        for (ECodePath path : AvailableCodePaths())
            for (int32_t threads : {1, 2, 3}) {
                SetActiveCodePath(path);
                CRowPool::SetThreadCount(threads);
                for (const CVariant& variant : Variants()) {
                    // Fresh copies for each variant, because a composite writes its target; image
                    // itself has to stay as generated for the runs that follow.
                    auto copied = CImageBuffer::CreateCopy(*image);
                    const auto reference = CImageBuffer::CreateCopy(*image);
                    ASSERT_TRUE(variant.compose(*copied, *reference, *source, c));
                    auto aliased = CImageBuffer::CreateCopy(*image);
                    // The same buffer is target and reference here, so a pixel tested after it was
                    // overwritten would be judged by its new colour and could differ from the run
                    // above.
                    ASSERT_TRUE(variant.compose(*aliased, *aliased, *source, c));
                    ASSERT_TRUE(SameBytes(*aliased, *copied))
                        << variant.pszName << " " << what << ", " << CodePathName(path) << ", threads "
                        << threads;
                }
            }
    }
}
