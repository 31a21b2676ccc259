/*
 * Tests a composite that replaces target pixels by source pixels where a reference image's colour
 * lies in a range, then averages the seams around the replaced area. Small images are checked
 * against values worked out by hand, generated ones byte for byte against a plain implementation
 * of the same composite. A pattern decides which reference pixels are in range, SceneFrom derives
 * a partly edited target and a noise source from that reference, and both implementations then run
 * on copies, so one scene serves many argument sets. The generated tests also switch the code path
 * and the row pool's settings, which outlive a call and are therefore put back by a guard object.
 */
#include "compose/ColorRange.h"
#include "image/CodePath.h"
#include "image/ImageBuffer.h"
#include "image/RowPool.h"
#include "reference/ColorRangeReference.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Image = std::unique_ptr<CImageBuffer>;

// The fields follow the byte order of a pixel, so a literal {200, 150, 100} means blue 200, green
// 150, red 100, the reverse of the argument order in CArgs.
struct CColour {
    uint8_t b, g, r;
};

// Writes all four bytes: a caller that leaves out reserved sets byte 3 to 0 instead of keeping it.
void SetPixel(CImageBuffer& image, int x, int y, CColour c, uint8_t reserved = 0)
{
    uint8_t* p = image.GetRow(y) + x * 4;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
    p[3] = reserved;
}

CColour GetPixel(const CImageBuffer& image, int x, int y)
{
    const uint8_t* p = image.GetRow(y) + x * 4;
    return {p[0], p[1], p[2]};
}

Image Filled(int w, int h, CColour c)
{
    Image image = CImageBuffer::CreateBlankImage(w, h);
    // Byte 3 gets a value that changes from pixel to pixel and wraps at 256, for instance 40 * 7 =
    // 280 gives 24 at (40, 0), so a composite that moved or cleared it would show up in a
    // comparison of all bytes.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPixel(*image, x, y, c, static_cast<uint8_t>(x * 7 + y * 13));
    return image;
}

Image Noise(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    return RandomImage(w, h, rng);
}

// An independent copy, so a snapshot taken before a composite keeps the old bytes while the image
// changes.
std::vector<uint8_t> Bytes(const CImageBuffer& image)
{
    return std::vector<uint8_t>(image.GetBits(), image.GetBits() + image.GetByteCount());
}

// The composite's arguments after the three images, in the engine's order.
struct CArgs {
    // Inside and Outside carry the bounds that follow from these defaults as plain numbers, such
    // as blue 160..240. Whoever changes a colour or tolerance here has to change them too, or the
    // patterns no longer decide what is in range.
    int32_t red = 100, green = 150, blue = 200;
    int32_t toleranceRed = 20, toleranceGreen = 30, toleranceBlue = 40;
    int32_t blendLevel = 0, edgeSize = 0;
};

bool Compose(CImageBuffer& target, const CImageBuffer& reference, const CImageBuffer& source, const CArgs& a)
{
    return ComposeColorRange(target, reference, source, a.red, a.green, a.blue, a.toleranceRed,
                             a.toleranceGreen, a.toleranceBlue, a.blendLevel, a.edgeSize);
}

// The plain reference's result for target composed with reference and source.
std::vector<uint8_t> Expected(const CImageBuffer& target, const CImageBuffer& reference,
                              const CImageBuffer& source, const CArgs& a)
{
    // The plain version works in place on this copy, so the target stays untouched and can be
    // composed by the tested version afterwards.
    std::vector<uint8_t> out = Bytes(target);
    reference::ComposeColorRange(target.GetWidth(), target.GetHeight(), out.data(), reference, source, a.red,
                                 a.green, a.blue, a.toleranceRed, a.toleranceGreen, a.toleranceBlue,
                                 a.blendLevel, a.edgeSize);
    return out;
}

// Every fourth byte of two equally sized buffers is equal.
bool SameByte3(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // The loop is bounded by a alone, so b must not be shorter.
    for (size_t i = 3; i < a.size(); i += 4)
        if (a[i] != b[i])
            return false;
    return true;
}

// Restores the code path and the pool's settings after a test that changes them.
class CEngineSettings {
  public:
    CEngineSettings() : m_path(ActiveCodePath()) {}
    // Being a destructor, it also runs when a failed ASSERT returns early from the function that
    // holds the object.
    ~CEngineSettings()
    {
        SetActiveCodePath(m_path);
        CRowPool::SetThreadCount(0);
        CRowPool::SetMinParallelWork(-1);
    }

  private:
    ECodePath m_path;
};

// A fixture of three images: reference, a target that differs from it in
// places, and a source of noise, all with noise in byte 3.
struct CScene {
    Image reference, target, source;
};

// Takes over the reference and ties the other two images to its size; a source width or height of
// 0 means the same as the reference's. All the noise comes from seed and seed + 1, so equal
// arguments give equal scenes.
CScene SceneFrom(Image reference, uint32_t seed, int sourceWidth = 0, int sourceHeight = 0)
{
    CScene scene;
    const int w = reference->GetWidth(), h = reference->GetHeight();
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reference->GetRow(y)[x * 4 + 3] = static_cast<uint8_t>(rng());
    // Copied only after byte 3 has its noise, so target and reference agree in all four bytes
    // except at the pixels edited next.
    scene.target = CImageBuffer::CreateCopy(*reference);
    // Earlier edits: a stripe of the target no longer matches the reference.
    for (int y = 0; y < h; y += 3)
        for (int x = y % 5; x < w; x += 7)
            SetPixel(*scene.target, x, y, {1, 2, 3}, static_cast<uint8_t>(rng()));
    scene.source = Noise(sourceWidth ? sourceWidth : w, sourceHeight ? sourceHeight : h, seed + 1);
    // Moved last, since the copy above still reads the image through this pointer.
    scene.reference = std::move(reference);
    return scene;
}

// Colours relative to the default range (blue 200 +- 40, green 150 +- 30, red 100 +- 20).
CColour Inside(std::mt19937& rng)
{
    // Both ends of each range can come up: 160 + 0..80 covers blue 160..240 including the bounds,
    // which must still count as in range.
    return {static_cast<uint8_t>(160 + rng() % 81), static_cast<uint8_t>(120 + rng() % 61),
            static_cast<uint8_t>(80 + rng() % 41)};
}

CColour Outside(std::mt19937& rng)
{
    // One channel just beyond its bound, the others anywhere.
    CColour c{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
    // One channel is always forced out, so the pixel is out of range whatever the other two are.
    // The values 159 and 241 sit right beside the bounds 160 and 240, where a comparison that is
    // off by one would show.
    switch (rng() % 3) {
    case 0:
        c.b = rng() % 2 ? 159 : 241;
        break;
    case 1:
        c.g = rng() % 2 ? 119 : 181;
        break;
    default:
        c.r = rng() % 2 ? 79 : 121;
        break;
    }
    return c;
}

using Pattern = std::function<bool(int x, int y, int w, int h)>;

// Leaves byte 3 at 0 through SetPixel's default; SceneFrom fills it with noise when the image
// becomes a scene's reference.
Image Patterned(int w, int h, uint32_t seed, const Pattern& inside)
{
    std::mt19937 rng(seed);
    Image image = CImageBuffer::CreateBlankImage(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPixel(*image, x, y, inside(x, y, w, h) ? Inside(rng) : Outside(rng));
    return image;
}

struct CPattern {
    // Becomes part of a test name further down, so it must be unique and made of letters, digits
    // and underscores only.
    const char* name;
    Pattern inside;
};

const std::vector<CPattern>& Patterns()
{
    // Some tests pick entries by position, 0 for the blobs and 1 for the checkerboard, so new
    // patterns belong at the end.
    static const std::vector<CPattern> patterns = {
        {"blobs",
         [](int x, int y, int, int) {
             // Discs given by centre and squared radius. Which of them show depends on the image
             // size: at 23 x 11 only the first does, reaching 6 pixels from (10, 8) and cut off by
             // the last row.
             const int cx[] = {10, 40, 70, 25, 100};
             const int cy[] = {8, 30, 12, 40, 25};
             const int r2[] = {40, 120, 60, 30, 200};
             for (int i = 0; i < 5; ++i)
                 if ((x - cx[i]) * (x - cx[i]) + (y - cy[i]) * (y - cy[i]) <= r2[i])
                     return true;
             return false;
         }},
        {"checkerboard", [](int x, int y, int, int) { return (x + y) % 2 == 0; }},
        {"checkerboard2", [](int x, int y, int, int) { return (x / 2 + y / 2) % 2 == 0; }},
        // Squares that meet only at corners, and single pixels touching diagonally.
        {"corners", [](int x, int y, int,
                       int) { return ((x / 4) + (y / 4)) % 2 == 0 && (x / 4) % 3 != 2 ? true : x == y; }},
        // In range along every border, out of range inside, with gaps.
        {"border",
         [](int x, int y, int w, int h) {
             // The gaps fall where x + y is a multiple of 11, the corner (0, 0) among them. The
             // column before the last has single pixels in range on every third row, which puts
             // seams close to the right border.
             const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
             return edge ? (x + y) % 11 != 0 : (x == w - 2 && y % 3 == 0);
         }},
        // Out of range along every border, in range inside.
        {"frame", [](int x, int y, int w, int h) { return x > 0 && y > 0 && x < w - 1 && y < h - 1; }},
        {"noise", [](int x, int y, int, int) { return ((x * 7919 + y * 104729) >> 3) % 2 == 0; }},
        {"none", [](int, int, int, int) { return false; }},
        {"all", [](int, int, int, int) { return true; }},
    };
    return patterns;
}

// Empty when equal, otherwise where the first byte differs.
std::string FirstDifference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                            int width, int height)
{
    // Has to come first, because the loop uses one index for both buffers.
    if (actual.size() != expected.size())
        return "sizes differ";
    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i]) {
            // Rows are counted from the end of the buffer, which holds the bottom row first, so
            // the message gives y as GetRow takes it. In a 9 x 7 image byte 38 is pixel 9, which
            // reads as x 0, y 7 - 1 - 1 = 5, byte 2.
            const size_t pixel = i / 4, w = static_cast<size_t>(width), h = static_cast<size_t>(height);
            return "first difference at x " + std::to_string(pixel % w) + ", y " +
                   std::to_string(h - 1 - pixel / w) + ", byte " + std::to_string(i % 4) + ": " +
                   std::to_string(actual[i]) + " instead of " + std::to_string(expected[i]);
        }
    return {};
}

void ExpectMatchesReference(const CScene& scene, const CArgs& args, const std::string& what)
{
    // Computed from the scene's own target, while the tested version gets a copy, so the scene
    // stays as it was for the next arguments. A failed ASSERT leaves only this helper; the calling
    // test goes on.
    const std::vector<uint8_t> expected = Expected(*scene.target, *scene.reference, *scene.source, args);
    Image fast = CImageBuffer::CreateCopy(*scene.target);
    ASSERT_TRUE(Compose(*fast, *scene.reference, *scene.source, args)) << what;
    EXPECT_EQ(FirstDifference(Bytes(*fast), expected, fast->GetWidth(), fast->GetHeight()), "") << what;
}

} // namespace

// ---------------------------------------------------------------------------
// Behaviour on small hand-made images.

TEST(ColorRange, ToleranceZeroReplacesOnlyTheExactColour)
{
    // Pixel 0 has exactly the default target colour, the other two miss it by 1 in a single
    // channel, red 101 and blue 199, so each must be turned down by that channel alone.
    Image reference = Filled(3, 1, {200, 150, 100});
    SetPixel(*reference, 1, 0, {200, 150, 101});
    SetPixel(*reference, 2, 0, {199, 150, 100});
    Image target = CImageBuffer::CreateCopy(*reference);
    Image source = Filled(3, 1, {1, 2, 3});
    CArgs args;
    args.toleranceRed = args.toleranceGreen = args.toleranceBlue = 0;
    ASSERT_TRUE(Compose(*target, *reference, *source, args));
    EXPECT_EQ(GetPixel(*target, 0, 0).r, 3);
    EXPECT_EQ(GetPixel(*target, 1, 0).r, 101);
    EXPECT_EQ(GetPixel(*target, 2, 0).b, 199);

    // A negative tolerance acts as 0.
    Image again = CImageBuffer::CreateCopy(*reference);
    // Blue stays at 0, so two kinds of negative tolerance meet a plain zero. INT32_MIN is the hard
    // one: it has no positive counterpart in 32 bits, so its sign can't simply be turned.
    args.toleranceGreen = -5;
    args.toleranceRed = INT32_MIN;
    ASSERT_TRUE(Compose(*again, *reference, *source, args));
    EXPECT_EQ(Bytes(*again), Bytes(*target));
}

TEST(ColorRange, WideToleranceReplacesTheCoveredAreaOnly)
{
    CScene scene = SceneFrom(Noise(9, 7, 1), 2, 6, 5);
    const std::vector<uint8_t> before = Bytes(*scene.target);
    CArgs args;
    // More than the largest distance between a byte and the target colour, so every pixel is in
    // range and only the 6 x 5 source limits the replacement.
    args.toleranceRed = args.toleranceGreen = args.toleranceBlue = 300;
    ASSERT_TRUE(Compose(*scene.target, *scene.reference, *scene.source, args));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            const uint8_t* p = scene.target->GetRow(y) + x * 4;
            // Outside the source the old value is looked up in the snapshot by the pixel's
            // distance from GetBits, which holds for any order of the rows in memory.
            const uint8_t* expected =
                x < 6 && y < 5 ? scene.source->GetRow(y) + x * 4
                               : before.data() + (scene.target->GetRow(y) + x * 4 - scene.target->GetBits());
            EXPECT_EQ(std::memcmp(p, expected, 3), 0) << x << "," << y;
        }
    EXPECT_TRUE(SameByte3(Bytes(*scene.target), before));
}

TEST(ColorRange, EdgeOneAveragesEachSeamPixelAlone)
{
    // 3 x 3, only the top-left pixel in range; target black, source white.
    Image reference = Filled(3, 3, {0, 0, 0});
    // The centre of the default range in all three channels; the black pixels around it lie far
    // below each lower bound.
    SetPixel(*reference, 0, 0, {200, 150, 100});
    Image target = Filled(3, 3, {0, 0, 0});
    Image source = Filled(3, 3, {255, 255, 255});
    CArgs args;
    args.edgeSize = 1;
    ASSERT_TRUE(Compose(*target, *reference, *source, args));
    // The replaced pixel stays; neighbours that count it twice (edge column or
    // row repeated) get 510 / 9, the diagonal one 255 / 9; (2, 2) is no seam.
    EXPECT_EQ(GetPixel(*target, 0, 0).g, 255);
    EXPECT_EQ(GetPixel(*target, 1, 0).g, 56);
    EXPECT_EQ(GetPixel(*target, 0, 1).g, 56);
    // 255 / 9 = 28 holds only if the average reads the values from before the blur. With the two
    // neighbours already at 56 it would be (255 + 56 + 56) / 9 = 40.
    EXPECT_EQ(GetPixel(*target, 1, 1).g, 28);
    // The block around (2, 0) takes rows 0, 0, 1 and columns 1, 2, 2, all of them black, so the
    // result is 0 with or without averaging.
    EXPECT_EQ(GetPixel(*target, 2, 0).g, 0);
    EXPECT_EQ(GetPixel(*target, 2, 2).g, 0);
}

TEST(ColorRange, OnePixelWideImageBlursAlongItsColumn)
{
    Image reference = Filled(1, 3, {0, 0, 0});
    SetPixel(*reference, 0, 1, {200, 150, 100});
    Image target = Filled(1, 3, {0, 0, 0});
    Image source = Filled(1, 3, {90, 90, 90});
    CArgs args;
    args.edgeSize = 1;
    ASSERT_TRUE(Compose(*target, *reference, *source, args));
    // Row 0: rows 0, 0, 1 times three copies of column 0: 3 x 90 / 9.
    EXPECT_EQ(GetPixel(*target, 0, 0).b, 30);
    EXPECT_EQ(GetPixel(*target, 0, 1).b, 90);
    // The mirror case of row 0: rows 1, 2, 2 count the replaced pixel once per column copy, again
    // 3 x 90 / 9.
    EXPECT_EQ(GetPixel(*target, 0, 2).b, 30);
}

TEST(ColorRange, EdgeThreeAtTheLastColumnAndRowCutsTheBlock)
{
    // In range everywhere but the last column and the last row.
    Image reference = Patterned(6, 5, 3, [](int x, int y, int w, int h) { return x < w - 1 && y < h - 1; });
    CScene scene = SceneFrom(std::move(reference), 4);
    CArgs args;
    args.edgeSize = 3;
    const std::vector<uint8_t> expected = Expected(*scene.target, *scene.reference, *scene.source, args);
    // The same composite without the blur. A pixel that differs between it and the full result can
    // only have been changed by the averaging, which the last two checks rely on.
    Image plain = CImageBuffer::CreateCopy(*scene.target);
    args.edgeSize = 0;
    ASSERT_TRUE(Compose(*plain, *scene.reference, *scene.source, args));
    args.edgeSize = 3;
    ASSERT_TRUE(Compose(*scene.target, *scene.reference, *scene.source, args));
    EXPECT_EQ(Bytes(*scene.target), expected);
    // The seam pixels themselves, in the last column and row, were re-averaged.
    EXPECT_NE(std::memcmp(scene.target->GetRow(2) + 5 * 4, plain->GetRow(2) + 5 * 4, 3), 0);
    EXPECT_NE(std::memcmp(scene.target->GetRow(4) + 2 * 4, plain->GetRow(4) + 2 * 4, 3), 0);
}

TEST(ColorRange, SmallerSourceLimitsReplacementAndSeamCentres)
{
    // In range everywhere except column 6 and row 4; the source covers 6 x 4.
    Image reference = Patterned(10, 8, 5, [](int x, int y, int, int) { return x != 6 && y != 4; });
    CScene scene = SceneFrom(std::move(reference), 6, 6, 4);
    for (int edge : {0, 1, 3, 5}) {
        CArgs args;
        args.edgeSize = edge;
        ExpectMatchesReference(scene, args, "edge " + std::to_string(edge));
    }
    // Column 6 and row 4 lie outside the covered area: never seam centres, so
    // with edge 1 (blocks of one pixel) they keep their values.
    Image target = CImageBuffer::CreateCopy(*scene.target);
    CArgs args;
    args.edgeSize = 1;
    ASSERT_TRUE(Compose(*target, *scene.reference, *scene.source, args));
    // Compares all four bytes, so byte 3 must be unchanged too. The source ends at column 5 and
    // row 3, which makes column 6 and row 4 the first ones beyond it.
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(std::memcmp(target->GetRow(y) + 6 * 4, scene.target->GetRow(y) + 6 * 4, 4), 0) << y;
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(std::memcmp(target->GetRow(4) + x * 4, scene.target->GetRow(4) + x * 4, 4), 0) << x;
}

TEST(ColorRange, BlendLevelsWeighByColourDistance)
{
    // Level 2, tolerance 30, reference 10 above the target colour:
    // L = 2 * 10 / 3 = 6, value = (source * 24 + 6 * reference) / 30.
    Image reference = Filled(1, 1, {110, 150, 100});
    Image source = Filled(1, 1, {200, 7, 9});
    CArgs args;
    args.blue = 100;
    args.toleranceBlue = 30;
    args.toleranceGreen = 0; // tolerance 0 with blending: the source value
    args.blendLevel = 2;
    Image target = Filled(1, 1, {0, 0, 0});
    ASSERT_TRUE(Compose(*target, *reference, *source, args));
    // Worked out: (4800 + 660) / 30 = 182. The weight 6 comes from an integer division, 20 / 3, so
    // scaling in another order would give another value.
    EXPECT_EQ(GetPixel(*target, 0, 0).b, (200 * 24 + 6 * 110) / 30);
    EXPECT_EQ(GetPixel(*target, 0, 0).g, 7);
    EXPECT_EQ(GetPixel(*target, 0, 0).r, 9); // equal to the target colour: the source value

    // Level 3 at the full distance keeps the reference's value.
    args.blendLevel = 3;
    // The reference's 110 is now 30 away, the whole tolerance: L = 3 * 30 / 3 = 30, which leaves
    // the source a weight of 30 - 30 = 0.
    args.blue = 80;
    Image far = Filled(1, 1, {0, 0, 0});
    ASSERT_TRUE(Compose(*far, *reference, *source, args));
    EXPECT_EQ(GetPixel(*far, 0, 0).b, 110);
}

TEST(ColorRange, OutOfScaleBlendLevelsAreClamped)
{
    CScene scene = SceneFrom(Patterned(23, 11, 7, Patterns()[0].inside), 8);
    // Each level starts from a fresh copy of the target, so results can't build on each other. The
    // edge size adds the blur, which must then agree as well.
    auto result = [&](int32_t level) {
        Image target = CImageBuffer::CreateCopy(*scene.target);
        CArgs args;
        args.blendLevel = level;
        args.edgeSize = 3;
        Compose(*target, *scene.reference, *scene.source, args);
        return Bytes(*target);
    };
    EXPECT_EQ(result(5), result(3));
    EXPECT_EQ(result(INT32_MAX), result(3));
    EXPECT_EQ(result(-1), result(0));
    EXPECT_EQ(result(INT32_MIN), result(0));
    // Without this the four equalities above would also hold for a composite that ignored the
    // blend level.
    EXPECT_NE(result(3), result(0));
}

TEST(ColorRange, ExtremeColoursAndTolerancesStayExact)
{
    CScene scene = SceneFrom(Noise(19, 13, 9), 10);
    struct CCase {
        int32_t colour, tolerance;
    };
    // The sums of colour and tolerance leave the 32-bit range or end close to 0. INT32_MIN +
    // INT32_MAX is -1, so no byte matches, while starting 5 higher gives 4 and lets bytes 0..4
    // match; INT32_MAX twice would wrap to a negative bound if added in 32 bits. The pairs -100,
    // 150 and 300, 100 cut the range to 0..50 and 200..255.
    const CCase cases[] = {{0, INT32_MAX},
                           {INT32_MAX, INT32_MAX},
                           {INT32_MIN, INT32_MAX},
                           {INT32_MIN, 0},
                           {INT32_MAX, 0},
                           {INT32_MAX, INT32_MIN},
                           {-100, 150},
                           {300, 100},
                           {128, 1 << 30},
                           {INT32_MIN + 5, INT32_MAX}};
    for (const CCase& c : cases)
        for (int32_t level : {0, 1, 3})
            for (int32_t edge : {0, 3}) {
                CArgs args{c.colour, c.colour, c.colour, c.tolerance, c.tolerance, c.tolerance, level, edge};
                ExpectMatchesReference(scene, args,
                                       "colour " + std::to_string(c.colour) + " tolerance " +
                                           std::to_string(c.tolerance) + " level " + std::to_string(level));
            }
    // Mixed: a huge range in one channel, a narrow one in the others.
    CArgs mixed{INT32_MAX, 120, -5, INT32_MAX, 60, 200, 2, 1};
    ExpectMatchesReference(scene, mixed, "mixed");
}

TEST(ColorRange, ReferenceOfAnotherSizeChangesNothing)
{
    Image target = Noise(8, 6, 11);
    const std::vector<uint8_t> before = Bytes(*target);
    Image source = Noise(8, 6, 12);
    CArgs args;
    // Wide enough to take every pixel, and with a blur on top, so a composite that went ahead
    // despite the wrong size would certainly alter the target.
    args.toleranceRed = args.toleranceGreen = args.toleranceBlue = 300;
    args.edgeSize = 3;
    for (auto [w, h] :
         {std::pair{7, 6}, std::pair{8, 5}, std::pair{9, 6}, std::pair{8, 7}, std::pair{1, 1}}) {
        Image reference = Noise(w, h, 13);
        EXPECT_TRUE(Compose(*target, *reference, *source, args));
        EXPECT_EQ(Bytes(*target), before) << w << "x" << h;
    }
    Image empty = CImageBuffer::CreateEmptyImage();
    EXPECT_TRUE(Compose(*target, *empty, *source, args));
    // The target is its own reference here, so the sizes agree and the empty source is the only
    // reason left for nothing to happen.
    EXPECT_TRUE(Compose(*target, *target, *empty, args));
    EXPECT_EQ(Bytes(*target), before);
}

TEST(ColorRange, ToBufferEqualsInPlaceAndLeavesTheTargetAlone)
{
    CScene scene = SceneFrom(Patterned(37, 21, 14, Patterns()[0].inside), 15, 30, 18);
    for (int32_t level : {0, 2})
        for (int32_t edge : {0, 5}) {
            CArgs args;
            args.blendLevel = level;
            args.edgeSize = edge;
            Image inPlace = CImageBuffer::CreateCopy(*scene.target);
            ASSERT_TRUE(Compose(*inPlace, *scene.reference, *scene.source, args));
            const std::vector<uint8_t> before = Bytes(*scene.target);
            // Starts as the target's bytes, because the comparison also covers pixels that are
            // neither replaced nor blurred.
            std::vector<uint8_t> buffer = before;
            ASSERT_TRUE(ComposeColorRangeToBuffer(
                *scene.target, buffer.data(), *scene.reference, *scene.source, args.red, args.green,
                args.blue, args.toleranceRed, args.toleranceGreen, args.toleranceBlue, level, edge));
            EXPECT_EQ(buffer, Bytes(*inPlace));
            EXPECT_EQ(Bytes(*scene.target), before);
        }
}

TEST(ColorRange, ImagesSharedBetweenRolesAreReadAsTheyWereBeforeTheCall)
{
    // The target as its own reference tests the colours it had on entry;
    // the target as its own source changes nothing but the blur.
    CScene scene = SceneFrom(Patterned(29, 17, 16, Patterns()[0].inside), 17);
    for (int32_t level : {0, 3}) {
        CArgs args;
        args.blendLevel = level;
        args.edgeSize = 3;
        // A copy of the reference, not of the scene's target, so that passing it in both roles
        // means the same as the separate images in the second call.
        Image self = CImageBuffer::CreateCopy(*scene.reference);
        Image expected = CImageBuffer::CreateCopy(*scene.reference);
        ASSERT_TRUE(Compose(*self, *self, *scene.source, args));
        ASSERT_TRUE(Compose(*expected, *scene.reference, *scene.source, args));
        EXPECT_EQ(Bytes(*self), Bytes(*expected));

        Image own = CImageBuffer::CreateCopy(*scene.target);
        // Expected runs after the composite has overwritten own, so it needs the source as it was
        // before.
        Image ownCopy = CImageBuffer::CreateCopy(*scene.target);
        ASSERT_TRUE(Compose(*own, *scene.reference, *own, args));
        EXPECT_EQ(Bytes(*own), Expected(*scene.target, *scene.reference, *ownCopy, args));
    }
}

TEST(ColorRange, BlurBlockMatchesThePlainBlur)
{
    // Target and snapshot hold different noise, so a blur that read the target in place of the
    // snapshot would give other values.
    Image target = Noise(9, 7, 18);
    Image snapshot = Noise(9, 7, 19);
    struct CBlock {
        int32_t x, y, w, h;
    };
    // Blocks inside, cut and wholly outside. {-2, -2, 5, 5} keeps columns and rows 0..2, {9, 0, 3,
    // 3} starts right after the last column, and the one from INT32_MIN ends at -1. In the last, 4
    // + INT32_MAX doesn't fit into 32 bits, so its end can't be found by plain addition.
    const CBlock blocks[] = {{0, 0, 1, 1},
                             {3, 2, 3, 3},
                             {-2, -2, 5, 5},
                             {7, 5, 5, 5},
                             {8, 6, 1, 1},
                             {9, 0, 3, 3},
                             {0, 7, 3, 3},
                             {-5, 0, 3, 3},
                             {-1, -1, 100, 100},
                             {2, 2, 0, 4},
                             {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                             {4, 4, INT32_MAX, INT32_MAX}};
    for (const CBlock& b : blocks) {
        Image fast = CImageBuffer::CreateCopy(*target);
        BlurBlock(*fast, snapshot->GetBits(), b.x, b.y, b.w, b.h);
        std::vector<uint8_t> expected = Bytes(*target);
        reference::BlurBlock(expected.data(), snapshot->GetBits(), 9, 7, b.x, b.y, b.w, b.h);
        EXPECT_EQ(Bytes(*fast), expected) << b.x << "," << b.y << " " << b.w << "x" << b.h;
        std::vector<uint8_t> buffer = Bytes(*target);
        BlurBlockToBuffer(*target, buffer.data(), snapshot->GetBits(), b.x, b.y, b.w, b.h);
        EXPECT_EQ(buffer, expected);
    }
}

// ---------------------------------------------------------------------------
// The fast composite against the plain one on generated images, for every
// code path and with the row pool on one thread and several.

// Runs the composite with every code path and with the pool on one thread and
// on two (small images split into parts too) and compares with the reference.
void ExpectAllVariantsMatch(const CScene& scene, const CArgs& args, const std::string& what)
{
    // Set up before any setting changes, so the old path is recorded and comes back even if an
    // ASSERT below returns early.
    CEngineSettings restore;
    CRowPool::SetMinParallelWork(0);
    // Needed once only: the plain result doesn't depend on the code path or the thread count, and
    // that is what the loops check of the tested one.
    const std::vector<uint8_t> expected = Expected(*scene.target, *scene.reference, *scene.source, args);
    for (ECodePath path : AvailableCodePaths())
        for (int32_t threads : {1, 2}) {
            SetActiveCodePath(path);
            CRowPool::SetThreadCount(threads);
            Image fast = CImageBuffer::CreateCopy(*scene.target);
            ASSERT_TRUE(Compose(*fast, *scene.reference, *scene.source, args));
            ASSERT_EQ(FirstDifference(Bytes(*fast), expected, fast->GetWidth(), fast->GetHeight()), "")
                << what << ", edge " << args.edgeSize << ", level " << args.blendLevel << ", "
                << CodePathName(path) << ", threads " << threads;
        }
}

// The parameter is an index into Patterns(), not a pattern, so the test name can be looked up from
// it as well.
class ColorRangeOnPattern : public ::testing::TestWithParam<size_t> {};

TEST_P(ColorRangeOnPattern, MatchesReference)
{
    const CPattern& pattern = Patterns()[GetParam()];
    struct CSize {
        int w, h, sw, sh;
    };
    // Widths that are not multiples of 8 or 64, one crossing a word boundary,
    // and sources narrower, shorter or larger than the target.
    const CSize sizes[] = {{45, 29, 45, 29}, {130, 17, 120, 20}, {13, 9, 40, 5}};
    // Every edge size with plain replacement; every blend level with a few.
    const std::pair<int32_t, int32_t> edgeLevels[] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 3}, {2, 0},
                                                      {3, 0}, {3, 2}, {4, 0}, {5, 0}, {5, 1}, {9, 0}};
    // Steps of 10 keep the patterns apart: three sizes use at most seed to seed + 6, so pattern 2
    // draws from 120..126 and pattern 3 starts at 130.
    uint32_t seed = 100 + static_cast<uint32_t>(GetParam()) * 10;
    for (const CSize& size : sizes) {
        CScene scene = SceneFrom(Patterned(size.w, size.h, seed, pattern.inside), seed + 1, size.sw, size.sh);
        seed += 2;
        const std::string what = std::string(pattern.name) + " " + std::to_string(size.w) + "x" +
                                 std::to_string(size.h) + " source " + std::to_string(size.sw) + "x" +
                                 std::to_string(size.sh);
        for (auto [edge, level] : edgeLevels) {
            CArgs args;
            args.edgeSize = edge;
            args.blendLevel = level;
            ExpectAllVariantsMatch(scene, args, what);
        }
    }
}

// The range follows the size of the list, so an added pattern gets its own test, named after it.
INSTANTIATE_TEST_SUITE_P(Generated, ColorRangeOnPattern, ::testing::Range<size_t>(0, Patterns().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(Patterns()[info.param].name);
                         });

TEST(ColorRangeFast, MatchesReferenceForWideBlocks)
{
    // Blocks wider than a mask word and taller than the row window.
    Image reference = Patterned(140, 40, 20, [](int x, int y, int, int) {
        // A disc of radius 2 and two single pixels, one of them in the top right corner. With so
        // few seams far apart, wide blocks overlap only in part and are cut at different borders.
        return ((x - 40) * (x - 40) + (y - 20) * (y - 20) <= 4) || (x == 120 && y == 35) ||
               (x == 139 && y == 0);
    });
    CScene scene = SceneFrom(std::move(reference), 21);
    // 16 and 17, 64 and 65 put an even and an odd size on either side of a boundary; 130 is more
    // than three times the image's 40 rows.
    for (int32_t edge : {16, 17, 64, 65, 130}) {
        CArgs args;
        args.edgeSize = edge;
        ExpectAllVariantsMatch(scene, args, "wide blocks");
    }
    // Blocks far larger than the image.
    CScene small = SceneFrom(Patterned(12, 9, 22, Patterns()[1].inside), 23);
    // A pixel's position plus such a size passes the 32-bit limit, for example 11 + INT32_MAX, so
    // the block must be cut to the 12 x 9 image without that sum overflowing. Odd and even sizes
    // are both there.
    for (int32_t edge : {INT32_MAX, INT32_MAX - 1, 1 << 20}) {
        CArgs args;
        args.edgeSize = edge;
        ExpectAllVariantsMatch(small, args, "huge blocks");
    }
}

TEST(ColorRangeFast, TinyImages)
{
    uint32_t seed = 300;
    // At these sizes border and neighbour cases fall together: in a 1 x 1 image the pixel lies on
    // all four borders. The blobs have nothing in range in any of them, and the frame only in 8 x
    // 3, where it leaves columns 1..6 of row 1.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 5}, std::pair{5, 1}, std::pair{2, 2}, std::pair{8, 3}})
        for (const CPattern& pattern : Patterns()) {
            CScene scene = SceneFrom(Patterned(w, h, seed, pattern.inside), seed + 1);
            seed += 2;
            for (int32_t edge : {0, 1, 2, 3, 5}) {
                CArgs args;
                args.edgeSize = edge;
                ExpectAllVariantsMatch(scene, args,
                                       std::string(pattern.name) + " " + std::to_string(w) + "x" +
                                           std::to_string(h));
            }
        }
}
