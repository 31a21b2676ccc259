/*
 * Registers the timed cases for the compose kernels, the scaled redraw and the edit history.
 * RegisterCoreCases first allocates the images to be written, then passes them with the scene to
 * one function per group, which builds callbacks and hands them to AddCase. The callbacks run only
 * later, so they capture raw pointers by value; the scene and the static targets have to stay in
 * place until the run is over. Several cases write into the same edit image and leave their result
 * there for the next.
 */
#include "BenchCase.h"
#include "BenchCases.h"

#include "compose/Brush.h"
#include "compose/ColorRange.h"
#include "compose/FloodFill.h"
#include "compose/RegionCompose.h"
#include "compose/ScaledDraw.h"
#include "history/EditHistory.h"
#include "image/PixelRegion.h"

#include <memory>
#include <vector>

namespace {

using S = CBenchScene;

// Images the cases write into, made once and kept for the program's life.
// Reference and source are never written, so every repetition does the same work.
struct CCoreTargets {
    std::unique_ptr<CImageBuffer> m_pEdit;    // copy of the photo
    std::unique_ptr<CImageBuffer> m_pChecker; // copy of the checkerboard
    std::unique_ptr<CImageBuffer> m_pHalf;    // 2000 x 1500
    std::unique_ptr<CImageBuffer> m_pLarge;   // 2500 x 1875
    std::unique_ptr<CEditHistory> m_pHistory;
    CPixelRegion m_region;
};

// A function static, so the buffers outlive the registration functions whose callbacks point into
// them.
CCoreTargets& Targets()
{
    static CCoreTargets targets;
    return targets;
}

// An irregular 12-point selection over about half of the image, crossing the sky's edge.
CPixelRegion MakeSelection()
{
    // The point count is passed separately below and has to match the array. Points are in pixels
    // of the 4000 x 3000 images.
    const CPoint points[12] = {{400, 300},   {1500, 700},  {2600, 150},  {3300, 900},
                               {3800, 1600}, {3000, 2000}, {3500, 2800}, {2200, 2400},
                               {1200, 2900}, {900, 2000},  {200, 1800},  {700, 1100}};
    return CPixelRegion::FromPolygon(points, 12, S::kWidth, S::kHeight);
}

// Leaves the work and rate units at their defaults; a case that reports throughput fills them in
// afterwards.
CCaseInfo Info(const std::string& name, CTarget target, std::vector<std::string> compare = {})
{
    CCaseInfo info;
    info.m_strName = name;
    info.m_target = target;
    info.m_vecCompare = std::move(compare);
    return info;
}

void RegisterColorRange(const CBenchScene& scene, CCoreTargets& t)
{
    const CImageBuffer* photo = scene.m_pPhoto.get();
    const CImageBuffer* wall = scene.m_pWall.get();
    const CImageBuffer* checker = scene.m_pChecker.get();
    CImageBuffer* edit = t.m_pEdit.get();
    CImageBuffer* checkerEdit = t.m_pChecker.get();
    // Returns a callback with its target, reference and edge width bound. Both lambdas capture by
    // value because these locals are gone by the time the case runs; a reference capture would
    // dangle.
    auto compose = [=](CImageBuffer* target, const CImageBuffer* reference, int32_t edge) {
        return [=] {
            return ComposeColorRange(*target, *reference, *wall, S::kAreaRed, S::kAreaGreen, S::kAreaBlue,
                                     S::kTolerance, S::kTolerance, S::kTolerance, 0, edge);
        };
    };
    const std::vector<std::string> cvPlain{BenchName::kCvInRangeCopy};
    // With an edge the OpenCV side needs two steps, so the times of inRange with copy and of the
    // blur are added before comparing.
    const std::vector<std::string> cvBlur{BenchName::kCvInRangeCopy, BenchName::kCvBlur3x3};

    // The last argument limits this case to one thread; the cases below leave it at 0 and run with
    // the program's own thread count.
    AddCase(Info("ColorRange_edge0_1core", CTarget::AtMost(2.0), cvPlain), compose(edit, photo, 0), 1);
    // The name comes from BenchName because the region case below takes its limit from this
    // result; it is registered first so that its time can be known when that case reports its
    // target.
    AddCase(Info(BenchName::kColorRangeAllCores, CTarget::AtMost(1.1), cvPlain), compose(edit, photo, 0));
    AddCase(Info("ColorRange_edge5_photo", CTarget::AtMost(2.5), cvBlur), compose(edit, photo, 5));
    AddCase(Info("ColorRange_edge5_checker", CTarget::AtMost(7.0), cvBlur), compose(checkerEdit, checker, 5));

    const CPixelRegion* region = &t.m_region;
    // The limit moves with the full-image case: if that reaches a ratio of 0.9, this one may take
    // 0.9 + 2.0 = 2.9.
    AddCase(Info("ColorRangeInRegion_12pt", CTarget::CasePlus(BenchName::kColorRangeAllCores, 2.0)), [=] {
        return ComposeColorRangeInRegion(*edit, *photo, *wall, S::kAreaRed, S::kAreaGreen, S::kAreaBlue,
                                         S::kTolerance, S::kTolerance, S::kTolerance, 0, 0, *region);
    });
}

void RegisterFloodFill(const CBenchScene& scene, CCoreTargets& t)
{
    const CImageBuffer* photo = scene.m_pPhoto.get();
    const CImageBuffer* wall = scene.m_pWall.get();
    CImageBuffer* edit = t.m_pEdit.get();
    // Only the edge width differs between the two cases; seed, colour and tolerance are those of
    // the scene's large area.
    auto fill = [=](int32_t edge) {
        return [=] {
            return ComposeFloodFill(*edit, *photo, *wall, S::kSeedX, S::kSeedY, S::kAreaRed, S::kAreaGreen,
                                    S::kAreaBlue, S::kTolerance, S::kTolerance, S::kTolerance, 0, edge);
        };
    };
    // The limits are fixed ratios to the memcpy; the OpenCV times only feed the comparison and do
    // not affect whether the target is met.
    AddCase(Info("FloodFill_edge0", CTarget::AtMost(3.3), {BenchName::kCvFloodFillCopy}), fill(0));
    AddCase(
        Info("FloodFill_edge5", CTarget::AtMost(4.0), {BenchName::kCvFloodFillCopy, BenchName::kCvBlur3x3}),
        fill(5));
}

void RegisterBrush(const CBenchScene& scene, CCoreTargets& t)
{
    const CImageBuffer* wall = scene.m_pWall.get();
    CImageBuffer* edit = t.m_pEdit.get();
    // A 1000-pixel diagonal: 1000 stamps, the last one ending well inside the image.
    const int32_t from = 1000, length = 1000;
    // Binds the brush by pointer. The callback returns true because it takes no failure report
    // from StrokeBrush.
    auto stroke = [=](const CImageBuffer* brush) {
        return [=] {
            StrokeBrush(*edit, *wall, *brush, from, from, length, length);
            return true;
        };
    };
    for (const CImageBuffer* brush : {scene.m_pBrush64.get(), scene.m_pBrush256.get()}) {
        const int32_t size = brush->GetWidth();
        // Only the 256-pixel brush has a limit; the smaller one is measured for information.
        CCaseInfo info = Info("StrokeBrush_" + std::to_string(size),
                              size == 256 ? CTarget::AtMost(10.0) : CTarget::None());
        // Stamps times brush pixels: 1000 * 64 * 64 = 4,096,000 or 1000 * 256 * 256 = 65,536,000.
        // Starting from a double keeps the product out of 32-bit arithmetic.
        info.m_dWork = double(length) * size * size;
        info.m_strWorkUnit = "pixel-mixes";
        AddCase(info, stroke(brush));
    }
}

void RegisterScaledDraw(const CBenchScene& scene, CCoreTargets& t)
{
    const CImageBuffer* photo = scene.m_pPhoto.get();
    // Against OpenCV's single-threaded bilinear resize when it ran, else the fixed limits.
    struct CSize {
        CImageBuffer* m_pTarget;
        double m_dLimit;
        // Points to a constant of namespace scope, so it stays valid for the whole run.
        const std::string* m_pCvName;
    };
    for (const CSize& size : {CSize{t.m_pHalf.get(), 1.7, &BenchName::kCvResizeLinearHalf},
                              CSize{t.m_pLarge.get(), 4.1, &BenchName::kCvResizeLinearLarge}}) {
        CImageBuffer* target = size.m_pTarget;
        // Built from the target's real size, so the names read DrawScaled_2000x1500 and
        // DrawScaled_2500x1875.
        const std::string name =
            "DrawScaled_" + std::to_string(target->GetWidth()) + "x" + std::to_string(target->GetHeight());
        // m_dLimit is passed as the fallback: it counts only when the OpenCV case has no time. The
        // lambda copies the target and photo pointers and does not touch size, whose array is gone
        // after the loop.
        AddCase(Info(name, CTarget::NoSlowerThan(*size.m_pCvName, size.m_dLimit), {*size.m_pCvName}), [=] {
            // Maps the whole photo onto the whole target, a reduction by 2 for the half image and
            // by 1.6 for the large one.
            DrawScaledFrom(*target, *photo, 0, 0, target->GetWidth(), target->GetHeight(), 0, 0,
                           photo->GetWidth(), photo->GetHeight());
            return true;
        });
    }
}

void RegisterHistory(const CBenchScene& scene, CCoreTargets& t)
{
    // A full history (capacity 15 plus the base): every push drops the oldest snapshot.
    const int32_t capacity = 15;
    // Kept in the static targets because the callback below uses the raw pointer after this
    // function has returned.
    t.m_pHistory = std::make_unique<CEditHistory>(capacity);
    CEditHistory* history = t.m_pHistory.get();
    const CImageBuffer* photo = scene.m_pPhoto.get();
    // One Reset and 15 pushes fill it before any timing. The loop stops at the first failure, and
    // then no case is registered, since pushes into a partly filled history would be different
    // work.
    bool filled = history->Reset(*photo);
    for (int32_t i = 0; i < capacity && filled; ++i)
        filled = history->Push(*photo);
    if (!filled)
        return;
    // The result of Push is passed on, so running out of memory stops the case with an error.
    AddCase(Info("EditHistory_Push", CTarget::None()), [=] { return history->Push(*photo); });
}

} // namespace

void RegisterCoreCases(const CBenchScene& scene)
{
    // Meant to be called once: a second call would replace the buffers while callbacks registered
    // earlier still point to the old ones.
    CCoreTargets& t = Targets();
    t.m_pEdit = CImageBuffer::CreateCopy(*scene.m_pPhoto);
    t.m_pChecker = CImageBuffer::CreateCopy(*scene.m_pChecker);
    t.m_pHalf = CImageBuffer::CreateBlankImage(S::kWidth / 2, S::kHeight / 2);
    // 5/8 of 4000 x 3000 is exactly 2500 x 1875. Multiplying before dividing keeps the integer
    // result exact.
    t.m_pLarge = CImageBuffer::CreateBlankImage(S::kWidth * 5 / 8, S::kHeight * 5 / 8);
    t.m_region = MakeSelection();
    // If one buffer is missing, none of the core cases is registered, because the groups
    // dereference or capture these pointers without testing them.
    if (!t.m_pEdit || !t.m_pChecker || !t.m_pHalf || !t.m_pLarge)
        return;
    // The region case registered here points to m_region, which was filled above and must not
    // change during the run.
    RegisterColorRange(scene, t);
    RegisterFloodFill(scene, t);
    RegisterBrush(scene, t);
    RegisterScaledDraw(scene, t);
    RegisterHistory(scene, t);
}
