#include "IccProfiles.h"
#include "TaggedFiles.h"
#include "TempFolder.h"

#include "NoisyImage.h"
#include "image/files/ImageFiles.h"
#include "image/files/ImageMetadata.h"
#include "image/files/PngEncoder.h"

#include <QImage>

#include <gtest/gtest.h>

#include <map>

namespace {

using CTags = std::map<std::string, std::string>;

// Every entry of the file's three blocks, key to value as text.
CTags TagsOf(const std::string& path)
{
    CTags tags;
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    for (const auto& datum : image->exifData())
        tags[datum.key()] = datum.toString();
    for (const auto& datum : image->iptcData())
        tags[datum.key()] += datum.toString() + ";"; // IPTC keys repeat
    for (const auto& datum : image->xmpData())
        tags[datum.key()] = datum.toString();
    return tags;
}

class Metadata : public ::testing::Test {
  protected:
    // A camera's JPEG, 64 x 48 stored, orientation 6, with a thumbnail.
    std::string CameraJpeg(const std::string& name)
    {
        const std::string path = m_folder.Path(name);
        EXPECT_TRUE(WriteJpeg444(path, *NoisyImage(64, 48, 3)));
        const std::string thumbPath = m_folder.Path("thumb.jpg");
        EXPECT_TRUE(WriteJpeg444(thumbPath, *NoisyImage(8, 8, 4)));
        const std::string thumb = ReadFileBytes(thumbPath);
        EXPECT_TRUE(
            EditMetadata(path, [&](Exiv2::ExifData& exif, Exiv2::IptcData& iptc, Exiv2::XmpData& xmp) {
                exif["Exif.Image.Make"] = "QuorrelCam";
                exif["Exif.Image.Model"] = "Q-1";
                exif["Exif.Image.Orientation"] = uint16_t(6);
                exif["Exif.Image.Copyright"] = "(c) A. Photographer";
                exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
                exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
                exif["Exif.Photo.DateTimeOriginal"] = "2026:12:24 10:11:12";
                exif["Exif.Photo.LensModel"] = "Q 50mm F1.8";
                exif["Exif.Photo.PixelXDimension"] = uint32_t(64);
                exif["Exif.Photo.PixelYDimension"] = uint32_t(48);
                exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
                exif["Exif.GPSInfo.GPSLatitude"] = "35/1 41/1 2200/100";
                Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumb.data()),
                                                        long(thumb.size()));
                iptc["Iptc.Application2.Caption"] = "The harbour at dawn";
                iptc["Iptc.Application2.Byline"] = "A. Photographer";
                Exiv2::Iptcdatum keyword(Exiv2::IptcKey("Iptc.Application2.Keywords"));
                for (const char* word : {"harbour", "dawn"}) {
                    keyword.setValue(word);
                    iptc.add(keyword);
                }
                xmp["Xmp.xmp.Rating"] = "4";
                xmp["Xmp.photoshop.City"] = "Kobe";
                xmp["Xmp.tiff.Orientation"] = "6";
            }));
        return path;
    }

    CTempFolder m_folder;
};

// An open and a save in each format that holds metadata carries every tag as
// it was, but the orientation (1 now), the pixel dimensions (the saved size)
// and the thumbnail (gone).
TEST_F(Metadata, CarriedTagByTagIntoJpegPngAndTiff)
{
    const std::string source = CameraJpeg("camera.jpg");
    const CTags before = TagsOf(source);
    ASSERT_TRUE(before.count("Exif.Thumbnail.JPEGInterchangeFormat"));
    const CImageMetadata metadata = ReadImageMetadata(source);
    EXPECT_EQ(metadata.Orientation(), 6);
    EXPECT_TRUE(metadata.DamagedBlocks().empty());
    // A different size from the file's: as after the size panel.
    const auto image = NoisyImage(30, 20, 5);
    for (const char* extension : {"jpg", "png", "tiff"}) {
        SCOPED_TRACE(extension);
        const std::string out = m_folder.Path(std::string("saved.") + extension);
        std::vector<std::string> leftOut;
        ASSERT_EQ(SaveToFile(*image, out, MimeTypeForFileName(out), 80, metadata, &leftOut),
                  ESaveError::None);
        EXPECT_TRUE(leftOut.empty());
        const CTags after = TagsOf(out);
        for (const auto& [key, value] : before) {
            if (key.rfind("Exif.Thumbnail.", 0) == 0) {
                EXPECT_EQ(after.count(key), 0u) << key;
                continue;
            }
            if (key == "Exif.Image.Orientation" || key == "Xmp.tiff.Orientation" ||
                key == "Exif.Photo.PixelXDimension" || key == "Exif.Photo.PixelYDimension" ||
                key == "Exif.Image.ExifTag" || key == "Exif.Image.GPSTag")
                continue;
            ASSERT_EQ(after.count(key), 1u) << key;
            EXPECT_EQ(after.at(key), value) << key;
        }
        EXPECT_EQ(after.at("Exif.Image.Orientation"), "1");
        EXPECT_EQ(after.at("Xmp.tiff.Orientation"), "1");
        EXPECT_EQ(after.at("Exif.Photo.PixelXDimension"), "30");
        EXPECT_EQ(after.at("Exif.Photo.PixelYDimension"), "20");
        EXPECT_EQ(after.at("Iptc.Application2.Keywords"), "harbour;dawn;");
        // The pixels are the encoder's: the file still decodes to the image's size.
        const auto reopened = LoadImageFile(out);
        EXPECT_EQ(reopened->GetWidth(), 30);
        EXPECT_EQ(reopened->GetHeight(), 20);
    }
    // BMP and GIF hold none; the save is the plain one.
    for (const char* extension : {"bmp", "gif"}) {
        const std::string out = m_folder.Path(std::string("saved.") + extension);
        const std::string plain = m_folder.Path(std::string("plain.") + extension);
        ASSERT_EQ(SaveToFile(*image, out, MimeTypeForFileName(out), 80, metadata, nullptr), ESaveError::None);
        ASSERT_EQ(SaveToFile(*image, plain, MimeTypeForFileName(plain), 80), ESaveError::None);
        EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(plain)) << extension;
    }
}

// Without metadata (an untagged file) the save gives exactly the plain save's bytes.
TEST_F(Metadata, AFileWithoutMetadataSavesAsBefore)
{
    const auto image = NoisyImage(30, 20, 6);
    const std::string source = m_folder.Path("plain-source.jpg");
    ASSERT_TRUE(WriteJpeg444(source, *image));
    const CImageMetadata metadata = ReadImageMetadata(source);
    EXPECT_EQ(metadata.TagCount(), 0);
    for (const char* extension : {"jpg", "png", "tiff", "bmp", "gif"}) {
        const std::string out = m_folder.Path(std::string("out.") + extension);
        const std::string plain = m_folder.Path(std::string("plain.") + extension);
        ASSERT_EQ(SaveToFile(*image, out, MimeTypeForFileName(out), 80, metadata, nullptr), ESaveError::None);
        ASSERT_EQ(SaveToFile(*image, plain, MimeTypeForFileName(plain), 80), ESaveError::None);
        EXPECT_EQ(ReadFileBytes(out), ReadFileBytes(plain)) << extension;
    }
}

// An EXIF block Exiv2 cannot parse is left out and named; the other blocks
// are carried and the save succeeds.
TEST_F(Metadata, ADamagedBlockIsLeftOutAndNamed)
{
    const std::string source = CameraJpeg("damaged.jpg");
    std::string bytes = ReadFileBytes(source);
    const size_t exif = bytes.find(std::string("Exif\0\0", 6));
    ASSERT_NE(exif, std::string::npos);
    bytes.replace(exif + 6, 4, "QQQQ"); // no TIFF header any more
    WriteFileBytes(source, bytes);
    const CImageMetadata metadata = ReadImageMetadata(source);
    ASSERT_EQ(metadata.DamagedBlocks(), std::vector<std::string>{"EXIF"});
    EXPECT_EQ(metadata.Orientation(), 1);
    const auto image = LoadImageFile(source);
    ASSERT_FALSE(image->IsEmpty());
    const std::string out = m_folder.Path("saved.jpg");
    std::vector<std::string> leftOut;
    ASSERT_EQ(SaveToFile(*image, out, "image/jpeg", 80, metadata, &leftOut), ESaveError::None);
    EXPECT_EQ(leftOut, std::vector<std::string>{"EXIF"});
    const CTags after = TagsOf(out);
    EXPECT_EQ(after.count("Exif.Image.Make"), 0u);
    EXPECT_EQ(after.at("Xmp.photoshop.City"), "Kobe");
    EXPECT_EQ(after.at("Iptc.Application2.Caption"), "The harbour at dawn;");
}

// A PNG's own text chunks (tEXt, zTXt, iTXt) go into a saved PNG as they were.
TEST_F(Metadata, PngTextChunksAreCarriedIntoPng)
{
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    picture.setText(QStringLiteral("Title"), QStringLiteral("Harbour"));
    picture.setText(QStringLiteral("Comment"), QString(300, QLatin1Char('c'))); // long: compressed
    picture.setText(QStringLiteral("Author"), QStringLiteral("写真家"));        // not Latin-1: iTXt
    const std::string source = m_folder.Path("text.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(source)));
    const CImageMetadata metadata = ReadImageMetadata(source);
    EXPECT_EQ(metadata.TagCount(), 3);
    const auto image = NoisyImage(5, 5, 1);
    const std::string out = m_folder.Path("out.png");
    ASSERT_EQ(SaveToFile(*image, out, "image/png", 80, metadata, nullptr), ESaveError::None);
    const QImage saved(QString::fromStdString(out));
    EXPECT_EQ(saved.text(QStringLiteral("Title")), QStringLiteral("Harbour"));
    EXPECT_EQ(saved.text(QStringLiteral("Comment")), QString(300, QLatin1Char('c')));
    EXPECT_EQ(saved.text(QStringLiteral("Author")), QStringLiteral("写真家"));
    EXPECT_EQ(saved.width(), 5);
    EXPECT_EQ(ReadImageMetadata(out).TagCount(), 3);
    // The profile alone (quorrel-cli --strip-metadata) writes none of them.
    ASSERT_EQ(SaveToFile(*image, out, "image/png", 80, metadata.ProfileOnly(), nullptr), ESaveError::None);
    EXPECT_TRUE(QImage(QString::fromStdString(out)).textKeys().isEmpty());
}

// A PNG's metadata goes into its header while the image data is written as it
// is deflated: the file is byte for byte the one that embedding the metadata
// into the whole encoded file gives, with the same blocks left out. A camera's
// EXIF, IPTC and XMP with a profile, and a PNG's text chunks with a profile,
// on a small image and on one of several bands.
TEST_F(Metadata, APngsMetadataGoesIntoItsHeaderAsIntoTheWholeFile)
{
    const std::string camera = CameraJpeg("camera.jpg");
    ASSERT_TRUE(SetIccProfile(camera, AdobeLikeProfile()));
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    picture.setText(QStringLiteral("Title"), QStringLiteral("Harbour"));
    picture.setText(QStringLiteral("Comment"), QString(300, QLatin1Char('c')));
    picture.setText(QStringLiteral("Author"), QStringLiteral("写真家"));
    const std::string text = m_folder.Path("text.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(text)));
    ASSERT_TRUE(SetIccProfile(text, AdobeLikeProfile()));
    for (const std::string& source : {camera, text}) {
        const CImageMetadata metadata = ReadImageMetadata(source);
        ASSERT_GT(metadata.TagCount(), 0);
        ASSERT_FALSE(metadata.IccProfile().empty());
        for (const auto& image : {NoisyImage(30, 20, 5), NoisyImage(1021, 1200, 6)}) {
            SCOPED_TRACE(source + ", " + std::to_string(image->GetWidth()) + " wide");
            CPngBytes pieces;
            ASSERT_EQ(EncodePng(*image, pieces), ESaveError::None);
            std::string whole;
            for (const CFilePiece& piece : pieces.Pieces())
                whole.append(static_cast<const char*>(piece.pData), piece.nSize);
            std::vector<std::string> expectedLeftOut;
            const std::optional<std::string> expected =
                EmbedMetadata(whole.data(), whole.size(), "image/png", metadata, image->GetWidth(),
                              image->GetHeight(), expectedLeftOut);
            ASSERT_TRUE(expected);
            const std::string out = m_folder.Path("saved.png");
            std::vector<std::string> leftOut;
            ASSERT_EQ(SaveToFile(*image, out, "image/png", 80, metadata, &leftOut), ESaveError::None);
            EXPECT_TRUE(ReadFileBytes(out) == *expected);
            EXPECT_EQ(leftOut, expectedLeftOut);
        }
    }
}

// Files that are no image, or no file, give no metadata and no fault.
TEST_F(Metadata, NoImageGivesNothing)
{
    WriteFileBytes(m_folder.Path("words.jpg"), "not a picture");
    WriteFileBytes(m_folder.Path("cut.jpg"), std::string("\xFF\xD8\xFF\xE1\x7F\xFF"
                                                         "Exif\0\0II*\0",
                                                         16));
    for (const char* name : {"words.jpg", "cut.jpg", "missing.jpg"}) {
        const CImageMetadata metadata = ReadImageMetadata(m_folder.Path(name));
        EXPECT_EQ(metadata.TagCount(), 0) << name;
        EXPECT_EQ(metadata.Orientation(), 1) << name;
    }
}

// An AVIF whose boxes kept Exiv2's reader spinning for minutes (found by the
// decode fuzzer): metadata is read only from JPEG, PNG and TIFF files, so it
// gives none, and the file is refused by its decoder as soon.
TEST_F(Metadata, OnlyJpegPngAndTiffFilesAreAskedForTheirMetadata)
{
    const std::string avif = std::string(QUORREL_FIXTURES_DIR) + "/fuzz/exiv2-spins-on-these-boxes.avif";
    const CImageMetadata metadata = ReadImageMetadata(avif);
    EXPECT_EQ(metadata.TagCount(), 0);
    EXPECT_EQ(metadata.Orientation(), 1);
    ELoadError error = ELoadError::None;
    const auto image = LoadImageFile(avif, &error);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->IsEmpty());
}

} // namespace
