#include "BenchCase.h"
#include "BenchCases.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

// OpenCV's nearest equivalents of our composites and redraw, on the same
// images, single-threaded. Our rows are stored bottom-up; the jobs below do not
// care, except the fill's seed, which is turned into the stored row.
namespace {

using S = CBenchScene;

struct CCvImages {
    cv::Mat m_photo, m_photo3, m_wall, m_target, m_mask, m_fillMask, m_blurred;
    cv::Mat m_half, m_large, m_view150, m_view25;
};

CCvImages& Images()
{
    static CCvImages images;
    return images;
}

cv::Mat Wrap(const CImageBuffer& image)
{
    return cv::Mat(image.GetHeight(), image.GetWidth(), CV_8UC4, const_cast<uint8_t*>(image.GetBits()));
}

CCaseInfo Info(const std::string& name)
{
    CCaseInfo info;
    info.m_strName = name;
    return info;
}

} // namespace

bool HaveOpenCvCases()
{
    return true;
}

void RegisterOpenCvCases(const CBenchScene& scene)
{
    cv::setNumThreads(1);
    CCvImages& m = Images();
    m.m_photo = Wrap(*scene.m_pPhoto);
    m.m_wall = Wrap(*scene.m_pWall);
    m.m_target = m.m_photo.clone();
    cv::cvtColor(m.m_photo, m.m_photo3, cv::COLOR_BGRA2BGR);
    m.m_fillMask.create(S::kHeight + 2, S::kWidth + 2, CV_8UC1);
    const int t = S::kTolerance;
    const cv::Scalar lo(S::kAreaBlue - t, S::kAreaGreen - t, S::kAreaRed - t, 0);
    const cv::Scalar hi(S::kAreaBlue + t, S::kAreaGreen + t, S::kAreaRed + t, 255);

    AddCase(Info(BenchName::kCvInRangeCopy), [&m, lo, hi] {
        cv::inRange(m.m_photo, lo, hi, m.m_mask);
        m.m_wall.copyTo(m.m_target, m.m_mask);
        return true;
    });
    // Mask only, so that every repetition fills the same area; clearing the
    // mask belongs to the job as our fill's marks do.
    const cv::Point seed(S::kSeedX, S::kHeight - 1 - S::kSeedY);
    AddCase(Info(BenchName::kCvFloodFillCopy), [&m, seed, t] {
        m.m_fillMask.setTo(0);
        cv::floodFill(m.m_photo3, m.m_fillMask, seed, cv::Scalar(), nullptr, cv::Scalar::all(t),
                      cv::Scalar::all(t), 4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (1 << 8));
        m.m_wall.copyTo(m.m_target, m.m_fillMask(cv::Rect(1, 1, S::kWidth, S::kHeight)));
        return true;
    });
    AddCase(Info(BenchName::kCvBlur3x3), [&m] {
        cv::blur(m.m_photo, m.m_blurred, cv::Size(3, 3));
        return true;
    });
    auto resize = [&m](cv::Mat* out, cv::Size size, int interpolation, cv::Rect from) {
        return [&m, out, size, interpolation, from] {
            cv::resize(m.m_photo(from), *out, size, 0, 0, interpolation);
            return true;
        };
    };
    const cv::Rect whole(0, 0, S::kWidth, S::kHeight);
    AddCase(Info(BenchName::kCvResizeLinearHalf),
            resize(&m.m_half, cv::Size(S::kWidth / 2, S::kHeight / 2), cv::INTER_LINEAR, whole));
    AddCase(Info(BenchName::kCvResizeLinearLarge),
            resize(&m.m_large, cv::Size(S::kWidth * 5 / 8, S::kHeight * 5 / 8), cv::INTER_LINEAR, whole));
    // What the view's nearest-neighbour drawing will be compared with: a
    // 1920 x 1080 viewport at zoom 150, and the whole image at zoom 25.
    AddCase(Info(BenchName::kCvResizeNearestZoom150),
            resize(&m.m_view150, cv::Size(1920, 1080), cv::INTER_NEAREST, cv::Rect(1000, 1000, 1280, 720)));
    AddCase(Info(BenchName::kCvResizeNearestZoom25),
            resize(&m.m_view25, cv::Size(S::kWidth / 4, S::kHeight / 4), cv::INTER_NEAREST, whole));
}
