/*
 * Checks a flood fill that replaces a connected colour area of a target image with pixels of a
 * source image and, given an edge size, blurs along its seams. RunFast applies an SFill to a copy
 * of the target, RunReference computes the same fill with the code in fill_reference, and RunBoth
 * demands equal bytes and hands the fast result on. The earlier tests mostly add pixel sets or
 * values worked out by hand, so a mistake common to both versions shows too; the last ones draw
 * mazes, blobs and other patterns and rely on RunBoth alone. Fixed seeds make a failure
 * repeatable.
 */
#include "compose/FloodFill.h"
#include "image/ImageBuffer.h"
#include "reference/FloodFillReference.h"

#include "CodePathTest.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using PixelSet = std::set<std::pair<int, int>>;
using Bytes = std::vector<uint8_t>;

// Small deterministic generator, so that every run sees the same images.
class CRandom {
  public:
    // The state must not be zero, because shifts and exclusive-ors would then keep it at zero for
    // good. Adding 1 lets seed 0 start from state 1, and the large odd factor puts neighbouring
    // seeds such as 100 and 101 far apart.
    explicit CRandom(uint64_t seed) : m_nState(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // One 64-bit xorshift step. The value returned is bits 16 to 47 of the new state, so the order
    // and number of calls decide all that follows: one extra draw in a pattern changes the rest of
    // its image.
    uint32_t Next()
    {
        m_nState ^= m_nState << 13;
        m_nState ^= m_nState >> 7;
        m_nState ^= m_nState << 17;
        return static_cast<uint32_t>(m_nState >> 16);
    }
    // Gives 0 to n - 1. n must be above 0, since it is the divisor. The remainder favours small
    // values very slightly, which is of no matter for test images.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

  private:
    uint64_t m_nState;
};

// Channels are ints, so that jitter can be added to a colour before it is cut down to bytes.
struct SRgb {
    int r, g, b;
};

// Writes in the memory order blue, green, red and leaves byte 3 alone. A pattern drawn over
// NoiseImage therefore keeps random values in byte 3. Coordinates are not checked here, so they
// must lie inside the image.
void SetPixel(CImageBuffer& image, int x, int y, SRgb c)
{
    uint8_t* p = image.GetRow(y) + x * 4;
    p[0] = static_cast<uint8_t>(c.b);
    p[1] = static_cast<uint8_t>(c.g);
    p[2] = static_cast<uint8_t>(c.r);
}

SRgb PixelOf(const CImageBuffer& image, int x, int y)
{
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

// Every byte random, byte 3 included, so that a write to byte 3 shows.
std::unique_ptr<CImageBuffer> NoiseImage(int width, int height, uint64_t seed)
{
    auto image = CImageBuffer::CreateBlankImage(width, height);
    CRandom random(seed);
    // One draw per byte in memory order, so size and seed together fix the whole image.
    for (size_t i = 0; i < image->GetByteCount(); ++i)
        image->GetBits()[i] = static_cast<uint8_t>(random.Next());
    return image;
}

// Reference image drawn from rows of characters, one colour per character.
std::unique_ptr<CImageBuffer> FromArt(const std::vector<std::string>& art)
{
    // 'A' and 'a' differ by 1 in green only, so tolerance 0 separates them and tolerance 1 joins
    // them. 'B' and '.' are far from both in each channel. A character that is not listed makes
    // at() throw.
    static const std::map<char, SRgb> kPalette = {
        {'A', {100, 150, 200}}, {'a', {100, 151, 200}}, {'B', {20, 30, 40}}, {'.', {240, 10, 90}}};
    // The first string is the top row and sets the width, so art must not be empty and no row may
    // be shorter than the first.
    const int height = static_cast<int>(art.size()), width = static_cast<int>(art[0].size());
    auto image = NoiseImage(width, height, 99);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetPixel(*image, x, y, kPalette.at(art[size_t(y)][size_t(x)]));
    return image;
}

// Gives the pixels whose four bytes are not all equal, with y counted from the top. Byte 3 takes
// part, so a stray write to it counts as a changed pixel.
PixelSet Differing(const uint8_t* a, const uint8_t* b, int width, int height)
{
    PixelSet result;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows lie in memory from the bottom up. In a 5 x 5 image pixel (2, 2) is at ((5 - 1 -
            // 2) * 5 + 2) * 4 = 48, and pixel (0, 0) is at 80, in the last row stored.
            const size_t i = (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
            if (std::memcmp(a + i, b + i, 4) != 0)
                result.insert({x, y});
        }
    return result;
}

// Both corners belong to the block: Block(1, 1, 3, 3) holds nine pixels, and Block(3, 0, 3, 2) is
// a column of three.
PixelSet Block(int left, int top, int right, int bottom)
{
    PixelSet result;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            result.insert({x, y});
    return result;
}

Bytes BytesOf(const CImageBuffer& image)
{
    return Bytes(image.GetBits(), image.GetBits() + image.GetByteCount());
}

// The arguments of one fill, apart from the images. The target colour red, green, blue is separate
// from the seed position, so a test can ask for a colour that the seed pixel does not have.
struct SFill {
    int seedX, seedY;
    int red, green, blue;
    int tolRed, tolGreen, tolBlue;
    int blend, edge;
};

// A fill whose target colour is the reference colour at the seed, as the view passes it.
SFill SeedFill(const CImageBuffer& reference, int x, int y, int tol, int blend, int edge)
{
    // One tolerance serves all three channels. The seed must lie inside the reference, or the
    // colour read would be no real one.
    const SRgb c = PixelOf(reference, x, y);
    return {x, y, c.r, c.g, c.b, tol, tol, tol, blend, edge};
}

// Works on a copy, so one target can serve many fills and remains the "before" image for
// Differing.
Bytes RunFast(const CImageBuffer& target, const CImageBuffer& reference, const CImageBuffer& source,
              const SFill& f)
{
    auto copy = CImageBuffer::CreateCopy(target);
    EXPECT_TRUE(ComposeFloodFill(*copy, reference, source, f.seedX, f.seedY, f.red, f.green, f.blue, f.tolRed,
                                 f.tolGreen, f.tolBlue, f.blend, f.edge));
    return BytesOf(*copy);
}

// The reference code writes into a plain byte vector that starts as the target's bytes, so pixels
// outside the fill compare equal to those of RunFast without further work.
Bytes RunReference(const CImageBuffer& target, const CImageBuffer& reference, const CImageBuffer& source,
                   const SFill& f)
{
    Bytes out = BytesOf(target);
    fill_reference::FloodFill(target.GetWidth(), target.GetHeight(), out.data(), reference, source, f.seedX,
                              f.seedY, f.red, f.green, f.blue, f.tolRed, f.tolGreen, f.tolBlue, f.blend,
                              f.edge);
    return out;
}

// Runs the fast composite and the reference and returns the fast result.
Bytes RunBoth(const CImageBuffer& target, const CImageBuffer& reference, const CImageBuffer& source,
              const SFill& f)
{
    const Bytes fast = RunFast(target, reference, source, f);
    // A mismatch is recorded but does not stop the test, so the caller still gets the fast result
    // and can report its own difference as well.
    EXPECT_TRUE(fast == RunReference(target, reference, source, f));
    return fast;
}

// Adds nothing to its base class; it gives the tests of this group their common name.
class FloodFill : public CCodePathTest {};

} // namespace

// The seed pixel has no neighbour in range to its left, right, top or bottom, so the area is one
// pixel. Whether its surroundings get blurred then depends on the diagonal pixels alone.
TEST_F(FloodFill, IsolatedSeedIsCleanedOnlyWithADiagonalNeighbourInRange)
{
    struct SCase {
        const char* name;
        std::vector<std::string> art;
        PixelSet blurred;
    };
    // In the last two cases the second 'A' lies diagonally and does not join the area. The blurred
    // block is the 3 x 3 square around the seed at (2, 2), columns and rows 1 to 3, and not a
    // square around the other 'A'.
    const SCase cases[] = {
        {"no diagonal", {"BBBBB", "BBBBB", "BBABB", "BBBBB", "BBBBB"}, {}},
        {"lower right diagonal", {"BBBBB", "BBBBB", "BBABB", "BBBAB", "BBBBB"}, Block(1, 1, 3, 3)},
        {"upper left diagonal", {"BBBBB", "BABBB", "BBABB", "BBBBB", "BBBBB"}, Block(1, 1, 3, 3)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto reference = FromArt(c.art);
        auto target = NoiseImage(5, 5, 1), source = NoiseImage(5, 5, 2);
        ForEachCodePath([&] {
            // Edge 0 asks for no blur, so only the seed pixel may change, whatever the diagonals
            // hold.
            const Bytes plain = RunBoth(*target, *reference, *source, SeedFill(*reference, 2, 2, 0, 0, 0));
            EXPECT_EQ(Differing(plain.data(), target->GetBits(), 5, 5), PixelSet({{2, 2}}));
            const Bytes cleaned = RunBoth(*target, *reference, *source, SeedFill(*reference, 2, 2, 0, 0, 3));
            // Compared with the plain fill instead of the target, so the replaced pixel itself
            // does not count and what is left is the work of the blur.
            EXPECT_EQ(Differing(cleaned.data(), plain.data(), 5, 5), c.blurred);
        });
    }
}

// Pins down which pixels belong to the area: those reached from the seed by steps left, right, up
// or down through colours in range.
TEST_F(FloodFill, AreaFollowsFourNeighboursOnly)
{
    struct SCase {
        const char* name;
        std::vector<std::string> art;
        int tolerance;
        PixelSet area;
    };
    // The two squares meet at (2, 2) and (3, 3), which share only a corner, so a fill from (0, 0)
    // must stay in the upper left one.
    const std::vector<std::string> corners = {"AAA...", "AAA...", "AAA...", "...AAA", "...AAA", "...AAA"};
    // With tolerance 0 the exact 'A' at (3, 0) is still left out, because the 'a' at (2, 0) cuts
    // it off from the seed. With tolerance 1 all 14 letters form one area.
    const std::vector<std::string> nearColours = {"AAaA..", "AaaaA.", "AAaAA."};
    const SCase cases[] = {
        {"squares touching at a corner", corners, 5, Block(0, 0, 2, 2)},
        {"tolerance 0: exact colour only", nearColours, 0, {{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 2}}},
        {"negative tolerance acts as 0", nearColours, -7, {{0, 0}, {1, 0}, {0, 1}, {0, 2}, {1, 2}}},
        {"tolerance 1 joins the near colour",
         nearColours,
         1,
         {{0, 0},
          {1, 0},
          {2, 0},
          {3, 0},
          {0, 1},
          {1, 1},
          {2, 1},
          {3, 1},
          {4, 1},
          {0, 2},
          {1, 2},
          {2, 2},
          {3, 2},
          {4, 2}}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto reference = FromArt(c.art);
        // The art differs in size from case to case, so target and source are made to fit the
        // reference. The fill changes nothing when target and reference sizes differ.
        const int w = reference->GetWidth(), h = reference->GetHeight();
        auto target = NoiseImage(w, h, 3), source = NoiseImage(w, h, 4);
        ForEachCodePath([&] {
            const Bytes result =
                RunBoth(*target, *reference, *source, SeedFill(*reference, 0, 0, c.tolerance, 0, 0));
            EXPECT_EQ(Differing(result.data(), target->GetBits(), w, h), c.area);
        });
    }
}

// A seam is where the area meets a pixel out of range. The border of the image and the border of
// the source must not be taken for one.
TEST_F(FloodFill, SeamsAreOutOfRangeNeighboursInsideTheImageOnly)
{
    // The field replaced is what a fill without blur changes in the target, and blurred is what
    // the edge size changes on top of that.
    struct SCase {
        const char* name;
        std::vector<std::string> art;
        int seedX, sourceWidth, edge;
        PixelSet replaced, blurred;
    };
    // Block sizes reach edge / 2 to each side. In the last case the seam pixels are rows 3 to 5 of
    // column 0, so edge 5 gives rows 3 - 2 = 1 to 5 + 2 = 7, and columns -2 to 2 cut to 0 to 2.
    // With edge 1 just the seam pixels themselves change.
    const SCase cases[] = {
        // The image border is no seam: an area filling the image is not blurred.
        {"whole image", {"AAAAAA", "AAAAAA", "AAAAAA", "AAAAAA"}, 0, 6, 5, Block(0, 0, 5, 3), {}},
        // Only the column next to the out-of-range pixels is a seam, not the border column.
        {"area at the left border",
         {"AAAA..", "AAAA..", "AAAA.."},
         0,
         6,
         1,
         Block(0, 0, 3, 2),
         Block(3, 0, 3, 2)},
        // The right border at the end of a 64-pixel word is no seam either.
        {"area at the right border",
         {"B" + std::string(63, 'A'), "B" + std::string(63, 'A'), "B" + std::string(63, 'A')},
         63,
         64,
         1,
         Block(1, 0, 63, 2),
         Block(1, 0, 1, 2)},
        // Beyond the source the area goes on unreplaced, and its seam is still cleaned.
        {"source narrower",
         {"AAAAAAAB", "AAAAAAAB", "AAAAAAAB"},
         0,
         4,
         1,
         Block(0, 0, 3, 2),
         Block(6, 0, 6, 2)},
        // A block at the first column is cut there: columns 0..2 of rows 1..7.
        {"edge 5 at the first column",
         {"B.....", "B.....", "B.....", "AB....", "AB....", "AB....", "B.....", "B.....", "B....."},
         0,
         6,
         5,
         Block(0, 3, 0, 5),
         Block(0, 1, 2, 7)},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto reference = FromArt(c.art);
        const int w = reference->GetWidth(), h = reference->GetHeight();
        // Only the width of the source varies. In the narrower case it is 4 while the area runs to
        // column 6, so columns 4 to 6 belong to the area but get no source pixels.
        auto target = NoiseImage(w, h, 5), source = NoiseImage(c.sourceWidth, h, 6);
        ForEachCodePath([&] {
            // The seed row h / 2 must lie in the area in each drawing: with nine rows it is row 4,
            // the middle one of the three that begin with 'A'.
            const Bytes plain =
                RunBoth(*target, *reference, *source, SeedFill(*reference, c.seedX, h / 2, 2, 0, 0));
            EXPECT_EQ(Differing(plain.data(), target->GetBits(), w, h), c.replaced);
            const Bytes cleaned =
                RunBoth(*target, *reference, *source, SeedFill(*reference, c.seedX, h / 2, 2, 0, c.edge));
            EXPECT_EQ(Differing(cleaned.data(), plain.data(), w, h), c.blurred);
        });
    }
}

// Checks the mixing by numbers worked out by hand on a single pixel, without the reference code.
TEST_F(FloodFill, BlendWeighsByDistanceFromTheTargetColour)
{
    auto reference = CImageBuffer::CreateBlankImage(1, 1);
    auto source = CImageBuffer::CreateBlankImage(1, 1);
    // Red and blue equal the target colour passed below, 50 and 7, so their distance is 0 and they
    // take the source values 90 and 33 at every level. Only green, 110 against 100, can show the
    // weighing.
    SetPixel(*reference, 0, 0, {50, 110, 7});
    SetPixel(*source, 0, 0, {90, 200, 33});
    struct SCase {
        int blend, tolerance;
        SRgb expected;
    };
    // Green: reference 10 above the target colour, tolerance 30, level 2: L = 6,
    // (200 * 24 + 6 * 110) / 30 = 182. A tolerance of 0 gives the source value.
    const SCase cases[] = {
        {2, 30, {90, 182, 33}}, {5, 30, {90, 170, 33}}, {-1, 30, {90, 200, 33}}, {3, 0, {90, 200, 33}}};
    // At level 5 the expected 170 corresponds to L = 10, the full distance: (200 * 20 + 10 * 110)
    // / 30 = 170. Level -1 mixes nothing. In the last case the seed's green is 10 away with
    // tolerance 0, yet 200 is expected: the seed pixel is replaced even when its own colour is out
    // of range.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.blend);
        // A new black target for each case, since the fill writes in place and an earlier result
        // could hide a missing write.
        auto target = CImageBuffer::CreateBlankImage(1, 1);
        EXPECT_TRUE(ComposeFloodFill(*target, *reference, *source, 0, 0, 50, 100, 7, c.tolerance, c.tolerance,
                                     c.tolerance, c.blend, 0));
        const SRgb got = PixelOf(*target, 0, 0);
        EXPECT_EQ(got.r, c.expected.r);
        EXPECT_EQ(got.g, c.expected.g);
        EXPECT_EQ(got.b, c.expected.b);
    }
}

// A seed outside the image, or a reference of another size than the target, makes the fill a no-op
// that still returns true.
TEST_F(FloodFill, BadSeedOrReferenceChangesNothing)
{
    auto reference = NoiseImage(9, 7, 7), target = NoiseImage(9, 7, 8), source = NoiseImage(9, 7, 9);
    // One row taller than the target. The seed (0, 0) used with it is valid, so the size alone
    // must stop the fill.
    auto otherReference = NoiseImage(9, 8, 7);
    const Bytes before = BytesOf(*target);
    struct SCase {
        const CImageBuffer* reference;
        int x, y;
    };
    // For a 9 x 7 image, x = 9 and y = 7 are the first positions past the end. The INT_MIN and
    // INT_MAX pairs would overflow if an offset were computed before the range check.
    const SCase cases[] = {{reference.get(), -1, 0},
                           {reference.get(), 9, 0},
                           {reference.get(), 0, 7},
                           {reference.get(), 0, -1},
                           {reference.get(), INT_MIN, INT_MAX},
                           {reference.get(), INT_MAX, INT_MIN},
                           {otherReference.get(), 0, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Tolerance 300 around colour 0 takes in every byte value, so a fill that did start would
        // cover the whole image and could not go unnoticed.
        EXPECT_TRUE(ComposeFloodFill(*target, *c.reference, *source, c.x, c.y, 0, 0, 0, 300, 300, 300, 3, 5));
        EXPECT_TRUE(BytesOf(*target) == before);
        Bytes buffer = before;
        EXPECT_TRUE(ComposeFloodFillToBuffer(*target, buffer.data(), *c.reference, *source, c.x, c.y, 0, 0, 0,
                                             300, 300, 300, 3, 5));
        EXPECT_TRUE(buffer == before);
    }
}

// Puts colours, tolerances, blend levels and edge sizes at the limits of int, where a sum or
// difference in 32 bits would overflow. Here the reference code decides what is right.
TEST_F(FloodFill, ExtremeParametersMatchTheReference)
{
    auto reference = NoiseImage(23, 17, 10), target = NoiseImage(23, 17, 11), source = NoiseImage(23, 17, 12);
    const SRgb seed = PixelOf(*reference, 4, 5);
    const SFill cases[] = {
        {4, 5, seed.r, seed.g, seed.b, INT_MAX, INT_MAX, INT_MAX, 3, 3}, // the whole image
        {4, 5, seed.r, seed.g, seed.b, INT_MIN, INT_MIN, INT_MIN, 3, 3}, // exact colour only
        {4, 5, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MAX, 3, 5},
        {4, 5, INT_MAX, INT_MIN, 0, INT_MAX, 80, INT_MAX, 2, 1},
        {4, 5, seed.r, seed.g, seed.b, 40, INT_MAX, 60, INT_MAX, INT_MIN},
        {4, 5, seed.r, seed.g, seed.b, 300, 300, 300, 0, INT_MAX}, // one block covers the image
        {0, 0, seed.r, seed.g, seed.b, 90, 90, 90, 1, 1000},
    };
    ForEachCodePath([&] {
        for (const SFill& f : cases) {
            SCOPED_TRACE(std::to_string(f.tolRed) + " " + std::to_string(f.edge));
            RunBoth(*target, *reference, *source, f);
        }
    });
    // Tolerance INT32_MAX reaches every pixel; with the source the target there is the source.
    const Bytes all = RunFast(*target, *reference, *source, cases[0]);
    // Counts changed pixels: 23 * 17 = 391, the whole image. This check does not lean on the
    // reference code, so it also catches an area that both versions cut short.
    EXPECT_EQ(Differing(all.data(), target->GetBits(), 23, 17).size(), 23u * 17u);
}

// The variant that writes to a buffer must give the same bytes as the one that works in place, and
// may only read its target.
TEST_F(FloodFill, ToBufferEqualsInPlaceAndLeavesTheTargetAlone)
{
    auto reference =
        FromArt({"AAAAA..AAA", "A...AA.A.A", "A.A..A.A.A", "AAAAAAAAAA", "..A....A..", "AAAAAAAAAA"});
    // The source is two columns narrower and one row shorter than the 10 x 6 target, so part of
    // the area has no source pixel and must come out alike in both variants.
    auto target = NoiseImage(10, 6, 13), source = NoiseImage(8, 5, 14);
    const Bytes before = BytesOf(*target);
    for (int edge : {0, 1, 3, 5})
        for (int blend : {0, 2}) {
            const SFill f = SeedFill(*reference, 0, 0, 4, blend, edge);
            // The buffer starts with the target's pixels, as the copy in RunFast does.
            Bytes buffer = BytesOf(*target);
            EXPECT_TRUE(ComposeFloodFillToBuffer(*target, buffer.data(), *reference, *source, f.seedX,
                                                 f.seedY, f.red, f.green, f.blue, f.tolRed, f.tolGreen,
                                                 f.tolBlue, f.blend, f.edge));
            EXPECT_TRUE(BytesOf(*target) == before);
            // RunBoth fills a copy in place, so this line ties all three together: buffer,
            // in-place result and reference.
            EXPECT_TRUE(buffer == RunBoth(*target, *reference, *source, f));
        }
}

// Tests the cleaning of a single point directly, without a fill before it, in place and into a
// buffer.
TEST_F(FloodFill, CleanEdgeAtMatchesTheReference)
{
    auto reference = FromArt({"AAB..", "ABB..", "B...A", ".....", "....."});
    // Snapshot and target hold different noise, so mixing up the two shows in the bytes.
    auto snapshot = NoiseImage(5, 5, 15), target = NoiseImage(5, 5, 16);
    const SRgb a = PixelOf(*reference, 0, 0);
    // SColour takes blue first, while CleanEdgeAt below takes red first; swapping the order here
    // would compare two different colours.
    const fill_reference::SColour colour{a.b, a.g, a.r}, tol{1, 1, 1};
    // The first six points are inside the 5 x 5 image. The others lie just past each of its four
    // sides or at the limits of int.
    const std::pair<int, int> points[] = {{0, 0},  {1, 1}, {2, 2},  {3, 3}, {4, 4},       {3, 2},
                                          {-1, 2}, {5, 3}, {2, -1}, {1, 5}, {INT_MIN, 0}, {INT_MAX, INT_MAX}};
    for (auto [x, y] : points)
        for (int edge : {INT_MIN, 0, 1, 2, 3, 5, 9, INT_MAX}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y) + " e=" + std::to_string(edge));
            // Both variants and the reference start again from the untouched target for each point
            // and edge size, so the steps do not build on one another.
            Bytes expected = BytesOf(*target);
            fill_reference::CleanEdgeAt(5, 5, expected.data(), *reference, snapshot->GetBits(), edge, x, y,
                                        colour, tol);
            auto inPlace = CImageBuffer::CreateCopy(*target);
            CleanEdgeAt(*inPlace, *reference, snapshot->GetBits(), edge, x, y, a.r, a.g, a.b, 1, 1, 1);
            EXPECT_TRUE(BytesOf(*inPlace) == expected);
            Bytes buffer = BytesOf(*target);
            CleanEdgeAtToBuffer(*target, buffer.data(), *reference, snapshot->GetBits(), edge, x, y, a.r, a.g,
                                a.b, 1, 1, 1);
            EXPECT_TRUE(buffer == expected);
        }
}

// ---------------------------------------------------------------------------
// Fast against reference on generated images.

namespace {

// The middle of the colours that count as inside. SeedsOf tells inside from outside by its green
// value.
constexpr SRgb kInside{100, 150, 200};

// The fill colour with a little jitter (stays within tolerance 3), or a colour far from it.
SRgb Near(CRandom& random)
{
    // Each channel moves by -2 to 2. Braces fix the order of the three draws from left to right,
    // which plain function arguments would not. Two such colours can be 4 apart, so with a seed
    // green of 148 and tolerance 3 a pixel of 152 is out of range and leaves a hole.
    return {kInside.r + random.Below(5) - 2, kInside.g + random.Below(5) - 2,
            kInside.b + random.Below(5) - 2};
}
// Green is 200 to 255, at least 48 above the greatest green that Near gives, so no tolerance used
// with these patterns bridges the gap.
SRgb Far(CRandom& random)
{
    return {random.Below(60), 200 + random.Below(56), random.Below(90)};
}

using FPattern = std::function<bool(int x, int y, CRandom& random)>;

// Asks inside once for each pixel, row by row from the top. The same generator then serves Near or
// Far, so a pattern that draws numbers of its own also shifts the colours after it.
std::unique_ptr<CImageBuffer> Pattern(int width, int height, uint64_t seed, const FPattern& inside)
{
    auto image = NoiseImage(width, height, seed);
    CRandom random(seed + 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetPixel(*image, x, y, inside(x, y, random) ? Near(random) : Far(random));
    return image;
}

// Six overlapping circles. The width must be at least 3, as width / 3 is the limit of a draw; at
// width 131 the radius is 3 + 0 to 42.
std::unique_ptr<CImageBuffer> Blobs(int width, int height, uint64_t seed)
{
    CRandom random(seed);
    struct SCircle {
        int x, y, r;
    };
    std::vector<SCircle> circles;
    for (int i = 0; i < 6; ++i)
        circles.push_back({random.Below(width), random.Below(height), 3 + random.Below(width / 3)});
    return Pattern(width, height, seed, [&](int x, int y, CRandom& r) {
        // The first circle that holds the pixel decides, so a pixel where circles overlap draws
        // only once and has the same 1 in 40 chance of a hole.
        for (const SCircle& c : circles)
            if ((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) <= c.r * c.r)
                return r.Below(40) != 0; // a few holes
        return false;
    });
}

// A perfect maze of one-pixel corridors: long spans and many turns.
std::unique_ptr<CImageBuffer> Maze(int width, int height, uint64_t seed)
{
    // Cells lie on odd coordinates with walls between them: cell (cx, cy) is pixel (2 * cx + 1, 2
    // * cy + 1). Width 131 gives 65 cells, the last one at x = 129, with column 130 as the outer
    // wall. Both sizes must be at least 3, or there is no first cell.
    const int cellsX = (width - 1) / 2, cellsY = (height - 1) / 2;
    std::vector<bool> open(size_t(width) * size_t(height), false);
    std::vector<bool> visited(size_t(cellsX) * size_t(cellsY), false);
    CRandom random(seed);
    // The path from the first cell to the current one. An explicit stack does the depth-first
    // walk, so a long corridor cannot exhaust the call stack.
    std::vector<std::pair<int, int>> stack = {{0, 0}};
    visited[0] = true;
    // Pixel (1, 1), which is cell (0, 0).
    open[size_t(width) + 1] = true;
    while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        static const int kSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        std::vector<int> choices;
        for (int i = 0; i < 4; ++i) {
            const int nx = cx + kSteps[i][0], ny = cy + kSteps[i][1];
            if (nx >= 0 && ny >= 0 && nx < cellsX && ny < cellsY && !visited[size_t(ny * cellsX + nx)])
                choices.push_back(i);
        }
        // A dead end: go back one cell and look for another way on. The loop ends when the walk
        // has backed out of the first cell, and by then each cell has been visited.
        if (choices.empty()) {
            stack.pop_back();
            continue;
        }
        const int i = choices[size_t(random.Below(int(choices.size())))];
        const int nx = cx + kSteps[i][0], ny = cy + kSteps[i][1];
        visited[size_t(ny * cellsX + nx)] = true;
        // Opens the wall pixel between the two cells, then the new cell. A step right from cell
        // (0, 0) opens (2, 1) and then (3, 1). Each new cell opens just one wall, so the corridors
        // never form a loop.
        open[size_t((2 * cy + 1 + kSteps[i][1]) * width + 2 * cx + 1 + kSteps[i][0])] = true;
        open[size_t((2 * ny + 1) * width + 2 * nx + 1)] = true;
        stack.push_back({nx, ny});
    }
    return Pattern(width, height, seed,
                   [&](int x, int y, CRandom&) { return bool(open[size_t(y * width + x)]); });
}

// A square spiral corridor of width 2 winding inwards from the border.
std::unique_ptr<CImageBuffer> Spiral(int width, int height, uint64_t seed)
{
    return Pattern(width, height, seed, [&](int x, int y, CRandom&) {
        // Distance to the nearest border. Rings 0 and 1 are corridor, 2 and 3 wall, 4 and 5
        // corridor again, and so on inwards.
        const int ring = std::min(std::min(x, y), std::min(width - 1 - x, height - 1 - y));
        const bool wallRing = ring % 4 >= 2;
        // Each wall ring has a gap in its top side, alternating left and right.
        const bool gap = wallRing && y == ring && (ring / 4 % 2 ? x < ring + 3 : x > width - ring - 4);
        // The gaps of the two rings of one wall overlap, so there is a way through. At width 131
        // ring 2 is open at columns 126 to 128 and ring 3 at 125 to 127, with 126 and 127 in
        // common.
        return !wallRing || gap;
    });
}

// Squares of one colour touch only at their corners. With cell 1 each area is at most a single
// pixel with diagonal neighbours of its own kind, the case in which an isolated seed gets cleaned.
std::unique_ptr<CImageBuffer> Checker(int width, int height, uint64_t seed, int cell)
{
    return Pattern(width, height, seed,
                   [&](int x, int y, CRandom&) { return (x / cell + y / cell) % 2 == 0; });
}

// A spine down the middle with teeth to both sides: runs that reach past their parent.
std::unique_ptr<CImageBuffer> Comb(int width, int height, uint64_t seed)
{
    return Pattern(width, height, seed, [&](int x, int y, CRandom&) {
        // The teeth are every third row. Column 1 also joins the teeth of rows 0 and 3, 6 and 9,
        // and so on, so those pairs form closed loops with the spine and a fill reaches some runs
        // from two ends.
        return x == width / 2 || (y % 3 == 0 && x > 0 && x < width - 1) || (x == 1 && y % 6 < 3);
    });
}

std::unique_ptr<CImageBuffer> Noise(int width, int height, uint64_t seed)
{
    // About 60 percent of the pixels are inside, scattered without order, which gives ragged areas
    // with many short runs.
    return Pattern(width, height, seed, [](int, int, CRandom& r) { return r.Below(5) < 3; });
}

// A std::function holds the plain functions as well as the lambdas that bind a cell size for
// Checker.
struct SPattern {
    const char* name;
    std::function<std::unique_ptr<CImageBuffer>(int, int, uint64_t)> make;
};

// The generated-image test counts its seeds up through this table, so a new entry in the middle
// changes the images of those after it.
const SPattern kPatterns[] = {
    {"blobs", Blobs},
    {"maze", Maze},
    {"spiral", Spiral},
    {"checker 1", [](int w, int h, uint64_t s) { return Checker(w, h, s, 1); }},
    {"checker 3", [](int w, int h, uint64_t s) { return Checker(w, h, s, 3); }},
    {"comb", Comb},
    {"noise", Noise},
};

// Seeds: the first pixel in the fill colour, one further in, and one outside it.
std::vector<std::pair<int, int>> SeedsOf(const CImageBuffer& reference, CRandom& random)
{
    // Green alone is enough to sort the pixels: Near gives 148 to 152, Far 200 or more.
    std::vector<std::pair<int, int>> inside, outside;
    for (int y = 0; y < reference.GetHeight(); ++y)
        for (int x = 0; x < reference.GetWidth(); ++x)
            (std::abs(reference.GetGreen(x, y) - kInside.g) <= 2 ? inside : outside).push_back({x, y});
    std::vector<std::pair<int, int>> seeds;
    // Either list may be empty, and a draw below 0 entries would divide by zero. The second seed
    // can turn out to be the same pixel as the first.
    if (!inside.empty()) {
        seeds.push_back(inside.front());
        seeds.push_back(inside[size_t(random.Below(int(inside.size())))]);
    }
    if (!outside.empty())
        seeds.push_back(outside[size_t(random.Below(int(outside.size())))]);
    return seeds;
}

} // namespace

TEST_F(FloodFill, FastMatchesReferenceOnGeneratedImages)
{
    // 131 is two 64-pixel words and 3 pixels, so rows end in the middle of a word.
    const int width = 131, height = 23;
    uint64_t seed = 100;
    for (const SPattern& pattern : kPatterns) {
        SCOPED_TRACE(pattern.name);
        auto reference = pattern.make(width, height, ++seed);
        auto target = NoiseImage(width, height, ++seed);
        // Same size, narrower and shorter, and larger than the target.
        std::vector<std::unique_ptr<CImageBuffer>> sources;
        sources.push_back(NoiseImage(width, height, ++seed));
        sources.push_back(NoiseImage(width - 7, height - 5, ++seed));
        sources.push_back(NoiseImage(width + 3, height + 2, ++seed));
        // Seeds are chosen once, outside the code path loop, so all paths fill from the same
        // points.
        CRandom random(++seed);
        const auto seeds = SeedsOf(*reference, random);
        ForEachCodePath([&] {
            // Counting starts anew for each code path, so every path gets the same altered fills.
            int variant = 0;
            for (size_t i = 0; i < sources.size(); ++i)
                for (auto [x, y] : seeds)
                    for (int edge : {0, 1, 2, 3, 5})
                        for (int blend : {0, 1, 2, 3}) {
                            // Every blend level with the first source; one in turn with the others.
                            if (i > 0 && blend != (edge + x + y) % 4)
                                continue;
                            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y) +
                                         " e=" + std::to_string(edge) + " b=" + std::to_string(blend));
                            SFill f = SeedFill(*reference, x, y, 3, blend, edge);
                            // Now and then a target colour and tolerances that differ from the seed's range.
                            if (++variant % 5 == 0) {
                                // The seed pixel stays in range: it is now 2 away in red and 3 in
                                // green, with tolerance 3. The range is no longer centred on it,
                                // though: red reaches from 1 below the seed to 5 above, green from
                                // 6 below up to the seed itself.
                                f.red += 2;
                                f.green -= 3;
                                f.tolBlue = 5;
                            }
                            RunBoth(*target, *reference, *sources[i], f);
                        }
        });
    }
}

TEST_F(FloodFill, FastMatchesReferenceOnLargerImagesAndWideBlocks)
{
    // Widths off the word and vector sizes, long corridors, large areas, and block sizes past the narrow
    // limit.
    struct SCase {
        const char* name;
        std::unique_ptr<CImageBuffer> reference;
    };
    SCase cases[] = {
        {"maze", Maze(213, 97, 300)}, {"spiral", Spiral(190, 75, 301)}, {"blobs", Blobs(128, 88, 302)}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.reference->GetWidth(), h = c.reference->GetHeight();
        // The source is three rows shorter than the target, so the area runs past it at one side.
        auto target = NoiseImage(w, h, 303), source = NoiseImage(w, h - 3, 304);
        CRandom random(305);
        const auto seeds = SeedsOf(*c.reference, random);
        ForEachCodePath([&] {
            // Large areas take the blended values from a table: each level once.
            const std::pair<int, int> runs[] = {{0, 0}, {3, 1}, {5, 2}, {9, 3}, {16, 0}};
            for (auto [edge, blend] : runs) {
                SCOPED_TRACE(std::to_string(edge) + " " + std::to_string(blend));
                // Only the first seed is used, the topmost pixel in the fill colour; in the maze
                // that is (1, 1).
                RunBoth(*target, *c.reference, *source,
                        SeedFill(*c.reference, seeds[0].first, seeds[0].second, 3, blend, edge));
            }
        });
    }
}
