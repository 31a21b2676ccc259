/*
 * Checks saving of images by writing them into a temporary folder and then looking at three
 * things: the returned ESaveError, the raw bytes on disk and the picture that LoadImageFile reads
 * back. A usual case builds a CImageBuffer, takes a MIME type from MimeTypeForFileName or gives
 * one by hand, and passes both to SaveToFile. The MIME type, not the file name, picks the encoder.
 * Lossless formats must give back equal colours, while JPEG and large-palette GIF are held to an
 * average error. The failure cases also check that older files keep their contents and that
 * nothing extra stays in the folder.
 */
#include "ImageColours.h"
#include "NoisyImage.h"
#include "TempFolder.h"

#include "image/files/ImageFiles.h"
#include "image/files/PngEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include <sys/stat.h>

namespace {

// Pixels are four bytes in the order blue, green, red, then one more that is left as it was. The
// coordinates are not checked, so x and y must lie inside the image.
void SetPixel(CImageBuffer& image, int x, int y, uint8_t r, uint8_t g, uint8_t b)
{
    uint8_t* p = image.GetRow(y) + x * 4;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

// Odd sizes, so that padded row formats (BMP) show their padding faults.
std::vector<uint8_t> AllBytes(const CImageBuffer& image)
{
    return std::vector<uint8_t>(image.GetBits(), image.GetBits() + image.GetByteCount());
}

// A file shorter than n gives a shorter string, so a comparison with the expected signature fails
// and nothing is read past the end.
std::string Magic(const std::string& path, size_t n)
{
    return ReadFileBytes(path).substr(0, n);
}

mode_t ModeOf(const std::string& path)
{
    // Zeroed first, so that a failed stat does not return stray stack contents as a mode. The mask
    // 07777 then drops the file type bits and keeps the permission, set-id and sticky bits.
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

class ImageSave : public ::testing::Test {
  protected:
    // Only the files the test made itself: no temporary file left behind.
    void ExpectOnly(std::set<std::string> names) const
    {
        const std::vector<std::string> entries = m_folder.Entries();
        // Compared as sets because the order of a folder listing does not matter. Equality works
        // both ways: a missing file fails as well as a surplus one.
        EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()), names);
    }

    CTempFolder m_folder;
};

TEST(MimeType, ExtensionRule)
{
    // Only the text after the last dot of the last path part counts, so "dir.v2/picture" has no
    // extension and "y.jpg.bak" gives "bak". jpg and tif are turned into jpeg and tiff as whole
    // words only: "JPG2" stays "jpg2". Lower-casing touches ASCII letters alone, so the two bytes
    // of the accented letter pass through while the X after them becomes x.
    const std::pair<const char*, const char*> cases[] = {
        {"a.bmp", "image/bmp"},
        {"a.Bmp", "image/bmp"},
        {"a.jpg", "image/jpeg"},
        {"a.JPG", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"a.JPEG", "image/jpeg"},
        {"a.png", "image/png"},
        {"a.gif", "image/gif"},
        {"a.tiff", "image/tiff"},
        {"a.tif", "image/tiff"},
        {"a.TIF", "image/tiff"},
        {"a.tiff.tif2", "image/tif2"},
        {"a", "image/"},
        {"a.", "image/"},
        {"a.b.PnG", "image/png"},
        {"dir.v2/picture", "image/"},
        {"/x/y.jpg.bak", "image/bak"},
        {"a.Jp-G", "image/jp-g"},
        {"a.JPG2", "image/jpg2"},
        {"photo.\xC3\x89X", "image/\xC3\x89x"},
    };
    for (const auto& [name, mime] : cases)
        EXPECT_EQ(MimeTypeForFileName(name), mime) << name;
}

TEST_F(ImageSave, LosslessFormatsRoundTripExactly)
{
    // At three bytes a pixel, every width here needs row padding to a multiple of four in BMP: 1
    // pixel is 3 bytes padded to 4, 37 pixels are 111 padded to 112, and 2 pixels are 6 padded to
    // 8.
    for (const char* extension : {"bmp", "png", "tiff"})
        for (auto [w, h] : {std::pair{1, 1}, std::pair{37, 23}, std::pair{2, 300}}) {
            SCOPED_TRACE(std::string(extension) + " " + std::to_string(w) + "x" + std::to_string(h));
            auto image = NoisyImage(w, h, uint32_t(w * 7 + h));
            const std::vector<uint8_t> before = AllBytes(*image);
            const std::string path = m_folder.Path(std::string("a.") + extension);
            ASSERT_EQ(SaveToFile(*image, path, MimeTypeForFileName(path), 80), ESaveError::None);
            EXPECT_EQ(AllBytes(*image), before); // byte 3 included: saving changes nothing
            auto loaded = LoadImageFile(path);
            ASSERT_TRUE(loaded);
            ASSERT_EQ(loaded->GetWidth(), w);
            ASSERT_EQ(loaded->GetHeight(), h);
            EXPECT_EQ(Colours(*loaded), Colours(*image));
        }
}

TEST_F(ImageSave, BmpIsTwentyFourBit)
{
    auto image = NoisyImage(5, 3, 1);
    const std::string path = m_folder.Path("a.Bmp");
    ASSERT_EQ(SaveToFile(*image, path, MimeTypeForFileName(path), 80), ESaveError::None);
    const std::string bytes = ReadFileBytes(path);
    // 54 bytes are the 14-byte file header and the 40-byte info header, so the read at offset 28
    // below stays inside the string. That offset is the bit count, 14 bytes into the info header.
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    uint16_t bitCount = 0;
    std::memcpy(&bitCount, bytes.data() + 28, 2);
    EXPECT_EQ(bitCount, 24);
}

// PNG is deflated at the chosen level, which the zlib stream header names:
// level 1 is marked "fastest" (0), levels 2 to 5 "fast" (1), zlib's default 2.
TEST_F(ImageSave, PngIsDeflatedAtTheChosenLevel)
{
    // The division rounds down, so the quality must lie on the right side of each step: for level
    // 6, quality 39 gives 61 * 9 / 91 = 6, but quality 40 gives 60 * 9 / 91 = 5.
    for (int level = 0; level <= 9; ++level)
        EXPECT_EQ((100 - PngQualityForLevel(level)) * 9 / 91, level);
    auto image = NoisyImage(64, 64, 5);
    const std::string path = m_folder.Path("a.png");
    ASSERT_EQ(SaveToFile(*image, path, "image/png", 80), ESaveError::None);
    const std::string bytes = ReadFileBytes(path);
    const size_t idat = bytes.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    // The chunk data starts four bytes after the name is found. Its first two bytes are the zlib
    // header, so idat + 5 is the flags byte and the file must hold at least idat + 6 bytes.
    ASSERT_GE(bytes.size(), idat + 6);
    // Without the cast a signed char would be shifted as a negative number: 0x9C gives 2 as a
    // uint8_t, but -2 as a signed char.
    const auto flags = static_cast<uint8_t>(bytes[idat + 5]);
    const int level = DefaultPngSettings().nLevel;
    EXPECT_EQ(flags >> 6, level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3) << "zlib FLEVEL";
}

// Up to 256 colours must survive exactly, even colours one level apart (a
// 5-bit-per-channel quantiser would merge them).
TEST_F(ImageSave, GifWithAtMost256ColoursRoundTripsExactly)
{
    // The counts sit at and around the limits of a palette, up to the full 256. The image has 41 *
    // 29 = 1189 pixels, more than 256, so every colour really occurs in it.
    for (int colours : {1, 2, 3, 17, 255, 256}) {
        SCOPED_TRACE(colours);
        auto image = CImageBuffer::CreateBlankImage(41, 29);
        for (int y = 0; y < 29; ++y)
            for (int x = 0; x < 41; ++x) {
                const int k = (x + 41 * y) % colours;
                // The three channels are the base-7 digits of k, so different k give different
                // colours. For k = 255 = 5 * 49 + 1 * 7 + 3 the pixel is red 103, green 101, blue
                // 105. Neighbouring colours thus differ by a single level, and 100 to 103 would
                // fall together if cut to 5 bits.
                SetPixel(*image, x, y, uint8_t(100 + k % 7), uint8_t(100 + (k / 7) % 7),
                         uint8_t(100 + k / 49));
            }
        const std::vector<uint8_t> before = AllBytes(*image);
        const std::string path = m_folder.Path("a.gif");
        ASSERT_EQ(SaveToFile(*image, path, "image/gif", 80), ESaveError::None);
        EXPECT_EQ(AllBytes(*image), before);
        EXPECT_EQ(Magic(path, 4), "GIF8");
        auto loaded = LoadImageFile(path);
        ASSERT_TRUE(loaded);
        ASSERT_EQ(loaded->GetWidth(), 41);
        EXPECT_EQ(Colours(*loaded), Colours(*image));
    }
}

TEST_F(ImageSave, GifWithMoreColoursIsReducedToAPalette)
{
    // A smooth gradient of 64 x 64 distinct colours.
    auto image = CImageBuffer::CreateBlankImage(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            SetPixel(*image, x, y, uint8_t(x * 4), uint8_t(y * 4), uint8_t(128));
    const std::string path = m_folder.Path("many.gif");
    ASSERT_EQ(SaveToFile(*image, path, "image/gif", 80), ESaveError::None);
    auto loaded = LoadImageFile(path);
    // The loops below read 64 x 64 pixels by fixed numbers, so the size has to be settled before
    // them.
    ASSERT_TRUE(loaded && loaded->GetWidth() == 64 && loaded->GetHeight() == 64);
    std::set<uint32_t> distinct;
    double total = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Packs the three channels into one 24-bit key, so that the set counts whole colours.
            distinct.insert(uint32_t(loaded->GetRed(x, y)) << 16 | uint32_t(loaded->GetGreen(x, y)) << 8 |
                            uint32_t(loaded->GetBlue(x, y)));
            total += std::abs(loaded->GetRed(x, y) - x * 4) + std::abs(loaded->GetGreen(x, y) - y * 4) +
                     std::abs(loaded->GetBlue(x, y) - 128);
        }
    EXPECT_LE(distinct.size(), 256u);
    // The lower bound catches a palette that is legal but poor, which the upper bound alone would
    // let through.
    EXPECT_GT(distinct.size(), 64u);
    // giflib's median cut works on 5 bits a channel: a few levels off on average.
    EXPECT_LT(total / (64 * 64 * 3), 6.0);
}

TEST_F(ImageSave, JpegIsCloseAndHonoursQuality)
{
    auto image = CImageBuffer::CreateBlankImage(64, 48);
    // The factors keep each channel below 256, with highest values 252, 235 and 220. A wrapped
    // value would put a hard edge into the gradient and raise the JPEG error.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            SetPixel(*image, x, y, uint8_t(x * 4), uint8_t(y * 5), uint8_t((x + y) * 2));
    // Mean absolute difference from the source image for each channel value, taken over 64 * 48 *
    // 3 = 9216 values.
    auto meanError = [&](const std::string& path) {
        auto loaded = LoadImageFile(path);
        double total = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                total += std::abs(loaded->GetRed(x, y) - image->GetRed(x, y)) +
                         std::abs(loaded->GetGreen(x, y) - image->GetGreen(x, y)) +
                         std::abs(loaded->GetBlue(x, y) - image->GetBlue(x, y));
        return total / (64 * 48 * 3);
    };
    const std::vector<uint8_t> before = AllBytes(*image);
    for (const char* name : {"a.JPG", "b.jpeg", "c.jpg"}) {
        const std::string path = m_folder.Path(name);
        ASSERT_EQ(SaveToFile(*image, path, MimeTypeForFileName(path), 80), ESaveError::None) << name;
        EXPECT_EQ(Magic(path, 2), "\xFF\xD8") << name;
        EXPECT_LT(meanError(path), 3.0) << name;
    }
    EXPECT_EQ(AllBytes(*image), before);

    // Outside 0..100 means 100; quality 10 is visibly worse.
    const std::string q100 = m_folder.Path("q100.jpg"), q150 = m_folder.Path("q150.jpg"),
                      qMinus = m_folder.Path("qminus.jpg"), q10 = m_folder.Path("q10.jpg");
    ASSERT_EQ(SaveToFile(*image, q100, "image/jpeg", 100), ESaveError::None);
    ASSERT_EQ(SaveToFile(*image, q150, "image/jpeg", 150), ESaveError::None);
    ASSERT_EQ(SaveToFile(*image, qMinus, "image/jpeg", -5), ESaveError::None);
    ASSERT_EQ(SaveToFile(*image, q10, "image/jpeg", 10), ESaveError::None);
    // Equal bytes are a stricter test than equal error. A negative quality also ends up at 100,
    // not at the nearer end of the range.
    EXPECT_EQ(ReadFileBytes(q150), ReadFileBytes(q100));
    EXPECT_EQ(ReadFileBytes(qMinus), ReadFileBytes(q100));
    EXPECT_GT(meanError(q10), meanError(q100));

    // Quality means nothing to the other encoders.
    const std::string p0 = m_folder.Path("p0.png"), p100 = m_folder.Path("p100.png");
    // The two ends of the quality range must give the same PNG bytes.
    ASSERT_EQ(SaveToFile(*image, p0, "image/png", 0), ESaveError::None);
    ASSERT_EQ(SaveToFile(*image, p100, "image/png", 100), ESaveError::None);
    EXPECT_EQ(ReadFileBytes(p0), ReadFileBytes(p100));
}

TEST_F(ImageSave, FormatFollowsTheExtension)
{
    auto image = NoisyImage(6, 4, 9);
    // Each signature is as long as its literal, and magic.size() reads just that many bytes. For
    // TIFF these are the little-endian mark "II" and the low byte of 42, which is '*'.
    const std::pair<const char*, std::string> cases[] = {
        {"a.JPG", "\xFF\xD8"}, {"b.jpeg", "\xFF\xD8"}, {"c.Bmp", "BM"},  {"d.PNG", "\x89PNG"},
        {"e.gif", "GIF8"},     {"f.tiff", "II*"},      {"g.tif", "II*"},
    };
    for (const auto& [name, magic] : cases) {
        const std::string path = m_folder.Path(name);
        ASSERT_EQ(SaveToFile(*image, path, MimeTypeForFileName(path), 80), ESaveError::None) << name;
        EXPECT_EQ(Magic(path, magic.size()), magic) << name;
    }
}

TEST_F(ImageSave, TypesWithoutAnEncoderWriteNothingAndSaySo)
{
    auto image = NoisyImage(3, 3, 2);
    for (const char* name : {"a.tmf", "noextension", "a.heic", "a."}) {
        const std::string path = m_folder.Path(name);
        EXPECT_EQ(SaveToFile(*image, path, MimeTypeForFileName(path), 80), ESaveError::NoEncoder) << name;
    }
    // The match is exact: neither another case nor the short form "image/jpg" is accepted. Callers
    // get the accepted spelling from MimeTypeForFileName, which makes "image/jpeg" of both.
    for (const char* mime : {"image/", "image/JPEG", "image/jpg", "image/x-bmp", ""}) {
        EXPECT_FALSE(HasEncoder(mime)) << mime;
        // The name ends in .png, yet the save is refused, because the MIME type alone decides.
        EXPECT_EQ(SaveToFile(*image, m_folder.Path("x.png"), mime, 80), ESaveError::NoEncoder) << mime;
    }
    for (const char* mime : {"image/bmp", "image/jpeg", "image/png", "image/gif", "image/tiff", "image/webp"})
        EXPECT_TRUE(HasEncoder(mime)) << mime;
    // Must come before keep.tif is written, since the folder has to be empty here.
    ExpectOnly({});

    // An existing file under such a name is left alone.
    WriteFileBytes(m_folder.Path("keep.tif"), "old contents");
    // The type is given by hand: MimeTypeForFileName would turn .tif into "image/tiff", which has
    // an encoder.
    EXPECT_EQ(SaveToFile(*image, m_folder.Path("keep.tif"), "image/tif", 80), ESaveError::NoEncoder);
    EXPECT_EQ(ReadFileBytes(m_folder.Path("keep.tif")), "old contents");
}

TEST_F(ImageSave, UnwritableTargetsFailAndLeaveNothingBehind)
{
    auto image = NoisyImage(3, 3, 3);
    WriteFileBytes(m_folder.Path("plain-file"), "I am a file");
    std::filesystem::create_directory(m_folder.Root() / "folder.png");
    WriteFileBytes(m_folder.Path("folder.png/inside"), "inside");
    // Two kinds of unusable parent, one that does not exist and one that is a regular file, each
    // tried with PNG and GIF.
    for (const char* name :
         {"no-such-folder/a.png", "plain-file/a.png", "no-such-folder/a.gif", "plain-file/a.gif"}) {
        const std::string path = m_folder.Path(name);
        EXPECT_EQ(SaveToFile(*image, path, MimeTypeForFileName(path), 80), ESaveError::CannotWrite) << name;
    }
    // A folder in the way is no regular file (SaveTargetKind has the other kinds).
    const std::string folder = m_folder.Path("folder.png");
    EXPECT_EQ(SaveToFile(*image, folder, "image/png", 80), ESaveError::NotRegularFile);
    EXPECT_EQ(ReadFileBytes(m_folder.Path("plain-file")), "I am a file");
    EXPECT_EQ(ReadFileBytes(m_folder.Path("folder.png/inside")), "inside");
    ExpectOnly({"folder.png", "plain-file"});
}

// The encoder fails after the temporary file was made: the old file survives whole.
TEST_F(ImageSave, EncoderFailureKeepsTheOldFile)
{
    // Both formats store the width in 16 bits, at most 65535. A single row passes that limit while
    // the buffer stays small.
    auto wide = CImageBuffer::CreateBlankImage(70000, 1); // beyond JPEG's and GIF's limits
    ASSERT_TRUE(wide);
    const std::string jpeg = m_folder.Path("old.jpg");
    const std::string gif = m_folder.Path("old.gif");
    WriteFileBytes(jpeg, "previous jpeg");
    WriteFileBytes(gif, "previous gif");
    EXPECT_EQ(SaveToFile(*wide, jpeg, "image/jpeg", 80), ESaveError::EncoderFailed);
    // GIF reports the size as its own error, while the same image as JPEG comes back as a general
    // encoder failure.
    EXPECT_EQ(SaveToFile(*wide, gif, "image/gif", 80), ESaveError::TooLargeForFormat);
    EXPECT_EQ(ReadFileBytes(jpeg), "previous jpeg");
    EXPECT_EQ(ReadFileBytes(gif), "previous gif");
    ExpectOnly({"old.gif", "old.jpg"});
}

TEST_F(ImageSave, EmptyImageIsNotSaved)
{
    auto empty = CImageBuffer::CreateEmptyImage();
    EXPECT_EQ(SaveToFile(*empty, m_folder.Path("e.png"), "image/png", 80), ESaveError::EncoderFailed);
    EXPECT_EQ(SaveToFile(*empty, m_folder.Path("e.gif"), "image/gif", 80), ESaveError::EncoderFailed);
    ExpectOnly({});
}

TEST_F(ImageSave, ReplacingAFileIsComplete)
{
    const std::string path = m_folder.Path("photo.png");
    // The larger picture goes first, so the 2 x 2 result can only come from the second save.
    auto big = NoisyImage(200, 100, 4);
    auto small = NoisyImage(2, 2, 5);
    ASSERT_EQ(SaveToFile(*big, path, "image/png", 80), ESaveError::None);
    ASSERT_EQ(SaveToFile(*small, path, "image/png", 80), ESaveError::None);
    auto loaded = LoadImageFile(path);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetWidth(), 2);
    EXPECT_EQ(Colours(*loaded), Colours(*small));
    ExpectOnly({"photo.png"});
}

TEST_F(ImageSave, SavingThroughASymbolicLinkKeepsTheLink)
{
    const std::string target = m_folder.Path("real.png");
    const std::string link = m_folder.Path("link.png");
    auto first = NoisyImage(3, 3, 6);
    auto second = NoisyImage(4, 4, 7);
    ASSERT_EQ(SaveToFile(*first, target, "image/png", 80), ESaveError::None);
    // The link holds a relative name, which is resolved from the link's own folder, so it points
    // at the target beside it.
    std::filesystem::create_symlink("real.png", link);
    ASSERT_EQ(SaveToFile(*second, link, "image/png", 80), ESaveError::None);
    // Renaming a finished file over the link's path would put a regular file there and leave the
    // target with the first picture. This check and the load of the target below rule out both.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    auto loaded = LoadImageFile(target);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Colours(*loaded), Colours(*second));
    ExpectOnly({"link.png", "real.png"});
}

// giflib's own file opening makes mode 0600; every format must get the ordinary
// permissions instead, and a replaced file keeps its own.
TEST_F(ImageSave, FilesGetOrdinaryPermissions)
{
    auto image = NoisyImage(3, 3, 8);
    // The mask belongs to the whole process and can only be read by setting it, so the old value
    // is kept here and put back at the end.
    const mode_t saved = ::umask(022);
    // From 0666 these masks leave 0644, 0640 and 0664, so a fixed mode in an encoder cannot pass
    // all three.
    for (mode_t mask : {mode_t(022), mode_t(027), mode_t(002)}) {
        ::umask(mask);
        for (const char* extension : {"bmp", "jpg", "png", "gif", "tiff"}) {
            // The mask goes into the name, in decimal (022 gives "new-18.bmp"), so each save makes
            // a new file. With a shared name the second round would find a file that keeps its
            // earlier mode.
            const std::string path =
                m_folder.Path(std::string("new-") + std::to_string(mask) + "." + extension);
            ASSERT_EQ(SaveToFile(*image, path, MimeTypeForFileName(path), 80), ESaveError::None);
            EXPECT_EQ(ModeOf(path), 0666 & ~mask) << path;
        }
    }
    ::umask(022);
    // Under mask 022 a new file would get 0644, and giflib's own opening would give 0600. The mode
    // 0640 differs from both, so it can only come from the replaced file.
    const std::string kept = m_folder.Path("kept.gif");
    WriteFileBytes(kept, "x");
    ::chmod(kept.c_str(), 0640);
    ASSERT_EQ(SaveToFile(*image, kept, "image/gif", 80), ESaveError::None);
    EXPECT_EQ(ModeOf(kept), 0640u);
    ::umask(saved);
}

} // namespace
