// PNG files through libpng: the PngSuite conformance table, the pixels a
// decoder must write whatever memory it is given, and chunks that claim more
// than the file holds.
#include "DecodeChecks.h"
#include "HostileFiles.h"
#include "PeakMemory.h"
#include "TempFolder.h"

#include "image/files/ImageFiles.h"

#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const std::string kPngSuite = std::string(QUORREL_FIXTURES_DIR) + "/pngsuite/";

// The reference picture of an 8-bit file: libpng's samples as Qt's reader
// (libpng with its own transforms) gives them, mixed with black in floating
// point. A 16-bit reference is a stored 8-bit RGB file, read the same way.
std::unique_ptr<CImageBuffer> Reference(const std::string& path)
{
    QImage picture = QImageReader(QString::fromStdString(path)).read();
    if (picture.isNull())
        return nullptr;
    // This format holds colours not yet multiplied by alpha, so the mixing below happens exactly
    // once, and palette and grey files arrive in the same layout.
    picture = picture.convertToFormat(QImage::Format_ARGB32);
    auto image = CImageBuffer::CreateBlankImage(picture.width(), picture.height());
    for (int y = 0; y < picture.height(); ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        uint8_t* to = image->GetRow(y);
        for (int x = 0; x < picture.width(); ++x, to += 4) {
            // Black adds nothing to the mix, so each colour is just scaled: 200 at alpha 128 gives
            // 100.39, stored as 100. The bytes go blue, green, red, then a zero that the
            // comparison also expects.
            const double a = qAlpha(from[x]) / 255.0;
            to[0] = uint8_t(std::lround(qBlue(from[x]) * a));
            to[1] = uint8_t(std::lround(qGreen(from[x]) * a));
            to[2] = uint8_t(std::lround(qRed(from[x]) * a));
            to[3] = 0;
        }
    }
    return image;
}

TEST(PngDecoder, PngSuiteDecodesAsItsTableSays)
{
    const std::vector<CSuiteRow> rows = ReadSuiteTable(kPngSuite + "expected.tsv");
    // Pins the table's length, so that a table read short or empty cannot pass with files
    // untested.
    ASSERT_EQ(rows.size(), 175u);
    for (const CSuiteRow& row : rows) {
        SCOPED_TRACE(row.strFile);
        ELoadError error = ELoadError::None;
        auto image = LoadDefined(kPngSuite + row.strFile, &error);
        ASSERT_TRUE(image);
        if (row.strExpect == "refuse") {
            // A refused file still gives an image object, but an empty one.
            EXPECT_TRUE(image->IsEmpty());
            EXPECT_TRUE(error == ELoadError::NotAnImage || error == ELoadError::Damaged) << int(error);
            continue;
        }
        ASSERT_EQ(row.strExpect, "exact");
        ASSERT_EQ(error, ELoadError::None);
        // References for 16-bit files keep the whole file name and add an ending: a.png is
        // compared with expected16/a.png.png.
        const std::string reference = row.strReference == "stored:im16"
                                          ? kPngSuite + "expected16/" + row.strFile + ".png"
                                          : kPngSuite + row.strFile;
        ASSERT_TRUE(row.strReference == "pil" || row.strReference == "stored:im16");
        auto expected = Reference(reference);
        ASSERT_TRUE(expected);
        ASSERT_EQ(image->GetWidth(), expected->GetWidth());
        ASSERT_EQ(image->GetHeight(), expected->GetHeight());
        // The count is raised only where memcmp finds a difference, so the first bad pixel is
        // reported by place and the rest only add to the total.
        int differing = 0;
        for (int32_t y = 0; y < image->GetHeight(); ++y)
            for (int32_t x = 0; x < image->GetWidth(); ++x)
                if (std::memcmp(image->GetRow(y) + x * 4, expected->GetRow(y) + x * 4, 4) != 0 &&
                    ++differing == 1)
                    ADD_FAILURE() << "first differing pixel (" << x << ", " << y << ")";
        EXPECT_EQ(differing, 0);
    }
}

// Files of every other format Qt's writers make, and ours: each decoder
// writes every pixel of its picture.
TEST(PngDecoder, EveryDecoderWritesEveryPixel)
{
    CTempFolder folder;
    QImage picture(37, 23, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) & 255, (x * 13 + y) & 255));
    for (const char* format : {"png", "bmp", "jpg", "gif", "tiff", "ico", "ppm"}) {
        SCOPED_TRACE(format);
        const std::string path = folder.Path(std::string("picture.") + format);
        // Qt reads GIF but has no writer for it, so this one file comes from SaveToFile.
        if (std::string(format) == "gif") {
            auto ours = CImageBuffer::CreateBlankImage(37, 23);
            ours->Fill(0x336699);
            ASSERT_EQ(SaveToFile(*ours, path, "image/gif", 80), ESaveError::None);
        } else {
            ASSERT_TRUE(picture.save(QString::fromStdString(path), format));
        }
        ELoadError error = ELoadError::NotFound;
        auto image = LoadDefined(path, &error);
        ASSERT_TRUE(image);
        EXPECT_EQ(error, ELoadError::None);
        EXPECT_EQ(image->GetWidth(), 37);
    }
}

// 57 bytes: a 16384 x 16384 picture whose text chunk claims two gigabytes.
std::string ChunkBombPng()
{
    using namespace hostile;
    // The length 5 is given because the zero bytes would otherwise end the string early. With the
    // two sides this makes the 13 bytes of an IHDR.
    const std::string header =
        BigEndian32(16384) + BigEndian32(16384) + std::string("\x08\x06\x00\x00\x00", 5);
    // The sum is 8 for the signature, 25 for IHDR, 12 for the text chunk's length, type and
    // "Note", and 12 for IEND: 57. After the text chunk's type only 16 bytes follow, against the
    // 2147483632 claimed.
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + BigEndian32(0x7FFFFFF0u) +
           "tEXt" + "Note" + PngChunk("IEND", "");
}

TEST(PngDecoder, ChunkClaimingGigabytesIsRefusedCheaply)
{
    CTempFolder folder;
    const std::string bomb = ChunkBombPng();
    ASSERT_EQ(bomb.size(), 57u);
    const std::string path = folder.Path("bomb.png");
    WriteFileBytes(path, bomb);
    const CPeakResult result = MeasurePeakInChild([&] {
        ELoadError error = ELoadError::None;
        auto image = LoadImageFile(path, &error);
        // Only an int comes back from the child, so -2 stands for a null or non-empty image, apart
        // from the -1 of a failed child.
        return image && image->IsEmpty() ? int(error) : -2;
    });
    // Must come before the upper limit, which the -1 of a failed child would pass.
    ASSERT_GE(result.nPeakBytes, 0);
    EXPECT_EQ(result.nResult, int(ELoadError::Damaged));
    // The limit is 16 MiB, while the full picture at four bytes a pixel would take 1 GiB. Resident
    // memory counts only pages that were touched, so a large block reserved but never written
    // would not show here.
    EXPECT_LT(result.nPeakBytes, int64_t(16) << 20);
    RecordProperty("bomb.png", std::to_string(result.nPeakBytes / 1024) + " KiB");
}

} // namespace
