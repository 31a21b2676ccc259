// JPEGs read by rows against Qt's reader: every kind the row reader takes
// must give Qt's pixels, and every other kind must still open as before.
#include "TempFolder.h"

#include "image/files/ImageConversion.h"
#include "image/files/ImageFiles.h"
#include "image/files/JpegRows.h"

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

struct CJpegKind {
    const char* name;
    int width, height;
    int components;       // 1 grey, 3 colour, 4 CMYK
    J_COLOR_SPACE stored; // the colour space inside the file
    int h0, v0;           // the first component's sampling (the others 1 x 1)
    bool bProgressive;
    int restartRows; // restart markers every so many rows of blocks; 0 none
};

// Writes a JPEG of the kind with a picture that has edges and gradients in
// every channel, at quality 90.
bool WriteJpeg(const std::string& path, const CJpegKind& kind)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(kind.width);
    info.image_height = JDIMENSION(kind.height);
    info.input_components = kind.components;
    info.in_color_space = kind.components == 1 ? JCS_GRAYSCALE : kind.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, kind.stored);
    jpeg_set_quality(&info, 90, TRUE);
    info.comp_info[0].h_samp_factor = kind.h0;
    info.comp_info[0].v_samp_factor = kind.v0;
    for (int c = 1; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    info.restart_in_rows = kind.restartRows;
    if (kind.bProgressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(kind.width) * size_t(kind.components));
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < kind.width; ++x) {
            for (int c = 0; c < kind.components; ++c) {
                const int edge = ((x / 7 + y / 5) % 3 == 0) ? 90 : 0;
                row[size_t(x * kind.components + c)] = JSAMPLE((x * (c + 2) + y * (3 - c) + edge) & 0xFF);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

// Our picture must be Qt's, pixel for pixel, with the fourth byte zero; or
// both must fail. Where the library reports damage, the rows before it are
// Qt's and the rest black; damage before the first row is a failure of ours.
void ExpectQtsPixels(const std::string& path)
{
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(false);
    const QImage expected = reader.read();
    ELoadError error = ELoadError::None;
    CDecodeDamage damage;
    const auto image = LoadImageFile(path, &error, &damage);
    ASSERT_TRUE(image);
    if (expected.isNull()) {
        EXPECT_TRUE(image->IsEmpty()) << "Qt's reader fails, ours gives a picture";
        EXPECT_NE(error, ELoadError::None);
        return;
    }
    if (error == ELoadError::Damaged)
        return;
    ASSERT_EQ(error, ELoadError::None);
    const auto converted = ImageFromQImage(expected);
    ASSERT_TRUE(converted);
    ASSERT_EQ(image->GetWidth(), converted->GetWidth());
    ASSERT_EQ(image->GetHeight(), converted->GetHeight());
    const int32_t rows = damage.IsDamaged() ? damage.nRowsRead : image->GetHeight();
    for (int32_t y = 0; y < image->GetHeight(); ++y) {
        if (y < rows) {
            ASSERT_EQ(std::memcmp(image->GetRow(y), converted->GetRow(y), image->GetRowBytes()), 0)
                << "row " << y;
        } else {
            for (size_t i = 0; i < image->GetRowBytes(); ++i)
                ASSERT_EQ(image->GetRow(y)[i], 0) << "row " << y << " is after the damage";
        }
    }
}

// The row reader by itself takes the colour kinds only, and writes Qt's
// pixels into every row it is given.
void ExpectRowReader(const std::string& path, bool bTakes)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    CJpegRowReader rows(file);
    ASSERT_EQ(rows.ReadHeader(), bTakes);
    if (!bTakes)
        return;
    QImageReader reader(QString::fromStdString(path));
    const QImage expected = reader.read();
    ASSERT_EQ(QSize(rows.Width(), rows.Height()), expected.size());
    std::vector<uint32_t> pixels(size_t(rows.Width()) * size_t(rows.Height()), 0xDEADBEEFu);
    ASSERT_TRUE(rows.Decode([&](int32_t y) {
        EXPECT_TRUE(y >= 0 && y < rows.Height()) << y;
        return reinterpret_cast<uint8_t*>(pixels.data() + size_t(y) * size_t(rows.Width()));
    }));
    for (int y = 0; y < rows.Height(); ++y)
        for (int x = 0; x < rows.Width(); ++x)
            ASSERT_EQ(pixels[size_t(y) * size_t(rows.Width()) + size_t(x)],
                      expected.pixel(x, y) & 0x00FFFFFFu)
                << x << ", " << y;
}

class JpegRows : public ::testing::Test {
  protected:
    CTempFolder m_folder;
};

} // namespace

TEST_F(JpegRows, EveryKindGivesWhatQtsReaderGives)
{
    const CJpegKind kinds[] = {
        {"420.jpg", 77, 53, 3, JCS_YCbCr, 2, 2, false, 0},
        {"422.jpg", 64, 41, 3, JCS_YCbCr, 2, 1, false, 0},
        {"440.jpg", 33, 70, 3, JCS_YCbCr, 1, 2, false, 0},
        {"444.jpg", 50, 50, 3, JCS_YCbCr, 1, 1, false, 0},
        {"411.jpg", 90, 17, 3, JCS_YCbCr, 4, 1, false, 0},
        {"rgb.jpg", 45, 31, 3, JCS_RGB, 1, 1, false, 0},
        {"progressive.jpg", 129, 65, 3, JCS_YCbCr, 2, 2, true, 0},
        {"restarts.jpg", 100, 90, 3, JCS_YCbCr, 2, 2, false, 1},
        {"one-pixel.jpg", 1, 1, 3, JCS_YCbCr, 2, 2, false, 0},
        {"tall.jpg", 3, 400, 3, JCS_YCbCr, 2, 2, false, 0},
        // Large enough for an in-memory file, its pages made ready from the end.
        {"large.jpg", 1203, 1111, 3, JCS_YCbCr, 2, 2, true, 0},
        {"grey.jpg", 60, 40, 1, JCS_GRAYSCALE, 1, 1, false, 0},
        {"cmyk.jpg", 60, 40, 4, JCS_CMYK, 1, 1, false, 0},
        {"ycck.jpg", 61, 39, 4, JCS_YCCK, 2, 2, false, 0},
    };
    for (const CJpegKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string path = m_folder.Path(kind.name);
        ASSERT_TRUE(WriteJpeg(path, kind));
        ExpectRowReader(path, true);
        ExpectQtsPixels(path);
    }
}

// Cut and damaged files: whatever Qt's reader makes of them (rows it has and
// the library's fill, or a failure), ours makes the same up to the damage.
TEST_F(JpegRows, DamagedFilesGiveWhatQtsReaderGives)
{
    const CJpegKind baseline{"base.jpg", 160, 120, 3, JCS_YCbCr, 2, 2, false, 0};
    const CJpegKind progressive{"prog.jpg", 160, 120, 3, JCS_YCbCr, 2, 2, true, 0};
    for (const CJpegKind& kind : {baseline, progressive}) {
        const std::string whole = m_folder.Path(kind.name);
        ASSERT_TRUE(WriteJpeg(whole, kind));
        std::ifstream in(whole, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 1000u);
        std::vector<std::string> variants;
        for (const size_t keep : {size_t(700), bytes.size() / 2, bytes.size() - 2})
            variants.push_back(bytes.substr(0, keep));
        for (const size_t at : {size_t(30), size_t(200), bytes.size() / 3, bytes.size() - 10}) {
            std::string damaged = bytes;
            damaged[at] = char(damaged[at] ^ 0x5A);
            variants.push_back(damaged);
            damaged[at + 1] = char(0xFF); // a marker where none belongs
            variants.push_back(damaged);
        }
        for (size_t i = 0; i < variants.size(); ++i) {
            SCOPED_TRACE(std::string(kind.name) + " variant " + std::to_string(i));
            const std::string path = m_folder.Path("damaged.jpg");
            std::ofstream(path, std::ios::binary | std::ios::trunc) << variants[i];
            ExpectQtsPixels(path);
        }
    }
}
