// BMP files through our decoder: the BMP Suite conformance table, bit fields
// scaled to 8 bits, run-length files that skip pixels or end early.
#include "DecodeChecks.h"
#include "TempFolder.h"

#include "image/files/ImageFiles.h"

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const std::string kBmpSuite = std::string(QUORREL_FIXTURES_DIR) + "/bmpsuite/";

// Cuts at each separator and keeps empty parts, so n separators give n + 1 parts and even an empty
// text gives one. Callers may therefore read element 0 without a check.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    // The loop pushes a part only when it finds a separator behind it, so the text after the last
    // one is added here.
    parts.push_back(text.substr(start));
    return parts;
}

// The picture Qt's own BMP reader gives (the pixels as stored).
std::unique_ptr<CImageBuffer> QtReading(const std::string& path)
{
    QImage picture = QImageReader(QString::fromStdString(path)).read();
    if (picture.isNull())
        return nullptr;
    // One fixed format lets palette, 16-bit and 32-bit pictures be read the same way below.
    picture = picture.convertToFormat(QImage::Format_RGB32);
    auto image = CImageBuffer::CreateBlankImage(picture.width(), picture.height());
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            uint8_t* to = image->GetRow(y) + x * 4;
            to[0] = uint8_t(qBlue(c));
            to[1] = uint8_t(qGreen(c));
            to[2] = uint8_t(qRed(c));
        }
    return image;
}

// The name "qt" means the tested file itself as Qt reads it. Another name is a second file of the
// suite, read by our own loader, so such a row checks that two files decode alike.
std::unique_ptr<CImageBuffer> ReferenceOf(const std::string& name, const std::string& file)
{
    if (name == "qt")
        return QtReading(kBmpSuite + file);
    return LoadImageFile(kBmpSuite + name);
}

// Whether every pixel of image is within tolerance of the same pixel of one of
// the references (each pixel may pick its own when perPixel).
bool Matches(const CImageBuffer& image, const std::vector<std::unique_ptr<CImageBuffer>>& refs, int tolerance,
             bool perPixel, std::string* why)
{
    // The null test comes first because QtReading returns null for a file Qt cannot read; such a
    // reference counts as one of the wrong size.
    auto sameSize = [&](const std::unique_ptr<CImageBuffer>& ref) {
        return ref && ref->GetWidth() == image.GetWidth() && ref->GetHeight() == image.GetHeight();
    };
    *why = "no reference of the picture's size";
    // Compares the three colour bytes only; the fourth byte of a pixel is ignored. The bounds are
    // inclusive: with tolerance 1, 100 matches 99 to 101.
    auto near = [&](const CImageBuffer& ref, int32_t x, int32_t y) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(image.GetRow(y)[x * 4 + c]) - int(ref.GetRow(y)[x * 4 + c])) > tolerance)
                return false;
        return true;
    };
    // Stops at the first differing pixel and records it in why. With several references of the
    // right size, the message is about the last one tried.
    auto wholeMatch = [&](const CImageBuffer& ref) {
        for (int32_t y = 0; y < image.GetHeight(); ++y)
            for (int32_t x = 0; x < image.GetWidth(); ++x)
                if (!near(ref, x, y)) {
                    *why = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") differs";
                    return false;
                }
        return true;
    };
    // Here one reference has to match over the whole picture; the others may differ or have
    // another size.
    if (!perPixel) {
        for (const auto& ref : refs)
            if (sameSize(ref) && wholeMatch(*ref))
                return true;
        return false;
    }
    // near reads a reference at the image's coordinates without a bounds check, so a single
    // missing or differently sized reference ends the per-pixel comparison.
    for (const auto& ref : refs)
        if (!sameSize(ref))
            return false;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        for (int32_t x = 0; x < image.GetWidth(); ++x) {
            bool any = false;
            for (const auto& ref : refs)
                any = any || near(*ref, x, y);
            if (!any) {
                *why = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") matches no reference";
                return false;
            }
        }
    return true;
}

TEST(BmpDecoder, BmpSuiteDecodesAsItsTableSays)
{
    const std::vector<CSuiteRow> rows = ReadSuiteTable(kBmpSuite + "expected.tsv");
    // A table that was not found or was cut short would otherwise pass with few or no rows
    // checked.
    ASSERT_EQ(rows.size(), 90u);
    for (const CSuiteRow& row : rows) {
        SCOPED_TRACE(row.strFile);
        ELoadError error = ELoadError::None;
        auto image = LoadDefined(kBmpSuite + row.strFile, &error);
        ASSERT_TRUE(image);
        const std::vector<std::string> kind = Split(row.strExpect, '~');
        // The part after '~' is the tolerance per channel: "exact~2" gives 2, plain "exact" gives
        // 0.
        const int tolerance = kind.size() > 1 ? std::atoi(kind[1].c_str()) : 0;
        const bool refused = image->IsEmpty();
        EXPECT_EQ(refused, error != ELoadError::None);
        // Only the text before the first colon is compared. Without a colon, find returns npos and
        // substr yields the whole field.
        EXPECT_EQ(refused ? "refused" : "decoded", row.strOurs.substr(0, row.strOurs.find(':')))
            << DescribeLoadError(error);
        if (kind[0] == "refuse") {
            EXPECT_TRUE(refused);
            continue;
        }
        // An "exact" row must decode. Kinds other than "exact" and "refuse" may go either way
        // here, as long as the outcome agrees with strOurs; if they decode, the pixels are still
        // compared.
        if (kind[0] == "exact") {
            ASSERT_FALSE(refused) << DescribeLoadError(error);
        }
        if (refused)
            continue;
        // 'a+b' lets each pixel match either reference, while 'a|b' asks for one reference that
        // matches throughout.
        const bool perPixel = row.strReference.find('+') != std::string::npos;
        std::vector<std::unique_ptr<CImageBuffer>> refs;
        for (const std::string& name : Split(row.strReference, perPixel ? '+' : '|'))
            refs.push_back(ReferenceOf(name, row.strFile));
        std::string why;
        EXPECT_TRUE(Matches(*image, refs, tolerance, perPixel, &why)) << why;
    }
}

// Low byte first: 0x1234 becomes 34 12. Building the string from a list of chars keeps zero bytes,
// which a C string would end at.
std::string Little16(uint32_t v)
{
    return {char(v), char(v >> 8)};
}
std::string Little32(uint32_t v)
{
    return Little16(v) + Little16(v >> 16);
}

// A bottom-up BMP with a 40-byte header; extra goes between the header and the pixels (masks, a palette).
std::string Bmp(int32_t width, int32_t height, uint32_t bits, uint32_t compression, const std::string& extra,
                const std::string& pixels, uint32_t colours = 0)
{
    // Pixels start after the 14-byte file header, the 40-byte picture header and extra: at 54
    // without extra, at 62 with a palette of two entries.
    const uint32_t offset = 14 + 40 + uint32_t(extra.size());
    return "BM" + Little32(offset + uint32_t(pixels.size())) + Little32(0) + Little32(offset) + Little32(40) +
           Little32(uint32_t(width)) + Little32(uint32_t(height)) + Little16(1) + Little16(bits) +
           Little32(compression) + Little32(uint32_t(pixels.size())) + Little32(2835) + Little32(2835) +
           Little32(colours) + Little32(0) + extra + pixels;
}

class BmpFiles : public ::testing::Test {
  protected:
    // The test framework builds a new fixture for each test, so tests don't share a folder. Within
    // one test, each Load overwrites the same file.
    CTempFolder m_folder;

    std::unique_ptr<CImageBuffer> Load(const std::string& bytes, ELoadError* error)
    {
        const std::string path = m_folder.Path("file.bmp");
        WriteFileBytes(path, bytes);
        return LoadDefined(path, error);
    }
};

// Every value of each field becomes v * 255 / max rounded to nearest, the
// fields of a 16-bit default (5-5-5) file as much as 10- and 11-bit ones.
TEST_F(BmpFiles, BitFieldsAreScaledToEightBitsRounded)
{
    const struct {
        uint32_t bits;
        uint32_t compression; // 0: the default fields, 3: the masks given, 6: with alpha
        // Order is red, green, blue, alpha; 0 means the file has no such field.
        uint32_t masks[4];
    } cases[] = {
        {16, 0, {0x7C00, 0x03E0, 0x001F, 0}},
        {16, 3, {0xF800, 0x07E0, 0x001F, 0}},
        {16, 3, {0x00C0, 0x0038, 0x0006, 0}},
        {32, 3, {0xFFE00000u, 0x001FFC00u, 0x000003FFu, 0}},
        {32, 3, {0x3FF00000u, 0x000FFC00u, 0x000003FFu, 0}},
        {32, 6, {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}},
        {16, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, masks " + std::to_string(c.masks[0]) + " " +
                     std::to_string(c.masks[1]) + " " + std::to_string(c.masks[2]) + " " +
                     std::to_string(c.masks[3]));
        // Splits a mask into its lowest bit position and its largest value: 0x07E0 gives shift 5
        // and maximum 63. A zero mask is handled apart because __builtin_ctz(0) is undefined.
        auto field = [](uint32_t mask) {
            const int shift = mask ? __builtin_ctz(mask) : 0;
            return std::pair<int, uint32_t>(shift, mask >> shift);
        };
        // One pixel for each value of the widest field, the others running along.
        uint32_t widest = 0;
        for (uint32_t mask : c.masks)
            widest = std::max(widest, field(mask).second);
        // Values run from 0 to the maximum, hence one more pixel than widest: 64 pixels for 5-6-5.
        const int32_t width = int32_t(widest) + 1;
        std::string row;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            for (uint32_t mask : c.masks) {
                const auto [shift, max] = field(mask);
                // The maximum plus one is a power of two and 7 is odd, so x * 7 modulo it reaches
                // every value of the field, in scattered order. In a 5-bit field, x = 5 gives 35 %
                // 32 = 3.
                if (max)
                    pixel |= ((uint32_t(x) * 7 % (max + 1)) << shift) & mask;
            }
            row += c.bits == 16 ? Little16(pixel) : Little32(pixel);
        }
        // BMP rows take a multiple of four bytes.
        while (row.size() % 4)
            row += '\0';
        std::string masks;
        if (c.compression != 0)
            for (int i = 0; i < (c.compression == 6 ? 4 : 3); ++i)
                masks += Little32(c.masks[i]);
        // Starts as an error, so that the check for None below proves the loader set it.
        ELoadError error = ELoadError::NotFound;
        auto image = Load(Bmp(width, 1, c.bits, c.compression, masks, row), &error);
        ASSERT_TRUE(image);
        ASSERT_EQ(error, ELoadError::None);
        for (int32_t x = 0; x < width; ++x) {
            int want[4];
            for (int i = 0; i < 4; ++i) {
                const auto [shift, max] = field(c.masks[i]);
                // Value 7 of a 5-bit field gives 7 * 255 / 31 = 57.6, so 58. A missing field
                // counts as 255.
                want[i] = max ? int(std::lround((uint32_t(x) * 7 % (max + 1)) * 255.0 / max)) : 255;
            }
            const int a = c.masks[3] ? want[3] : 255;
            // Colours are expected multiplied by alpha, as if laid over black, with a second
            // rounding. In the 4-bit case x = 1 gives colour and alpha 119 each, and 119 * 119 /
            // 255 = 55.5 becomes 56.
            auto mix = [a](int v) { return int(std::lround(v * a / 255.0)); };
            ASSERT_EQ(image->GetRed(x, 0), mix(want[0])) << x;
            ASSERT_EQ(image->GetGreen(x, 0), mix(want[1])) << x;
            ASSERT_EQ(image->GetBlue(x, 0), mix(want[2])) << x;
        }
    }
}

// Run-length codes that skip pixels (a delta, an early end of line, an early
// end of the picture) leave them black; a run past the row's end is refused,
// a stream cut before its last row damaged.
TEST_F(BmpFiles, RunLengthGapsAreBlackAndOverrunsAreRefused)
{
    // Entries are stored blue, green, red, zero, so index 0 is white and index 1 has red 0x10,
    // green 0x20 and blue 0x30.
    std::string palette = Little32(0x00FFFFFF) + Little32(0x00102030);
    const struct {
        const char* name;
        // Streams are built with an explicit length because they contain zero bytes; "delta past
        // the top" even begins with one.
        std::string stream;
        bool bDecodes;
        // Cases that name no error expect this one. It is not looked at when bDecodes is true.
        ELoadError eError = ELoadError::NotAnImage;
    } cases[] = {
        // Row 0: 2 white, end of line; row 1: delta (1, 0), 2 dark; end of picture (rows 2 and 3 skipped).
        {"gaps", std::string("\x02\x00\x00\x00\x00\x02\x01\x00\x02\x01\x00\x01", 12), true},
        {"overrun", std::string("\x05\x00\x00\x01", 4), false},
        {"index past the palette", std::string("\x02\x07\x00\x01", 4), false},
        {"cut", std::string("\x04\x00\x00\x00\x04", 5), false, ELoadError::Damaged},
        {"delta past the top", std::string("\x00\x02\x00\x09\x00\x01", 6), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ELoadError error = ELoadError::NotFound;
        // Four by four pixels, 8 bits, run-length compression, two colours: a run of 5 overruns
        // the row and index 7 lies outside the palette.
        auto image = Load(Bmp(4, 4, 8, 1, palette, c.stream, 2), &error);
        ASSERT_TRUE(image);
        ASSERT_EQ(!image->IsEmpty(), c.bDecodes);
        if (!c.bDecodes) {
            EXPECT_EQ(error, c.eError);
            continue;
        }
        // The stream's row 0 is the bottom row, so it stands last here. The delta moves one column
        // right, which leaves column 0 of the next row up black and puts the dark pixels in
        // columns 1 and 2.
        const int rows[4][4] = {
            {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 2, 2, 0}, {1, 1, 0, 0}}; // 1 white, 2 dark, 0 black; top first
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int want = rows[y][x];
                EXPECT_EQ(image->GetRed(x, y), want == 1 ? 255 : want == 2 ? 0x10 : 0) << x << "," << y;
                EXPECT_EQ(image->GetBlue(x, y), want == 1 ? 255 : want == 2 ? 0x30 : 0) << x << "," << y;
            }
    }
}

} // namespace
