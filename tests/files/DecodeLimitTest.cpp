// Files that claim little and hold much, or claim much and hold nothing: each is
// refused or loaded by the pixel limit, at a bounded cost in memory.
#include "HostileFiles.h"
#include "PeakMemory.h"
#include "TempFolder.h"

#include "image/files/DeclaredSize.h"
#include "image/files/ImageFiles.h"

#include <QImageReader>

#include <gtest/gtest.h>

namespace {

constexpr int64_t kMb = int64_t(1) << 20;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// What refusing a file may cost where its reader reports a size.
constexpr int64_t kRefusalBudget = 64 * kMb;

class DecodeLimit : public ::testing::Test {
  protected:
    CTempFolder m_folder;

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_folder.Path(name);
        WriteFileBytes(path, bytes);
        return path;
    }
};

// Decodes path in a child; the reason and how much the peak memory rose.
CPeakResult LoadInChild(const std::string& path)
{
    return MeasurePeakInChild([&] {
        ELoadError error = ELoadError::None;
        auto image = LoadImageFile(path, &error);
        return image && image->IsEmpty() ? int(error) : -2;
    });
}

TEST_F(DecodeLimit, OversizedFilesAreTooLargeAtLittleCost)
{
    using namespace hostile;
    const std::string bigPng = PngHeaderOnly(20000, 20000);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        // The entry claims 32 x 32; the PNG inside is 20000 x 20000 (1.6 GB decoded).
        {"claims-small.ico", IcoHolding(bigPng)},
        {"just-over.ico", IcoHolding(PngHeaderOnly(16384, 16385))},
        {"claims-small.icns", IcnsHolding(bigPng)},
        // Readers that refuse these sizes without reporting them.
        {"big.bmp", BmpHeaderOnly(20000, 20000)},
        {"top-down.bmp", BmpHeaderOnly(20000, -20000)},
        {"lowest.bmp", BmpHeaderOnly(INT32_MIN, INT32_MIN)},
        {"big.ppm", PpmHeaderOnly(100000, 100000)},
        {"endless.ppm", PpmHeaderOnly(99999999999, 99999999999)},
        {"line.png", PngHeaderOnly(2147483647, 1)},
        // Readers that report the size.
        {"reported.ppm", PpmHeaderOnly(20000, 20000)},
        {"bomb.jpg", ProgressiveJpegBomb(20000, 20000)},
        {"bomb.gif", TinyGif(20000, 20000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const CPeakResult result = LoadInChild(Write(c.name, c.bytes));
        EXPECT_EQ(result.nResult, int(ELoadError::TooLarge));
        EXPECT_GE(result.nPeakBytes, 0);
        EXPECT_LE(result.nPeakBytes, kRefusalBudget);
        RecordProperty(c.name, std::to_string(result.nPeakBytes / 1024) + " KiB");
    }
}

TEST_F(DecodeLimit, SmallClaimsThatHoldLittleLoad)
{
    using namespace hostile;
    // 35 bytes for 4000 x 4000 pixels (64 MB as ours), holding one pixel: a
    // damaged file with no whole row, found out before its picture costs memory.
    const std::string gif = TinyGif(4000, 4000);
    EXPECT_EQ(gif.size(), 35u);
    const std::string path = Write("bomb.gif", gif);
    const CPeakResult result = MeasurePeakInChild([&] {
        ELoadError error = ELoadError::None;
        auto image = LoadImageFile(path, &error);
        return image && image->IsEmpty() && error == ELoadError::Damaged ? 0 : 1;
    });
    EXPECT_EQ(result.nResult, 0);
    // AddressSanitizer's own bookkeeping adds to the figure.
    EXPECT_LE(result.nPeakBytes, 2 * 64 * kMb + (kUnderAddressSanitizer ? 48 : 16) * kMb);
    RecordProperty("bomb.gif", std::to_string(result.nPeakBytes / 1024) + " KiB");

    // An icon entry holding a PNG of another size gives the PNG's own picture.
    QImage inner(40, 30, QImage::Format_RGB32);
    inner.fill(qRgb(1, 2, 3));
    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(inner.save(&buffer, "PNG"));
    ELoadError error = ELoadError::NotFound;
    auto icon = LoadImageFile(Write("honest.ico", IcoHolding(pngBytes.toStdString())), &error);
    EXPECT_EQ(error, ELoadError::None);
    EXPECT_EQ(icon->GetWidth(), 40);
    EXPECT_EQ(icon->GetHeight(), 30);
}

// Found by the decoding fuzzer: Qt's JPEG reader announces an uninitialised
// format for a file without its frame header.
TEST_F(DecodeLimit, JpegWithoutAFrameHeaderIsNoImage)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    const int length = (uchar(bytes[frame + 2]) << 8) | uchar(bytes[frame + 3]);
    bytes.remove(frame, 2 + length);
    const std::string path = Write("no-frame.jpg", bytes.toStdString());
    ELoadError error = ELoadError::None;
    EXPECT_EQ(LoadImageFile(path, &error)->GetHeight(), 0);
    EXPECT_EQ(error, ELoadError::NotAnImage);
    EXPECT_FALSE(PeekDecodeCost(path));
}

// Found by the decoding fuzzer: a GIF whose only frame is empty tells its
// reader no size, yet decodes onto its whole screen. The screen counts, so
// the memory check refuses it before the decode.
TEST_F(DecodeLimit, AnEmptyFrameOnALargeScreenCountsTheScreen)
{
    using namespace hostile;
    const std::string gif = "GIF89a" + LittleEndian16(12000) + LittleEndian16(11000) +
                            std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xff\xff\xff", 6) + "," +
                            LittleEndian16(0) + LittleEndian16(0) + LittleEndian16(16) + LittleEndian16(0) +
                            std::string("\x00\x02\x02\x44\x01\x00;", 7);
    const std::optional<CDecodeCost> cost = PeekDecodeCost(Write("empty-frame.gif", gif));
    ASSERT_TRUE(cost);
    EXPECT_EQ(cost->nPixels, int64_t(12000) * 11000);
}

TEST(DeclaredSize, ReadsTheHeadersThatReadersKeepToThemselves)
{
    using namespace hostile;
    EXPECT_EQ(DeclaredPixelCount(BmpHeaderOnly(20000, -3)), 60000);
    EXPECT_EQ(DeclaredPixelCount(BmpHeaderOnly(INT32_MIN, 1)), int64_t(1) << 31);
    EXPECT_EQ(DeclaredPixelCount(PngHeaderOnly(4294967295u, 4294967295u)), int64_t(1) << 62);
    EXPECT_EQ(DeclaredPixelCount("P3 # comment\n 7\t# more\n9 255"), 63);
    EXPECT_EQ(DeclaredPixelCount(PpmHeaderOnly(99999999999, 99999999999)), int64_t(1) << 62);
    // Sides whose last digit carries them past the cap (found by the decode fuzzer).
    EXPECT_EQ(DeclaredPixelCount(PpmHeaderOnly(21474836479, 21474836479)), int64_t(1) << 62);
    EXPECT_EQ(DeclaredPixelCount("P311111111111\r\r2202222222\r\r5\x13GIn"), int64_t(1) << 62);
    EXPECT_EQ(DeclaredPixelCount(TinyGif(65535, 3)), 65535 * 3);
    for (const char* cut : {"", "B", "BM", "P6", "P6 12", "P6 12 ", "P7 1 1 ", "\x89PNG"})
        EXPECT_EQ(DeclaredPixelCount(cut), std::nullopt) << cut;
}

} // namespace
