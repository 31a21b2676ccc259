// quorrel-cli on photos: their orientation, their metadata and info.

#include "CliRun.h"
#include "files/IccProfiles.h"
#include "files/ImageColours.h"
#include "files/NoisyImage.h"
#include "files/TaggedFiles.h"
#include "files/TempFolder.h"

#include "image/files/ColourProfile.h"
#include "image/files/ImageFiles.h"
#include "image/files/ImageMetadata.h"
#include "image/files/Orientation.h"

#include <gtest/gtest.h>


namespace {

class CliPhoto : public ::testing::Test {
  protected:
    // Runs the tool in the fixture folder; names in args are relative to it.
    CRun Run(const std::vector<std::string>& args) const { return RunCli(m_folder.Root(), m_capture.Root(), args); }

    // A PNG (lossless) of the picture stored for the orientation, its eXIf chunk saying so.
    std::string StoredPng(const CImageBuffer& stored, int orientation)
    {
        const std::string name = "o" + std::to_string(orientation) + ".png";
        EXPECT_EQ(SaveToFile(stored, m_folder.Path(name), "image/png", 80), ESaveError::None);
        EXPECT_TRUE(AddPngExifOrientation(m_folder.Path(name), orientation));
        return name;
    }

    CTempFolder m_folder;
    CTempFolder m_capture;
};

// Each orientation gives the upright picture; --orientation stored the file's
// own order, and the output then keeps the orientation that describes it.
TEST_F(CliPhoto, InputsAreReadUprightOrAsStored)
{
    const auto stored = NoisyImage(13, 7, 11);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string in = StoredPng(*stored, orientation);
        const auto upright = TurnUpright(CImageBuffer::CreateCopy(*stored), orientation);
        const std::string size =
            std::to_string(upright->GetWidth()) + "," + std::to_string(upright->GetHeight());
        CRun run = Run({"resize", "--in", in, "--out", "upright.png", "--size", size});
        ASSERT_EQ(run.nStatus, 0) << run.strErr;
        EXPECT_TRUE(SameColours(*LoadImageFile(m_folder.Path("upright.png")), *upright));
        EXPECT_EQ(ReadOrientation(m_folder.Path("upright.png")), 1);

        run = Run({"resize", "--orientation", "stored", "--in", in, "--out", "stored.png", "--size", "13,7"});
        ASSERT_EQ(run.nStatus, 0) << run.strErr;
        EXPECT_TRUE(SameColours(*LoadImageFileAsStored(m_folder.Path("stored.png")), *stored));
        EXPECT_EQ(ReadOrientation(m_folder.Path("stored.png")), orientation);

        run = Run({"info", in});
        ASSERT_EQ(run.nStatus, 0) << run.strErr;
        EXPECT_EQ(run.strOut, "size: " + std::to_string(upright->GetWidth()) + " x " +
                                  std::to_string(upright->GetHeight()) +
                                  "\nformat: image/png\norientation: " + std::to_string(orientation) +
                                  "\nprofile: none\nmetadata tags: 1\n");
    }
    const CRun bad =
        Run({"resize", "--orientation", "sideways", "--in", "o1.png", "--out", "x.png", "--size", "1,1"});
    EXPECT_EQ(bad.nStatus, 2);
    EXPECT_EQ(bad.strErr, "quorrel-cli: --orientation needs upright or stored\n");
}

// The edit image's metadata reaches the output; --strip-metadata writes none;
// a damaged block is left out with a warning and the save goes on.
TEST_F(CliPhoto, MetadataIsCarriedOrStripped)
{
    const std::string edit = m_folder.Path("edit.jpg");
    ASSERT_TRUE(WriteJpeg444(edit, *NoisyImage(24, 16, 2)));
    ASSERT_TRUE(EditMetadata(edit, [](Exiv2::ExifData& exif, Exiv2::IptcData& iptc, Exiv2::XmpData& xmp) {
        exif["Exif.Image.Make"] = "QuorrelCam";
        exif["Exif.Photo.DateTimeOriginal"] = "2026:12:24 10:11:12";
        iptc["Iptc.Application2.Caption"] = "Harbour";
        xmp["Xmp.photoshop.City"] = "Kobe";
    }));
    CRun run = Run({"compose", "--mode", "whole", "--edit", "edit.jpg", "--wall", "edit.jpg", "--out",
                    "out.tiff", "--at", "1,1"});
    ASSERT_EQ(run.nStatus, 0) << run.strErr;
    EXPECT_EQ(run.strErr, "");
    run = Run({"info", "out.tiff"});
    EXPECT_NE(run.strOut.find("format: image/tiff\n"), std::string::npos) << run.strOut;
    const CImageMetadata carried = ReadImageMetadata(m_folder.Path("out.tiff"));
    EXPECT_GE(carried.TagCount(), 4);

    run = Run({"resize", "--strip-metadata", "--in", "edit.jpg", "--out", "bare.jpg", "--size", "24,16"});
    ASSERT_EQ(run.nStatus, 0) << run.strErr;
    EXPECT_EQ(ReadImageMetadata(m_folder.Path("bare.jpg")).TagCount(), 0);

    std::string bytes = ReadFileBytes(edit);
    bytes.replace(bytes.find(std::string("Exif\0\0", 6)) + 6, 4, "QQQQ");
    WriteFileBytes(m_folder.Path("damaged.jpg"), bytes);
    run = Run({"resize", "--in", "damaged.jpg", "--out", "kept.png", "--size", "24,16"});
    ASSERT_EQ(run.nStatus, 0) << run.strErr;
    EXPECT_EQ(run.strErr,
              "quorrel-cli: warning: the EXIF block of 'damaged.jpg' cannot be read or written and is "
              "left out of 'kept.png'\n");
    const CImageMetadata kept = ReadImageMetadata(m_folder.Path("kept.png"));
    EXPECT_EQ(kept.TagCount(), 2); // the caption and the city
    run = Run({"info", "damaged.jpg"});
    EXPECT_NE(run.strOut.find("damaged: EXIF\n"), std::string::npos) << run.strOut;
}

// An sRGB wall composed into an Adobe RGB edit image gives the wall's colours
// converted into the edit image's; the output keeps the edit image's profile,
// also without its metadata.
TEST_F(CliPhoto, TheWallIsConvertedIntoTheEditImagesColours)
{
    const std::string adobe = AdobeLikeProfile();
    const auto pixels = NoisyImage(12, 9, 21);
    ASSERT_EQ(SaveToFile(*pixels, m_folder.Path("edit.png"), "image/png", 80), ESaveError::None);
    ASSERT_TRUE(SetIccProfile(m_folder.Path("edit.png"), adobe));
    const auto wall = NoisyImage(12, 9, 22);
    ASSERT_EQ(SaveToFile(*wall, m_folder.Path("wall.png"), "image/png", 80), ESaveError::None);
    // Every pixel is within 255 of the clicked colour: the whole wall comes in.
    const CRun run = Run({"compose", "--mode", "whole", "--edit", "edit.png", "--wall", "wall.png", "--out",
                          "out.png", "--at", "0,0", "--tolerance", "255,255,255", "--strip-metadata"});
    ASSERT_EQ(run.nStatus, 0) << run.strErr;
    auto expected = CImageBuffer::CreateCopy(*wall);
    CColourTransform::Create("", adobe)->ApplyToImage(*expected);
    EXPECT_TRUE(SameColours(*LoadImageFile(m_folder.Path("out.png")), *expected));
    EXPECT_EQ(ReadImageMetadata(m_folder.Path("out.png")).IccProfile(), adobe);
    const CRun info = Run({"info", "out.png"});
    EXPECT_NE(info.strOut.find("profile: Quorrel test Adobe RGB\n"), std::string::npos) << info.strOut;
}

} // namespace
