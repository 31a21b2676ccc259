// Decoding through a counted, cancellable file on a worker thread.
#include "image/files/ProgressDevice.h"
#include "HostileFiles.h"
#include "TempFolder.h"
#include "image/files/ImageFiles.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// eError starts as a failure, so a load that never sets it cannot pass for a success.
struct CResult {
    std::unique_ptr<CImageBuffer> pImage;
    ELoadError eError = ELoadError::NotFound;
};

// The worker writes to result and progress by reference. Joining before the return keeps both
// alive for as long as it runs and makes its writes visible here, so no lock is needed.
CResult LoadOnWorker(const std::string& path, CReadProgress& progress)
{
    CResult result;
    std::thread worker([&] { result.pImage = LoadImageFile(path, &result.eError, progress); });
    worker.join();
    return result;
}

bool SamePixels(const CImageBuffer& a, const CImageBuffer& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    // Only the width * 4 pixel bytes of each row count, so any padding after a row cannot make
    // equal images differ.
    for (int y = 0; y < a.GetHeight(); ++y)
        if (std::memcmp(a.GetRow(y), b.GetRow(y), static_cast<size_t>(a.GetWidth()) * 4) != 0)
            return false;
    return true;
}

// The same image or the same reason as the plain decode on this thread, the
// allocation limit's refusals included, with the bytes read counted.
TEST(ProgressDevice, AWorkerDecodesAsThePlainEntryPoint)
{
    using namespace hostile;
    CTempFolder folder;
    auto pattern = CImageBuffer::CreateBlankImage(70, 50);
    // The cast keeps the value modulo 256: byte 37 is 259 - 256 = 3. As 7 is odd, all 256 values
    // come up before the pattern repeats.
    for (size_t i = 0; i < pattern->GetByteCount(); ++i)
        pattern->GetBits()[i] = static_cast<uint8_t>(i * 7);
    for (const char* name : {"pattern.png", "pattern.bmp", "pattern.jpg", "pattern.gif"})
        ASSERT_EQ(SaveToFile(*pattern, folder.Path(name), MimeTypeForFileName(name), 90), ESaveError::None);
    WriteFileBytes(folder.Path("claims-small.ico"), IcoHolding(PngHeaderOnly(20000, 20000)));
    WriteFileBytes(folder.Path("big.bmp"), BmpHeaderOnly(20000, 20000));
    WriteFileBytes(folder.Path("bomb.gif"), TinyGif(20000, 20000));
    WriteFileBytes(folder.Path("text.png"), "not an image");
    for (const char* name : {"pattern.png", "pattern.bmp", "pattern.jpg", "pattern.gif", "claims-small.ico",
                             "big.bmp", "bomb.gif", "text.png"}) {
        SCOPED_TRACE(name);
        const std::string path = folder.Path(name);
        ELoadError ePlain = ELoadError::NotFound;
        const auto pPlain = LoadImageFile(path, &ePlain);
        // A new count for each file, so the check for bytes read below cannot pass on an earlier
        // file's reads.
        CReadProgress progress;
        const CResult counted = LoadOnWorker(path, progress);
        // Refused files must give an image object too, an empty one; both pointers are followed
        // below.
        ASSERT_TRUE(pPlain && counted.pImage);
        EXPECT_EQ(counted.eError, ePlain);
        EXPECT_TRUE(SamePixels(*counted.pImage, *pPlain));
        // Readers that try the start of a file more than once read it again.
        EXPECT_GT(progress.BytesRead(), 0);
    }
}

TEST(ProgressDevice, ACancelledReadFails)
{
    CTempFolder folder;
    auto image = CImageBuffer::CreateBlankImage(64, 64);
    const std::string path = folder.Path("image.png");
    ASSERT_EQ(SaveToFile(*image, path, "image/png", 100), ESaveError::None);
    CReadProgress progress;
    // Cancelled before the worker starts, so the outcome does not depend on timing and the count
    // must be exactly 0.
    progress.Cancel();
    const CResult result = LoadOnWorker(path, progress);
    ASSERT_TRUE(result.pImage);
    EXPECT_TRUE(result.pImage->IsEmpty());
    EXPECT_NE(result.eError, ELoadError::None);
    EXPECT_EQ(progress.BytesRead(), 0);
}

} // namespace
