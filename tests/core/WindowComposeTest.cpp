// The composite seen through a window against the whole composite: every
// pixel of the window must hold the whole composite's bytes, every pixel
// outside it must stay as it was.
#include "CodePathTest.h"
#include "TestImages.h"

#include "compose/ColorRange.h"
#include "compose/RegionCompose.h"
#include "compose/WindowCompose.h"
#include "image/PixelRegion.h"
#include "image/RowPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

// A reference of a few flat colours in blobs and streaks, so that seams of
// every shape turn up; the composite tests it against colour (60, 60, 60).
std::unique_ptr<CImageBuffer> BlobbyReference(int32_t w, int32_t h, std::mt19937& rng)
{
    // The random fill matters for the fourth byte of each pixel: the loop below overwrites only
    // the first three, so the fourth stays random.
    auto image = RandomImage(w, h, rng);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The divisions give cells 3 wide and 4 high, and the random bit frays their borders.
            // At x 4, y 9 the sum is 1 + 2 plus 0 or 1, so the level is 0 or 60. Levels are 0, 60
            // or 120: either equal to the tested colour or 60 away from it, which is more than the
            // largest tolerance used with these images, 40.
            const uint8_t level = static_cast<uint8_t>(((x / 3 + y / 4 + rng() % 2) % 3) * 60);
            uint8_t* p = image->GetRow(y) + x * 4;
            p[0] = p[1] = p[2] = level;
        }
    return image;
}

// No selection, a rectangle or a star-shaped polygon, by turns.
std::optional<CPixelRegion> TrialSelection(int trial, int32_t w, int32_t h)
{
    if (trial % 3 == 1)
        return CPixelRegion::FromRect({5, 4, 40, 30}, w, h);
    if (trial % 3 == 2) {
        // The outline crosses itself, so a row can meet it more than twice: row 20 meets it near x
        // 21, 25, 40 and 42. All points lie inside the smallest image that uses it, 61 x 47.
        const CPoint star[] = {{2, 2}, {55, 10}, {10, 44}, {30, 0}, {50, 40}};
        return CPixelRegion::FromPolygon(star, 5, w, h);
    }
    return std::nullopt;
}

// The whole composite on a copy of base, within the selection if there is
// one; null when it did not run.
std::unique_ptr<CImageBuffer> WholeComposite(const CImageBuffer& base, const CImageBuffer& reference,
                                             const CImageBuffer& source, int32_t tolerance, int32_t blend,
                                             int32_t edge, const CPixelRegion* pSelection)
{
    // The composite writes in place, so it works on a copy; the callers still need base unchanged
    // for the partial composite they compare with this one.
    auto whole = CImageBuffer::CreateCopy(base);
    const bool bRan =
        pSelection ? ComposeColorRangeInRegion(*whole, reference, source, 60, 60, 60, tolerance, tolerance,
                                               tolerance, blend, edge, *pSelection)
                   : ComposeColorRange(*whole, reference, source, 60, 60, 60, tolerance, tolerance, tolerance,
                                       blend, edge);
    // The move is needed because the conditional expression builds a new pointer, and a unique_ptr
    // can't be copied.
    return bRan ? std::move(whole) : nullptr;
}

} // namespace

// Each trial computes the whole composite, then runs the windowed one with the same inputs on an
// unrelated image, and picks for each pixel which of the two images it must match.
TEST(WindowCompose, WindowPixelsAreThoseOfTheWholeComposite)
{
    // The fixed seed makes a reported trial number repeatable. All draws share this one sequence,
    // so adding, removing or reordering a draw changes every later trial.
    std::mt19937 rng(11);
    const int32_t w = 61, h = 47;
    for (int trial = 0; trial < 240; ++trial) {
        const auto reference = BlobbyReference(w, h, rng);
        const auto base = RandomImage(w, h, rng);
        // Sources smaller than, as large as and larger than the target.
        const int32_t sw = w - 20 + int32_t(rng() % 40), sh = h - 15 + int32_t(rng() % 30);
        const auto source = RandomImage(sw, sh, rng);
        // Edge and selection both follow the trial number: edges 0 and 3 run without a selection,
        // 1 and 4 with the rectangle, 2 and 5 with the star.
        const int32_t edge = int32_t(trial % 6);
        const int32_t blend = int32_t(rng() % 4);
        const int32_t tolerance = int32_t(rng() % 3) * 20;
        // The window's corner runs from -5 to 65 across and -5 to 51 down, so windows hang over
        // every side of the 61 x 47 image and some miss it entirely. In that case the call must
        // still succeed and change nothing.
        const int32_t x = int32_t(rng() % (w + 10)) - 5, y = int32_t(rng() % (h + 10)) - 5;
        const CRect window{x, y, x + 1 + int32_t(rng() % 30), y + 1 + int32_t(rng() % 30)};
        const std::optional<CPixelRegion> selection = TrialSelection(trial, w, h);
        const auto whole =
            WholeComposite(*base, *reference, *source, tolerance, blend, edge, selection ? &*selection : nullptr);
        ASSERT_TRUE(whole);
        // The target starts from noise, not from base: where the composite leaves base as it is, a
        // window pixel that was never written would otherwise go unnoticed.
        const auto before = RandomImage(w, h, rng);
        auto target = CImageBuffer::CreateCopy(*before);
        ASSERT_TRUE(ComposeColorRangeInWindow(*target, *base, *reference, *source, 60, 60, 60, tolerance,
                                              tolerance, tolerance, blend, edge, window,
                                              selection ? &*selection : nullptr));
        for (int32_t py = 0; py < h; ++py)
            for (int32_t px = 0; px < w; ++px) {
                // The right and bottom bounds are exclusive. Only pixels of the image are visited,
                // so parts of the window beyond it need no clipping here.
                const bool inside =
                    px >= window.left && px < window.right && py >= window.top && py < window.bottom;
                const CImageBuffer& expected = inside ? *whole : *before;
                ASSERT_EQ(std::memcmp(target->GetRow(py) + px * 4, expected.GetRow(py) + px * 4, 4), 0)
                    << "trial " << trial << " edge " << edge << " pixel " << px << ',' << py
                    << (inside ? " inside" : " outside");
            }
    }
}

// Every n-th column and row from an offset, as a view at a zoom below 100 samples them.
TEST(WindowCompose, SampledPixelsAreThoseOfTheWholeComposite)
{
    std::mt19937 rng(23);
    const int32_t w = 67, h = 53;
    for (int trial = 0; trial < 240; ++trial) {
        const auto reference = BlobbyReference(w, h, rng);
        const auto base = RandomImage(w, h, rng);
        const int32_t sw = w - 25 + int32_t(rng() % 40), sh = h - 20 + int32_t(rng() % 30);
        const auto source = RandomImage(sw, sh, rng);
        const int32_t edge = int32_t(trial % 6);
        const int32_t blend = int32_t(rng() % 4);
        const int32_t tolerance = int32_t(rng() % 3) * 20;
        // Lines start between -2 and 2 and go up to extent + 2, so some can fall outside the image
        // at both ends. Each step is the stride or one more, which keeps the list ascending
        // without duplicates but unevenly spaced.
        auto lines = [&rng](int32_t extent) {
            const int32_t stride = 1 + int32_t(rng() % 7);
            std::vector<int32_t> values;
            for (int32_t v = int32_t(rng() % 5) - 2; v < extent + 3; v += stride + int32_t(rng() % 2))
                values.push_back(v);
            return values;
        };
        const std::vector<int32_t> columns = lines(w), rows = lines(h);
        const std::optional<CPixelRegion> selection = TrialSelection(trial, w, h);
        const auto whole =
            WholeComposite(*base, *reference, *source, tolerance, blend, edge, selection ? &*selection : nullptr);
        ASSERT_TRUE(whole);
        const auto before = RandomImage(w, h, rng);
        auto target = CImageBuffer::CreateCopy(*before);
        ASSERT_TRUE(ComposeColorRangeAtPixels(*target, *base, *reference, *source, 60, 60, 60, tolerance,
                                              tolerance, tolerance, blend, edge, columns, rows,
                                              selection ? &*selection : nullptr));
        for (int32_t py = 0; py < h; ++py)
            for (int32_t px = 0; px < w; ++px) {
                // A pixel is asked for only when both its column and its row are listed. Listed
                // lines outside the image match no pixel.
                const bool asked = std::find(columns.begin(), columns.end(), px) != columns.end() &&
                                   std::find(rows.begin(), rows.end(), py) != rows.end();
                const CImageBuffer& expected = asked ? *whole : *before;
                ASSERT_EQ(std::memcmp(target->GetRow(py) + px * 4, expected.GetRow(py) + px * 4, 4), 0)
                    << "trial " << trial << " edge " << edge << " pixel " << px << ',' << py
                    << (asked ? " asked" : " not asked");
            }
    }
}

namespace {

// The columns and rows a view samples at a zoom and scroll position: view
// pixel c shows image pixel (c + scroll) * 100 / zoom.
std::vector<int32_t> ViewSampledLines(int32_t viewExtent, int32_t scroll, int32_t zoom)
{
    std::vector<int32_t> lines;
    for (int32_t c = 0; c < viewExtent; ++c) {
        // Widened to 64 bits before the multiplication, so a large scroll position can't overflow;
        // zoom must not be 0.
        const int32_t line = static_cast<int32_t>((int64_t(c) + scroll) * 100 / zoom);
        // Above zoom 100 neighbouring view pixels fall on the same line, which is kept once. At
        // zoom 300 and scroll 101, view pixels 0, 1 and 2 give 33, 34 and 34, so the list begins
        // 33, 34. The ascending order is also what the binary searches on these lists rely on.
        if (lines.empty() || line > lines.back())
            lines.push_back(line);
    }
    return lines;
}

// Images tall enough for several bands of rows, sampled as a view samples
// them at zooms below, at and above 100 from odd scroll positions, with a
// source that ends inside the view: the sampled pixels hold the whole
// composite's bytes and no other pixel changes.
void ExpectViewSampledPixelsOfTheWholeComposite()
{
    struct CCase {
        // Here h and v are the horizontal and vertical scroll positions in view pixels, not sizes.
        int32_t zoom, h, v;
    };
    const CCase cases[] = {{25, 0, 0},  {25, 7, 13},  {25, 3, 1},   {33, 5, 9},    {50, 1, 3},
                           {67, 11, 5}, {100, 9, 17}, {150, 31, 7}, {300, 101, 57}};
    std::mt19937 rng(31);
    const int32_t w = 230, h = 190;
    const auto reference = BlobbyReference(w, h, rng);
    const auto base = RandomImage(w, h, rng);
    // The source covers 221 x 177 pixels. At zoom 25 a view of 61 x 47 samples columns up to at
    // least 240 and rows up to at least 184, so those cases pass the source's right and bottom
    // ends, and the columns pass the image's own.
    const auto source = RandomImage(w - 9, h - 13, rng);
    for (const CCase& c : cases)
        for (int32_t edge = 0; edge <= 5; ++edge)
            for (int32_t blend : {0, 2}) {
                const int32_t tolerance = 20;
                const auto whole = WholeComposite(*base, *reference, *source, tolerance, blend, edge, nullptr);
                ASSERT_TRUE(whole);
                const std::vector<int32_t> columns = ViewSampledLines(61, c.h, c.zoom);
                const std::vector<int32_t> rows = ViewSampledLines(47, c.v, c.zoom);
                const auto before = RandomImage(w, h, rng);
                auto target = CImageBuffer::CreateCopy(*before);
                ASSERT_TRUE(ComposeColorRangeAtPixels(*target, *base, *reference, *source, 60, 60, 60,
                                                      tolerance, tolerance, tolerance, blend, edge, columns,
                                                      rows));
                for (int32_t py = 0; py < h; ++py)
                    for (int32_t px = 0; px < w; ++px) {
                        const bool asked = std::binary_search(columns.begin(), columns.end(), px) &&
                                           std::binary_search(rows.begin(), rows.end(), py);
                        const CImageBuffer& expected = asked ? *whole : *before;
                        ASSERT_EQ(std::memcmp(target->GetRow(py) + px * 4, expected.GetRow(py) + px * 4, 4),
                                  0)
                            << "zoom " << c.zoom << " scroll " << c.h << ',' << c.v << " edge " << edge
                            << " blend " << blend << " pixel " << px << ',' << py;
                    }
            }
}

} // namespace

class WindowComposePaths : public CCodePathTest {
  protected:
    // The pool settings are shared by the whole process, so they are reset here for the tests that
    // follow. Being in TearDown, this also happens when an assertion ends the test body early.
    void TearDown() override
    {
        CRowPool::SetThreadCount(0);
        CRowPool::SetMinParallelWork(-1);
        CCodePathTest::TearDown();
    }
};

// On one thread, and with the bands of rows shared between two.
TEST_F(WindowComposePaths, ViewSampledPixelsAtEveryZoomAreThoseOfTheWholeComposite)
{
    // With no minimum amount of work, images as small as these are shared between threads too;
    // otherwise the run with two threads might not differ from the run with one.
    CRowPool::SetMinParallelWork(0);
    for (int32_t threads : {1, 2}) {
        SCOPED_TRACE(threads);
        CRowPool::SetThreadCount(threads);
        // The helper seeds its own generator, so every code path and thread count gets the same
        // images and the same cases.
        ForEachCodePath([] { ExpectViewSampledPixelsOfTheWholeComposite(); });
    }
}

// The expected values are half the edge size rounded up, and 0 for sizes below 1: edge 3 gives (3
// + 1) / 2 = 2.
TEST(WindowCompose, MarginCoversTheReachOfEveryEdgeSize)
{
    EXPECT_EQ(ComposeWindowMargin(0), 0);
    EXPECT_EQ(ComposeWindowMargin(-3), 0);
    EXPECT_EQ(ComposeWindowMargin(1), 1);
    EXPECT_EQ(ComposeWindowMargin(3), 2);
    EXPECT_EQ(ComposeWindowMargin(5), 3);
}

TEST(WindowCompose, AReferenceOfAnotherSizeLeavesTheWindowAsBase)
{
    std::mt19937 rng(5);
    const auto base = RandomImage(20, 10, rng);
    // One column narrower than base, with the same height, so a mismatch in width alone must be
    // enough.
    const auto reference = RandomImage(19, 10, rng);
    const auto source = RandomImage(20, 10, rng);
    auto target = RandomImage(20, 10, rng);
    // A tolerance of 300 exceeds any difference between two bytes, so colour can't be the reason
    // that pixels keep base. The call still reports success, and since the target began as noise,
    // equality with base shows that the window was written.
    ASSERT_TRUE(ComposeColorRangeInWindow(*target, *base, *reference, *source, 0, 0, 0, 300, 300, 300, 0, 3,
                                          {0, 0, 20, 10}));
    EXPECT_TRUE(SameBytes(*target, *base));
}
