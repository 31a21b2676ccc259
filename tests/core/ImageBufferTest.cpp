/*
 * Checks CImageBuffer against exact bytes and pixel sets: its memory layout, creation and copying,
 * page sharing, clipped copies and blends, and outlines drawn by inversion. Tests write a known
 * pattern or a single pixel, run one operation, then read back through the channel getters or
 * compare raw memory, which also covers the fourth byte of a pixel that the getters do not return.
 * Expected values are worked out by hand, so a change of rounding, clipping or end point handling
 * shows up as a wrong pixel. Two things reach beyond a single image: the count of in-memory file
 * bytes, which is compared with a baseline, and the CRowPool settings, which are put back when
 * their test ends.
 */
#include "image/ImageBuffer.h"
#include "image/RowPool.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <utility>

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Pixels whose blue byte was inverted from 0 to 255.
PixelSet Inverted(const CImageBuffer& image)
{
    // Works only on an image that started black. A pixel inverted twice is back at 0 and missing
    // from the set, so outlines that touch a pixel twice are noticed too.
    PixelSet result;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetBlue(x, y) == 255)
                result.insert({x, y});
    return result;
}

}  // namespace

TEST(ImageBuffer, LayoutIsBottomUpBgrWithHeader)
{
    // Rows are packed without padding: 5 pixels of 4 bytes make 20 bytes a row and 60 in all. Row
    // 0 is the top row but lies last in memory, at byte 40, while row 2 starts the buffer.
    auto image = CImageBuffer::CreateBlankImage(5, 3);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetByteCount(), 5u * 3u * 4u);
    EXPECT_EQ(image->GetRow(0) - image->GetBits(), (3 - 1) * 5 * 4);
    EXPECT_EQ(image->GetRow(2) - image->GetBits(), 0);
    // The channel arguments come in memory order: blue 1, green 2, red 3.
    SetPixel(*image, 4, 2, 1, 2, 3);
    // pixel (width - 1, height - 1) begins at byte (width - 1) * 4
    EXPECT_EQ(image->GetBits()[16], 1);
    EXPECT_EQ(image->GetBits()[17], 2);
    EXPECT_EQ(image->GetBits()[18], 3);
    EXPECT_EQ(image->GetRed(4, 2), 3);
    EXPECT_EQ(image->GetGreen(4, 2), 2);
    EXPECT_EQ(image->GetBlue(4, 2), 1);

    const CBitmapInfo* info = image->GetBitmapInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->bmiHeader.biSize, 40u);
    EXPECT_EQ(info->bmiHeader.biWidth, 5);
    // In a Windows bitmap header a positive height means that rows are stored bottom-up, so the
    // sign has to agree with the row offsets checked above.
    EXPECT_EQ(info->bmiHeader.biHeight, 3);
    EXPECT_EQ(info->bmiHeader.biPlanes, 1);
    EXPECT_EQ(info->bmiHeader.biBitCount, 32);
    EXPECT_EQ(info->bmiHeader.biCompression, 0u);
    // The format permits a size of 0 for uncompressed pixels.
    EXPECT_EQ(info->bmiHeader.biSizeImage, 0u);
    EXPECT_EQ(info->bmiColors[0], 0u);
}

TEST(ImageBuffer, BlankIsBlackAndReadsOutsideGiveMinusOne)
{
    auto image = CImageBuffer::CreateBlankImage(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(image->GetRed(x, y), 0);
            EXPECT_EQ(image->GetGreen(x, y), 0);
            EXPECT_EQ(image->GetBlue(x, y), 0);
        }
    // One step past each side, where x = 4 equals the width and y = 3 the height, then the
    // extremes of the type. The result -1 cannot be mistaken for a channel, which lies in 0 to
    // 255.
    const std::pair<int, int> outside[] = {{-1, 0}, {4, 0}, {0, 3}, {0, -1}, {INT32_MIN, INT32_MAX}};
    for (auto [x, y] : outside) {
        EXPECT_EQ(image->GetRed(x, y), -1);
        EXPECT_EQ(image->GetGreen(x, y), -1);
        EXPECT_EQ(image->GetBlue(x, y), -1);
    }
}

// Blank images of the heap's sizes and of mapped ones (2 MiB and more) are
// black in every byte, also where freed images of the same size were written
// just before, and copies of written images are exact.
TEST(ImageBuffer, BlankIsZeroInEveryByteWhateverMemoryWasFreedBefore)
{
    // The sizes are 48, 240,000, 2,097,152 and 6,006,000 bytes. The third is exactly 2 MiB, so it
    // sits on the limit itself, and the last is no whole number of 4096-byte pages.
    for (auto [w, h] : {std::pair{4, 3}, std::pair{300, 200}, std::pair{1024, 512}, std::pair{1500, 1001}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        for (int round = 0; round < 3; ++round) {
            auto written = CImageBuffer::CreateBlankImage(w, h);
            ASSERT_TRUE(written);
            std::memset(written->GetBits(), 0xA5, written->GetByteCount());
            auto copy = CImageBuffer::CreateCopy(*written);
            ASSERT_TRUE(copy);
            EXPECT_EQ(std::memcmp(copy->GetBits(), written->GetBits(), written->GetByteCount()), 0);
            // Both must be released before the blank image is made, so that the allocator can hand
            // back memory still full of 0xA5.
            written.reset();
            copy.reset();
            auto blank = CImageBuffer::CreateBlankImage(w, h);
            ASSERT_TRUE(blank);
            const uint8_t* bits = blank->GetBits();
            // Counts raw bytes, because the getters would not reveal a leftover in the fourth byte
            // of a pixel.
            EXPECT_EQ(std::count(bits, bits + blank->GetByteCount(), uint8_t(0)),
                      std::ptrdiff_t(blank->GetByteCount()));
        }
    }
}

// Copies that share a shareable image's pages behave as ordinary copies: each
// holds the pixels of the moment it was made, and a write to one (the image
// included) shows in no other. Small images (ordinary memory) and a second
// sharing of the same image (its pages no longer shareable) give plain copies.
TEST(ImageBuffer, SharingCopiesAreIndependentCopies)
{
    for (auto [w, h] : {std::pair{30, 20}, std::pair{1500, 1001}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        // The baseline has to be read before the image exists; the last check of the loop expects
        // exactly this count again.
        const size_t filesBefore = GetInMemoryFileBytes();
        auto image = CImageBuffer::CreateShareableImage(w, h);
        ASSERT_TRUE(image);
        // Large images live in an in-memory file (not under AddressSanitizer), which is counted.
        const bool bShareable = image->IsShareable();
        if (bShareable) {
            EXPECT_GE(GetInMemoryFileBytes(), filesBefore + image->GetByteCount());
        }
        const uint8_t* bits = image->GetBits();
        ASSERT_EQ(std::count(bits, bits + image->GetByteCount(), uint8_t(0)),
                  std::ptrdiff_t(image->GetByteCount()));
        // i * 7 alone repeats every 256 bytes and would make all 4096-byte pages alike. The slow
        // term i / 4093 shifts them: byte 0 holds 0, byte 4096 holds 28672 + 1, which is 1 in a
        // byte. A page mapped in the wrong place therefore differs.
        for (size_t i = 0; i < image->GetByteCount(); ++i)
            image->GetBits()[i] = static_cast<uint8_t>(i * 7 + i / 4093);
        // A plain copy taken before any sharing serves as the reference, since the image itself is
        // overwritten below.
        const auto original = CImageBuffer::CreateCopy(*image);
        auto copies = CImageBuffer::CreateSharingCopies(*image, 3);
        ASSERT_EQ(copies.size(), 3u);
        // The sizes are compared first, so memcmp runs only on buffers of equal length.
        auto same = [](const CImageBuffer& a, const CImageBuffer& b) {
            return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
                   std::memcmp(a.GetBits(), b.GetBits(), a.GetByteCount()) == 0;
        };
        for (const auto& copy : copies) {
            ASSERT_TRUE(copy);
            EXPECT_TRUE(same(*copy, *original));
            EXPECT_NE(copy->GetBits(), image->GetBits());
        }
        // Written whole, or in the top row only (the last page).
        image->Fill(0x123456);
        copies[0]->Fill(0x654321);
        // Row 0 is the end of the buffer, so this touches only the final w * 4 bytes. For 1500 x
        // 1001 the first 6,000,000 bytes must still equal the original.
        copies[1]->GetRow(0)[0] ^= 0xFF;
        EXPECT_TRUE(same(*copies[2], *original));
        EXPECT_EQ(copies[1]->GetRow(0)[0], uint8_t(original->GetRow(0)[0] ^ 0xFF));
        EXPECT_EQ(
            std::memcmp(copies[1]->GetBits(), original->GetBits(), original->GetByteCount() - size_t(w) * 4),
            0);
        // Fill takes 0xRRGGBB: the low byte 0x21 of 0x654321 is blue, and the high byte 0x12 of
        // 0x123456 is red.
        EXPECT_EQ(copies[0]->GetBlue(w - 1, h - 1), 0x21);
        EXPECT_EQ(image->GetRed(w / 2, h / 2), 0x12);
        // Shared again: copies of what the image holds now.
        auto again = CImageBuffer::CreateSharingCopies(*image, 1);
        ASSERT_EQ(again.size(), 1u);
        EXPECT_TRUE(same(*again[0], *image));
        // Dropping the first set of copies must not disturb the later copy or the image.
        copies.clear();
        EXPECT_TRUE(same(*again[0], *image));
        EXPECT_FALSE(image->IsShareable());
        if (bShareable) {
            EXPECT_GE(GetInMemoryFileBytes(), filesBefore + image->GetByteCount());
        }
        image.reset();
        // The later copy is still alive here, so it must not keep any in-memory file bytes of its
        // own or of the image.
        EXPECT_EQ(GetInMemoryFileBytes(), filesBefore);
    }
    // An image of ordinary memory, and the empty image.
    auto blank = CImageBuffer::CreateBlankImage(5, 4);
    blank->Fill(0x010203);
    auto copies = CImageBuffer::CreateSharingCopies(*blank, 2);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[1]->GetRed(4, 3), 1);
    auto empty = CImageBuffer::CreateEmptyImage();
    auto emptyCopies = CImageBuffer::CreateSharingCopies(*empty, 1);
    ASSERT_EQ(emptyCopies.size(), 1u);
    EXPECT_TRUE(emptyCopies[0]->IsEmpty());
}

// Kilobytes of private (copied) pages in the mapping that holds address, or -1
// where the system does not tell.
long CopiedKb(const uint8_t* address)
{
    // Each mapping in smaps starts with a header such as "from-to rw-p ... major:minor", followed
    // by lines of fields. A writable header decides whether the address lies in its half-open
    // range, and the next "Anonymous:" line inside it gives the answer. That label has 10
    // characters, and stol skips the blanks and stops before "kB".
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    const auto at = reinterpret_cast<uintptr_t>(address);
    while (std::getline(maps, line)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') != std::string::npos &&
            line.find(" rw") != std::string::npos)
            inside = at >= from && at < to;
        else if (inside && line.rfind("Anonymous:", 0) == 0)
            return std::stol(line.substr(10));
    }
    // Reached when the file cannot be opened or no mapping matched; the caller then skips its page
    // check.
    return -1;
}

// The same bytes as a whole CopyFrom, from images that differ in a few places
// or not at all; a shared page where the pixels are the same stays shared.
TEST(ImageBuffer, CopyDifferingFromGivesTheBytesOfAWholeCopy)
{
    // On one thread, and with the pages shared among three.
    struct CPoolReset {
        // A destructor also runs when a failing ASSERT returns early, so the settings made below
        // do not leak into later tests.
        ~CPoolReset()
        {
            CRowPool::SetThreadCount(0);
            CRowPool::SetMinParallelWork(-1);
        }
    } reset;
    CRowPool::SetMinParallelWork(0);
    for (int threads : {1, 3})
        for (auto [w, h] : {std::pair{3, 2}, std::pair{1500, 1001}}) {
            CRowPool::SetThreadCount(threads);
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + ", threads " +
                         std::to_string(threads));
            auto source = CImageBuffer::CreateShareableImage(w, h);
            ASSERT_TRUE(source);
            for (size_t i = 0; i < source->GetByteCount(); ++i)
                source->GetBits()[i] = static_cast<uint8_t>(i * 13 + i / 4099);
            auto copies = CImageBuffer::CreateSharingCopies(*source, 1);
            ASSERT_EQ(copies.size(), 1u);
            CImageBuffer& target = *copies[0];
            // Measured after sharing and before the first call. Writing to a shared page, even
            // with the same value, gives the target a private copy and raises this number.
            const long before = CopiedKb(target.GetBits());
            target.CopyDifferingFrom(*source);
            if (before >= 0) {
                EXPECT_EQ(CopiedKb(target.GetBits()), before) << "pages written although nothing differed";
            }
            // A few pixels changed, among them the first and the last byte, and
            // one of the target's own.
            target.GetBits()[target.GetByteCount() / 2] ^= 4;
            source->GetBits()[0] ^= 1;
            // This is the last byte of the buffer and the fourth byte of the top right pixel, so
            // the comparison must look at more than the colours.
            source->GetRow(0)[size_t(w) * 4 - 1] ^= 0x80;
            source->InvertPixel(w / 2, h / 3);
            target.CopyDifferingFrom(*source);
            EXPECT_EQ(std::memcmp(target.GetBits(), source->GetBits(), source->GetByteCount()), 0);
            // Rows given: those rows are copied, rows off their pages are not.
            source->InvertPixel(0, 0);
            // The two pixels lie at opposite ends of memory: row 0 at the end, row h - 1 at the
            // start.
            source->InvertPixel(w - 1, h - 1);
            target.CopyDifferingRowsFrom(*source, h - 1, h);
            EXPECT_EQ(target.GetRed(w - 1, h - 1), source->GetRed(w - 1, h - 1));
            // Whole pages are compared, so a row sharing a page with a requested one may be copied
            // along. At 3 x 2 all 24 bytes can share one page; at 1500 x 1001 the requested row
            // ends at byte 6,000 and row 0 starts at byte 6,000,000.
            if (h > 2) {
                EXPECT_NE(target.GetRed(0, 0), source->GetRed(0, 0));
            }
            target.CopyDifferingRowsFrom(*source, 0, 1);
            EXPECT_EQ(std::memcmp(target.GetBits(), source->GetBits(), source->GetByteCount()), 0);
        }
    // Another size copies nothing.
    auto small = CImageBuffer::CreateBlankImage(2, 2), other = CImageBuffer::CreateBlankImage(3, 2);
    other->Fill(0xFFFFFF);
    small->CopyDifferingFrom(*other);
    EXPECT_EQ(small->GetRed(1, 1), 0);
}

TEST(ImageBuffer, InvalidSizesAndEmptyImage)
{
    EXPECT_FALSE(CImageBuffer::CreateBlankImage(0, 5));
    EXPECT_FALSE(CImageBuffer::CreateBlankImage(5, -1));
    // The size would be 4 * (2^31 - 1)^2, just below 2^64 bytes. Creation must answer with null,
    // as for zero and negative sizes.
    EXPECT_FALSE(CImageBuffer::CreateBlankImage(INT32_MAX, INT32_MAX));
    // The empty image is a real object with null pixels and header, unlike the null pointer of a
    // failed creation.
    auto empty = CImageBuffer::CreateEmptyImage();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetWidth(), 0);
    EXPECT_EQ(empty->GetHeight(), 0);
    EXPECT_EQ(empty->GetBits(), nullptr);
    EXPECT_EQ(empty->GetBitmapInfo(), nullptr);
    EXPECT_EQ(empty->GetRed(0, 0), -1);
}

TEST(ImageBuffer, ClearAndFillKeepByteThree)
{
    auto image = CImageBuffer::CreateBlankImage(3, 2);
    // The last argument is the pixel's fourth byte. Pixel 1 starts at byte 4 of its row, so it is
    // read back at 4 + 3.
    SetPixel(*image, 1, 1, 9, 9, 9, 0x77);
    image->Fill(0x112233);
    EXPECT_EQ(image->GetBlue(2, 0), 0x33);
    EXPECT_EQ(image->GetGreen(2, 0), 0x22);
    EXPECT_EQ(image->GetRed(2, 0), 0x11);
    EXPECT_EQ(image->GetRow(1)[4 + 3], 0x77);
    image->Fill(0x404040);
    EXPECT_EQ(image->GetRed(0, 0), 0x40);
    image->Clear();
    EXPECT_EQ(image->GetBlue(1, 1), 0);
    EXPECT_EQ(image->GetRow(1)[4 + 3], 0x77);
}

TEST(ImageBuffer, CopyFromWholeIsByteIdentical)
{
    auto src = CImageBuffer::CreateBlankImage(7, 5);
    // 31 is odd, so the 140 bytes are all different and any misplaced one is found.
    for (size_t i = 0; i < src->GetByteCount(); ++i)
        src->GetBits()[i] = static_cast<uint8_t>(i * 31 + 7);
    auto dst = CImageBuffer::CreateBlankImage(7, 5);
    dst->CopyFrom(*src, 0, 0, 0, 0, 7, 5);
    EXPECT_EQ(std::memcmp(src->GetBits(), dst->GetBits(), src->GetByteCount()), 0);
    auto copy = CImageBuffer::CreateCopy(*src);
    EXPECT_EQ(std::memcmp(src->GetBits(), copy->GetBits(), src->GetByteCount()), 0);
}

TEST(ImageBuffer, CopyFromClipsLikeTheWallLayer)
{
    auto wall = CImageBuffer::CreateBlankImage(100, 1);
    // Blue runs from 1 to 100, so a copied column is confused neither with black nor with the
    // marker 255.
    for (int x = 0; x < 100; ++x)
        SetPixel(*wall, x, 0, static_cast<uint8_t>(x + 1), 0, 0);
    struct Case {
        int offsetX;
        int firstColumn, lastColumn, firstWallColumn;
    };
    // The source start is the wall offset. At -10 the destination moves right by 10 and the width
    // stays 100, giving columns 10 to 109. At 10 the wall has only 90 columns left, so columns 0
    // to 89 are written, and column 89 holds 10 + 89 + 1 = 100.
    for (const Case& c : {Case{-10, 10, 109, 0}, Case{10, 0, 89, 10}}) {
        auto layer = CImageBuffer::CreateBlankImage(200, 1);
        layer->Fill(0xEEEEEE);
        layer->Clear();
        layer->Fill(0x0000FF);  // marks unwritten columns with blue 255
        layer->CopyFrom(*wall, 0, 0, c.offsetX, 0, 100, 1);
        for (int x = 0; x < 200; ++x) {
            const bool written = x >= c.firstColumn && x <= c.lastColumn;
            const int expected = written ? c.firstWallColumn + (x - c.firstColumn) + 1 : 255;
            EXPECT_EQ(layer->GetBlue(x, 0), expected) << "offset " << c.offsetX << " column " << x;
        }
    }
}

TEST(ImageBuffer, CopyFromOrderOfClippingAndHostileArguments)
{
    auto src = CImageBuffer::CreateBlankImage(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            SetPixel(*src, x, y, static_cast<uint8_t>(10 * y + x + 1), 0, 0);
    // Negative destination moves the source start without shortening W: W = 2, srcX -> 1.
    auto dst = CImageBuffer::CreateBlankImage(4, 4);
    // Source pixels 1 and 2 hold 2 and 3 and land in columns 0 and 1; column 2 stays black because
    // the width is still 2.
    dst->CopyFrom(*src, -1, 0, 0, 0, 2, 1);
    EXPECT_EQ(dst->GetBlue(0, 0), 2);
    EXPECT_EQ(dst->GetBlue(1, 0), 3);
    EXPECT_EQ(dst->GetBlue(2, 0), 0);
    // Far-off and overflowing arguments copy nothing and do not crash.
    auto untouched = CImageBuffer::CreateBlankImage(4, 4);
    // INT32_MIN has no positive counterpart in 32 bits, and INT32_MAX + 4 overflows, so clipping
    // has to work in a wider type or test before it adds.
    untouched->CopyFrom(*src, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    untouched->CopyFrom(*src, INT32_MAX, 0, 0, 0, 4, 4);
    untouched->CopyFrom(*src, 0, 0, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(untouched->GetBlue(x, y), 0);
}

TEST(ImageBuffer, BlendFromMixesTruncatingAndClips)
{
    auto src = CImageBuffer::CreateBlankImage(2, 1);
    auto dst = CImageBuffer::CreateBlankImage(2, 1);
    SetPixel(*src, 0, 0, 255, 0, 255);
    SetPixel(*dst, 0, 0, 0, 255, 0, 0x55);
    // Source and destination are weighted 128 and 127 out of 255: blue is 255 * 128 / 255 = 128
    // and green 255 * 127 / 255 = 127. Dividing by 256 would truncate blue to 127. The destination
    // keeps its fourth byte.
    dst->BlendFrom(*src, 0, 0, 0, 0, 2, 1, 128);
    EXPECT_EQ(dst->GetBlue(0, 0), 128);
    EXPECT_EQ(dst->GetGreen(0, 0), 127);
    EXPECT_EQ(dst->GetRow(0)[3], 0x55);

    SetPixel(*dst, 0, 0, 10, 20, 30);
    // The ends of the range must be exact: 0 leaves the destination alone and 255 replaces its
    // colours by the source's.
    dst->BlendFrom(*src, 0, 0, 0, 0, 2, 1, 0);
    EXPECT_EQ(dst->GetGreen(0, 0), 20);
    dst->BlendFrom(*src, 0, 0, 0, 0, 2, 1, 255);
    EXPECT_EQ(dst->GetBlue(0, 0), 255);
    EXPECT_EQ(dst->GetGreen(0, 0), 0);

    // A negative destination start shortens the rectangle: only pixel 0 of dst gets src pixel 1.
    auto a = CImageBuffer::CreateBlankImage(2, 1);
    SetPixel(*src, 1, 0, 200, 200, 200);
    a->BlendFrom(*src, -1, 0, 0, 0, 2, 1, 255);
    EXPECT_EQ(a->GetBlue(0, 0), 200);
    EXPECT_EQ(a->GetBlue(1, 0), 0);
    a->BlendFrom(*src, INT32_MIN, INT32_MIN, INT32_MAX, 0, INT32_MAX, INT32_MAX, 255);
    EXPECT_EQ(a->GetBlue(1, 0), 0);
}

// A line includes its start and leaves out its end, so joined lines do not invert a shared corner
// twice. The offset on the shorter axis is truncated, counted from the start.
TEST(ImageBuffer, InvertLinePixelSets)
{
    struct Case {
        int x0, y0, x1, y1;
        PixelSet expected;
    };
    // For (0,0) to (3,1) the offsets are 0, 1/3 and 2/3, all cut to 0, so row 1 is never reached.
    // Truncating from the start also makes direction matter: (0,0) to (4,2) passes (3,1), while
    // the way back passes (3,2). Equal end points give nothing.
    const Case cases[] = {
        {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 0}}},
        {5, 5, 5, 5, {}},
        {4, 2, 0, 0, {{4, 2}, {3, 2}, {2, 1}, {1, 1}}},
        {1, 4, 1, 0, {{1, 4}, {1, 3}, {1, 2}, {1, 1}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {-2, 1, 2, 1, {{0, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        auto image = CImageBuffer::CreateBlankImage(8, 8);
        image->InvertLine(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(Inverted(*image), c.expected) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
}

TEST(ImageBuffer, InvertLineFarOutsideIsCheapAndSafe)
{
    // The distance on each axis is 2^32 - 1, too large for 32 bits, and visiting each step outside
    // the image would take billions of rounds.
    auto image = CImageBuffer::CreateBlankImage(8, 8);
    image->InvertLine(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    // The exact diagonal through the image.
    EXPECT_EQ(Inverted(*image), (PixelSet{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}));
    auto rows = CImageBuffer::CreateBlankImage(8, 8);
    rows->InvertLine(INT32_MAX, 3, INT32_MIN, 3);
    rows->InvertLine(-1000000000, 2, 1000000000, 2);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(rows->GetBlue(x, 2), 255);
        EXPECT_EQ(rows->GetBlue(x, 3), 255);
    }
}

TEST(ImageBuffer, InvertRectAndPolygonOutlines)
{
    auto image = CImageBuffer::CreateBlankImage(5, 5);
    // The arguments are a corner, a width and a height, and the outline includes the far side:
    // width 2 and height 1 cover columns 0 to 2 and rows 0 to 1.
    image->InvertRect(0, 0, 2, 1);
    EXPECT_EQ(Inverted(*image), (PixelSet{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
    // Drawing the same outline again erases it, which holds only if both calls touch the same
    // pixels.
    image->InvertRect(0, 0, 2, 1);
    EXPECT_TRUE(Inverted(*image).empty());

    image->InvertRect(1, 1, 3, 2);  // 2w + 2h border pixels, each once
    EXPECT_EQ(Inverted(*image).size(), 10u);

    auto poly = CImageBuffer::CreateBlankImage(10, 10);
    const CPoint triangle[] = {{1, 1}, {7, 1}, {1, 6}};
    // The outline closes itself with an edge from the last point to the first. Since lines omit
    // their end, each corner comes from the edge that starts there.
    poly->InvertPolygon(triangle, 3);
    const PixelSet once = Inverted(*poly);
    EXPECT_TRUE(once.count({1, 1}) && once.count({7, 1}) && once.count({1, 6}));
    poly->InvertPolygon(triangle, 3);
    EXPECT_TRUE(Inverted(*poly).empty());
    // Fewer than two points, or a null pointer whatever the count, draw nothing.
    poly->InvertPolygon(triangle, 1);
    poly->InvertPolygon(triangle, 0);
    poly->InvertPolygon(nullptr, 5);
    EXPECT_TRUE(Inverted(*poly).empty());

    // Partly outside: only inside pixels change.
    auto edge = CImageBuffer::CreateBlankImage(4, 4);
    // The far sides lie at -2 + 4 = 2, while the left and top sides fall outside.
    edge->InvertRect(-2, -2, 4, 4);
    EXPECT_EQ(Inverted(*edge), (PixelSet{{2, 0}, {2, 1}, {2, 2}, {0, 2}, {1, 2}}));
}
