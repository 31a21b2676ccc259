#include "image/ZoomScaler.h"

#include "image/CodePath.h"
#include "image/RowPool.h"
#include "reference/ZoomScalerReference.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

namespace {

using reference::CZoomArgs;

constexpr uint32_t kGrey = 0x404040;
constexpr uint8_t kUntouched = 0xA5; // fills the padding after each picture row

std::unique_ptr<CImageBuffer> RandomImage(int32_t width, int32_t height, std::mt19937& rng)
{
    auto image = CImageBuffer::CreateBlankImage(width, height);
    for (size_t i = 0; i < image->GetByteCount(); ++i)
        image->GetBits()[i] = static_cast<uint8_t>(rng());
    return image;
}

class CEngineSettings {
  public:
    ~CEngineSettings()
    {
        SetActiveCodePath(m_path);
        CRowPool::SetThreadCount(0);
        CRowPool::SetMinParallelWork(-1);
    }

  private:
    ECodePath m_path = ActiveCodePath();
};

std::string Describe(const CImageBuffer& image, const CZoomArgs& a)
{
    std::ostringstream text;
    text << "image " << image.GetWidth() << 'x' << image.GetHeight() << ", zoom " << a.zoom << ", scroll "
         << a.h << ',' << a.v << ", picture " << a.width << 'x' << a.height << ", path "
         << CodePathName(ActiveCodePath()) << ", threads " << CRowPool::ThreadCount();
    return text.str();
}

// Draws with the scaler (reused, as the view reuses it) into a picture whose
// rows carry padding, and returns "" or where it first differs from expected.
std::string CompareDraw(CZoomScaler& scaler, const CImageBuffer& image, const CZoomArgs& a,
                        const std::vector<uint32_t>& expected)
{
    const size_t rowBytes = size_t(a.width) * 4 + 12;
    std::vector<uint8_t> picture(rowBytes * size_t(a.height), kUntouched);
    scaler.Draw(image, a.zoom, a.h, a.v, picture.data(), rowBytes, a.width, a.height, a.background);
    for (int32_t y = 0; y < a.height; ++y) {
        const uint8_t* row = picture.data() + size_t(y) * rowBytes;
        for (int32_t x = 0; x < a.width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, row + size_t(x) * 4, 4);
            if (pixel != expected[size_t(y) * size_t(a.width) + size_t(x)]) {
                std::ostringstream text;
                text << Describe(image, a) << ": pixel " << x << ',' << y << " is " << std::hex << pixel
                     << ", expected " << expected[size_t(y) * size_t(a.width) + size_t(x)];
                return text.str();
            }
        }
        for (size_t i = size_t(a.width) * 4; i < rowBytes; ++i)
            if (row[i] != kUntouched)
                return Describe(image, a) + ": padding written in row " + std::to_string(y);
    }
    return "";
}

// Every code path, on one thread and split over two (even for small pictures).
void ExpectAllVariantsMatch(CZoomScaler& scaler, const CImageBuffer& image, const CZoomArgs& args)
{
    CEngineSettings restore;
    CRowPool::SetMinParallelWork(0);
    const std::vector<uint32_t> expected = reference::ZoomedPicture(image, args);
    for (ECodePath path : AvailableCodePaths())
        for (int32_t threads : {1, 2}) {
            SetActiveCodePath(path);
            CRowPool::SetThreadCount(threads);
            ASSERT_EQ(CompareDraw(scaler, image, args, expected), "");
        }
}

TEST(ZoomScaler, MatchesThePlainLoopOnGeneratedCases)
{
    // The view's zooms and odd ones: every window width of the vector path
    // (one load when enlarging, two from 50, three from 34, four from 25) and
    // the plain loop below; steps of the column rule that vary from pixel to pixel.
    const int32_t zooms[] = {1,  7,  10,  20,  24,  25,  26,  33,  34,  40,  49,  50,  51,  66,
                             75, 99, 100, 101, 133, 150, 199, 200, 250, 300, 333, 400, 800, 1000};
    std::mt19937 rng(20240611);
    CZoomScaler scaler;
    for (int32_t nCase = 0; nCase < 400; ++nCase) {
        const int32_t zoom = zooms[rng() % std::size(zooms)];
        // Wide enough for whole vector blocks at every zoom, some narrower.
        const int32_t w = 1 + int32_t(rng() % (nCase % 3 == 0 ? 24 : 300));
        const int32_t h = 1 + int32_t(rng() % 40);
        auto image = RandomImage(w, h, rng);
        const int64_t extentX = int64_t(w) * zoom / 100 + 1;
        const int64_t extentY = int64_t(h) * zoom / 100 + 1;
        CZoomArgs args{};
        args.zoom = zoom;
        // Scroll positions up to past the end, and now and then before the start.
        args.h = int32_t(int64_t(rng() % uint32_t(extentX + 40)) - (nCase % 5 == 0 ? 30 : 0));
        args.v = int32_t(int64_t(rng() % uint32_t(extentY + 20)) - (nCase % 7 == 0 ? 10 : 0));
        // Pictures smaller and larger than the zoomed image.
        args.width = 1 + int32_t(rng() % 420);
        args.height = 1 + int32_t(rng() % 60);
        args.background = kGrey;
        ExpectAllVariantsMatch(scaler, *image, args);
        if (HasFatalFailure())
            return;
    }
}

TEST(ZoomScaler, ShowsTheWholeImageOrOnlyBackgroundAtTheEdges)
{
    std::mt19937 rng(7);
    auto image = RandomImage(257, 9, rng);
    CZoomScaler scaler;
    const CZoomArgs cases[] = {
        {25, 0, 0, 300, 12, kGrey},               // the whole image, background beside and below
        {100, 0, 0, 257, 9, kGrey},               // exactly the image
        {150, 385 - 200, 0, 200, 20, kGrey},      // the right edge: blocks near the row's end
        {0, 0, 0, 40, 4, kGrey},                  // no zoom: background only
        {-50, 0, 0, 40, 4, kGrey},                // negative zoom: background only
        {100, 257, 0, 40, 4, kGrey},              // scrolled just past the image
        {100, -40, -9, 40, 9, kGrey},             // scrolled just before it
        {25, INT_MAX - 5, INT_MAX - 5, 20, 5, 0}, // far positions neither overflow nor read outside
        {1000, INT_MIN, INT_MIN, 20, 5, 0},
        {100, INT_MIN + 10, 0, 64, 3, 0x123456},
    };
    for (const CZoomArgs& args : cases) {
        ExpectAllVariantsMatch(scaler, *image, args);
        if (HasFatalFailure())
            return;
    }
}

TEST(ZoomScaler, EmptyImageOrPictureDrawsOnlyWhatThereIs)
{
    CZoomScaler scaler;
    auto empty = CImageBuffer::CreateEmptyImage();
    ExpectAllVariantsMatch(scaler, *empty, {100, 0, 0, 30, 4, kGrey});
    // A picture without pixels is left alone.
    uint8_t byte = kUntouched;
    auto image = CImageBuffer::CreateBlankImage(4, 4);
    scaler.Draw(*image, 100, 0, 0, &byte, 0, 0, 5, kGrey);
    scaler.Draw(*image, 100, 0, 0, &byte, 4, 1, 0, kGrey);
    scaler.Draw(*image, 100, 0, 0, nullptr, 4, 1, 1, kGrey);
    EXPECT_EQ(byte, kUntouched);
}

} // namespace
