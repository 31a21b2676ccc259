#include "HostileFiles.h"
#include "TempFolder.h"

#include "image/files/ImageConversion.h"
#include "image/files/ImageFiles.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <tuple>

namespace {

struct CRgb {
    int r, g, b;
    bool operator==(const CRgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CRgb& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

CRgb PixelOf(const CImageBuffer& image, int x, int y)
{
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

// Round-to-nearest in floating point, independent of the integer formulas under test.
int Mix8(int c, int a)
{
    return int(std::lround(c * a / 255.0));
}
int Mix16(int c, int a)
{
    return int(std::lround(double(c) * a / 65535.0 / 257.0));
}

class ImageLoad : public ::testing::Test {
  protected:
    CTempFolder m_folder;
};

TEST_F(ImageLoad, RunsWithoutAnApplicationObject)
{
    // Nothing in this test program creates one: the readers and plugins must work as they are.
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    const std::string path = m_folder.Path("plain.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    ELoadError error = ELoadError::NotFound;
    auto image = LoadImageFile(path, &error);
    ASSERT_TRUE(image);
    EXPECT_EQ(error, ELoadError::None);
    ASSERT_EQ(image->GetWidth(), 3);
    ASSERT_EQ(image->GetHeight(), 2);
    EXPECT_EQ(PixelOf(*image, 2, 1), (CRgb{10, 20, 30}));
}

TEST_F(ImageLoad, PngTransparencyIsMixedWithBlackRoundedToNearest)
{
    // Every colour value against every opacity, written by a real PNG encoder.
    QImage picture(256, 256, QImage::Format_ARGB32);
    for (int a = 0; a < 256; ++a) {
        QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(a));
        for (int c = 0; c < 256; ++c)
            row[c] = qRgba(c, 255 - c, c / 2, a);
    }
    const std::string path = m_folder.Path("alpha.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));

    auto image = LoadImageFile(path);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->GetWidth(), 256);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            ASSERT_EQ(PixelOf(*image, c, a), (CRgb{Mix8(c, a), Mix8(255 - c, a), Mix8(c / 2, a)}))
                << "colour " << c << " alpha " << a;
    // The cases named in the brief: transparent is black, half-transparent is half-way to black.
    EXPECT_EQ(PixelOf(*image, 255, 0), (CRgb{0, 0, 0}));
    EXPECT_EQ(PixelOf(*image, 255, 128), (CRgb{128, 0, 64}));
    EXPECT_EQ(PixelOf(*image, 100, 255), (CRgb{100, 155, 50}));
}

TEST_F(ImageLoad, SixteenBitPngIsMixedWithSixteenBitPrecision)
{
    QImage picture(64, 64, QImage::Format_RGBA64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixelColor(x, y,
                                  QColor::fromRgba64(uint16_t(x * 1031 + 7), uint16_t(65535 - x * 997),
                                                     uint16_t(y * 1021),
                                                     uint16_t(y == 0 ? 65535 : y * 1039)));
    const std::string path = m_folder.Path("deep.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    ASSERT_EQ(QImageReader(QString::fromStdString(path)).imageFormat(), QImage::Format_RGBA64);

    auto image = LoadImageFile(path);
    ASSERT_TRUE(image);
    for (int y = 0; y < 64; ++y) {
        const int a = y == 0 ? 65535 : y * 1039;
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(PixelOf(*image, x, y),
                      (CRgb{Mix16(x * 1031 + 7, a), Mix16(65535 - x * 997, a), Mix16(y * 1021, a)}))
                << x << "," << y;
    }
}

TEST_F(ImageLoad, PaletteFilesLoadTheirColours)
{
    QImage picture(5, 3, QImage::Format_Indexed8);
    const QList<QRgb> palette = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(1, 2, 3), qRgb(250, 251, 252),
                                 qRgb(0, 128, 255)};
    picture.setColorTable(palette);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            picture.setPixel(x, y, uint((x + y) % 5));
    for (const char* format : {"png", "bmp"}) {
        SCOPED_TRACE(format);
        const std::string path = m_folder.Path(std::string("indexed.") + format);
        ASSERT_TRUE(picture.save(QString::fromStdString(path), format));
        ASSERT_EQ(QImageReader(QString::fromStdString(path)).read().format(), QImage::Format_Indexed8);
        auto image = LoadImageFile(path);
        ASSERT_TRUE(image);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const QRgb c = palette[(x + y) % 5];
                ASSERT_EQ(PixelOf(*image, x, y), (CRgb{qRed(c), qGreen(c), qBlue(c)})) << x << "," << y;
            }
    }
}

TEST_F(ImageLoad, PaletteTransparencyIsMixedWithBlack)
{
    QImage picture(2, 1, QImage::Format_Indexed8);
    picture.setColorTable({qRgba(200, 100, 50, 0), qRgba(200, 100, 50, 102)});
    picture.setPixel(0, 0, 0);
    picture.setPixel(1, 0, 1);
    const std::string path = m_folder.Path("trns.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    auto image = LoadImageFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(PixelOf(*image, 0, 0), (CRgb{0, 0, 0}));
    EXPECT_EQ(PixelOf(*image, 1, 0), (CRgb{Mix8(200, 102), Mix8(100, 102), Mix8(50, 102)}));
}

TEST_F(ImageLoad, GreyscaleFilesLoadAsGrey)
{
    QImage grey8(256, 1, QImage::Format_Grayscale8);
    for (int x = 0; x < 256; ++x)
        grey8.scanLine(0)[x] = uchar(x);
    QImage grey16(256, 1, QImage::Format_Grayscale16);
    for (int x = 0; x < 256; ++x)
        reinterpret_cast<uint16_t*>(grey16.scanLine(0))[x] = uint16_t(x * 257 + (x % 3) * 60);
    const std::string path8 = m_folder.Path("grey8.png");
    const std::string path16 = m_folder.Path("grey16.png");
    ASSERT_TRUE(grey8.save(QString::fromStdString(path8), "PNG"));
    ASSERT_TRUE(grey16.save(QString::fromStdString(path16), "PNG"));
    auto image8 = LoadImageFile(path8);
    auto image16 = LoadImageFile(path16);
    ASSERT_TRUE(image8 && image16);
    for (int x = 0; x < 256; ++x) {
        EXPECT_EQ(PixelOf(*image8, x, 0), (CRgb{x, x, x}));
        const int v = int(std::lround((x * 257 + (x % 3) * 60) / 257.0));
        EXPECT_EQ(PixelOf(*image16, x, 0), (CRgb{v, v, v})) << x;
    }
}

// The reference pixels in the given format. Qt 6.4's own conversions go wrong
// in places: 16-bit pixels to the 2-bit-alpha formats (channels swapped), and to
// and from floating point (values above 1, padding taken for alpha), and an
// in-place conversion of a temporary leaves padding bits that Qt's readers then
// disagree about. So only the 16-bit formats are converted from 16-bit pixels,
// the floating-point ones are set pixel by pixel, the rest converted from 8-bit
// pixels held in a named image.
QImage InFormat(const QImage& reference, const QImage& reference8, QImage::Format format)
{
    if (format == QImage::Format_RGBX64 || format == QImage::Format_RGBA64 ||
        format == QImage::Format_RGBA64_Premultiplied || format == QImage::Format_Grayscale16)
        return reference.convertToFormat(format);
    if (format < QImage::Format_RGBX16FPx4)
        return reference8.convertToFormat(format);
    QImage result(reference8.size(), format);
    const bool opaque = !result.hasAlphaChannel();
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x) {
            QColor colour = reference8.pixelColor(x, y);
            if (opaque)
                colour.setAlpha(255);
            result.setPixelColor(x, y, colour);
        }
    return result;
}

// Every pixel format Qt can hand back comes out in our layout. The reference is
// the colour Qt reports for opaque formats, and otherwise Qt's own premultiplied
// 16-bit form of the pixels (premultiplying is mixing with black), rounded to 8
// bits. One level of difference is allowed where Qt rounds differently on the
// way; opaque pixels must match exactly.
TEST(ImageConversion, EveryQtFormatBecomesOurLayout)
{
    QImage reference(37, 19, QImage::Format_RGBA64);
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x)
            reference.setPixelColor(
                x, y,
                QColor::fromRgba64(uint16_t(x * 1771), uint16_t(y * 3449), uint16_t((x * y * 97) & 0xFFFF),
                                   uint16_t(x < 10 ? 65535 : (x * 613 + y * 2999) & 0xFFFF)));
    const QImage reference8 = reference.convertToFormat(QImage::Format_ARGB32);
    const QImage::Format formats[] = {
        QImage::Format_Mono,
        QImage::Format_MonoLSB,
        QImage::Format_Indexed8,
        QImage::Format_RGB32,
        QImage::Format_ARGB32,
        QImage::Format_ARGB32_Premultiplied,
        QImage::Format_RGB16,
        QImage::Format_ARGB8565_Premultiplied,
        QImage::Format_RGB666,
        QImage::Format_ARGB6666_Premultiplied,
        QImage::Format_RGB555,
        QImage::Format_ARGB8555_Premultiplied,
        QImage::Format_RGB888,
        QImage::Format_RGB444,
        QImage::Format_ARGB4444_Premultiplied,
        QImage::Format_RGBX8888,
        QImage::Format_RGBA8888,
        QImage::Format_RGBA8888_Premultiplied,
        QImage::Format_BGR30,
        QImage::Format_A2BGR30_Premultiplied,
        QImage::Format_RGB30,
        QImage::Format_A2RGB30_Premultiplied,
        QImage::Format_Alpha8,
        QImage::Format_Grayscale8,
        QImage::Format_RGBX64,
        QImage::Format_RGBA64,
        QImage::Format_RGBA64_Premultiplied,
        QImage::Format_Grayscale16,
        QImage::Format_BGR888,
        QImage::Format_RGBX16FPx4,
        QImage::Format_RGBA16FPx4,
        QImage::Format_RGBA16FPx4_Premultiplied,
        QImage::Format_RGBX32FPx4,
        QImage::Format_RGBA32FPx4,
        QImage::Format_RGBA32FPx4_Premultiplied,
    };
    for (QImage::Format format : formats) {
        SCOPED_TRACE(int(format));
        const QImage source = InFormat(reference, reference8, format);
        ASSERT_FALSE(source.isNull());
        const QImage mixed = source.convertToFormat(QImage::Format_RGBA64_Premultiplied);
        auto image = ImageFromQImage(source);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->GetWidth(), source.width());
        ASSERT_EQ(image->GetHeight(), source.height());
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                // Formats without alpha are opaque whatever their padding bits say.
                const bool opaque = !source.hasAlphaChannel();
                const QRgba64 c = opaque ? source.pixelColor(x, y).rgba64()
                                         : reinterpret_cast<const QRgba64*>(mixed.constScanLine(y))[x];
                const CRgb want{int(std::lround(c.red() / 257.0)), int(std::lround(c.green() / 257.0)),
                                int(std::lround(c.blue() / 257.0))};
                const CRgb got = PixelOf(*image, x, y);
                if (opaque || c.alpha() == 65535) {
                    ASSERT_EQ(got, want) << x << "," << y;
                } else {
                    ASSERT_LE(std::abs(got.r - want.r), 1) << x << "," << y;
                    ASSERT_LE(std::abs(got.g - want.g), 1) << x << "," << y;
                    ASSERT_LE(std::abs(got.b - want.b), 1) << x << "," << y;
                }
                ASSERT_EQ(image->GetRow(y)[x * 4 + 3], 0);
            }
    }
}

// Large images are converted a band of rows at a time; the bands must join
// seamlessly, a short last band included.
TEST(ImageConversion, BandsCoverEveryRow)
{
    QImage source(1000, 2500, QImage::Format_RGB888);
    for (int y = 0; y < source.height(); ++y) {
        uchar* p = source.scanLine(y);
        for (int x = 0; x < source.width(); ++x, p += 3) {
            p[0] = uchar(x);
            p[1] = uchar(y);
            p[2] = uchar(x ^ y);
        }
    }
    auto image = ImageFromQImage(source);
    ASSERT_TRUE(image);
    for (int y = 0; y < source.height(); ++y) {
        const uint8_t* p = image->GetRow(y);
        for (int x = 0; x < source.width(); ++x, p += 4)
            ASSERT_TRUE(p[2] == uint8_t(x) && p[1] == uint8_t(y) && p[0] == uint8_t(x ^ y)) << x << "," << y;
    }
}

TEST_F(ImageLoad, FailuresGiveTheEmptyImageAndTheirReason)
{
    WriteFileBytes(m_folder.Path("notes.png"), "This is plainly not a picture.\n");
    WriteFileBytes(m_folder.Path("empty.bmp"), "");
    WriteFileBytes(m_folder.Path("file"), "x");
    std::filesystem::create_directory(m_folder.Root() / "folder.png");
    // A PNG signature followed by garbage: a reader is chosen, then decoding fails.
    WriteFileBytes(m_folder.Path("broken.png"), std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'z'));

    const struct {
        std::string name;
        ELoadError reason;
    } cases[] = {
        {"notes.png", ELoadError::NotAnImage},   {"empty.bmp", ELoadError::NotAnImage},
        {"broken.png", ELoadError::NotAnImage},  {"missing.png", ELoadError::NotFound},
        {"nowhere/a.png", ELoadError::NotFound}, {"file/a.png", ELoadError::NotFound},
        {"folder.png", ELoadError::NotReadable}, {"/dev/null", ELoadError::NotReadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ELoadError error = ELoadError::None;
        const std::string path = c.name[0] == '/' ? c.name : m_folder.Path(c.name);
        std::unique_ptr<CImageBuffer> image = LoadImageFile(path, &error);
        ASSERT_TRUE(image);
        EXPECT_EQ(error, c.reason);
        EXPECT_EQ(image->GetWidth(), 0);
        EXPECT_EQ(image->GetHeight(), 0);
        EXPECT_EQ(image->GetBits(), nullptr);
        image.reset(); // deleting the empty image is safe
    }
    ELoadError error = ELoadError::None;
    EXPECT_EQ(LoadImageFile("", &error)->GetHeight(), 0);
    EXPECT_EQ(error, ELoadError::NotFound);
}

TEST_F(ImageLoad, UnreadableFileSaysSo)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions stop nothing for root";
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const std::string path = m_folder.Path("locked.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    std::filesystem::permissions(path, std::filesystem::perms::none);
    ELoadError error = ELoadError::None;
    EXPECT_EQ(LoadImageFile(path, &error)->GetHeight(), 0);
    EXPECT_EQ(error, ELoadError::NotReadable);
}

// Files that announce width x height in their header and hold no pixels after
// it: the reader knows the size before decoding anything.
std::string PpmHeader(int32_t width, int32_t height)
{
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
}

std::string PngHeader(int32_t width, int32_t height)
{
    using hostile::BigEndian32;
    using hostile::PngChunk;
    const std::string header = BigEndian32(uint32_t(width)) + BigEndian32(uint32_t(height)) +
                               std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", "");
}

TEST_F(ImageLoad, ImagesAboveThePixelLimitAreRefusedBeforeDecoding)
{
    static_assert(kMaxImagePixels == int64_t(16384) * 16384);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"wide.ppm", PpmHeader(16385, 16384)}, {"tall.ppm", PpmHeader(16384, 16385)},
        {"wide.png", PngHeader(16385, 16384)}, {"huge.png", PngHeader(60000, 60000)},
        {"long.png", PngHeader(1000000, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_folder.Path(c.name);
        WriteFileBytes(path, c.bytes);
        ASSERT_TRUE(QImageReader(QString::fromStdString(path)).size().isValid());
        ELoadError error = ELoadError::None;
        auto image = LoadImageFile(path, &error);
        ASSERT_TRUE(image);
        EXPECT_EQ(error, ELoadError::TooLarge);
        EXPECT_EQ(image->GetHeight(), 0);
    }
    // At the limit the size passes; these files then fail for want of pixels
    // (a PNG with a whole header is a damaged one).
    for (const auto& [name, bytes, reason] :
         {std::tuple{"limit.ppm", PpmHeader(16384, 16384), ELoadError::NotAnImage},
          std::tuple{"limit.png", PngHeader(16384, 16384), ELoadError::Damaged}}) {
        const std::string path = m_folder.Path(name);
        WriteFileBytes(path, bytes);
        ELoadError error = ELoadError::None;
        EXPECT_EQ(LoadImageFile(path, &error)->GetHeight(), 0);
        EXPECT_EQ(error, reason) << name;
    }
}

// Qt's own default limit (128 MB of decoder output) would refuse this 16-bit PNG
// of 16.8 million pixels (134 MB at 8 bytes a pixel); ours lets it through
// (libpng reads it a row at a time, with no picture of its own).
TEST_F(ImageLoad, SixteenBitImageAboveQtsDefaultLimitDecodes)
{
    QImage picture(4100, 4100, QImage::Format_RGBX64);
    ASSERT_FALSE(picture.isNull());
    picture.fill(QColor::fromRgba64(0x1234, 0x5678, 0x9ABC));
    picture.setPixelColor(4099, 4099, QColor::fromRgba64(65535, 0, 257 * 9));
    const std::string path = m_folder.Path("deep-large.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    picture = QImage();

    ELoadError error = ELoadError::NotFound;
    auto image = LoadImageFile(path, &error);
    ASSERT_TRUE(image);
    ASSERT_EQ(error, ELoadError::None);
    ASSERT_EQ(image->GetWidth(), 4100);
    EXPECT_EQ(PixelOf(*image, 0, 0), (CRgb{0x12, 0x56, 0x9A}));
    EXPECT_EQ(PixelOf(*image, 4099, 4099), (CRgb{255, 0, 9}));
    // Whatever decoded it, the limit under which decodes share their time is
    // the one in force after it.
    EXPECT_EQ(int64_t(QImageReader::allocationLimit()) << 20, kMaxImagePixels * 4);
}

// Decodes on two threads at once (as quorrel-cli reads its edit and wall
// images) give what each gives alone, a 16-bit file among them.
TEST_F(ImageLoad, DecodesOnTwoThreadsAtOnceGiveTheirOwnPictures)
{
    QImage deep(300, 200, QImage::Format_RGBX64);
    deep.fill(QColor::fromRgba64(0x1234, 0x5678, 0x9ABC));
    QImage plain(257, 123, QImage::Format_RGB32);
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            plain.setPixel(x, y, qRgb(x, y, (x * y) & 0xFF));
    const std::string paths[] = {m_folder.Path("deep.png"), m_folder.Path("plain.png"),
                                 m_folder.Path("plain.jpg"), m_folder.Path("plain.bmp")};
    ASSERT_TRUE(deep.save(QString::fromStdString(paths[0]), "PNG"));
    ASSERT_TRUE(plain.save(QString::fromStdString(paths[1]), "PNG"));
    ASSERT_TRUE(plain.save(QString::fromStdString(paths[2]), "JPEG"));
    ASSERT_TRUE(plain.save(QString::fromStdString(paths[3]), "BMP"));
    std::vector<std::vector<uint8_t>> alone;
    for (const std::string& path : paths) {
        auto image = LoadImageFile(path);
        ASSERT_TRUE(image && !image->IsEmpty()) << path;
        alone.emplace_back(image->GetBits(), image->GetBits() + image->GetByteCount());
    }
    for (int round = 0; round < 20; ++round) {
        std::vector<uint8_t> got[2];
        auto decode = [&](int which, int file) {
            auto image = LoadImageFile(paths[size_t(file)]);
            if (image)
                got[which].assign(image->GetBits(), image->GetBits() + image->GetByteCount());
        };
        const int first = round % 4, second = (round + 1 + round / 4) % 4;
        std::thread other(decode, 1, second);
        decode(0, first);
        other.join();
        EXPECT_TRUE(got[0] == alone[size_t(first)]) << paths[size_t(first)];
        EXPECT_TRUE(got[1] == alone[size_t(second)]) << paths[size_t(second)];
    }
    EXPECT_EQ(int64_t(QImageReader::allocationLimit()) << 20, kMaxImagePixels * 4);
}

TEST_F(ImageLoad, FileIsNotHeldOpenAfterLoading)
{
    auto original = CImageBuffer::CreateBlankImage(4, 4);
    original->Fill(0x102030);
    const std::string path = m_folder.Path("same.png");
    ASSERT_EQ(SaveToFile(*original, path, "image/png", 80), ESaveError::None);
    auto loaded = LoadImageFile(path);
    ASSERT_TRUE(loaded && loaded->GetHeight() == 4);
    loaded->Fill(0x405060);
    ASSERT_EQ(SaveToFile(*loaded, path, "image/png", 80), ESaveError::None);
    auto again = LoadImageFile(path);
    EXPECT_EQ(PixelOf(*again, 3, 3), (CRgb{0x40, 0x50, 0x60}));
}

} // namespace

// Readers that know the size and a 32-bit format first decode straight into
// our pixel memory; the result must be exactly what converting the reader's
// own picture gives, for every such format, odd and even heights, and a file
// cut short.
TEST_F(ImageLoad, DecodingInPlaceGivesWhatConvertingGives)
{
    struct CCase {
        const char* name;
        QImage::Format format;
        int width, height;
        int64_t keepBytes; // the file cut to this many bytes; 0 keeps it whole
    };
    const CCase cases[] = {
        {"rgb.jpg", QImage::Format_RGB32, 61, 37, 0},
        {"even.jpg", QImage::Format_RGB32, 64, 48, 0},
        {"cut.jpg", QImage::Format_RGB32, 96, 80, 5000},
        {"rgb.png", QImage::Format_RGB32, 33, 9, 0},
        {"alpha.png", QImage::Format_ARGB32, 40, 27, 0},
        {"one-row.png", QImage::Format_ARGB32, 50, 1, 0},
        {"plain.bmp", QImage::Format_RGB32, 17, 11, 0},
        {"alpha.tiff", QImage::Format_ARGB32, 23, 14, 0},
        // Enough rows for the cores to share them.
        {"large.jpg", QImage::Format_RGB32, 1500, 1001, 0},
        {"large.png", QImage::Format_ARGB32, 900, 800, 0},
    };
    uint32_t seed = 12345;
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(c.width, c.height, c.format);
        for (int y = 0; y < c.height; ++y) {
            auto* p = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < c.width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                p[x] = c.format == QImage::Format_RGB32 ? (seed >> 8) | 0xFF000000u : seed;
            }
        }
        const std::string path = m_folder.Path(c.name);
        ASSERT_TRUE(picture.save(QString::fromStdString(path)));
        if (c.keepBytes > 0)
            std::filesystem::resize_file(path, uintmax_t(c.keepBytes));

        QImageReader reader(QString::fromStdString(path));
        reader.setAutoTransform(false);
        const QImage decoded = reader.read();
        ASSERT_FALSE(decoded.isNull());
        const auto expected = ImageFromQImage(decoded);
        ELoadError error = ELoadError::NotFound;
        CDecodeDamage damage;
        const auto image = LoadImageFile(path, &error, &damage);
        ASSERT_TRUE(image && expected);
        EXPECT_EQ(error, ELoadError::None);
        ASSERT_EQ(image->GetWidth(), c.width);
        ASSERT_EQ(image->GetHeight(), c.height);
        // A cut file: the rows before the damage (the rest are black).
        EXPECT_EQ(damage.IsDamaged(), c.keepBytes > 0);
        const size_t bytes =
            damage.IsDamaged() ? size_t(damage.nRowsRead) * image->GetRowBytes() : image->GetByteCount();
        EXPECT_EQ(std::memcmp(image->GetRow(0) + image->GetRowBytes() - bytes,
                              expected->GetRow(0) + image->GetRowBytes() - bytes, bytes),
                  0);
    }
}
