// Photos in the editor: opened upright by their orientation, saved with the
// metadata of the file they came from.
#include "EditingFixture.h"

#include "../files/NoisyImage.h"
#include "../files/TaggedFiles.h"

#include "image/files/ImageMetadata.h"
#include "image/files/Orientation.h"

#include <QStatusBar>

namespace {

// Blue, green and red equal (noise has a fourth byte too, which decoding clears).
bool SameColours(const CImageBuffer& a, const CImageBuffer& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    for (size_t i = 0; i < a.GetByteCount(); ++i)
        if (i % 4 != 3 && a.GetBits()[i] != b.GetBits()[i])
            return false;
    return true;
}

class ViewPhotoTest : public CEditingTest {
  protected:
    // A PNG of the stored picture with an eXIf chunk giving the orientation.
    QString StoredPng(const QString& name, const CImageBuffer& stored, int orientation)
    {
        const QString path = FilePath(name);
        EXPECT_EQ(SaveToFile(stored, path.toStdString(), "image/png", 80), ESaveError::None);
        EXPECT_TRUE(AddPngExifOrientation(path.toStdString(), orientation));
        return path;
    }
};

TEST_F(ViewPhotoTest, EditAndWallImagesOpenUpright)
{
    CMosvelView& view = *View();
    const auto stored = NoisyImage(21, 12, 8);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const auto upright = TurnUpright(CImageBuffer::CreateCopy(*stored), orientation);
        const QString path = StoredPng(QStringLiteral("o%1.png").arg(orientation), *stored, orientation);
        ASSERT_TRUE(view.OpenEditImageFile(path));
        EXPECT_TRUE(SameColours(*view.m_pEdit, *upright));
        EXPECT_TRUE(SameColours(*view.m_pApplied, *upright));
        EXPECT_TRUE(SameColours(*view.m_pDisplay, *upright));
        ASSERT_TRUE(view.OpenWallImageFile(path));
        EXPECT_TRUE(SameColours(*view.m_pWall, *upright));
    }
}

// The save carries the opened file's metadata with the orientation set to 1;
// a block that cannot be read is left out, said on the status bar, and the
// save succeeds.
TEST_F(ViewPhotoTest, SavesCarryTheMetadataAndNameWhatIsLeftOut)
{
    CMosvelView& view = *View();
    const std::string edit = FilePath(QStringLiteral("photo.jpg")).toStdString();
    ASSERT_TRUE(WriteJpeg444(edit, *NoisyImage(24, 16, 2)));
    ASSERT_TRUE(EditMetadata(edit, [](Exiv2::ExifData& exif, Exiv2::IptcData& iptc, Exiv2::XmpData& xmp) {
        exif["Exif.Image.Make"] = "QuorrelCam";
        exif["Exif.Image.Orientation"] = uint16_t(8);
        iptc["Iptc.Application2.Caption"] = "Harbour";
        xmp["Xmp.photoshop.City"] = "Kobe";
    }));
    ASSERT_TRUE(view.OpenEditImageFile(QString::fromStdString(edit)));
    EXPECT_EQ(view.m_pEdit->GetWidth(), 16);
    const QString saved = FilePath(QStringLiteral("saved.png"));
    ASSERT_TRUE(view.SaveEditImage(saved, QStringLiteral("png")));
    const CImageMetadata carried = ReadImageMetadata(saved.toStdString());
    EXPECT_EQ(carried.Orientation(), 1);
    EXPECT_EQ(carried.TagCount(), 4); // make, orientation, caption, city
    EXPECT_TRUE(Frame()->m_wndStatusBar->currentMessage().isEmpty());

    std::string bytes = ReadFileBytes(edit);
    bytes.replace(bytes.find(std::string("Exif\0\0", 6)) + 6, 4, "QQQQ");
    WriteFileBytes(edit, bytes);
    ASSERT_TRUE(view.OpenEditImageFile(QString::fromStdString(edit)));
    EXPECT_EQ(view.m_pEdit->GetWidth(), 24) << "no orientation without the EXIF block";
    ASSERT_TRUE(view.SaveEditImage(saved, QStringLiteral("png")));
    EXPECT_EQ(Frame()->m_wndStatusBar->currentMessage(),
              QStringLiteral("読み取れない、または書き込めないメタデータ（EXIF）を除いて保存しました"));
    EXPECT_EQ(ReadImageMetadata(saved.toStdString()).TagCount(), 2);
}

} // namespace
