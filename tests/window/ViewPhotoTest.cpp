// Photos in the editor: opened upright by their orientation, saved with the
// metadata of the file they came from.
#include "EditingFixture.h"

#include "../files/IccProfiles.h"
#include "../files/ImageColours.h"
#include "../files/NoisyImage.h"
#include "../files/TaggedFiles.h"

#include "image/files/ColourProfile.h"
#include "platform/Controls.h"

#include "image/files/ImageMetadata.h"
#include "image/files/Orientation.h"

#include <QStatusBar>

#include <cstring>

namespace {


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

// Red, green and blue of a picture pixel.
std::vector<int> Levels(const QImage& picture, int x, int y)
{
    const QRgb c = picture.pixel(x, y);
    return {qRed(c), qGreen(c), qBlue(c)};
}

// An Adobe RGB photo: its numbers are the edit image's, the screen shows
// them converted to sRGB within a level of LittleCMS, and the background
// stays grey; an sRGB wall opened with it is converted into its colours, and
// the wall's thumbnail is shown converted back. Untagged images make no
// conversion at all.
TEST_F(ViewPhotoTest, ATaggedPhotoIsShownInSrgbAndTheWallConvertedIntoIt)
{
    CMosvelView& view = *View();
    const std::string adobe = AdobeLikeProfile();
    const std::string photo = FilePath(QStringLiteral("adobe.png")).toStdString();
    const auto pixels = NoisyImage(30, 20, 12);
    ASSERT_EQ(SaveToFile(*pixels, photo, "image/png", 80), ESaveError::None);
    ASSERT_TRUE(SetIccProfile(photo, adobe));
    const QString wallPath = FilePath(QStringLiteral("wall.png"));
    const auto wallPixels = NoisyImage(9, 7, 13);
    ASSERT_EQ(SaveToFile(*wallPixels, wallPath.toStdString(), "image/png", 80), ESaveError::None);

    ASSERT_TRUE(view.OpenEditImageFile(QString::fromStdString(photo)));
    EXPECT_TRUE(SameColours(*view.m_pEdit, *pixels)) << "the file's own numbers";
    ASSERT_NE(view.m_pScreenTransform, nullptr);
    const QImage shot = view.grab().toImage();
    std::vector<int> numbers, shown;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            numbers.insert(numbers.end(),
                           {pixels->GetRed(x, y), pixels->GetGreen(x, y), pixels->GetBlue(x, y)});
            const std::vector<int> levels = Levels(shot, x, y);
            shown.insert(shown.end(), levels.begin(), levels.end());
        }
    const std::vector<int> expected = ReferenceConversion(adobe, "", numbers);
    for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_LE(std::abs(shown[i] - expected[i]), 1) << "level " << i;
    EXPECT_EQ(shot.pixel(30, 5) & 0xFFFFFF, CMosvelView::kBackgroundColour);
    EXPECT_EQ(shot.pixel(5, 20) & 0xFFFFFF, CMosvelView::kBackgroundColour);
    // A paint converts only what changed since the last: the same as converting all of it again.
    const auto toSrgb = CColourTransform::Create(adobe, "");
    for (int turn = 0; turn < 3; ++turn) {
        for (int y = turn; y < 20; y += 3)
            for (int x = 0; x < 30; x += 2 + turn)
                std::memset(view.m_pDisplay->GetRow(y) + x * 4, 40 * turn + x, 3);
        view.OnPaint();
        const QImage again = view.grab().toImage();
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) {
                uint8_t pixel[4];
                toSrgb->Apply(view.m_pDisplay->GetRow(y) + x * 4, pixel, 1);
                ASSERT_EQ(again.pixel(x, y) & 0xFFFFFF, uint32_t(pixel[2] << 16 | pixel[1] << 8 | pixel[0]))
                    << x << ", " << y << " turn " << turn;
            }
    }

    ASSERT_TRUE(view.OpenWallImageFile(wallPath));
    auto converted = CImageBuffer::CreateCopy(*wallPixels);
    CColourTransform::Create("", adobe)->ApplyToImage(*converted);
    EXPECT_TRUE(SameColours(*view.m_pWall, *converted));
    auto* pPreview = dynamic_cast<CDrawingSurface*>(Frame()->m_wndMainBar->GetDlgItem(IDC_WALL_PREVIEW));
    ASSERT_NE(pPreview, nullptr);
    const QImage thumbnail = pPreview->GetPicture();
    const QRgb corner = thumbnail.pixel(0, 0);
    const std::vector<int> back = ReferenceConversion(
        adobe, "", {converted->GetRed(0, 0), converted->GetGreen(0, 0), converted->GetBlue(0, 0)});
    EXPECT_LE(std::abs(qRed(corner) - back[0]), 1);
    EXPECT_LE(std::abs(qGreen(corner) - back[1]), 1);
    EXPECT_LE(std::abs(qBlue(corner) - back[2]), 1);

    // An untagged edit image: the wall goes back into sRGB, nothing is converted for the screen.
    const QString plain = FilePath(QStringLiteral("plain.png"));
    ASSERT_EQ(SaveToFile(*pixels, plain.toStdString(), "image/png", 80), ESaveError::None);
    ASSERT_TRUE(view.OpenEditImageFile(plain));
    EXPECT_EQ(view.m_pScreenTransform, nullptr);
    const QImage plainShot = view.grab().toImage();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(
                plainShot.pixel(x, y) & 0xFFFFFF,
                uint32_t(pixels->GetRed(x, y) << 16 | pixels->GetGreen(x, y) << 8 | pixels->GetBlue(x, y)));
    EXPECT_TRUE(SameColours(*view.m_pWall, *wallPixels)) << "the wall's own numbers again";
    EXPECT_EQ(view.m_pWallFile, nullptr);
}

} // namespace
