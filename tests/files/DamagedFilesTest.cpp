// Files cut short: each decoder gives the rows it read, the rest black, and
// says how many; a caller that does not ask for a partial picture gets none.
#include "DecodeChecks.h"
#include "NoisyImage.h"
#include "TempFolder.h"

#include "image/files/ImageFiles.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace {

// A noisy photo-like picture (smooth enough for JPEG to keep rows apart).
QImage Picture(int width, int height)
{
    // Green rises by 2 a row and red by 3 a column, so neighbouring rows and columns differ. Both
    // wrap at 256: row 130 has green 260 & 255 = 4. Red gets at most 31 levels of noise, blue the
    // full range.
    QImage picture(width, height, QImage::Format_RGB32);
    auto noise = NoisyImage(width, height, 5);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(
                x, y, qRgb((x * 3 + noise->GetRed(x, y) / 8) & 255, (y * 2) & 255, noise->GetBlue(x, y)));
    return picture;
}

// Encodes in memory, so that callers can cut the bytes at will before writing them. An empty
// string means Qt could not write the format. Formats without progressive scans ignore
// bProgressive.
std::string Encode(const QImage& picture, const char* format, bool bProgressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(bProgressive);
    if (!writer.write(picture))
        return std::string();
    return bytes.toStdString();
}

struct CKind {
    const char* name;
    std::string bytes;
    bool bRowsExact; // the rows before the damage are the whole file's
};

std::vector<CKind> Kinds()
{
    const QImage picture = Picture(400, 300);
    // Rows are not held to be exact for the JPEGs. A progressive file cut early, for instance, has
    // only its coarse scans, so even a row that counts as read differs from the whole file's.
    return {
        {"baseline.jpg", Encode(picture, "jpeg"), false},
        {"progressive.jpg", Encode(picture, "jpeg", true), false},
        {"picture.png", Encode(picture, "png"), true},
        {"picture.bmp", Encode(picture, "bmp"), true},
        {"indexed.bmp", Encode(picture.convertToFormat(QImage::Format_Indexed8), "bmp"), true},
    };
}

// Loads each kind whole for reference, then cut at three lengths, first without and then with a
// place to report damage. Passing that CDecodeDamage is what asks for a partial picture.
TEST(DamagedFiles, CutFilesGiveTheirRowsAndSaySo)
{
    CTempFolder folder;
    for (const CKind& kind : Kinds()) {
        ASSERT_FALSE(kind.bytes.empty()) << kind.name;
        const std::string wholePath = folder.Path(std::string("whole-") + kind.name);
        WriteFileBytes(wholePath, kind.bytes);
        CDecodeDamage damage;
        ELoadError error = ELoadError::NotFound;
        auto whole = LoadImageFile(wholePath, &error, &damage);
        ASSERT_TRUE(whole && !whole->IsEmpty()) << kind.name;
        EXPECT_FALSE(damage.IsDamaged()) << kind.name;
        for (int percent : {10, 50, 99}) {
            SCOPED_TRACE(std::string(kind.name) + " cut at " + std::to_string(percent) + " %");
            const std::string path = folder.Path(std::to_string(percent) + "-" + kind.name);
            WriteFileBytes(path, kind.bytes.substr(0, kind.bytes.size() * size_t(percent) / 100));

            // Refused where no partial picture is asked for.
            auto refused = LoadImageFile(path, &error);
            // A refusal is an empty picture together with an error, not a null pointer.
            ASSERT_TRUE(refused);
            EXPECT_TRUE(refused->IsEmpty());
            EXPECT_EQ(error, ELoadError::Damaged);

            // Given, twice alike, with the rows counted.
            SetDecodeTargetFillForTests(0xFF);
            CDecodeDamage other;
            auto ones = LoadImageFile(path, &error, &other);
            SetDecodeTargetFillForTests(0x00);
            auto zeros = LoadImageFile(path, &error, &damage);
            SetDecodeTargetFillForTests(-1);
            ASSERT_TRUE(zeros && ones);
            ASSERT_EQ(error, ELoadError::None);
            ASSERT_FALSE(zeros->IsEmpty());
            EXPECT_TRUE(SameBytes(*zeros, *ones)) << "pixels the decoder never wrote";
            EXPECT_EQ(damage.nRows, whole->GetHeight());
            EXPECT_EQ(other.nRowsRead, damage.nRowsRead);
            EXPECT_GT(damage.nRowsRead, 0);
            EXPECT_LE(damage.nRowsRead, damage.nRows);
            // A tenth of a file stored row by row cannot reach half the picture: at 24 bits a
            // pixel, picture.bmp has rows of 1200 bytes, so about 30 of 300 fit. A progressive
            // JPEG may cover all rows with its first scan and is left out.
            if (percent == 10 && std::string(kind.name) != "progressive.jpg") {
                EXPECT_LT(damage.nRowsRead, damage.nRows / 2);
            }
            // Rows read come from the file, the others are black.
            const int32_t read = damage.nRowsRead;
            const bool bottomUp = std::string(kind.name).ends_with(".bmp");
            for (int32_t y = 0; y < zeros->GetHeight(); ++y) {
                // These BMP files store the bottom row first, so the rows read lie at the end of
                // the picture: with 30 of 300 read, rows 270 to 299 come from the file.
                const bool fromFile = bottomUp ? y >= zeros->GetHeight() - read : y < read;
                const uint8_t* row = zeros->GetRow(y);
                if (!fromFile) {
                    for (size_t i = 0; i < zeros->GetRowBytes(); ++i)
                        ASSERT_EQ(row[i], 0) << "row " << y;
                } else if (kind.bRowsExact) {
                    ASSERT_EQ(std::memcmp(row, whole->GetRow(y), zeros->GetRowBytes()), 0) << "row " << y;
                }
            }
        }
    }
}

// A file that breaks before its first row is damaged, not something else.
TEST(DamagedFiles, NoRowsAtAllIsDamagedNotAnotherKindOfFile)
{
    CTempFolder folder;
    const QImage picture = Picture(64, 48);
    // Each nKeep leaves the size readable but no whole row. PNG's signature and IHDR take 33
    // bytes, so 40 ends within the next chunk's header. A 54-byte BMP header leaves 6 bytes of
    // pixels at 60, and at 300 it leaves 246 bytes, fewer than 62 palette entries of four bytes.
    const struct {
        const char* name;
        std::string bytes;
        size_t nKeep;
    } cases[] = {
        {"header.png", Encode(picture, "png"), 40},
        {"header.bmp", Encode(picture, "bmp"), 60},
        {"palette.bmp", Encode(picture.convertToFormat(QImage::Format_Indexed8), "bmp"), 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        WriteFileBytes(path, c.bytes.substr(0, c.nKeep));
        CDecodeDamage damage;
        ELoadError error = ELoadError::None;
        auto image = LoadImageFile(path, &error, &damage);
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->IsEmpty());
        EXPECT_EQ(error, ELoadError::Damaged);
        // A partial picture was asked for, but there is none to describe, so the failure shows in
        // error alone and damage stays clear.
        EXPECT_FALSE(damage.IsDamaged());
    }
}

} // namespace
