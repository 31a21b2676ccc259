// Colour profiles in the view: the edit image keeps its file's numbers; a
// wall of other colours is converted into them when it is opened; a tagged
// edit image of other colours than sRGB is shown converted to sRGB. Untagged
// and sRGB images take none of these paths.
#include "view/MosvelView.h"

#include "image/RowPool.h"
#include "image/files/ColourProfile.h"
#include "image/files/ImageMetadata.h"

#include <cstring>

namespace {

// The extent of view pixels that show image pixels along one side: view
// pixel p shows image pixel (p + scroll) * 100 / zoom, inside while below size.
int ShownExtent(int32_t size, int zoom, int scroll)
{
    if (zoom <= 0)
        return 0;
    const int64_t end = (int64_t(size) * zoom + 99) / 100 - scroll;
    return static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(end, INT32_MAX)));
}

} // namespace

const std::string& CMosvelView::EditColours() const
{
    static const std::string s_srgb;
    return m_pEditMetadata ? m_pEditMetadata->IccProfile() : s_srgb;
}

void CMosvelView::TakeScreenColours()
{
    m_pScreenTransform = CColourTransform::Create(EditColours(), std::string());
    // Every paint converts the picture: by a table of all colours where there is room for it.
    m_pScreenTable = m_pScreenTransform ? CColourTable::Make(*m_pScreenTransform) : nullptr;
    m_imgScreenSource = QImage(); // its conversions were another transform's
}

void CMosvelView::TakeEditColours()
{
    TakeScreenColours();
    if (!m_pWall)
        return;
    // From the wall's own numbers, never converted twice.
    const CImageBuffer& own = m_pWallFile ? *m_pWallFile : *m_pWall;
    const std::unique_ptr<CColourTransform> transform =
        CColourTransform::Create(m_strWallColours, EditColours());
    std::unique_ptr<CImageBuffer> pWall;
    if (transform || m_pWallFile)
        pWall = CImageBuffer::CreateCopy(own);
    if (!pWall)
        return; // no change, or no memory: the wall stays in the colours it has
    if (transform) {
        if (!m_pWallFile)
            m_pWallFile = std::move(m_pWall);
        transform->ApplyToImage(*pWall);
    } else {
        m_pWallFile.reset();
    }
    m_pWall = std::move(pWall);
}

std::unique_ptr<CImageBuffer> CMosvelView::IntoEditColours(std::unique_ptr<CImageBuffer> pWall,
                                                           const std::string& wallColours)
{
    m_strWallColours = wallColours;
    m_pWallFile.reset();
    const std::unique_ptr<CColourTransform> transform = CColourTransform::Create(wallColours, EditColours());
    if (!transform)
        return pWall;
    std::unique_ptr<CImageBuffer> pConverted = CImageBuffer::CreateCopy(*pWall);
    if (!pConverted)
        return pWall; // no memory for the wall's own numbers beside: shown as they are
    transform->ApplyToImage(*pConverted);
    m_pWallFile = std::move(pWall);
    return pConverted;
}

void CMosvelView::ToScreenColours(QImage& picture, QRect part) const
{
    if (!m_pScreenTransform || picture.isNull() || picture.format() != QImage::Format_RGB32)
        return;
    part = part.isNull() ? picture.rect() : part & picture.rect();
    if (part.isEmpty())
        return;
    const size_t width = static_cast<size_t>(part.width());
    const size_t left = static_cast<size_t>(part.left()) * 4;
    CRowPool::RunRows(part.height(), int64_t(width) * 16, [&](int32_t begin, int32_t end) {
        for (int32_t y = part.top() + begin; y < part.top() + end; ++y) {
            if (m_pScreenTable) {
                auto* row = reinterpret_cast<uint32_t*>(picture.scanLine(y) + left);
                for (size_t x = 0; x < width; ++x)
                    row[x] = m_pScreenTable->Convert(row[x]);
            } else {
                m_pScreenTransform->Apply(picture.scanLine(y) + left, picture.scanLine(y) + left, width);
            }
        }
    });
}

void CMosvelView::DevicePictureToScreenColours(int h, int v, CPixelRatio ratio)
{
    if (!m_pScreenTransform || !m_pDisplay)
        return;
    // The device pixels that show the image start at the top left; the rest is background.
    auto shown = [&](int count, int scroll, int32_t size) {
        int n = 0;
        while (n < count && DeviceToImage(n, scroll, m_nZoom, ratio) < size)
            ++n;
        return n;
    };
    ToScreenColours(m_imgDevicePicture,
                    QRect(0, 0, shown(m_imgDevicePicture.width(), h, m_pDisplay->GetWidth()),
                          shown(m_imgDevicePicture.height(), v, m_pDisplay->GetHeight())));
}

namespace {

// Converts the pixels of [in, in + count) that differ from the ones converted
// last (source) into out, noting them in source: a pixel's conversion depends
// on that pixel alone, so the rest of out holds their conversion already.
void ConvertChanged(const CColourTransform& transform, const CColourTable* table, const uint32_t* in,
                    uint32_t* source, uint32_t* out, size_t count)
{
    if (table) {
        for (size_t x = 0; x < count; ++x)
            if (in[x] != source[x]) {
                out[x] = table->Convert(in[x]);
                source[x] = in[x];
            }
        return;
    }
    size_t x = 0;
    while (x < count) {
        if (in[x] == source[x]) {
            ++x;
            continue;
        }
        size_t end = x + 1;
        while (end < count && in[end] != source[end])
            ++end;
        transform.Apply(reinterpret_cast<const uint8_t*>(in + x), reinterpret_cast<uint8_t*>(out + x),
                        end - x);
        std::memcpy(source + x, in + x, (end - x) * 4);
        x = end;
    }
}

} // namespace

const QImage& CMosvelView::ScreenPicture(const QImage& picture, const QRect& part, int h, int v)
{
    if (!m_pScreenTransform || !m_pDisplay)
        return picture;
    if (m_imgScreen.size() != picture.size() || m_imgScreenSource.size() != picture.size()) {
        m_imgScreen = QImage(picture.size(), QImage::Format_RGB32);
        // Every pixel of the renderer's pictures is opaque: zero matches none,
        // so every pixel is converted the first time.
        m_imgScreenSource = QImage(picture.size(), QImage::Format_RGB32);
        m_imgScreenSource.fill(0u);
    }
    if (m_imgScreen.isNull() || m_imgScreenSource.isNull())
        return picture;
    const QRect area = part & picture.rect();
    const QRect shown = area & QRect(0, 0, ShownExtent(m_pDisplay->GetWidth(), m_nZoom, h),
                                     ShownExtent(m_pDisplay->GetHeight(), m_nZoom, v));
    // The background as it is (and counted as not converted), the picture of
    // the image converted where it changed since the last paint.
    CRowPool::RunRows(area.height(), int64_t(area.width()) * 8, [&](int32_t begin, int32_t end) {
        for (int32_t i = begin; i < end; ++i) {
            const int y = area.top() + i;
            const auto* in = reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
            auto* out = reinterpret_cast<uint32_t*>(m_imgScreen.scanLine(y));
            auto* source = reinterpret_cast<uint32_t*>(m_imgScreenSource.scanLine(y));
            const bool bShownRow = y >= shown.top() && y <= shown.bottom() && shown.width() > 0;
            const int shownLeft = bShownRow ? shown.left() : area.left() + area.width();
            const int shownRight = bShownRow ? shown.left() + shown.width() : area.left() + area.width();
            for (int x : {area.left(), shownRight}) {
                const int stop = x == area.left() ? shownLeft : area.left() + area.width();
                if (stop > x) {
                    std::memcpy(out + x, in + x, size_t(stop - x) * 4);
                    std::memset(source + x, 0, size_t(stop - x) * 4);
                }
            }
            if (bShownRow)
                ConvertChanged(*m_pScreenTransform, m_pScreenTable.get(), in + shown.left(),
                               source + shown.left(), out + shown.left(), size_t(shown.width()));
        }
    });
    return m_imgScreen;
}

void CMosvelView::WallNumbersAreEditColours()
{
    m_pWallFile.reset();
    m_strWallColours = EditColours();
}
