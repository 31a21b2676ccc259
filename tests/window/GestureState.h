/*
 * Flattens what a drag can alter in a view into plain values, so that a test can run the same
 * gesture with two endings and compare the outcomes with one ==. GestureState copies pixels,
 * offsets and points out of the view, so a snapshot keeps its values while the view paints on or
 * replaces its images.
 */
#pragma once

#include "view/MosvelView.h"

#include <cstdint>
#include <vector>

// Everything a mouse gesture can change in the view, to compare two runs.
struct CGestureState {
    std::vector<uint8_t> edit, display, layer;
    int32_t nWallX = 0, nWallY = 0;
    int nRectSelection = 0, nFreeSelection = 0;
    std::vector<int32_t> rect;   // left, top, right, bottom
    std::vector<int32_t> points; // x, y of each free-selection point
    int nHistorySteps = 0;
    bool bDragging = false, bRightPreview = false;

    bool operator==(const CGestureState&) const = default;
};

// A null image gives an empty vector, so an unloaded image compares equal to another unloaded one.
inline std::vector<uint8_t> ImageBytes(const CImageBuffer* pImage)
{
    return pImage ? std::vector<uint8_t>(pImage->GetBits(), pImage->GetBits() + pImage->GetByteCount())
                  : std::vector<uint8_t>();
}

inline CGestureState GestureState(const CMosvelView& view)
{
    CGestureState state;
    state.edit = ImageBytes(view.m_pEdit.get());
    state.display = ImageBytes(view.m_pDisplay.get());
    state.layer = ImageBytes(view.m_pWallLayer.get());
    state.nWallX = view.m_ptWallOffset.x;
    state.nWallY = view.m_ptWallOffset.y;
    state.nRectSelection = view.m_nRectSelection;
    state.nFreeSelection = view.m_nFreeSelection;
    state.rect = {view.m_rcSelection.left, view.m_rcSelection.top, view.m_rcSelection.right,
                  view.m_rcSelection.bottom};
    // Without a free selection the list stays empty; points (3, 4) and (5, 6) become 3, 4, 5, 6.
    if (view.m_pFreePoints)
        for (const CPoint& pt : *view.m_pFreePoints)
            state.points.insert(state.points.end(), {pt.x, pt.y});
    state.nHistorySteps = view.m_pHistory->GetLast();
    state.bDragging = view.m_bDragging;
    state.bRightPreview = view.m_bRightPreview;
    return state;
}
