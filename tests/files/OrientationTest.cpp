/*
 * Checks that pictures stored turned or mirrored come out upright, in three steps. A table written
 * by hand fixes what TurnUpright must do with each tag on a 3 x 2 picture. TurnUpright is then
 * held against StoredPixelFor, the rule for a single pixel, over several sizes and two thread
 * counts. Last, StoredFor applies that rule backwards to make turned files, which LoadImageFile
 * must open as the upright reference.
 */
#include "TaggedFiles.h"
#include "TempFolder.h"

#include "NoisyImage.h"
#include "image/RowPool.h"
#include "image/files/ImageConversion.h"
#include "image/files/ImageFiles.h"
#include "image/files/ImageMetadata.h"
#include "image/files/Orientation.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// The four bytes of a pixel as one number in the machine's byte order. Nothing checks x and y, so
// callers keep them inside the picture.
uint32_t PixelAt(const CImageBuffer& image, int32_t x, int32_t y)
{
    uint32_t value;
    std::memcpy(&value, image.GetRow(y) + size_t(x) * 4, 4);
    return value;
}

void SetPixel(CImageBuffer& image, int32_t x, int32_t y, uint32_t value)
{
    std::memcpy(image.GetRow(y) + size_t(x) * 4, &value, 4);
}

// The picture to be stored in the orientation so that, turned upright, it is upright.
std::unique_ptr<CImageBuffer> StoredFor(const CImageBuffer& upright, int orientation)
{
    // The upright height becomes the stored width when the sides swap: upright 48 x 32 in
    // orientation 6 is stored as 32 x 48.
    const bool bSwap = OrientationSwapsSides(orientation);
    const int32_t width = bSwap ? upright.GetHeight() : upright.GetWidth();
    const int32_t height = bSwap ? upright.GetWidth() : upright.GetHeight();
    auto stored = CImageBuffer::CreateBlankImage(width, height);
    for (int32_t y = 0; y < upright.GetHeight(); ++y)
        for (int32_t x = 0; x < upright.GetWidth(); ++x) {
            // The rule takes the stored size and names the stored pixel an upright one comes from.
            // With 3 x 2 stored and orientation 6, upright (0, 0) comes from stored (0, 1), so its
            // value is written there.
            const CPoint at = StoredPixelFor(orientation, x, y, width, height);
            SetPixel(*stored, at.x, at.y, PixelAt(upright, x, y));
        }
    return stored;
}

// Whole pixels equal, with the first difference in the message.
::testing::AssertionResult SamePixels(const CImageBuffer& a, const CImageBuffer& b)
{
    // Sizes go first: the loops below take their bounds from a and would read outside a smaller b.
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return ::testing::AssertionFailure() << a.GetWidth() << " x " << a.GetHeight() << " against "
                                             << b.GetWidth() << " x " << b.GetHeight();
    // The mask drops the top byte, which carries no colour: NoisyImage puts noise there that a
    // saved file does not keep.
    for (int32_t y = 0; y < a.GetHeight(); ++y)
        for (int32_t x = 0; x < a.GetWidth(); ++x)
            if ((PixelAt(a, x, y) & 0xFFFFFF) != (PixelAt(b, x, y) & 0xFFFFFF))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") " << std::hex
                                                     << PixelAt(a, x, y) << " against " << PixelAt(b, x, y);
    return ::testing::AssertionSuccess();
}

std::unique_ptr<CImageBuffer> Copy(const CImageBuffer& image)
{
    // TurnUpright is handed an owning pointer, so the tests give it a copy and keep the original
    // to compare with.
    return CImageBuffer::CreateCopy(image);
}

// Flat 8 x 8 blocks of distinct colours, 6 x 4 of them: not square, so a
// turn that swaps the sides shows.
std::unique_ptr<CImageBuffer> BlockPicture()
{
    // JPEG codes 8 x 8 blocks, and a flat one survives that with hardly any loss. Both sides are
    // multiples of 8, so the colour edges stay on block borders after any turn too.
    auto image = CImageBuffer::CreateBlankImage(48, 32);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 48; ++x) {
            // Pixel (17, 9) lies in block 1 * 6 + 2 = 8, with red 40, green 167 and blue 208.
            // Green falls by 11 a block, from 255 to 2 at block 23, so no two blocks share a
            // colour.
            const uint32_t block = uint32_t(y / 8 * 6 + x / 8);
            SetPixel(*image, x, y,
                     ((block * 37) & 0xFF) << 16 | ((255 - block * 11) & 0xFF) << 8 | (block * 90 & 0xFF));
        }
    return image;
}

TEST(Orientation, EachTagTurnsAsExifDescribes)
{
    // Stored a b c / d e f; upright as a viewer shows it, row by row.
    const char* const expected[9] = {nullptr,    "abc/def",  "cba/fed",  "fed/cba", "def/abc",
                                     "ad/be/cf", "da/eb/fc", "fc/eb/da", "cf/be/ad"};
    auto stored = CImageBuffer::CreateBlankImage(3, 2);
    // Each pixel's value is its letter: i = 4 puts 'e' at (1, 1).
    for (int i = 0; i < 6; ++i)
        SetPixel(*stored, i % 3, i / 3, uint32_t('a' + i));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        auto upright = TurnUpright(Copy(*stored), orientation);
        ASSERT_TRUE(upright);
        std::string text;
        for (int32_t y = 0; y < upright->GetHeight(); ++y) {
            if (y > 0)
                text += '/';
            for (int32_t x = 0; x < upright->GetWidth(); ++x)
                text += char(PixelAt(*upright, x, y));
        }
        EXPECT_EQ(text, expected[orientation]) << "orientation " << orientation;
    }
    // Values outside 1..8 leave the picture as stored.
    for (int orientation : {0, 9, -1, 65535})
        EXPECT_TRUE(SamePixels(*TurnUpright(Copy(*stored), orientation), *stored));
}

TEST(Orientation, FastTurnIsThePixelRuleOnEverySplit)
{
    // Sizes round the block of the turn, a single row and a single column;
    // one thread and many, rows split finely.
    for (int32_t threads : {1, 4}) {
        CRowPool::SetThreadCount(threads);
        CRowPool::SetMinParallelWork(0);
        for (const auto& size : {std::pair{1, 1}, {1, 70}, {70, 1}, {31, 33}, {64, 64}, {97, 45}}) {
            // The seed depends on both sides, so 1 x 70 (201) and 70 x 1 (9171) get different
            // noise. Noise makes a misplaced pixel show, where a flat area would hide it.
            auto stored = NoisyImage(size.first, size.second, uint32_t(size.first * 131 + size.second));
            for (int orientation = 1; orientation <= 8; ++orientation) {
                auto upright = TurnUpright(Copy(*stored), orientation);
                ASSERT_TRUE(upright);
                const bool bSwap = OrientationSwapsSides(orientation);
                // A wrong size must stop the test here, since the loops run over the upright size
                // and look up pixels in the stored picture.
                ASSERT_EQ(upright->GetWidth(), bSwap ? stored->GetHeight() : stored->GetWidth());
                ASSERT_EQ(upright->GetHeight(), bSwap ? stored->GetWidth() : stored->GetHeight());
                for (int32_t y = 0; y < upright->GetHeight(); ++y)
                    for (int32_t x = 0; x < upright->GetWidth(); ++x) {
                        const CPoint at =
                            StoredPixelFor(orientation, x, y, stored->GetWidth(), stored->GetHeight());
                        // All four bytes count here, unlike in SamePixels: a turn moves whole
                        // pixels and must not lose the fourth byte.
                        ASSERT_EQ(PixelAt(*upright, x, y), PixelAt(*stored, at.x, at.y))
                            << "orientation " << orientation << " at (" << x << ", " << y << ") of "
                            << size.first << " x " << size.second << ", " << threads << " threads";
                    }
            }
        }
    }
    // The pool's settings are static and outlast this test, so they are set again for whatever
    // runs later in the process.
    CRowPool::SetThreadCount(0);
    CRowPool::SetMinParallelWork(-1);
}

class OrientedFiles : public ::testing::Test {
  protected:
    CTempFolder m_folder;
};

// Each of the eight orientations opens as the same picture stored upright, and
// stored order keeps the file's own pixels.
TEST_F(OrientedFiles, OpenUprightInEveryFormat)
{
    const auto blocks = BlockPicture();
    const auto noise = NoisyImage(40, 23, 7);
    // One row per format. The pictures are borrowed from blocks and noise above, which must
    // outlive the table. JPEG is lossy and gets the flat blocks; PNG and TIFF must give even noise
    // back exactly.
    struct CFormat {
        const char* pszName;
        const CImageBuffer* pUpright;
        bool (*write)(const std::string& path, const CImageBuffer& image, int orientation);
    };
    const CFormat formats[] = {
        {"jpg", blocks.get(),
         [](const std::string& path, const CImageBuffer& image, int orientation) {
             // Orientation 1 is written without adding a tag, so the loop below also checks that
             // an untagged JPEG reads as 1.
             return WriteJpeg444(path, image) && (orientation == 1 || SetOrientationTag(path, orientation));
         }},
        {"png", noise.get(),
         [](const std::string& path, const CImageBuffer& image, int orientation) {
             return QImageFromImage(image).save(QString::fromStdString(path)) &&
                    AddPngExifOrientation(path, orientation);
         }},
        {"tiff", noise.get(),
         [](const std::string& path, const CImageBuffer& image, int orientation) {
             return QImageFromImage(image).save(QString::fromStdString(path)) &&
                    SetOrientationTag(path, orientation);
         }},
    };
    for (const CFormat& format : formats) {
        const std::string uprightPath = m_folder.Path(std::string("upright.") + format.pszName);
        ASSERT_TRUE(format.write(uprightPath, *format.pUpright, 1)) << format.pszName;
        // The reference is the decoded file, not the picture that went in, so what the first JPEG
        // save changed is already part of it.
        const auto reference = LoadImageFile(uprightPath);
        ASSERT_FALSE(reference->IsEmpty()) << format.pszName;
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::string(format.pszName) + " orientation " + std::to_string(orientation));
            const auto stored = StoredFor(*reference, orientation);
            const std::string path = m_folder.Path("o" + std::to_string(orientation) + "." + format.pszName);
            ASSERT_TRUE(format.write(path, *stored, orientation));
            EXPECT_EQ(ReadOrientation(path), orientation);
            // Starts as a failure, so the check for None shows that the load really set it.
            ELoadError error = ELoadError::NotFound;
            const auto opened = LoadImageFile(path, &error);
            EXPECT_EQ(error, ELoadError::None);
            EXPECT_TRUE(SamePixels(*opened, *reference));
            EXPECT_TRUE(SamePixels(*LoadImageFileAsStored(path), *stored));
        }
    }
}

} // namespace
