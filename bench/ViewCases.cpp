#include "BenchCase.h"
#include "BenchCases.h"

#include "image/display/ImageDisplay.h"

#include <memory>
#include <vector>

// The view's nearest-neighbour drawing of its visible part into a 1920 x 1080
// picture, through the renderer the view paints with.
namespace {

using S = CBenchScene;

constexpr int32_t kViewWidth = 1920;
constexpr int32_t kViewHeight = 1080;
constexpr uint32_t kGrey = 0x404040;

struct CViewJob {
    int32_t m_nZoom;
    int32_t m_nScroll; // both scroll positions, in zoomed pixels
    double m_dLimit;
    const std::string* m_pCvName;
};

// One renderer per case, kept for the program's life as the view keeps its own.
std::vector<std::unique_ptr<CZoomRenderer>>& Renderers()
{
    static std::vector<std::unique_ptr<CZoomRenderer>> renderers;
    return renderers;
}

} // namespace

std::string RegisterViewCases(const CBenchScene& scene)
{
    const CImageBuffer* photo = scene.m_pPhoto.get();
    // At zoom 150 scrolled to (1500, 1500) the picture shows image pixels from
    // (1000, 1000) on, the 1280 x 720 block OpenCV's resize enlarges; at zoom 25
    // the whole image takes 1000 x 750 of the picture and grey fills the rest.
    const CViewJob jobs[] = {{150, 1500, 0.5, &BenchName::kCvResizeNearestZoom150},
                             {25, 0, 0.9, &BenchName::kCvResizeNearestZoom25}};
    for (const CViewJob& job : jobs) {
        CCaseInfo info;
        info.m_strName = "ViewDraw_" + std::to_string(kViewWidth) + "x" + std::to_string(kViewHeight) +
                         "_zoom" + std::to_string(job.m_nZoom);
        info.m_target = CTarget::AtMost(job.m_dLimit);
        info.m_vecCompare = {*job.m_pCvName};
        CZoomRenderer* renderer = Renderers().emplace_back(std::make_unique<CZoomRenderer>()).get();
        AddCase(info, [renderer, photo, job] {
            const QImage& picture = renderer->Render(*photo, job.m_nZoom, job.m_nScroll, job.m_nScroll,
                                                     kViewWidth, kViewHeight, kGrey);
            benchmark::DoNotOptimize(picture.constBits());
            return true;
        });
    }
    return {};
}
