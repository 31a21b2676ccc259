// The wall layer: the wall moved by its offset over the edit image's area.
// While that is the wall exactly (the same size at offset 0, the usual case
// for two shots of one scene) the layer is the wall itself, which saves a copy
// of the image's size and the time to make it.
#include "view/MosvelView.h"

namespace {

bool CoversExactly(const CImageBuffer* pWall, CPoint offset, int32_t w, int32_t h)
{
    return pWall && offset.x == 0 && offset.y == 0 && pWall->GetWidth() == w && pWall->GetHeight() == h;
}

} // namespace

std::shared_ptr<CImageBuffer> CMosvelView::CreateWallLayer(int32_t w, int32_t h) const
{
    if (CoversExactly(m_pWall.get(), m_ptWallOffset, w, h))
        return m_pWall;
    return CImageBuffer::CreateBlankImage(w, h);
}

bool CMosvelView::RebuildWallLayer(bool bMayShare)
{
    if (!m_pWallLayer)
        return true;
    const int32_t w = m_pWallLayer->GetWidth();
    const int32_t h = m_pWallLayer->GetHeight();
    const bool bOwnPixels = m_pWallLayer != m_pWall;
    if (CoversExactly(m_pWall.get(), m_ptWallOffset, w, h) && (bMayShare || !bOwnPixels)) {
        m_pWallLayer = m_pWall;
        return true;
    }
    if (bOwnPixels) {
        m_pWallLayer->Clear();
    } else {
        std::shared_ptr<CImageBuffer> pOwn = CImageBuffer::CreateBlankImage(w, h);
        if (!pOwn)
            return false;
        m_pWallLayer = std::move(pOwn);
    }
    // Wall pixel (i + x, j + y) lies under layer pixel (i, j); the copy clips.
    if (m_pWall)
        m_pWallLayer->CopyFrom(*m_pWall, 0, 0, m_ptWallOffset.x, m_ptWallOffset.y, m_pWall->GetWidth(),
                               m_pWall->GetHeight());
    return true;
}
