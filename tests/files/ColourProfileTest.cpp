/*
 * Checks colour profiles two ways: as conversions of pixels in memory, and as tags carried through
 * loading and saving. Converted pixels are held to within one level of LittleCMS, and where a save
 * converts, also to the exact result of the transform used directly. The file tests share a path:
 * write a picture, embed a profile with SetIccProfile, read its metadata and pixels, save both
 * under another format and read that file back. The profile has to be embedded before the metadata
 * is read, because SaveToFile is handed the profile through the metadata and not through the
 * pixels.
 */
#include "IccProfiles.h"
#include "ImageColours.h"
#include "TaggedFiles.h"
#include "TempFolder.h"

#include "NoisyImage.h"
#include "image/RowPool.h"
#include "image/files/ColourProfile.h"
#include "image/files/ImageFiles.h"
#include "image/files/ImageMetadata.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The largest difference of the image, converted, from LittleCMS's own
// floating-point conversion of each pixel of source.
int LargestDifference(const CImageBuffer& source, const CImageBuffer& converted, const std::string& from,
                      const std::string& to)
{
    // Both lists are filled in the same order, three numbers a pixel, so index i means the same
    // channel of the same pixel in each. The loops run over source's size, so converted must be at
    // least as large.
    std::vector<int> in, got;
    for (int32_t y = 0; y < source.GetHeight(); ++y)
        for (int32_t x = 0; x < source.GetWidth(); ++x) {
            in.insert(in.end(), {source.GetRed(x, y), source.GetGreen(x, y), source.GetBlue(x, y)});
            got.insert(got.end(),
                       {converted.GetRed(x, y), converted.GetGreen(x, y), converted.GetBlue(x, y)});
        }
    const std::vector<int> expected = ReferenceConversion(from, to, in);
    int largest = 0;
    for (size_t i = 0; i < got.size(); ++i)
        largest = std::max(largest, std::abs(got[i] - expected[i]));
    // The result is the worst single channel, not an average, so one wrong pixel is enough to fail
    // a caller's limit of 1.
    return largest;
}

TEST(ColourProfile, TellsSrgbFromOtherColours)
{
    const std::string adobe = AdobeLikeProfile();
    EXPECT_TRUE(IsSrgbProfile(""));
    EXPECT_TRUE(IsSrgbProfile(SrgbProfile()));
    EXPECT_FALSE(IsSrgbProfile(adobe));
    EXPECT_TRUE(IsSrgbProfile("not a profile")) << "colours unknown: the numbers are used as sRGB";
    EXPECT_EQ(ProfileDescription(adobe), "Quorrel test Adobe RGB");
    // Create gives null where there is nothing to convert, here for the same profile on both sides
    // and for sRGB to sRGB. A caller therefore has to test the result before using it.
    EXPECT_EQ(CColourTransform::Create(adobe, adobe), nullptr);
    EXPECT_EQ(CColourTransform::Create(SrgbProfile(), ""), nullptr);
}

// Our conversion is LittleCMS's within one level, whichever way, and the
// fourth byte stays; rows split over threads give the same bytes as one.
TEST(ColourProfile, ConvertsWithinOneLevelOfLittleCms)
{
    const std::string adobe = AdobeLikeProfile();
    const auto source = NoisyImage(61, 37, 9);
    for (const auto& [from, to] : {std::pair{adobe, std::string()}, {std::string(), adobe}}) {
        const auto transform = CColourTransform::Create(from, to);
        ASSERT_TRUE(transform);
        auto one = CImageBuffer::CreateCopy(*source);
        // One thread gives the reference bytes that the split run below is compared with.
        CRowPool::SetThreadCount(1);
        transform->ApplyToImage(*one);
        CRowPool::SetThreadCount(4);
        // The picture has only 61 x 37 = 2257 pixels; a minimum of 0 keeps its small size from
        // ruling out a split over threads.
        CRowPool::SetMinParallelWork(0);
        auto many = CImageBuffer::CreateCopy(*source);
        transform->ApplyToImage(*many);
        // These settings belong to the pool and not to this picture, so they are put back before
        // the checks: an ASSERT that fails returns at once and would leave them in force for later
        // tests.
        CRowPool::SetThreadCount(0);
        CRowPool::SetMinParallelWork(-1);
        EXPECT_TRUE(std::equal(one->GetBits(), one->GetBits() + one->GetByteCount(), many->GetBits()));
        EXPECT_LE(LargestDifference(*source, *one, from, to), 1);
        // Starts at byte 3 and steps by 4, so only the fourth byte of each pixel is compared.
        // Checking one is enough, as many was just compared with it byte for byte.
        for (size_t i = 3; i < source->GetByteCount(); i += 4)
            ASSERT_EQ(one->GetBits()[i], source->GetBits()[i]);
    }
}

// The table of all colours gives exactly the transform's bytes for every colour.
TEST(ColourProfile, TheTableIsTheTransformForEveryColour)
{
    const auto transform = CColourTransform::Create(AdobeLikeProfile(), "");
    ASSERT_TRUE(transform);
    const auto table = CColourTable::Make(*transform);
    ASSERT_TRUE(table);
    // One entry for each 24-bit colour, 16,777,216 in all. At four bytes each, this list and the
    // converted one take 64 MiB apiece.
    std::vector<uint32_t> colours(size_t(1) << 24);
    for (uint32_t c = 0; c < colours.size(); ++c)
        colours[c] = c | 0xFF000000u;
    std::vector<uint32_t> converted(colours.size());
    // The length passed is a count of pixels, not of bytes, though the pointers are to bytes.
    transform->Apply(reinterpret_cast<const uint8_t*>(colours.data()),
                     reinterpret_cast<uint8_t*>(converted.data()), colours.size());
    // ASSERT stops at the first colour that differs; with EXPECT, a wrong table could print
    // millions of failures.
    for (uint32_t c = 0; c < colours.size(); ++c)
        ASSERT_EQ(table->Convert(colours[c]), converted[c]) << std::hex << c;
    // The colours above all had 0xFF as their fourth byte, so a table that simply wrote 0xFF would
    // have passed. A zero there tells the two apart.
    EXPECT_EQ(table->Convert(0x00123456u) & 0xFF000000u, 0u) << "the fourth byte is kept";
}

// GoogleTest builds a new fixture object for each test, so every test has its own m_folder and may
// reuse file names such as out.bmp.
class ColourFiles : public ::testing::Test {
  protected:
    CTempFolder m_folder;
};

// A tagged photo's numbers are decoded as they are, saved unchanged in PNG
// (byte for byte the same pixels) and carry the same profile in JPEG, PNG and
// TIFF; BMP and GIF get the pixels converted to sRGB.
TEST_F(ColourFiles, TheProfileIsKeptOrTheSaveConvertedToSrgb)
{
    const std::string adobe = AdobeLikeProfile();
    const std::string source = m_folder.Path("adobe.jpg");
    ASSERT_TRUE(WriteJpeg444(source, *NoisyImage(32, 24, 1)));
    ASSERT_TRUE(SetIccProfile(source, adobe));
    const auto decoded = LoadImageFile(source);
    // Loading must not convert: the result has to equal the stored numbers, or the profile saved
    // with them later would be applied to colours already changed.
    ASSERT_TRUE(SameColours(*decoded, *LoadImageFileAsStored(source)));
    const CImageMetadata metadata = ReadImageMetadata(source);
    ASSERT_EQ(metadata.IccProfile(), adobe);
    for (const char* extension : {"jpg", "png", "tiff"}) {
        const std::string out = m_folder.Path(std::string("out.") + extension);
        std::vector<std::string> leftOut;
        ASSERT_EQ(SaveToFile(*decoded, out, MimeTypeForFileName(out), 80, metadata, &leftOut),
                  ESaveError::None);
        EXPECT_TRUE(leftOut.empty()) << extension;
        EXPECT_EQ(ReadImageMetadata(out).IccProfile(), adobe) << extension;
    }
    // Only PNG and TIFF are compared pixel for pixel. JPEG at quality 80 loses detail, so for it
    // the loop above checks the profile alone.
    EXPECT_TRUE(SameColours(*LoadImageFile(m_folder.Path("out.png")), *decoded));
    EXPECT_TRUE(SameColours(*LoadImageFile(m_folder.Path("out.tiff")), *decoded));

    auto srgb = CImageBuffer::CreateCopy(*decoded);
    CColourTransform::Create(adobe, "")->ApplyToImage(*srgb);
    ASSERT_EQ(SaveToFile(*decoded, m_folder.Path("out.bmp"), "image/bmp", 80, metadata, nullptr),
              ESaveError::None);
    EXPECT_TRUE(SameColours(*LoadImageFile(m_folder.Path("out.bmp")), *srgb));
    // The check above uses our own transform on both sides and would miss an error common to the
    // two. This one measures the saved file against LittleCMS.
    EXPECT_LE(LargestDifference(*decoded, *LoadImageFile(m_folder.Path("out.bmp")), adobe, ""), 1);
}

// An sRGB-tagged or untagged file saves exactly as before in BMP and GIF.
TEST_F(ColourFiles, SrgbAndUntaggedSaveAsBefore)
{
    const auto image = NoisyImage(20, 10, 3);
    for (const std::string& icc : {SrgbProfile(), std::string()}) {
        // Both passes write the same path. The second save replaces the tagged file, and the
        // profile check below confirms that no tag is left from the first pass.
        const std::string source = m_folder.Path("s.png");
        ASSERT_EQ(SaveToFile(*image, source, "image/png", 80), ESaveError::None);
        if (!icc.empty()) {
            ASSERT_TRUE(SetIccProfile(source, icc));
        }
        const CImageMetadata metadata = ReadImageMetadata(source);
        EXPECT_EQ(metadata.IccProfile(), icc);
        for (const char* extension : {"bmp", "gif"}) {
            const std::string out = m_folder.Path(std::string("out.") + extension);
            const std::string plain = m_folder.Path(std::string("plain.") + extension);
            ASSERT_EQ(SaveToFile(*image, out, MimeTypeForFileName(out), 80, metadata, nullptr),
                      ESaveError::None);
            ASSERT_EQ(SaveToFile(*image, plain, MimeTypeForFileName(plain), 80), ESaveError::None);
            // Whole files are compared, not just pixels, so metadata with an sRGB profile or none
            // may not change even a header byte.
            EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(plain)) << extension;
        }
    }
}

} // namespace

namespace {

// A CMYK JPEG (with the Adobe marker, so its inks count as inverted) of
// 8 x 8 blocks of different inks, quality 100.
bool WriteCmykJpeg(const std::string& path, int width, int height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info{};
    // The library keeps a pointer to errors, so it must live as long as info. The standard handler
    // ends the process on a fatal error instead of returning here.
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // The defaults are chosen from in_color_space, so that field has to be set first. Setting the
    // colour space to JCS_CMYK then stores the inks without a YCCK conversion and turns the Adobe
    // marker on.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_CMYK);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * 4);
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            // Numbers the blocks eight to a row, so they stay distinct up to a width of 64. Pixel
            // (33, 17) is in block 2 * 8 + 4 = 20; its ink 0 is 20 * 37 = 740, or 228 after the
            // mask, and its ink 1 is 20 * 87 + 60 = 1800, or 8. Each block is flat and lines up
            // with JPEG's own 8 x 8 blocks, which keeps compression loss small.
            const int block = y / 8 * 8 + x / 8;
            for (int c = 0; c < 4; ++c)
                row[size_t(x) * 4 + size_t(c)] = JSAMPLE((block * (37 + 50 * c) + c * 60) & 0xFF);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing writes the last data and the end marker to file, so it comes before the destroy
    // and the close. The close is part of the result because buffered bytes may fail to reach the
    // disk only then.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

// The file's inks as the JPEG library decodes them, four bytes a pixel.
std::vector<uint8_t> DecodedInks(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Has to stand between reading the header, which picks a default output space, and starting
    // the decoder, which fixes it. The output size used below is set by the start call.
    info.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&info);
    std::vector<uint8_t> inks(size_t(info.output_width) * info.output_height * 4);
    while (info.output_scanline < info.output_height) {
        // The decoder writes straight into inks. output_scanline moves on with each row read, so
        // it serves as both row index and loop condition.
        JSAMPROW rows[1] = {inks.data() + size_t(info.output_scanline) * info.output_width * 4};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return inks;
}

// A CMYK JPEG with its profile opens converted through it, within a level of
// LittleCMS's own conversion; its CMYK profile goes into no saved RGB file.
TEST_F(ColourFiles, CmykJpegsAreConvertedThroughTheirProfile)
{
    const std::string cmyk = SimpleCmykProfile();
    ASSERT_FALSE(cmyk.empty());
    const std::string path = m_folder.Path("cmyk.jpg");
    ASSERT_TRUE(WriteCmykJpeg(path, 40, 24));
    ASSERT_TRUE(SetIccProfile(path, cmyk));
    const CImageMetadata metadata = ReadImageMetadata(path);
    // FileProfile reports the profile the file holds, while IccProfile stays empty for CMYK, since
    // the decoded pixels are RGB and that profile does not describe them.
    EXPECT_EQ(metadata.FileProfile(), cmyk);
    EXPECT_EQ(metadata.IccProfile(), "");
    const auto image = LoadImageFile(path);
    ASSERT_EQ(image->GetWidth(), 40);

    // The reference starts from the inks decoded from the same file, so JPEG loss is the same on
    // both sides and only the colour conversion is compared.
    const std::vector<uint8_t> inks = DecodedInks(path);
    cmsHPROFILE source = cmsOpenProfileFromMem(cmyk.data(), cmsUInt32Number(cmyk.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // 16 bits out (LittleCMS mixes no 8-bit input with floating-point output).
    cmsHTRANSFORM reference =
        cmsCreateTransform(source, TYPE_CMYK_8_REV, srgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_BLACKPOINTCOMPENSATION);
    ASSERT_NE(reference, nullptr);
    std::vector<uint16_t> expected(inks.size() / 4 * 3);
    cmsDoTransform(reference, inks.data(), expected.data(), cmsUInt32Number(inks.size() / 4));
    cmsDeleteTransform(reference);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    int largest = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            const size_t i = (size_t(y) * 40 + size_t(x)) * 3;
            const int got[3] = {image->GetRed(x, y), image->GetGreen(x, y), image->GetBlue(x, y)};
            // Dividing by 257 maps 16 bits to 8, as 65535 / 257 = 255, and adding 0.5 rounds to
            // the nearest level: 32896 gives 128.
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(got[c] - int(expected[i + size_t(c)] / 257.0 + 0.5)));
        }
    EXPECT_LE(largest, 1);
    // Not what the inks give without the profile: the conversion took place.
    const QImage plain(QString::fromStdString(path));
    // Counts pixels whose red is more than 3 levels off, beyond what rounding explains; one such
    // pixel is enough.
    int differing = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x)
            differing += std::abs(qRed(plain.pixel(x, y)) - image->GetRed(x, y)) > 3;
    EXPECT_GT(differing, 0);

    const std::string out = m_folder.Path("cmyk-saved.png");
    ASSERT_EQ(SaveToFile(*image, out, "image/png", 80, metadata, nullptr), ESaveError::None);
    EXPECT_EQ(ReadImageMetadata(out).FileProfile(), "");
}

} // namespace
