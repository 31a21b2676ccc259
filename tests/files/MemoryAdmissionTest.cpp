// The memory check before an image is decoded: what a file will need by its
// header, against the memory available (given here through the environment).
#include "HostileFiles.h"
#include "PeakMemory.h"
#include "TempFolder.h"

#include "image/files/ImageFiles.h"
#include "image/files/MemoryAdmission.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class MemoryAdmission : public ::testing::Test {
  protected:
    void TearDown() override { ::unsetenv(kAvailableMemoryVariable); }
    CTempFolder m_folder;
};

TEST_F(MemoryAdmission, NeedsCountTheCopiesAndTheDecodersOwnMemory)
{
    using namespace hostile;
    ::setenv(kAvailableMemoryVariable, "1000000000", 1);
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::red);
    const std::string png = m_folder.Path("small.png");
    ASSERT_TRUE(small.save(QString::fromStdString(png)));
    const std::string gif = m_folder.Path("bomb.gif");
    WriteFileBytes(gif, TinyGif(16000, 16000));
    const std::string jpeg = m_folder.Path("bomb.jpg");
    WriteFileBytes(jpeg, ProgressiveJpegBomb(16000, 16000));
    // Found by the decoding fuzzer: the reader reports the frame (16000 x 21)
    // and decodes the whole screen (16000 x 16000).
    const std::string strip = m_folder.Path("strip.gif");
    std::string stripBytes = TinyGif(16000, 16000);
    stripBytes[26] = 21; // the frame's height
    stripBytes[27] = 0;
    WriteFileBytes(strip, stripBytes);
    const int64_t bomb = int64_t(16000) * 16000;
    const struct {
        std::string path;
        int copies;
        int64_t nNeeded;
    } cases[] = {
        // Decoded straight into our image: nothing beside it.
        {png, 5, 40 * 30 * 4 * 5},
        // giflib's frame goes straight into ours too.
        {gif, 1, bomb * 4},
        {strip, 1, bomb * 4},
        // The JPEG reader decodes into ours, beside its coefficients.
        {jpeg, 2, bomb * 4 * 2 + bomb * 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const CMemoryRoom room = CheckRoomToOpen(c.path, c.copies);
        EXPECT_EQ(room.nNeeded, c.nNeeded);
        EXPECT_EQ(room.nAvailable, 1000000000);
        EXPECT_EQ(room.Fits(), c.nNeeded <= 1000000000);
    }
    // No size beforehand, no file, no image: nothing to say before decoding.
    for (const std::string& path :
         {m_folder.Path("none.png"), std::string("/dev/null"), m_folder.Root().string()})
        EXPECT_TRUE(CheckRoomToOpen(path, 5).Fits()) << path;
}

TEST_F(MemoryAdmission, RefusingTheTinyBombsCostsNothing)
{
    using namespace hostile;
    ::setenv(kAvailableMemoryVariable, "1000000000", 1);
    const std::string gif = m_folder.Path("bomb.gif");
    WriteFileBytes(gif, TinyGif(16000, 16000));
    const std::string jpeg = m_folder.Path("bomb.jpg");
    WriteFileBytes(jpeg, ProgressiveJpegBomb(16000, 16000));
    for (const std::string& path : {gif, jpeg}) {
        const CPeakResult result =
            MeasurePeakInChild([&] { return CheckRoomToOpen(path, 1).Fits() ? 1 : 0; });
        EXPECT_EQ(result.nResult, 0) << path;
        EXPECT_GE(result.nPeakBytes, 0);
        EXPECT_LE(result.nPeakBytes, int64_t(64) << 20) << path;
    }
}

TEST_F(MemoryAdmission, TheSystemTellsWhatIsAvailable)
{
    ::unsetenv(kAvailableMemoryVariable);
    const std::optional<int64_t> available = AvailableMemoryBytes();
    ASSERT_TRUE(available) << "/proc/meminfo has MemAvailable";
    EXPECT_GT(*available, 0);
    // A figure that is no number of bytes is no figure.
    for (const char* figure : {"", "-5", "12 GB", "99999999999999999999"}) {
        ::setenv(kAvailableMemoryVariable, figure, 1);
        EXPECT_FALSE(AvailableMemoryBytes()) << figure;
        EXPECT_TRUE(CheckMemoryRoom(int64_t(1) << 60).Fits()) << figure;
    }
}

} // namespace
